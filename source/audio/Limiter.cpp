#include <audio/Limiter.h>

#include <algorithm>
#include <cstdlib>

namespace audio {

void Limiter::apply(int32_t* sums, size_t count, int channels, int rate, int32_t low,
                    int32_t high) {
    bool over = false;
    for (size_t i = 0; i < count; ++i) over |= sums[i] > high || sums[i] < low;
    if (!over && m_gain == 1.0f) return;

    const size_t width = static_cast<size_t>(std::max(channels, 1));
    const size_t frames = (count + width - 1) / width;
    if (m_gains.size() < frames) m_gains.resize(frames);
    const float ceiling = CEILING * static_cast<float>(high);
    const float perSecond = static_cast<float>(std::max(rate, 1));
    const float attack = 1.0f / (ATTACK_SECONDS * perSecond);
    const float release = 1.0f / (RELEASE_SECONDS * perSecond);

    // Backwards: the gain each frame needs, the channels of a frame alike so
    // that a sound keeps its place between them, and at most one attack's
    // fall from there to each frame that needs less.
    float next = 1.0f;
    for (size_t f = frames; f-- > 0;) {
        const size_t begin = f * width;
        const size_t end = std::min(begin + width, count);
        bool frameOver = false;
        int64_t peak = 0;
        for (size_t i = begin; i < end; ++i) {
            frameOver |= sums[i] > high || sums[i] < low;
            peak = std::max<int64_t>(peak, std::llabs(sums[i]));
        }
        const float need = frameOver ? ceiling / static_cast<float>(peak) : 1.0f;
        next = std::min(need, next + attack);
        m_gains[f] = next;
    }
    // Forwards: from the last block's gain, rising no faster than the release.
    float gain = m_gain;
    for (size_t f = 0; f < frames; ++f) {
        gain = std::min(m_gains[f], gain + release);
        if (gain == 1.0f) continue;
        const size_t begin = f * width;
        const size_t end = std::min(begin + width, count);
        for (size_t i = begin; i < end; ++i)
            sums[i] = static_cast<int32_t>(static_cast<float>(sums[i]) * gain);
    }
    m_gain = gain;
}

}  // namespace audio
