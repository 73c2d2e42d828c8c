#pragma once

namespace audio {

// The PCM format of an output, an input or a raw clip.
struct AudioConfiguration {
    int channels;
    int bitsPerSample;
    int samplesPerSecond;
};

}  // namespace audio
