#pragma once

#include <string>

namespace util {

// Turns bytes into text: every unit of UNIT_BYTES bytes becomes SYMBOLS
// symbols of equal bit width, most significant first, taken from an alphabet
// of 2^bits characters. Input that is not a whole number of units is padded
// with zero bits; no padding symbols are written.
template <int UNIT_BYTES, int SYMBOLS>
class BaseN {
public:
    static_assert((UNIT_BYTES * 8) % SYMBOLS == 0, "symbols must split a unit evenly");
    static_assert(UNIT_BYTES <= 4, "units are handled in 32 bits");

    enum { BITS_PER_SYMBOL = UNIT_BYTES * 8 / SYMBOLS };

    static std::string encode(const std::string& bytes, const char* alphabet) {
        std::string text;
        text.reserve((bytes.size() + UNIT_BYTES - 1) / UNIT_BYTES * SYMBOLS);
        const unsigned mask = (1u << BITS_PER_SYMBOL) - 1;
        for (size_t i = 0; i < bytes.size(); i += UNIT_BYTES) {
            unsigned long unit = 0;
            for (int k = 0; k < UNIT_BYTES; ++k) {
                unsigned char b =
                    i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0;
                unit = (unit << 8) | b;
            }
            for (int s = SYMBOLS - 1; s >= 0; --s)
                text += alphabet[(unit >> (s * BITS_PER_SYMBOL)) & mask];
        }
        return text;
    }
};

}  // namespace util
