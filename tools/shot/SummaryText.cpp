/*
 * Turns a summary into a map from key to value, one "key: value" a line. value and number then
 * read that map.
 */
#include "SummaryText.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace shot {

SummaryText::SummaryText(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The split is at the first ": ", so "a: b: c" gives "a" → "b: c". Lines without one are
        // skipped, and a repeated key keeps its last value.
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) m_values[line.substr(0, colon)] = line.substr(colon + 2);
    }
}

std::string SummaryText::value(const std::string& key) const {
    const auto found = m_values.find(key);
    return found == m_values.end() ? std::string() : found->second;
}

long long SummaryText::number(const std::string& key) const {
    const std::string text = value(key);
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    // "12" gives 12, while "", "12x", "-3" or an out-of-range number give -1.
    return text.empty() || errno != 0 || *end != '\0' || n < 0 ? -1 : n;
}

}  // namespace shot
