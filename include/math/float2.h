#pragma once

#include <limits>

namespace math {

// A 2D vector value. The default value is a quiet NaN in every component so
// that a vector used before it is set shows up at once.
class float2 {
public:
    float x;
    float y;

    float2()
        : x(std::numeric_limits<float>::quiet_NaN()), y(std::numeric_limits<float>::quiet_NaN()) {}
    float2(float x0, float y0) : x(x0), y(y0) {}

    float2 operator-(const float2& o) const { return float2(x - o.x, y - o.y); }
};

}  // namespace math
