/*
 * Forwards each call of the public audio output to an implementation built from the configuration.
 * Start, stop and master volume go to the implementation itself, and every clip and track call
 * goes to its mixer. Clips are mixed into the device only while output is started.
 */
#include <audio/AudioOutput.h>
#include <audio/OpenAL/AudioOutputImpl.h>

namespace audio {

AudioOutput::AudioOutput(const AudioConfiguration& config) : m_impl(new AudioOutputImpl(config)) {}

AudioOutput::~AudioOutput() = default;

bool AudioOutput::startOutput() {
    return m_impl->startOutput();
}

void AudioOutput::stopOutput() {
    m_impl->stopOutput();
}

// The returned id is what isClipPlaying(int) and setClipVolume take to name this playing instance
// of the clip.
int AudioOutput::playClip(AudioClip* clip, float volume, bool loop, int track) {
    return m_impl->mixer().playClip(clip, volume, loop, track);
}

void AudioOutput::stopClip(AudioClip* clip) {
    m_impl->mixer().stopClip(clip);
}

void AudioOutput::stopClips() {
    m_impl->mixer().stopClips();
}

bool AudioOutput::isClipPlaying(AudioClip* clip) {
    return m_impl->mixer().isClipPlaying(clip);
}

bool AudioOutput::isClipPlaying(int id) {
    return m_impl->mixer().isClipPlaying(id);
}

void AudioOutput::setClipVolume(int id, float volume) {
    m_impl->mixer().setClipVolume(id, volume);
}

void AudioOutput::setTrackVolume(float volume, int track) {
    m_impl->mixer().setTrackVolume(volume, track);
}

float AudioOutput::getTrackVolume(int track) {
    return m_impl->mixer().getTrackVolume(track);
}

void AudioOutput::setClipCountLimit(int track, int limit) {
    m_impl->mixer().setClipCountLimit(track, limit);
}

void AudioOutput::setMasterVolume(float volume) {
    m_impl->setMasterVolume(volume);
}

float AudioOutput::getMasterVolume() {
    return m_impl->getMasterVolume();
}

}  // namespace audio
