#pragma once

#include <cstdlib>
#include <string>

namespace pftest {

// No display connection to be found while it lives, whatever the
// environment named.
class NoDisplay {
public:
    NoDisplay() {
        for (int i = 0; i < 2; ++i) {
            const char* value = std::getenv(NAMES[i]);
            m_had[i] = value != nullptr;
            if (value) m_values[i] = value;
            unsetenv(NAMES[i]);
        }
    }
    ~NoDisplay() {
        for (int i = 0; i < 2; ++i)
            if (m_had[i]) setenv(NAMES[i], m_values[i].c_str(), 1);
    }
    NoDisplay(const NoDisplay&) = delete;
    NoDisplay& operator=(const NoDisplay&) = delete;

private:
    static constexpr const char* NAMES[2] = {"DISPLAY", "WAYLAND_DISPLAY"};
    bool m_had[2] = {false, false};
    std::string m_values[2];
};

}  // namespace pftest
