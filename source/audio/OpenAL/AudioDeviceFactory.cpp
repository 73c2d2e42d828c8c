#include <audio/OpenAL/AudioDeviceFactory.h>

#include <mutex>

namespace audio {

namespace {

std::mutex& factoryLock() {
    static std::mutex lock;
    return lock;
}

AudioDeviceFactory& factory() {
    static AudioDeviceFactory f;
    return f;
}

}  // namespace

void setAudioDeviceFactory(AudioDeviceFactory f) {
    std::lock_guard<std::mutex> guard(factoryLock());
    factory() = std::move(f);
}

AudioDevice openDefaultAudioDevice(const AudioConfiguration&) {
    AudioDevice device;
    device.device = alcOpenDevice(nullptr);
    if (device.device) device.context = alcCreateContext(device.device, nullptr);
    return device;
}

AudioDevice openAudioDevice(const AudioConfiguration& config) {
    AudioDeviceFactory f;
    {
        std::lock_guard<std::mutex> guard(factoryLock());
        f = factory();
    }
    AudioDevice device = f ? f(config) : openDefaultAudioDevice(config);
    if (device.device && device.context) return device;
    if (device.context) alcDestroyContext(device.context);
    if (device.device) alcCloseDevice(device.device);
    return AudioDevice();
}

}  // namespace audio
