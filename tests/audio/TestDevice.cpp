/*
 * Redirects the audio library's device creation to an OpenAL Soft loopback device so that a test
 * pulls rendered samples when it chooses. The constructor installs a factory that captures this
 * and records each new output's device and channel count. render then finds that output's source
 * and renders one block at a time, each after waiting for the feeder to queue enough. The
 * destructor installs an empty factory.
 */
#include "TestDevice.h"

#include <audio/OpenAL/AudioDeviceFactory.h>

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alext.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace audiotest {

namespace {

// A stereo output renders 2 × 2048 = 4096 shorts a block.
const int BLOCK_FRAMES = 2048;

// The output's one source in the current context.
ALuint findSource() {
    // Returns the first name from 1 to 63 that is a source in the current context, and 0 when
    // there is none.
    for (ALuint name = 1; name < 64; ++name)
        if (alIsSource(name)) return name;
    return 0;
}

// Waits for the feeder; false after a guard long enough for any loaded
// machine.
template <class Condition>
bool eventually(Condition condition) {
    // Checks the condition about once a millisecond for up to 20 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

bool chooseNullBackEnd() {
    // An overwrite flag of 0 keeps any ALSOFT_DRIVERS already set, and the call still returns
    // true.
    return setenv("ALSOFT_DRIVERS", "null", 0) == 0;
}

Loopback::Loopback() {
    audio::setAudioDeviceFactory([this](const audio::AudioConfiguration& c) {
        audio::AudioDevice device;
        // Each new output overwrites m_device, so render always drives the newest output.
        device.device = m_device = alcLoopbackOpenDeviceSOFT(nullptr);
        m_channels = c.channels;
        // The attribute list ends with 0. Any channel count but 1 renders as stereo, always with
        // 16-bit samples.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                     c.channels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,
                                     ALC_SHORT_SOFT,
                                     ALC_FREQUENCY,
                                     c.samplesPerSecond,
                                     0};
        // When the loopback device cannot open, the output gets no context.
        if (m_device) device.context = alcCreateContext(m_device, attributes);
        return device;
    });
}

Loopback::~Loopback() {
    audio::setAudioDeviceFactory({});
}

std::vector<int16_t> Loopback::render(int blocks) {
    const ALuint source = findSource();
    if (!m_device || !source) return {};
    std::vector<int16_t> rendered;
    std::vector<int16_t> buffer(BLOCK_FRAMES * m_channels);
    for (int k = 0; k < blocks; ++k) {
        const bool refilled = eventually([&] {
            ALint queued = 0;
            ALint processed = 0;
            alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
            alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
            // queued minus processed is the number of buffers still waiting to play.
            return queued - processed >= 2;
        });
        if (!refilled) return {};
        // Advances the device by BLOCK_FRAMES frames into a buffer sized for frames times
        // channels.
        alcRenderSamplesSOFT(m_device, buffer.data(), BLOCK_FRAMES);
        rendered.insert(rendered.end(), buffer.begin(), buffer.end());
    }
    return rendered;
}

}  // namespace audiotest
