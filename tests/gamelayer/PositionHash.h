#pragma once

// FNV-1a over the bits of bodies' positions and angles, in the order given:
// two runs hash alike only when every last bit of every position is alike.

#include <cstdint>
#include <cstring>

class PositionHash {
public:
    void add(float x, float y, float angle) {
        for (float value : {x, y, angle}) {
            uint32_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            for (int i = 0; i < 4; ++i) m_hash = (m_hash ^ ((bits >> (8 * i)) & 0xFF)) * PRIME;
        }
    }
    uint64_t value() const { return m_hash; }

private:
    static constexpr uint64_t PRIME = 1099511628211ull;
    uint64_t m_hash = 14695981039346656037ull;
};
