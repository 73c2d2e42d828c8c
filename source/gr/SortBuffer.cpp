#include <gr/SortBuffer.h>

namespace gr {

SortBuffer::SortBuffer() : m_floats(nullptr), m_shorts(nullptr) {}

SortBuffer::~SortBuffer() = default;

void SortBuffer::reset(int shorts, int floats) {
    size_t s = shorts > 0 ? static_cast<size_t>(shorts) : 0;
    size_t f = floats > 0 ? static_cast<size_t>(floats) : 0;
    m_data.resize(s * 2 + f * 4 + 4);
    m_floats = reinterpret_cast<float*>(m_data.data());
    m_shorts = reinterpret_cast<uint16_t*>(m_data.data() + f * 4);
    // "ok!" and a zero after the numbers: a sort that overran shows here.
    uint8_t* end = m_data.data() + m_data.size() - 4;
    end[0] = 111;
    end[1] = 107;
    end[2] = 33;
    end[3] = 0;
}

}  // namespace gr
