#include <audio/OpenAL/AudioOutputImpl.h>

#include <chrono>
#include <thread>

namespace audio {

// Without a device, blocks are mixed and dropped at the pace the device
// would have played them, so sounds still end and free their tracks.
void AudioOutputImpl::feedSilently() {
    using Clock = std::chrono::steady_clock;
    const std::chrono::microseconds period(blockMicros());
    const std::chrono::microseconds pause(blockMicros() / 4);
    Clock::time_point next = Clock::now() + period;
    while (m_started) {
        std::this_thread::sleep_for(pause);
        while (m_started && Clock::now() >= next) {
            mixBlock();
            next += period;
        }
    }
}

}  // namespace audio
