#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio {

// Keeps the summed sounds of a block within the output's range without
// clipping them. While every sum fits the range the block passes as it is.
// A sum beyond it lowers the gain to bring that sum to a ceiling below full
// scale; the gain falls ahead of the sum within the block, which is known
// whole before it is played, so nothing is delayed, and rises back slowly
// once the sums fit again.
class Limiter {
public:
    // The ceiling as a share of full scale.
    static constexpr float CEILING = 0.95f;
    static constexpr float ATTACK_SECONDS = 0.002f;
    // From no gain to full gain.
    static constexpr float RELEASE_SECONDS = 0.25f;

    // Limits count sums of frames of channels samples, in place, to the range
    // [low, high].
    void apply(int32_t* sums, size_t count, int channels, int rate, int32_t low, int32_t high);

    // The gain at the end of the last block: 1 when it passed as it was.
    float gain() const { return m_gain; }

private:
    float m_gain = 1.0f;
    // The gain of each frame of the block; grows and never shrinks.
    std::vector<float> m_gains;
};

}  // namespace audio
