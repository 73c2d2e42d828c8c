#include <gr/VertexFormat.h>
#include <gr/impl/Half.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using gr::VertexFormat;
using math::float4;

namespace {

struct Element {
    uint8_t bytes[16] = {};
};

float4 roundTrip(VertexFormat::DataFormat format, const float4& value) {
    Element e;
    VertexFormat::setData(format, e.bytes, value);
    float4 out(9, 9, 9, 9);
    VertexFormat::getData(format, e.bytes, &out);
    return out;
}

void expectVector(const float4& v, float x, float y, float z, float w) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.w, w);
}

}  // namespace

TEST(VertexFormatTest, SizesDimensionsAndNames) {
    const int sizes[] = {0, 4, 2, 1, 8, 4, 2, 12, 6, 3, 16, 8, 4, 2, 4, 6, 8};
    const int dims[] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 2, 3, 4};
    for (int f = 0; f < VertexFormat::DF_SIZE; ++f) {
        EXPECT_EQ(VertexFormat::getDataSize(VertexFormat::DataFormat(f)), sizes[f]) << f;
        EXPECT_EQ(VertexFormat::getDataDim(VertexFormat::DataFormat(f)), dims[f]) << f;
    }
    EXPECT_EQ(VertexFormat::getDataSize(VertexFormat::DataFormat(40)), 0);
    EXPECT_EQ(VertexFormat::getDataSizeAligned(VertexFormat::DF_V3_8, 4), 4);
    EXPECT_EQ(VertexFormat::getDataSizeAligned(VertexFormat::DF_V3_16, 4), 8);
    EXPECT_STREQ(VertexFormat::toString(VertexFormat::DT_POSITION), "DT_POSITION");
    EXPECT_STREQ(VertexFormat::toString(VertexFormat::DT_TEX2), "DT_TEX2");
    EXPECT_STREQ(VertexFormat::toString(VertexFormat::DT_TANGENT), "DT_TANGENT");
}

TEST(VertexFormatTest, BuildingAndComparing) {
    VertexFormat f;
    for (int i = 0; i < 5; ++i)
        f.addTextureCoordinate(VertexFormat::DataFormat(VertexFormat::DF_V1_32F + i));
    EXPECT_EQ(f.getDataFormat(VertexFormat::DT_TEX0), VertexFormat::DF_V1_32F);
    EXPECT_EQ(f.getDataFormat(VertexFormat::DT_TEX3), VertexFormat::DF_V2_32F);
    // The fifth call found no free set.
    EXPECT_EQ(f.getDataFormat(VertexFormat::DT_TANGENT), VertexFormat::DF_NONE);

    // The first absent set is filled, not the one after the last present.
    VertexFormat gap;
    gap.setDataFormat(VertexFormat::DT_TEX1, VertexFormat::DF_V2_32F);
    gap.addTextureCoordinate(VertexFormat::DF_V2_16);
    EXPECT_EQ(gap.getDataFormat(VertexFormat::DT_TEX0), VertexFormat::DF_V2_16);
    EXPECT_EQ(gap.getDataFormat(VertexFormat::DT_TEX1), VertexFormat::DF_V2_32F);

    // Neighbouring fields share a byte and must not disturb each other.
    VertexFormat all;
    for (int t = 0; t < VertexFormat::DT_SIZE; ++t)
        all.setDataFormat(VertexFormat::DataType(t), VertexFormat::DataFormat(t + 1));
    for (int t = 0; t < VertexFormat::DT_SIZE; ++t)
        EXPECT_EQ(all.getDataFormat(VertexFormat::DataType(t)), t + 1);

    // Alignments are not compared.
    VertexFormat a, b;
    a.addPosition(VertexFormat::DF_V3_32F);
    b.addPosition(VertexFormat::DF_V3_32F);
    b.setAlignEach(4);
    EXPECT_TRUE(a == b);
    b.addDiffuse(VertexFormat::DF_V4_8);
    EXPECT_FALSE(a == b);
}

TEST(VertexFormatTest, VertexSize) {
    VertexFormat f;
    EXPECT_EQ(f.vertexSize(), 0);
    f.setAlignEach(4);
    f.addPosition(VertexFormat::DF_V3_32F);
    f.addDiffuse(VertexFormat::DF_V4_8);
    f.addTextureCoordinate(VertexFormat::DF_V2_32F);
    EXPECT_EQ(f.vertexSize(), 24);

    VertexFormat byte;
    byte.setDataFormat(VertexFormat::DT_NORMAL, VertexFormat::DF_V1_8);
    EXPECT_EQ(byte.vertexSize(), 1);
    byte.setAlignEach(4);
    EXPECT_EQ(byte.vertexSize(), 4);
}

TEST(VertexFormatTest, WritingAndReadingElements) {
    // Integers are truncated toward zero and cut to their low bits.
    expectVector(roundTrip(VertexFormat::DF_V1_8, float4(300, 0, 0, 0)), 44, 0, 0, 0);
    expectVector(roundTrip(VertexFormat::DF_V1_8, float4(-1.5f, 0, 0, 0)), -1, 0, 0, 0);
    expectVector(roundTrip(VertexFormat::DF_V4_8, float4(127, 128, 255, -128)), 127, -128, -1,
                 -128);
    expectVector(roundTrip(VertexFormat::DF_V2_16, float4(40000, -2.9f, 0, 0)), -25536, -2, 0, 0);
    // Out of int range and NaN are defined: NaN stores 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    expectVector(roundTrip(VertexFormat::DF_V3_16, float4(nan, 1e20f, -1e20f, 0)), 0, -1, 0, 0);

    // Fewer components read 0, w included.
    expectVector(roundTrip(VertexFormat::DF_V3_32F, float4(1, 2, 3, 4)), 1, 2, 3, 0);
    expectVector(roundTrip(VertexFormat::DF_V2_32F, float4(1, 2, 3, 4)), 1, 2, 0, 0);

    // 5551: five bits each for x, y, z, and w set when not 0.
    Element e;
    VertexFormat::setData(VertexFormat::DF_V4_5551, e.bytes, float4(33, 7.9f, 31, 0.5f));
    EXPECT_EQ(e.bytes[0] | e.bytes[1] << 8, 1 | 7 << 5 | 31 << 10);
    expectVector(roundTrip(VertexFormat::DF_V4_5551, float4(3, 4, 5, -2)), 3, 4, 5, 1);

    // Halves: overflow to infinity, tiny values to +0, 1 exactly.
    float4 h = roundTrip(VertexFormat::DF_V2_16F, float4(1e6f, 1e-8f, 0, 0));
    EXPECT_TRUE(std::isinf(h.x) && h.x > 0);
    EXPECT_EQ(h.y, 0.f);
    EXPECT_FALSE(std::signbit(h.y));
    VertexFormat::setData(VertexFormat::DF_V2_16F, e.bytes, float4(1, -2, 0, 0));
    EXPECT_EQ(e.bytes[0] | e.bytes[1] << 8, 0x3C00);
    EXPECT_EQ(e.bytes[2] | e.bytes[3] << 8, 0xC000);

    // Format 0 writes and reads nothing.
    Element untouched;
    std::memset(untouched.bytes, 0x5A, sizeof untouched.bytes);
    VertexFormat::setData(VertexFormat::DF_NONE, untouched.bytes, float4(1, 1, 1, 1));
    EXPECT_EQ(untouched.bytes[0], 0x5A);
    float4 none(9, 9, 9, 9);
    VertexFormat::getData(VertexFormat::DF_NONE, untouched.bytes, &none);
    EXPECT_EQ(none.x, 9.f);
}

TEST(VertexFormatTest, FloatToHalf) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float value;
        uint16_t half;
    };
    const Row rows[] = {
        {1.f, 0x3C00},
        {-2.f, 0xC000},
        {65504.f, 0x7BFF},
        {65520.f, 0x7C00},  // rounds up out of range
        {-1e6f, 0xFC00},
        {std::ldexp(1.f, -14), 0x0400},  // smallest normal
        {std::ldexp(1.f, -24), 0x0001},  // smallest subnormal
        {std::ldexp(1.f, -25), 0x0001},  // rounds up
        {std::ldexp(1.f, -26), 0x0000},
        {-1e-8f, 0x0000},                      // the sign is dropped
        {1.f + std::ldexp(1.f, -11), 0x3C01},  // half up on the dropped bits
        {std::numeric_limits<float>::infinity(), 0x7C00},
    };
    for (const Row& row : rows) EXPECT_EQ(gr::Half::fromFloat(row.value), row.half) << row.value;

    // A NaN keeps its top mantissa bits, and stays a NaN when they are zero.
    uint32_t payload = 0x7FC00000 | 0x2000 | 0x1;
    float f;
    std::memcpy(&f, &payload, 4);
    EXPECT_EQ(gr::Half::fromFloat(f), 0x7E01);
    uint32_t low = 0x7F800001;
    std::memcpy(&f, &low, 4);
    EXPECT_EQ(gr::Half::fromFloat(f), 0x7C01);
    EXPECT_TRUE(std::isnan(gr::Half::toFloat(gr::Half::fromFloat(nan))));

    // Widening is exact, subnormals and signs included.
    EXPECT_EQ(gr::Half::toFloat(0x0001), std::ldexp(1.f, -24));
    EXPECT_EQ(gr::Half::toFloat(0x83FF), -std::ldexp(1023.f, -24));
    EXPECT_TRUE(std::signbit(gr::Half::toFloat(0x8000)));
    EXPECT_EQ(gr::Half::toFloat(0xFC00), -std::numeric_limits<float>::infinity());
}

TEST(VertexFormatTest, CopyingRuns) {
    // Equal formats, packed: one block copy; strided: element by element.
    const float src[6] = {1, 2, 3, 4, 5, 6};
    float dst[12] = {};
    VertexFormat::copyData(dst, 8, VertexFormat::DF_V2_32F, src, 8, VertexFormat::DF_V2_32F, 3);
    EXPECT_EQ(0, std::memcmp(dst, src, sizeof src));
    float strided[12] = {};
    VertexFormat::copyData(strided, 16, VertexFormat::DF_V2_32F, src, 8, VertexFormat::DF_V2_32F,
                           3);
    EXPECT_EQ(strided[4], 3.f);
    EXPECT_EQ(strided[5], 4.f);
    EXPECT_EQ(strided[6], 0.f);

    // Different formats go through float4.
    int8_t bytes[8] = {};
    VertexFormat::copyData(bytes, 4, VertexFormat::DF_V3_8, src, 12, VertexFormat::DF_V3_32F, 2);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4], 4);
    EXPECT_EQ(bytes[6], 6);
    EXPECT_EQ(bytes[3], 0);

    // From format 0 writes zero elements; to format 0 writes nothing.
    float zeros[4] = {7, 7, 7, 7};
    VertexFormat::copyData(zeros, 8, VertexFormat::DF_V2_32F, src, 0, VertexFormat::DF_NONE, 2);
    EXPECT_EQ(zeros[0], 0.f);
    EXPECT_EQ(zeros[3], 0.f);
    float kept[2] = {7, 7};
    VertexFormat::copyData(kept, 0, VertexFormat::DF_NONE, src, 8, VertexFormat::DF_V2_32F, 1);
    EXPECT_EQ(kept[0], 7.f);
}
