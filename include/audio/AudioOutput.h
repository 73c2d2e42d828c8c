#pragma once

#include <audio/AudioClip.h>
#include <audio/AudioConfiguration.h>
#include <lang/Object.h>
#include <lang/Ptr.h>

namespace audio {

class AudioOutputImpl;

// The sound output: the mixer, streamed to the sound device. Play, stop and
// volume calls go to the mixer unchanged. Without a sound device it runs
// silently and the mixer works as usual.
class AudioOutput : public lang::Object {
public:
    // Throws lang::Exception for a configuration it cannot play.
    explicit AudioOutput(const AudioConfiguration& config);
    ~AudioOutput() override;

    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Both may be called any number of times; playing sounds survive a stop.
    bool startOutput();
    void stopOutput();

    // The play id, or -1 when the output is stopped or the track is full.
    int playClip(AudioClip* clip, float volume, bool loop, int track);
    void stopClip(AudioClip* clip);
    void stopClips();
    bool isClipPlaying(AudioClip* clip);
    bool isClipPlaying(int id);
    void setClipVolume(int id, float volume);
    void setTrackVolume(float volume, int track);
    float getTrackVolume(int track);
    void setClipCountLimit(int track, int limit);

    // The gain of the whole output; -1 until the first start or set.
    void setMasterVolume(float volume);
    float getMasterVolume();

private:
    lang::Ptr<AudioOutputImpl> m_impl;
};

}  // namespace audio
