/*
 * Plays the mixer's output through one OpenAL source fed by a ring of buffers. The device opens in
 * the background from the constructor and is taken by startOutput at the latest. startOutput
 * starts the mixer, fills and queues every buffer and starts a feeder thread that refills played
 * buffers; stopOutput joins it, deletes the source and suspends the context. m_lock orders start,
 * stop and volume changes, while a static list of live outputs under its own lock lets session
 * interruptions reach only outputs that exist. A count of started outputs makes the session
 * inactive only when the last one stops.
 */
#include <audio/AudioSession.h>
#include <audio/OpenAL/AudioDeviceFactory.h>
#include <audio/OpenAL/AudioOutputImpl.h>
#include <lang/Functor.h>
#include <lang/log.h>

#include "../checkConfiguration.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace audio {

// Shared by all outputs: the session is made inactive when this falls to 0.
std::atomic<int> AudioOutputImpl::s_outputStartedCount{0};

namespace {

// The outputs alive, newest last, so that an interruption never reaches one
// that is gone.
std::mutex& liveLock() {
    static std::mutex lock;
    return lock;
}

// Each output adds itself at the end of its constructor and removes itself first thing in its
// destructor.
std::vector<AudioOutputImpl*>& liveOutputs() {
    static std::vector<AudioOutputImpl*> outputs;
    return outputs;
}

ALenum formatOf(const AudioConfiguration& config) {
    // One channel gives mono, any other count stereo; 8 bits gives the 8-bit format, any other the
    // 16-bit one.
    if (config.channels == 1) return config.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return config.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

}  // namespace

AudioOutputImpl::AudioOutputImpl(const AudioConfiguration& config)
    : m_config(config),
      m_device(nullptr),
      m_context(nullptr),
      m_buffers(),
      m_source(0),
      m_format(0),
      m_masterVolume(-1.0f),
      m_minGain(0.0f),
      m_maxGain(1.0f),
      m_blockSize(0),
      m_started(false) {
    checkConfiguration(config, "Unsupported count of channels while creating AudioOutput",
                       "Unsupported bits per sample while creating AudioOutput",
                       "Unsupported samples per second while creating AudioOutput");
    {
        std::lock_guard<std::mutex> guard(liveLock());
        // The session is set up once per process, with the first output as the callback's data; a
        // failed attempt is tried again by the next output made.
        static bool audioSessionInitialized = false;
        if (!audioSessionInitialized &&
            AudioSession::initialize(interruptionListenerCallback, this) == 0)
            audioSessionInitialized = true;
    }
    // The game goes on loading while the default device opens; it is waited
    // for only when the output starts.
    m_opening = openAudioDeviceSoon(config);
    // A device already open, as from an installed factory whose future is ready at once, is taken
    // now; otherwise startOutput waits for it.
    if (m_opening.wait_for(std::chrono::seconds(0)) == std::future_status::ready) takeDevice();
    m_format = formatOf(config);
    m_blockSize = blockSize(config);
    // One block of bytes, mixed into and handed to each buffer in turn.
    m_block.assign(m_blockSize, 0);
    std::lock_guard<std::mutex> guard(liveLock());
    liveOutputs().push_back(this);
}

void AudioOutputImpl::takeDevice() {
    // The future can be taken only once: later calls find it invalid and keep the device already
    // taken.
    if (!m_opening.valid()) return;
    const AudioDevice device = m_opening.get();
    m_device = device.device;
    m_context = device.context;
    // A machine without a sound card is a usual server, not a fault.
    if (!m_device)
        lang::log::log("Audio", __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "No sound device could be opened (ALSOFT_DRIVERS chooses the back end, "
                       "null for none): the game runs without sound");
}

AudioOutputImpl::~AudioOutputImpl() {
    {
        std::lock_guard<std::mutex> guard(liveLock());
        std::vector<AudioOutputImpl*>& live = liveOutputs();
        // Removed before anything stops, so an interruption arriving now cannot pick this output.
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    stopOutput();
    // A device still opening is waited for here, so it is closed below rather than left open.
    takeDevice();
    if (m_device) {
        // The context must not stay current once it is destroyed.
        if (alcGetCurrentContext() == m_context) alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
        alcCloseDevice(m_device);
    }
}

unsigned int AudioOutputImpl::blockSize(const AudioConfiguration& config) {
    const unsigned int frame = config.bitsPerSample / 8 * config.channels;
    if (frame == 0) return 0;
    // A fortieth of a second rounded up to whole frames, then up to a power of two: 16-bit stereo
    // at 44100 gives 4410, then 4412, then 8192 bytes.
    unsigned int size = frame * config.samplesPerSecond / 40;
    if (size % frame != 0) size += frame - size % frame;
    unsigned int power = 1;
    while (power < size) power <<= 1;
    return power;
}

int64_t AudioOutputImpl::blockMicros() const {
    const int64_t frame = m_config.bitsPerSample / 8 * m_config.channels;
    // The block's length in microseconds: 8192 bytes of 4-byte frames at 44100 give 46439.
    return static_cast<int64_t>(m_blockSize) * 1000000 / (frame * m_config.samplesPerSecond);
}

bool AudioOutputImpl::startOutput() {
    std::lock_guard<lang::Mutex> guard(m_lock);
    // Starting twice does nothing, so the wait for the device in takeDevice happens only on the
    // first start.
    if (m_started) return true;
    takeDevice();
    m_started = true;
    ++s_outputStartedCount;
    // The mixer runs before startSource, which mixes the first blocks.
    m_mixer.start();
    AudioSession::setCategory(AudioSession::CATEGORY_AMBIENT_SOUND);
    AudioSession::setActive(true);
    // With a device, startSource sets the gain range and volume; without one, an unset volume (-1)
    // takes m_maxGain, still at its default of 1.
    if (m_device)
        startSource();
    else if (m_masterVolume.load() == -1.0f)
        m_masterVolume = m_maxGain;
    m_thread = new lang::Thread(lang::Functor(&AudioOutputImpl::threadFunc, this), true);
    m_thread->setPriority(m_thread->priority() + 5);
    return true;
}

void AudioOutputImpl::startSource() {
    alcMakeContextCurrent(m_context);
    alcProcessContext(m_context);
    alGenBuffers(BUFFER_COUNT, m_buffers);
    alGenSources(1, &m_source);
    // A failed query leaves its result alone: start from the usual range.
    ALfloat minGain = 0.0f;
    ALfloat maxGain = 1.0f;
    alGetSourcef(m_source, AL_MIN_GAIN, &minGain);
    alGetSourcef(m_source, AL_MAX_GAIN, &maxGain);
    m_minGain = minGain;
    m_maxGain = maxGain;
    // An unset master volume takes the source's maximum gain; one set before start is kept and
    // applied below.
    if (m_masterVolume.load() == -1.0f) m_masterVolume = m_maxGain;
    alSource3f(m_source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(m_source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alSource3f(m_source, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
    // With rolloff 0 and a listener-relative source at the origin, the sound plays at one level
    // and is not placed in space.
    alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcef(m_source, AL_GAIN, m_masterVolume.load());
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    // Every buffer is filled before the queue starts, so playback begins with the whole ring ahead
    // of it.
    for (ALuint buffer : m_buffers) {
        mixBlock();
        alBufferData(buffer, m_format, m_block.data(), static_cast<ALsizei>(m_blockSize),
                     m_config.samplesPerSecond);
    }
    alSourceQueueBuffers(m_source, BUFFER_COUNT, m_buffers);
    alSourcePlay(m_source);
}

void AudioOutputImpl::stopOutput() {
    std::lock_guard<lang::Mutex> guard(m_lock);
    if (!m_started) return;
    m_started = false;
    const int started = --s_outputStartedCount;
    // Joins the feeder: it leaves its loop once it sees started false.
    m_thread.reset();
    if (m_device) stopSource();
    m_mixer.stop();
    // Only the last output to stop makes the session inactive.
    if (started == 0) AudioSession::setActive(false);
    if (m_device) {
        alcMakeContextCurrent(nullptr);
        // The context is suspended, not destroyed: a later start makes it current again, and the
        // destructor destroys it.
        alcSuspendContext(m_context);
    }
}

void AudioOutputImpl::stopSource() {
    alSourceStop(m_source);
    // Bounded: a device that stopped answering must not hang the game.
    for (int i = 0; i < 1000; ++i) {
        ALint state = AL_STOPPED;
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Buffers are detached from the source before they are deleted, since OpenAL does not delete
    // buffers still in use.
    alSourcei(m_source, AL_BUFFER, 0);
    alDeleteSources(1, &m_source);
    alDeleteBuffers(BUFFER_COUNT, m_buffers);
    m_source = 0;
}

void AudioOutputImpl::setMasterVolume(float volume) {
    std::lock_guard<lang::Mutex> guard(m_lock);
    // Before start, or with no device, the volume is only stored, and startSource applies it
    // later.
    if (m_started && m_device) alSourcef(m_source, AL_GAIN, volume);
    m_masterVolume = volume;
}

void AudioOutputImpl::threadFunc() {
    pthread_setname_np(pthread_self(), "audio feeder");
    if (!m_device) {
        // No device: feedSilently runs in place of the OpenAL loop.
        feedSilently();
        return;
    }
    // Polling without a pause would keep a core busy; a quarter of a block
    // leaves the six queued buffers far from running dry.
    const std::chrono::microseconds pause(blockMicros() / 4);
    while (m_started) {
        fillBuffer();
        std::this_thread::sleep_for(pause);
    }
}

void AudioOutputImpl::fillBuffer() {
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    // Refills wait for at least two played buffers, so each wake refills a batch rather than one.
    if (processed < 2) return;
    // Clamped to the size of the local array.
    processed = std::min<ALint>(processed, BUFFER_COUNT);
    ALuint buffers[BUFFER_COUNT] = {};
    alSourceUnqueueBuffers(m_source, processed, buffers);
    for (ALint i = 0; i < processed; ++i) {
        mixBlock();
        alBufferData(buffers[i], m_format, m_block.data(), static_cast<ALsizei>(m_blockSize),
                     m_config.samplesPerSecond);
    }
    alSourceQueueBuffers(m_source, processed, buffers);
    ALint state = AL_PLAYING;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // A source that played every queued buffer before the refill has stopped, and is played again.
    if (state == AL_STOPPED) alSourcePlay(m_source);
}

void AudioOutputImpl::mixBlock() {
    // Eight-bit configurations take the 8-bit mix, any other the 16-bit one.
    if (m_config.bitsPerSample == 16)
        m_mixer.mixUnlimited16(m_config, m_block.data(), m_blockSize);
    else
        m_mixer.mixUnlimited8(m_config, m_block.data(), m_blockSize);
}

void AudioOutputImpl::interruptionListenerCallback(void* output, unsigned long state) {
    // Held for the whole call, so the target cannot be destroyed meanwhile; stopOutput and
    // startOutput then take the target's own lock.
    std::lock_guard<std::mutex> guard(liveLock());
    const std::vector<AudioOutputImpl*>& live = liveOutputs();
    if (live.empty()) return;
    // The session keeps the first output for the life of the process; once
    // the game has replaced it, its newest output takes the interruption.
    AudioOutputImpl* target = live.back();
    if (std::find(live.begin(), live.end(), output) != live.end())
        target = static_cast<AudioOutputImpl*>(output);
    // States other than the two below are ignored.
    if (state == AudioSession::BEGIN_INTERRUPTION)
        target->stopOutput();
    else if (state == AudioSession::END_INTERRUPTION)
        target->startOutput();
}

}  // namespace audio
