/*
 * One playback of a clip: its cursor, volume, play id, track, loop flag, and an atomic ended flag
 * that both the mixer and the game thread read. Copies and moves carry every field over. fetchData
 * fills a buffer from the clip; a looping instance rewinds and keeps reading until the buffer is
 * full.
 */
#include <audio/AudioClipInstance.h>

namespace audio {

AudioClipInstance::AudioClipInstance(AudioClip* clip, float volume, int playId, int track,
                                     bool loop)
    : m_clip(clip),
      m_cursor(new AudioClipCursor),
      m_volume(volume),
      m_playId(playId),
      m_track(track),
      m_loop(loop),
      m_ended(false) {}

AudioClipInstance::AudioClipInstance(const AudioClipInstance& other)
    : m_clip(other.m_clip),
      m_cursor(other.m_cursor),
      m_volume(other.volume()),
      m_playId(other.m_playId),
      m_track(other.m_track),
      m_loop(other.m_loop),
      m_ended(other.ended()) {}

// Moving hands the references over without counting, so the feeder thread
// can move instances between lists.
AudioClipInstance::AudioClipInstance(AudioClipInstance&& other) noexcept
    : m_clip(std::move(other.m_clip)),
      m_cursor(std::move(other.m_cursor)),
      m_volume(other.volume()),
      m_playId(other.m_playId),
      m_track(other.m_track),
      m_loop(other.m_loop),
      m_ended(other.ended()) {}

AudioClipInstance& AudioClipInstance::operator=(const AudioClipInstance& other) {
    m_clip = other.m_clip;
    m_cursor = other.m_cursor;
    assign(other);
    return *this;
}

AudioClipInstance& AudioClipInstance::operator=(AudioClipInstance&& other) noexcept {
    m_clip = std::move(other.m_clip);
    m_cursor = std::move(other.m_cursor);
    assign(other);
    return *this;
}

AudioClipInstance::~AudioClipInstance() = default;

// Used by both assignments after the clip and cursor are set; the ended flag is stored with
// relaxed ordering.
void AudioClipInstance::assign(const AudioClipInstance& other) {
    setVolume(other.volume());
    m_playId = other.m_playId;
    m_track = other.m_track;
    m_loop = other.m_loop;
    m_ended.store(other.ended(), std::memory_order_relaxed);
}

// Example: a looping 100-byte clip asked for 250 reads 100, gets 0 and rewinds, reads 100, rewinds
// again, reads 50, and returns 250. A non-looping instance reads once; a short read is returned as
// it is, and the next call reads 0 and ends it.
int AudioClipInstance::fetchData(void* buffer, int length) {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    int total = 0;
    // A clip that gives nothing even right after a rewind would loop for ever.
    bool rewoundEmpty = false;
    do {
        const int n = m_clip->getData(out + total, length - total, m_cursor.ptr());
        if (n == 0) {
            if (!m_loop || rewoundEmpty) {
                end();
                break;
            }
            m_cursor->setPosition(0);
            m_cursor->setPart(0);
            rewoundEmpty = true;
        } else {
            rewoundEmpty = false;
        }
        total += n;
    } while (m_loop && total < length);
    return total;
}

}  // namespace audio
