#pragma once

#include <audio/AudioClip.h>
#include <audio/AudioClipCursor.h>
#include <lang/Ptr.h>

#include <atomic>

namespace audio {

// One playing sound. A copy shares the clip and the cursor. The volume and
// the ended flag are changed by the game while the feeder thread reads them.
class AudioClipInstance {
public:
    AudioClipInstance(AudioClip* clip, float volume, int playId, int track, bool loop);
    AudioClipInstance(const AudioClipInstance& other);
    AudioClipInstance(AudioClipInstance&& other) noexcept;
    AudioClipInstance& operator=(const AudioClipInstance& other);
    AudioClipInstance& operator=(AudioClipInstance&& other) noexcept;
    ~AudioClipInstance();

    // The next bytes of the clip, up to length; a looping instance wraps round
    // at the clip's end until the request is full.
    int fetchData(void* buffer, int length);

    AudioClip* clip() const { return m_clip.ptr(); }
    AudioClipCursor* cursor() const { return m_cursor.ptr(); }
    float volume() const { return m_volume.load(std::memory_order_relaxed); }
    void setVolume(float volume) { m_volume.store(volume, std::memory_order_relaxed); }
    int playId() const { return m_playId; }
    int track() const { return m_track; }
    bool loop() const { return m_loop; }
    bool ended() const { return m_ended.load(std::memory_order_relaxed); }
    void end() { m_ended.store(true, std::memory_order_relaxed); }

private:
    void assign(const AudioClipInstance& other);

    lang::Ptr<AudioClip> m_clip;
    lang::Ptr<AudioClipCursor> m_cursor;
    std::atomic<float> m_volume;
    int m_playId;
    int m_track;
    bool m_loop;
    std::atomic<bool> m_ended;
};

}  // namespace audio
