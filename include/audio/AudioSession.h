#pragma once

#include <cstdint>

namespace audio {

// The process's audio session: its sound category, whether it is active, and
// the listener told when another program interrupts the sound. Linux has no
// such session; the state is kept here, and interruptions are reported by
// whoever sees them through interrupt().
class AudioSession {
public:
    enum InterruptionState { END_INTERRUPTION = 0, BEGIN_INTERRUPTION = 1 };
    // Plays along with other programs' sound and is silenced with the device.
    enum Category : uint32_t { CATEGORY_AMBIENT_SOUND = 0x616d6269 };

    typedef void (*InterruptionListener)(void* data, unsigned long state);

    // 0 when done; the session takes one listener for the life of the process.
    static int initialize(InterruptionListener listener, void* data);
    static int setCategory(uint32_t category);
    static int setActive(bool active);

    static bool isInitialized();
    static bool isActive();
    static uint32_t category();

    // Tells the listener that an interruption begins or ends.
    static void interrupt(unsigned long state);
};

}  // namespace audio
