#pragma once

#include <limits>

namespace math {

// A 3D vector value; defaults to a quiet NaN in every component.
class float3 {
public:
    float x;
    float y;
    float z;

    float3()
        : x(std::numeric_limits<float>::quiet_NaN()),
          y(std::numeric_limits<float>::quiet_NaN()),
          z(std::numeric_limits<float>::quiet_NaN()) {}
    float3(float x0, float y0, float z0) : x(x0), y(y0), z(z0) {}
};

}  // namespace math
