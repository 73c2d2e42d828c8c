/*
 * A single generator is shared by every call and fills its 4096-word state on first use. Each
 * next() advances a ring index and returns one 32-bit word; random() scales it into [0, 1).
 */
#include <math/RandomUtil.h>

#include <cstdint>

namespace math {

namespace {

// Complement-multiply-with-carry over 4096 words, seeded by xorshift128.
// Fixed-width types keep the sequence identical on every platform.
struct Cmwc4096 {
    uint32_t q[4096];
    uint32_t c = 0;
    uint32_t i = 0;
    bool seeded = false;

    void seed() {
        uint32_t x = 123456789u, y = 362436069u, z = 521288629u, w = 88675123u;
        for (uint32_t& slot : q) {
            const uint32_t t = x ^ (x << 11);
            x = y;
            y = z;
            z = w;
            w = w ^ (w >> 19) ^ (t ^ (t >> 8));
            slot = w;
        }
        c = 362436u;
        i = 4095u;
        seeded = true;
    }

    uint32_t next() {
        if (!seeded) seed();
        // The index wraps from 4095 to 0, so the first draw after seeding uses slot 0.
        i = (i + 1) & 4095u;
        const uint64_t t = 18782ull * q[i] + c;
        // The high 32 bits of the 64-bit product become the next carry.
        c = static_cast<uint32_t>(t >> 32);
        uint32_t x = static_cast<uint32_t>(t) + c;
        if (x < c) {
            ++x;
            ++c;
        }
        q[i] = 0xFFFFFFFEu - x;
        return q[i];
    }
};

Cmwc4096 s_generator;

}  // namespace

double RandomUtil::random() {
    // Scaling by 2^-32 maps 0 to 0 and the largest 32-bit word to just under 1.
    return s_generator.next() * (1.0 / 4294967296.0);
}

}  // namespace math
