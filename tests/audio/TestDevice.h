#pragma once

#include <AL/alc.h>

#include <cstdint>
#include <vector>

namespace audiotest {

// OpenAL picks its back end once, at its first use: without one chosen by the
// environment, the null device (real time, no sound) stands in. Call it
// before the first output is made; true when the choice is in place.
bool chooseNullBackEnd();

// While it lives, each new output of 16-bit sound plays into a loopback
// device in place of the default one: nothing plays in real time, and the
// test renders what the device would have played when it chooses.
class Loopback {
public:
    Loopback();
    ~Loopback();
    Loopback(const Loopback&) = delete;
    Loopback& operator=(const Loopback&) = delete;

    // The next blocks of 2048 frames of the newest output, interleaved; each
    // is rendered once the feeder has at least two blocks waiting, so that
    // none runs the source dry. Empty when the output is not playing or its
    // feeder does not keep up.
    std::vector<int16_t> render(int blocks);

private:
    ALCdevice* m_device = nullptr;
    int m_channels = 0;
};

}  // namespace audiotest
