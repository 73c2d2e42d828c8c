#pragma once

#include <math/float3.h>

#include <cstddef>
#include <limits>
#include <type_traits>

namespace math {

// A 4D vector value; defaults to a quiet NaN in every component.
class float4 {
public:
    float x;
    float y;
    float z;
    float w;

    float4()
        : x(std::numeric_limits<float>::quiet_NaN()),
          y(std::numeric_limits<float>::quiet_NaN()),
          z(std::numeric_limits<float>::quiet_NaN()),
          w(std::numeric_limits<float>::quiet_NaN()) {}
    float4(float x0, float y0, float z0, float w0) : x(x0), y(y0), z(z0), w(w0) {}
    float4(const float3& v, float w0) : x(v.x), y(v.y), z(v.z), w(w0) {}

    // A view of the first three components: writes through it change this vector.
    float3& xyz() { return *reinterpret_cast<float3*>(&x); }
    const float3& xyz() const { return *reinterpret_cast<const float3*>(&x); }
};

static_assert(std::is_standard_layout<float3>::value && std::is_standard_layout<float4>::value,
              "xyz() needs plain layouts");
static_assert(sizeof(float3) == 3 * sizeof(float) && offsetof(float4, z) == 2 * sizeof(float),
              "xyz() needs packed components");

}  // namespace math
