/*
 * Opens the OpenAL device and context an output plays on, through a factory installed with
 * setAudioDeviceFactory or else the default device. whole hands a caller a device together with
 * its context, or neither. The factory lives in a function-local static that is read and written
 * under one mutex. openAudioDeviceSoon runs the default open on its own thread so the caller need
 * not wait.
 */
#include <audio/OpenAL/AudioDeviceFactory.h>

#include <lang/Thread.h>

#include "SoundLibraryMessages.h"

#include <cstdlib>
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

// Only when ALSOFT_DRIVERS is unset or empty: a back end the user chose stays.
void useNullBackEndUnlessChosen() {
    const char* chosen = std::getenv("ALSOFT_DRIVERS");
    if (!chosen || !*chosen) setenv("ALSOFT_DRIVERS", "null", 1);
}

// The configuration is unused: the default device opens with its own format, and the context is
// made only when the device opened.
AudioDevice openDefaultAudioDevice(const AudioConfiguration&) {
    quietSoundLibraries();
    AudioDevice device;
    device.device = alcOpenDevice(nullptr);
    if (device.device) device.context = alcCreateContext(device.device, nullptr);
    return device;
}

namespace {

AudioDeviceFactory currentFactory() {
    std::lock_guard<std::mutex> guard(factoryLock());
    // A copy, so the factory runs outside the lock.
    return factory();
}

// Both or neither: a device left without a context is closed.
AudioDevice whole(AudioDevice device) {
    if (device.device && device.context) return device;
    if (device.context) alcDestroyContext(device.context);
    if (device.device) alcCloseDevice(device.device);
    return AudioDevice();
}

}  // namespace

AudioDevice openAudioDevice(const AudioConfiguration& config) {
    const AudioDeviceFactory f = currentFactory();
    return whole(f ? f(config) : openDefaultAudioDevice(config));
}

std::future<AudioDevice> openAudioDeviceSoon(const AudioConfiguration& config) {
    const AudioDeviceFactory f = currentFactory();
    if (!f) {
        // Here, before the thread: it changes the environment.
        quietSoundLibraries();
        return std::async(std::launch::async, [config] {
            // Beside the game's own loading, not in turn with it.
            lang::Thread::useStartCpus();
            return whole(openDefaultAudioDevice(config));
        });
    }
    // A factory is called here, on the caller's thread, and its result handed over in a future
    // that is already ready.
    std::promise<AudioDevice> ready;
    ready.set_value(whole(f(config)));
    return ready.get_future();
}

}  // namespace audio
