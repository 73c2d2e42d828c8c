#pragma once

#include <math/float4.h>

namespace math {

// A 4 by 4 matrix, row-major, that transforms column vectors: v' = M v.
class float4x4 {
public:
    float m[4][4];

    // Leaves the elements unset, as for a plain array.
    float4x4() = default;
    // d on the main diagonal, 0 elsewhere; 1 gives the identity.
    explicit float4x4(float d);

    float* operator[](int row) { return m[row]; }
    const float* operator[](int row) const { return m[row]; }

    float4x4 operator*(const float4x4& b) const;
    float4x4 transpose() const;
    float4 transform(const float4& v) const;

    // A perspective projection looking along +z with depth mapped to 0..1;
    // fov in radians across the width, aspect = width / height.
    void setPerspectiveProjection(float fov, float nearZ, float farZ, float aspect);
};

}  // namespace math
