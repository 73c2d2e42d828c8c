#pragma once

#include <audio/AudioConfiguration.h>
#include <audio/AudioMixer.h>
#include <audio/OpenAL/AudioDeviceFactory.h>
#include <lang/Mutex.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/Thread.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <vector>

namespace audio {

// Streams the mixer to one OpenAL source through six buffers, refilled by a
// feeder thread. Without a device the feeder mixes at the pace of real time
// and throws the blocks away.
class AudioOutputImpl : public lang::Object {
public:
    enum { BUFFER_COUNT = 6 };

    explicit AudioOutputImpl(const AudioConfiguration& config);
    ~AudioOutputImpl() override;

    AudioOutputImpl(const AudioOutputImpl&) = delete;
    AudioOutputImpl& operator=(const AudioOutputImpl&) = delete;

    bool startOutput();
    void stopOutput();

    AudioMixer& mixer() { return m_mixer; }
    void setMasterVolume(float volume);
    float getMasterVolume() const { return m_masterVolume.load(); }

    // Bytes of one buffer: 25 ms of whole frames, rounded up to a power of two.
    static unsigned int blockSize(const AudioConfiguration& config);

    static void interruptionListenerCallback(void* output, unsigned long state);

    static std::atomic<int> s_outputStartedCount;

private:
    // Keeps the device once it is open; waits for it while it opens.
    void takeDevice();
    void threadFunc();
    void fillBuffer();
    void mixBlock();
    void startSource();
    void stopSource();
    void feedSilently();
    int64_t blockMicros() const;

    AudioConfiguration m_config;
    AudioMixer m_mixer;
    lang::Ptr<lang::Thread> m_thread;
    lang::Mutex m_lock;
    std::future<AudioDevice> m_opening;
    ALCdevice* m_device;
    ALCcontext* m_context;
    ALuint m_buffers[BUFFER_COUNT];
    ALuint m_source;
    ALenum m_format;
    std::atomic<float> m_masterVolume;
    float m_minGain;
    float m_maxGain;
    unsigned int m_blockSize;
    std::vector<uint8_t> m_block;
    std::atomic<bool> m_started;
};

}  // namespace audio
