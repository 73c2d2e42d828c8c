#pragma once

#include <cstdint>

namespace gr {

// IEEE half-precision conversions shared by the pixel and vertex formats.
class Half {
public:
    // Exact: zero, subnormals, infinities and NaNs keep their sign.
    static float toFloat(uint16_t half);
    // Rounds half up on the dropped bits; overflow gives infinity, magnitudes
    // below 2^-25 give +0.
    static uint16_t fromFloat(float value);
};

}  // namespace gr
