/*
 * Row-major 4x4 matrices: constructors, product, transpose, column-vector transform and a
 * perspective projection.
 */
#include <math/float4x4.h>

#include <cmath>

namespace math {

float4x4::float4x4(float d) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = (r == c ? d : 0.f);
}

// out[r][k] is row r of this matrix dotted with column k of b, so (a * b).transform(v) equals
// a.transform(b.transform(v)).
float4x4 float4x4::operator*(const float4x4& b) const {
    float4x4 out;
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) {
            float sum = 0.f;
            for (int j = 0; j < 4; ++j) sum += m[r][j] * b.m[j][k];
            out.m[r][k] = sum;
        }
    }
    return out;
}

float4x4 float4x4::transpose() const {
    float4x4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.m[c][r] = m[r][c];
    return out;
}

// v is a column vector, so row r of the matrix gives component r.
float4 float4x4::transform(const float4& v) const {
    float out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = m[r][0] * v.x + m[r][1] * v.y + m[r][2] * v.z + m[r][3] * v.w;
    return float4(out[0], out[1], out[2], out[3]);
}

// m[1][1] works out to f times aspect. With w = z, depth after the divide is 0 at nearZ and 1 at
// farZ: for near 1 and far 3, m[2][2] is 1.5 and m[2][3] is -1.5, so z = 1 gives 0 and z = 3 gives
// 3/3 = 1.
void float4x4::setPerspectiveProjection(float fov, float nearZ, float farZ, float aspect) {
    const float f = std::fabs(1.f / std::tan(fov * .5f));
    *this = float4x4(0.f);
    m[0][0] = f;
    // Written the long way round so results match the shipped data bit for bit.
    m[1][1] = 2.f * nearZ / ((2.f * nearZ / f) / aspect);
    m[2][2] = farZ / (farZ - nearZ);
    m[2][3] = -m[2][2] * nearZ;
    m[3][2] = 1.f;
}

}  // namespace math
