/*
 * Checks the float vector types from outside. A default-constructed vector holds a quiet NaN in
 * every component. float2 subtracts component by component. A float4 built from a float3 and a w
 * exposes its first three components through xyz(), which writes through to the vector. Each test
 * builds its own values, so the tests do not depend on one another.
 */
#include <math/float2.h>
#include <math/float3.h>
#include <math/float4.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Quiet, whatever the sign: exponent all ones and the quiet bit set.
bool isQuietNaN(float f) {
    uint32_t bits;
    // Copying the bytes, rather than casting the pointer, is the defined way to read a float's bit
    // pattern; the mask takes in the exponent and the top mantissa bit but not the sign.
    std::memcpy(&bits, &f, sizeof bits);
    return std::isnan(f) && (bits & 0x7FC00000u) == 0x7FC00000u;
}

TEST(VectorTest, DefaultsAreQuietNaN) {
    const math::float2 a;
    const math::float3 b;
    const math::float4 c;
    for (float f : {a.x, a.y, b.x, b.y, b.z, c.x, c.y, c.z, c.w}) EXPECT_TRUE(isQuietNaN(f));
    // NaN compares unequal even to itself, so these show the components act as NaN under ==, not
    // only in their bits.
    EXPECT_FALSE(b.x == b.x);
    EXPECT_FALSE(b.y == b.y);
    EXPECT_FALSE(b.z == b.z);
}

TEST(VectorTest, Float2Difference) {
    const math::float2 d = math::float2(5.f, -1.f) - math::float2(2.f, 3.f);
    EXPECT_EQ(d.x, 3.f);
    EXPECT_EQ(d.y, -4.f);
}

TEST(VectorTest, Float4FromFloat3AndXyzView) {
    math::float4 v(math::float3(1.f, 2.f, 3.f), 4.f);
    EXPECT_EQ(v.x, 1.f);
    EXPECT_EQ(v.y, 2.f);
    EXPECT_EQ(v.z, 3.f);
    EXPECT_EQ(v.w, 4.f);
    v.xyz().y = 9.f;  // a view, not a copy
    EXPECT_EQ(v.y, 9.f);
    // Through a const reference the const form of xyz() is used, and it must read the same
    // components.
    const math::float4& cv = v;
    EXPECT_EQ(cv.xyz().z, 3.f);
}

}  // namespace
