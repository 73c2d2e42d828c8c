/*
 * Converts between half-precision bit patterns and float by moving the sign, rebiasing the
 * exponent and shifting the mantissa, with zeros, subnormals, infinities and NaNs handled in both
 * directions.
 */
#include <gr/impl/Half.h>

#include <cstring>

namespace gr {

float Half::toFloat(uint16_t half) {
    uint32_t sign = static_cast<uint32_t>(half & 0x8000) << 16;
    uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // Subnormal: normalise into the float's wider exponent range.
            int e = -1;
            // The loop shifts until the implicit bit 0x400 appears, and e counts the shifts after
            // the first. Half 0x0001 takes ten shifts, so e is 9 and the float exponent is 103,
            // which gives 2^-24.
            do {
                ++e;
                mantissa <<= 1;
            } while ((mantissa & 0x400) == 0);
            bits = sign | static_cast<uint32_t>(127 - 15 - e) << 23 | (mantissa & 0x3FF) << 13;
        }
    } else if (exponent == 31) {
        bits = sign | 0x7F800000 | mantissa << 13;
    } else {
        bits = sign | (exponent + 112) << 23 | mantissa << 13;
    }
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint16_t Half::fromFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    int exponent = static_cast<int>((bits >> 23) & 0xFF);
    uint32_t mantissa = bits & 0x7FFFFF;
    // h is the half's biased exponent, because 112 is 127 minus 15. For 1.0f the exponent is 127,
    // so h is 15 and the result is 0x3C00.
    int h = exponent - 112;

    if (h < 1) {
        if (h < -10) return 0;
        mantissa = (mantissa | 0x800000) >> (1 - h);
        // Rounds half up on the first dropped bit. A carry out of the mantissa flows into the
        // exponent field, so the largest subnormals can round up to the smallest normal.
        if (mantissa & 0x1000) mantissa += 0x2000;
        return static_cast<uint16_t>(sign | (mantissa >> 13));
    }
    if (exponent == 255) {
        if (mantissa == 0) return static_cast<uint16_t>(sign | 0x7C00);
        uint32_t payload = mantissa >> 13;
        // A NaN whose payload lies only in the dropped bits keeps one set bit, so it does not turn
        // into infinity.
        if (payload == 0) payload = 1;
        return static_cast<uint16_t>(sign | 0x7C00 | payload);
    }
    if (mantissa & 0x1000) {
        mantissa += 0x2000;
        if (mantissa & 0x800000) {
            mantissa = 0;
            ++h;
        }
    }
    // An exponent past the half range becomes infinity, including one reached by rounding.
    if (h >= 31) return static_cast<uint16_t>(sign | 0x7C00);
    return static_cast<uint16_t>(sign | h << 10 | mantissa >> 13);
}

}  // namespace gr
