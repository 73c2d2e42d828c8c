#pragma once

#include <audio/AudioConfiguration.h>

#include <AL/alc.h>

#include <functional>
#include <future>

namespace audio {

// The OpenAL device and context of an output; the output closes both.
struct AudioDevice {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
};

// Makes the device of each new output. Empty means the default device; tests
// put a loopback device in its place.
using AudioDeviceFactory = std::function<AudioDevice(const AudioConfiguration&)>;

void setAudioDeviceFactory(AudioDeviceFactory factory);

// Makes OpenAL's default device its null back end, which plays to no sound
// card, unless the environment's ALSOFT_DRIVERS names the back ends to use.
// OpenAL reads the variable once, at its first call: call this before.
void useNullBackEndUnlessChosen();

// The system's default device with a context without attributes.
AudioDevice openDefaultAudioDevice(const AudioConfiguration& config);

// Through the factory in place; both fields are null when either failed.
AudioDevice openAudioDevice(const AudioConfiguration& config);

// As openAudioDevice, but the default device, whose back ends probe for sound
// servers for tens of milliseconds, opens on a thread of its own while the
// caller goes on; a factory's device is ready on return.
std::future<AudioDevice> openAudioDeviceSoon(const AudioConfiguration& config);

}  // namespace audio
