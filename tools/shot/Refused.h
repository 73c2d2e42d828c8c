#pragma once

#include <stdexcept>
#include <string>

namespace shot {

// Why nothing was kept, for the user, and the status keep-shot ends with.
class Refused : public std::runtime_error {
public:
    explicit Refused(const std::string& message, int status = 1)
        : std::runtime_error(message), m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

}  // namespace shot
