/*
 * Mixes the playing clip instances into one 16-bit or 8-bit output buffer. The game thread calls
 * playClip and the query and stop methods, which work on the queued and playing lists under
 * m_lock. Each mix call first moves queued instances into the playing list and ended ones into
 * m_finished. It then reads every playing instance, scales it by a fixed-point gain, sums into a
 * 32-bit accumulator, runs the limiter and clamps to the output range. Finished instances are
 * dropped later by releaseFinished, outside the lock.
 */
#include <audio/AudioMixer.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/log.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>

namespace audio {

namespace {

const int MAX_GAIN = 65535;

// Turns volume into a fixed-point factor in which unit stands for full volume. gain16 at volume
// 0.5 and track volume 1 gives 2048, so a sample of 1000 mixes in as 1000*2048>>12 = 500. The cap
// of 65535 allows about 16 times full volume at 16 bits.
int fixedGain(float volume, float trackVolume, float unit) {
    const float g = volume * trackVolume * unit;
    // NaN and negative volumes are silence; loud ones stop at the cap.
    if (!(g > 0.0f)) return 0;
    if (g >= static_cast<float>(MAX_GAIN)) return MAX_GAIN;
    return static_cast<int>(g);
}

}  // namespace

AudioMixer::AudioMixer() : m_nextPlayId(0), m_running(false) {
    for (int i = 0; i < TRACK_COUNT; ++i) {
        m_trackVolumes[i].store(1.0f);
        m_clipCountLimits[i] = -1;
    }
}

// Takes the lock so the lists are not cleared in the middle of a flush.
AudioMixer::~AudioMixer() {
    std::lock_guard<lang::Mutex> guard(m_lock);
    m_running = false;
    m_queued.clear();
    m_playing.clear();
    m_finished.clear();
}

void AudioMixer::start() {
    m_running = true;
}

void AudioMixer::stop() {
    m_running = false;
}

int AudioMixer::gain16(float volume, float trackVolume) {
    return fixedGain(volume, trackVolume, 4096.0f);
}

int AudioMixer::gain8(float volume, float trackVolume) {
    return fixedGain(volume, trackVolume, 256.0f);
}

void AudioMixer::checkTrack(int track) const {
    if (track < 0 || track >= TRACK_COUNT)
        throw lang::Exception(
            lang::Format("Track {0} out of bounds! Range [0-{1}]", track, int(TRACK_COUNT)));
}

// Swaps the finished list out under the lock; the instances are destroyed when the local vector
// leaves scope, after the lock is released.
void AudioMixer::releaseFinished() {
    std::vector<AudioClipInstance> finished;
    {
        std::lock_guard<lang::Mutex> guard(m_lock);
        finished.swap(m_finished);
    }
    // The references go here, on the game's thread, outside the lock.
}

// Returns a new play id, or -1 when the mixer is not running or the track is at its limit. The
// limit is compared as unsigned, so the default -1 means no limit and 0 blocks the track. An
// invalid track throws from getPlayingClipCount before the limit array is read.
int AudioMixer::playClip(AudioClip* clip, float volume, bool loop, int track) {
    if (!m_running) return -1;
    releaseFinished();
    const int n = getPlayingClipCount(track);
    if (static_cast<unsigned>(n) >= static_cast<unsigned>(m_clipCountLimits[track])) return -1;
    std::lock_guard<lang::Mutex> guard(m_lock);
    const int id = m_nextPlayId++;
    m_queued.emplace_back(clip, volume, id, track, loop);
    return id;
}

// Counts the track's instances in both lists that have not ended, so a clip played but not yet
// mixed counts too.
int AudioMixer::getPlayingClipCount(int track) {
    checkTrack(track);
    std::lock_guard<lang::Mutex> guard(m_lock);
    int count = 0;
    for (const AudioClipInstance& i : m_playing) count += !i.ended() && i.track() == track;
    for (const AudioClipInstance& i : m_queued) count += !i.ended() && i.track() == track;
    return count;
}

bool AudioMixer::isClipPlaying(AudioClip* clip) {
    releaseFinished();
    std::lock_guard<lang::Mutex> guard(m_lock);
    for (const AudioClipInstance& i : m_playing)
        if (!i.ended() && i.clip() == clip) return true;
    for (const AudioClipInstance& i : m_queued)
        if (!i.ended() && i.clip() == clip) return true;
    return false;
}

bool AudioMixer::isClipPlaying(int id) {
    releaseFinished();
    std::lock_guard<lang::Mutex> guard(m_lock);
    for (const AudioClipInstance& i : m_playing)
        if (!i.ended() && i.playId() == id) return true;
    for (const AudioClipInstance& i : m_queued)
        if (!i.ended() && i.playId() == id) return true;
    return false;
}

// Only marks instances ended; they leave the lists on the next mix. stopClips works the same way.
void AudioMixer::stopClip(AudioClip* clip) {
    releaseFinished();
    std::lock_guard<lang::Mutex> guard(m_lock);
    for (AudioClipInstance& i : m_playing)
        if (i.clip() == clip) i.end();
    for (AudioClipInstance& i : m_queued)
        if (i.clip() == clip) i.end();
}

void AudioMixer::stopClips() {
    releaseFinished();
    std::lock_guard<lang::Mutex> guard(m_lock);
    for (AudioClipInstance& i : m_playing) i.end();
    for (AudioClipInstance& i : m_queued) i.end();
}

// Queued instances are changed too, so the volume holds from the first mixed block.
void AudioMixer::setClipVolume(int id, float volume) {
    releaseFinished();
    std::lock_guard<lang::Mutex> guard(m_lock);
    for (AudioClipInstance& i : m_playing)
        if (i.playId() == id) i.setVolume(volume);
    for (AudioClipInstance& i : m_queued)
        if (i.playId() == id) i.setVolume(volume);
}

// Track volume is clamped to 0..1.
void AudioMixer::setTrackVolume(float volume, int track) {
    checkTrack(track);
    m_trackVolumes[track].store(std::clamp(volume, 0.0f, 1.0f));
}

float AudioMixer::getTrackVolume(int track) {
    checkTrack(track);
    return m_trackVolumes[track].load();
}

void AudioMixer::setClipCountLimit(int track, int limit) {
    checkTrack(track);
    m_clipCountLimits[track] = limit;
}

// A moved-from instance keeps its ended flag, so the remove_if drops exactly the instances just
// moved to m_finished.
void AudioMixer::flushQueueAndRemoveEndedClips() {
    std::lock_guard<lang::Mutex> guard(m_lock);
    for (AudioClipInstance& i : m_queued) m_playing.push_back(std::move(i));
    m_queued.clear();
    for (AudioClipInstance& i : m_playing)
        if (i.ended()) m_finished.push_back(std::move(i));
    m_playing.erase(std::remove_if(m_playing.begin(), m_playing.end(),
                                   [](const AudioClipInstance& i) { return i.ended(); }),
                    m_playing.end());
}

int AudioMixer::fetch(AudioClipInstance& instance, int length) {
    // One failing clip ends its own instance, not the whole output.
    try {
        return instance.fetchData(m_fetchBuffer.data(), length);
    } catch (const std::exception& e) {
        lang::log::log("Audio", __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "Stopping a sound that cannot be read: %s", e.what());
    } catch (...) {
        lang::log::log("Audio", __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "Stopping a sound that cannot be read");
    }
    instance.end();
    return 0;
}

// Works on bytes/2 16-bit samples, and the accumulator is zeroed only over that range. A mono clip
// on stereo output is asked for half the bytes, and each of its samples is written to both
// channels: for 4096 bytes, 1024 mono samples fill 2048 slots.
void AudioMixer::mixUnlimited16(const AudioConfiguration& config, void* out, unsigned int bytes) {
    const size_t samples = bytes / 2;
    if (m_fetchBuffer.size() < samples + 1) m_fetchBuffer.resize(samples + 1);
    if (m_accumulator.size() < samples) m_accumulator.resize(samples);
    std::fill(m_accumulator.begin(), m_accumulator.begin() + samples, 0);

    flushQueueAndRemoveEndedClips();

    int32_t* acc = m_accumulator.data();
    const int16_t* in = m_fetchBuffer.data();
    for (AudioClipInstance& instance : m_playing) {
        if (instance.ended()) continue;
        const int g = gain16(instance.volume(), m_trackVolumes[instance.track()].load());
        const bool monoToStereo = config.channels == 2 && instance.clip()->channels() == 1;
        const int request = static_cast<int>(monoToStereo ? bytes / 2 : bytes);
        // The clip is read even at zero gain, so a muted instance keeps advancing and can end on
        // time.
        const int n = fetch(instance, request);
        if (g <= 0) continue;
        const int count = n / 2;
        if (monoToStereo) {
            for (int j = 0; j < count; ++j) {
                const int32_t v = (in[j] * g) >> 12;
                acc[2 * j] += v;
                acc[2 * j + 1] += v;
            }
        } else {
            for (int j = 0; j < count; ++j) acc[j] += (in[j] * g) >> 12;
        }
    }

    // The limiter gets the 16-bit range, and the clamp after it keeps any remaining overshoot from
    // wrapping when the value is narrowed.
    m_limiter.apply(acc, samples, config.channels, config.samplesPerSecond, -32768, 32767);
    unsigned char* dest = static_cast<unsigned char*>(out);
    for (size_t j = 0; j < samples; ++j) {
        const int16_t v = static_cast<int16_t>(std::clamp<int32_t>(acc[j], -32768, 32767));
        std::memcpy(dest + 2 * j, &v, 2);
    }
}

// 8-bit output is unsigned around 128: each byte is centred, scaled with gain8 (where 256 is full
// volume), shifted back and clamped to 0..255. There is no mono-to-stereo step here, and a 16-bit
// fetch buffer of bytes/2+1 entries holds the bytes requested.
void AudioMixer::mixUnlimited8(const AudioConfiguration& config, void* out, unsigned int bytes) {
    if (m_fetchBuffer.size() < bytes / 2 + 1) m_fetchBuffer.resize(bytes / 2 + 1);
    if (m_accumulator.size() < bytes) m_accumulator.resize(bytes);
    std::fill(m_accumulator.begin(), m_accumulator.begin() + bytes, 0);

    flushQueueAndRemoveEndedClips();

    int32_t* acc = m_accumulator.data();
    const unsigned char* in = reinterpret_cast<const unsigned char*>(m_fetchBuffer.data());
    for (AudioClipInstance& instance : m_playing) {
        if (instance.ended()) continue;
        const int g = gain8(instance.volume(), m_trackVolumes[instance.track()].load());
        const int n = fetch(instance, static_cast<int>(bytes));
        if (g <= 0) continue;
        for (int j = 0; j < n; ++j) acc[j] += (g * (in[j] - 128)) >> 8;
    }

    m_limiter.apply(acc, bytes, config.channels, config.samplesPerSecond, -128, 127);
    unsigned char* dest = static_cast<unsigned char*>(out);
    for (unsigned int j = 0; j < bytes; ++j)
        dest[j] = static_cast<unsigned char>(std::clamp<int32_t>(acc[j] + 128, 0, 255));
}

}  // namespace audio
