#pragma once

#include <map>
#include <string>

namespace shot {

// A run's summary as the program writes it: a "key: value" a line.
class SummaryText {
public:
    SummaryText() = default;
    explicit SummaryText(const std::string& text);

    // The last value of the key; empty when it has none.
    std::string value(const std::string& key) const;
    // A value that is a whole number; -1 when it is none.
    long long number(const std::string& key) const;

private:
    std::map<std::string, std::string> m_values;
};

}  // namespace shot
