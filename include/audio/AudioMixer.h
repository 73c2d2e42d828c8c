#pragma once

#include <audio/AudioClip.h>
#include <audio/AudioClipInstance.h>
#include <audio/AudioConfiguration.h>
#include <audio/Limiter.h>
#include <lang/Mutex.h>
#include <lang/Object.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace audio {

// Mixes the playing sounds, sorted into eight tracks, into blocks of PCM.
// The game thread starts, stops and adjusts sounds; the output's feeder
// thread mixes. Clip and cursor references are only ever taken and dropped
// on the game's side: the feeder moves finished instances aside, and the
// next call from the game releases them.
class AudioMixer : public lang::Object {
public:
    enum { TRACK_COUNT = 8 };

    AudioMixer();
    ~AudioMixer() override;

    void start();
    // The instances stay and go on at the next start.
    void stop();

    // The new instance's play id; -1 when stopped or at the track's limit.
    int playClip(AudioClip* clip, float volume, bool loop, int track);
    // Instances of the track, playing or queued, that have not ended.
    int getPlayingClipCount(int track);
    bool isClipPlaying(AudioClip* clip);
    bool isClipPlaying(int id);
    void stopClip(AudioClip* clip);
    void stopClips();
    void setClipVolume(int id, float volume);
    // Clamped to [0, 1].
    void setTrackVolume(float volume, int track);
    float getTrackVolume(int track);
    // A negative limit means none.
    void setClipCountLimit(int track, int limit);

    // Fill bytes bytes of signed 16-bit or unsigned 8-bit output. Sums beyond
    // the output's range are limited, not clipped (see Limiter).
    void mixUnlimited16(const AudioConfiguration& config, void* out, unsigned int bytes);
    void mixUnlimited8(const AudioConfiguration& config, void* out, unsigned int bytes);

    // Moves the queued instances to the playing ones and the ended ones aside.
    void flushQueueAndRemoveEndedClips();

    // 12 fractional bits, at most 65535 so that a full-scale sample times the
    // gain stays within 32 bits.
    static int gain16(float volume, float trackVolume);
    static int gain8(float volume, float trackVolume);

private:
    void checkTrack(int track) const;
    void releaseFinished();
    int fetch(AudioClipInstance& instance, int length);

    lang::Mutex m_lock;
    std::atomic<float> m_trackVolumes[TRACK_COUNT];
    int m_clipCountLimits[TRACK_COUNT];
    std::vector<int16_t> m_fetchBuffer;
    std::vector<int32_t> m_accumulator;
    Limiter m_limiter;
    std::vector<AudioClipInstance> m_playing;
    std::vector<AudioClipInstance> m_queued;
    std::vector<AudioClipInstance> m_finished;
    int m_nextPlayId;
    std::atomic<bool> m_running;
};

}  // namespace audio
