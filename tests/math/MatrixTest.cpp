/*
 * Checks the float3x4 and float4x4 matrix types. Building from one value fills the diagonal,
 * products follow row times column with the identity leaving a matrix unchanged, and transform
 * treats vectors as columns. setPerspectiveProjection maps the near and far depths to 0 and 1.
 */
#include <math/float3x4.h>
#include <math/float4x4.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Fills the entries 1 to 16 in row order and negates the odd columns, so row 0 is 1, -2, 3, -4. No
// two entries match, and the transpose differs from m.
math::float4x4 sample() {
    math::float4x4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = float(r * 4 + c + 1) * (c % 2 ? -1.f : 1.f);
    return m;
}

// Compares exactly; identity products only add zeros and multiply by one, so no rounding creeps
// in.
void expectEqual(const math::float4x4& a, const math::float4x4& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(a[r][c], b[r][c]) << "row " << r << " col " << c;
}

TEST(MatrixTest, DiagonalConstructors) {
    const math::float3x4 a(2.f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(a[r][c], r == c ? 2.f : 0.f);
    const math::float4x4 b(1.f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(b[r][c], r == c ? 1.f : 0.f);
}

TEST(MatrixTest, IdentityProductAndDoubleTranspose) {
    const math::float4x4 m = sample();
    expectEqual(math::float4x4(1.f) * m, m);
    expectEqual(m * math::float4x4(1.f), m);
    expectEqual(m.transpose().transpose(), m);
    EXPECT_EQ(m.transpose()[0][1], m[1][0]);
}

TEST(MatrixTest, ProductIsRowTimesColumn) {
    math::float4x4 a(1.f), b(1.f);
    a[0][1] = 2.f;  // row 0 picks up twice row 1 of b
    b[1][3] = 5.f;
    const math::float4x4 p = a * b;
    // p[0][3] = 1·b[0][3] + 2·b[1][3] = 0 + 2·5 = 10.
    EXPECT_EQ(p[0][3], 10.f);
    EXPECT_EQ(p[1][3], 5.f);
    EXPECT_EQ(p[3][0], 0.f);
}

TEST(MatrixTest, TransformActsOnColumnVectors) {
    math::float4x4 t(1.f);
    t[0][3] = 10.f;  // translation sits in the fourth column
    t[1][3] = -2.f;
    const math::float4 v = t.transform(math::float4(1.f, 2.f, 3.f, 1.f));
    // x = 1 + 10·1 = 11 and y = 2 − 2·1 = 0.
    EXPECT_EQ(v.x, 11.f);
    EXPECT_EQ(v.y, 0.f);
    EXPECT_EQ(v.z, 3.f);
    EXPECT_EQ(v.w, 1.f);
}

TEST(MatrixTest, PerspectiveMapsNearAndFarToDepthZeroAndOne) {
    // Starting from 7 on the diagonal makes any entry the call leaves untouched show up in the
    // zero checks.
    math::float4x4 p(7.f);
    p.setPerspectiveProjection(float(M_PI / 2), 1.f, 11.f, 1.f);
    // A 90° field of view gives 1/tan(π/4) = 1 as the scale when the last argument is 1.
    EXPECT_NEAR(p[0][0], 1.f, 1e-6f);
    EXPECT_NEAR(p[1][1], 1.f, 1e-6f);
    EXPECT_EQ(p[3][2], 1.f);
    EXPECT_EQ(p[0][1], 0.f);
    EXPECT_EQ(p[3][3], 0.f);
    const math::float4 n = p.transform(math::float4(0.f, 0.f, 1.f, 1.f));
    const math::float4 f = p.transform(math::float4(0.f, 0.f, 11.f, 1.f));
    // With p[3][2] = 1, w equals the input z. The near depth 1 divides to 0 and the far depth 11
    // divides to 1.
    EXPECT_NEAR(n.z / n.w, 0.f, 1e-6f);
    EXPECT_NEAR(f.z / f.w, 1.f, 1e-6f);

    p.setPerspectiveProjection(float(M_PI / 2), 1.f, 11.f, 2.f);
    EXPECT_NEAR(p[1][1], 2.f, 1e-6f);  // aspect scales the height
}

}  // namespace
