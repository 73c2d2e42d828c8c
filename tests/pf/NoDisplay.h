#pragma once

#include <cstdlib>
#include <string>

namespace pftest {

// No display connection to be found while it lives, whatever the
// environment named (SDL's choice of a video driver among it).
class NoDisplay {
public:
    NoDisplay() {
        for (int i = 0; i < COUNT; ++i) {
            const char* value = std::getenv(NAMES[i]);
            m_had[i] = value != nullptr;
            if (value) m_values[i] = value;
            unsetenv(NAMES[i]);
        }
    }
    ~NoDisplay() {
        for (int i = 0; i < COUNT; ++i)
            if (m_had[i]) setenv(NAMES[i], m_values[i].c_str(), 1);
    }
    NoDisplay(const NoDisplay&) = delete;
    NoDisplay& operator=(const NoDisplay&) = delete;

private:
    static constexpr int COUNT = 3;
    static constexpr const char* NAMES[COUNT] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    bool m_had[COUNT] = {};
    std::string m_values[COUNT];
};

}  // namespace pftest
