#pragma once

namespace math {

// A 3 by 4 matrix, row-major.
class float3x4 {
public:
    float m[3][4];

    // Leaves the elements unset, as for a plain array.
    float3x4() = default;
    // d on the main diagonal, 0 elsewhere (the fourth column is all 0).
    explicit float3x4(float d);

    float* operator[](int row) { return m[row]; }
    const float* operator[](int row) const { return m[row]; }
};

}  // namespace math
