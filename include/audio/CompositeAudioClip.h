#pragma once

#include <audio/AudioClip.h>

#include <vector>

namespace audio {

// Clips played one after another.
class CompositeAudioClip : public AudioClip {
public:
    CompositeAudioClip(AudioOutput* output, const std::vector<lang::Ptr<AudioClip>>& parts);
    ~CompositeAudioClip() override;

    // A part boundary ends the call early, as a short read.
    int getData(void* buffer, int length, AudioClipCursor* cursor) override;
    // The first part's format; 0 without parts.
    int audioFormat() const override;
    int channels() const override;
    int sampleRate() const override;
    int byteRate() const override;
    int blockAlign() const override;
    int bitsPerSample() const override;
    // The sum of the parts, -1 when one of them cannot tell.
    int dataSize() const override;

private:
    std::vector<lang::Ptr<AudioClip>> m_parts;
};

}  // namespace audio
