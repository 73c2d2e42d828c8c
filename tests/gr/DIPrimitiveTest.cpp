/*
 * Tests the memory side of DIPrimitive through MemoryPrimitive, a subclass that only calls
 * setFormat and stubs the drawing members. Small helpers build a position-only format, read back
 * the whole index stream, and write triangles with known centroids. The tests cover the vertex and
 * index streams, and how out-of-range writes and 16-bit index truncation behave. They also cover
 * bone packing and the sorts by distance, with and without skinning matrices. The SortBuffer
 * scratch layout that the sorts share is checked too. Each sort takes the same SortBuffer, so one
 * buffer can serve several calls in a row.
 */
#include <gr/DIPrimitive.h>
#include <gr/SortBuffer.h>

#include <gtest/gtest.h>

#include <vector>

using gr::DIPrimitive;
using gr::VertexFormat;
using math::float3;
using math::float4;

namespace {

// The memory side alone, as a back end would derive it.
class MemoryPrimitive : public DIPrimitive {
public:
    MemoryPrimitive(const VertexFormat& format, int vertices, int indices) {
        setFormat(format, vertices, indices);
    }
    void setShader(gr::Shader*) override {}
    gr::Shader* shader() const override { return nullptr; }
    PrimType type() const override { return PRIM_TRI; }
    void render() override {}
};

VertexFormat positions3() {
    VertexFormat f;
    f.addPosition(VertexFormat::DF_V3_32F);
    return f;
}

// Sized from indices(), so it returns the whole index stream, not just the index range.
std::vector<int> indices(const DIPrimitive& p) {
    std::vector<int> out(p.indices());
    p.getIndices(0, out.data(), p.indices());
    return out;
}

// Triangle i with its centroid at (x, 0, 0), as three vertices.
void putTriangle(DIPrimitive& p, int i, float x) {
    // The centroid works out to ((x-1)+(x+1)+x)/3 = x and (-1-1+2)/3 = 0. Triangle i takes
    // vertices 3i to 3i+2.
    const float4 v[3] = {{x - 1, -1, 0, 1}, {x + 1, -1, 0, 1}, {x, 2, 0, 1}};
    p.setVertexPositions(3 * i, v, 3);
}

}  // namespace

TEST(DIPrimitiveTest, EveryDataTypeKeepsItsOwnStream) {
    // All twelve streams in one block: each reads back what was written to
    // it, so no stream overlaps another or the index stream.
    VertexFormat format;
    // One entry per data type in DataType order. Several are byte or 16-bit formats, which still
    // hold the small values t+v exactly.
    const VertexFormat::DataFormat formats[VertexFormat::DT_SIZE] = {
        VertexFormat::DF_V3_32F,  VertexFormat::DF_V4_32F, VertexFormat::DF_V4_8,
        VertexFormat::DF_V4_8,    VertexFormat::DF_V3_16,  VertexFormat::DF_V4_8,
        VertexFormat::DF_V4_5551, VertexFormat::DF_V2_32F, VertexFormat::DF_V2_16F,
        VertexFormat::DF_V1_8,    VertexFormat::DF_V2_16,  VertexFormat::DF_V3_16F};
    for (int t = 0; t < VertexFormat::DT_SIZE; ++t)
        format.setDataFormat(VertexFormat::DataType(t), formats[t]);
    const int n = 5;
    MemoryPrimitive p(format, n, 9);
    EXPECT_EQ(p.vertexRangeEnd(), n);
    EXPECT_EQ(p.indexRangeEnd(), 9);

    for (int t = 0; t < VertexFormat::DT_SIZE; ++t) {
        std::vector<float4> values;
        for (int v = 0; v < n; ++v) values.emplace_back(t + v, 1, 0, 1);
        // Each type t gets x = t + v and y = 1, so every stream has different contents. If two
        // streams overlapped, the read-back would find the other type's values.
        p.setVertexData(VertexFormat::DataType(t), 0, values.data(), VertexFormat::DF_V4_32F, n);
    }
    const int idx[9] = {4, 3, 2, 1, 0, 1, 2, 3, 4};
    p.setIndices(0, idx, 9);

    for (int t = 0; t < VertexFormat::DT_SIZE; ++t) {
        std::vector<float4> back(n);
        p.getVertexData(VertexFormat::DataType(t), 0, back.data(), n);
        for (int v = 0; v < n; ++v) {
            EXPECT_EQ(back[v].x, float(t + v)) << VertexFormat::toString(VertexFormat::DataType(t));
            // One-component formats drop y.
            EXPECT_EQ(back[v].y, VertexFormat::getDataDim(formats[t]) > 1 ? 1.f : 0.f);
        }
    }
    EXPECT_EQ(indices(p), std::vector<int>(idx, idx + 9));

    unsigned char* stream;
    int stride;
    p.getVertexDataPtr(VertexFormat::DT_POSITION, &stream, &stride);
    EXPECT_NE(stream, nullptr);
    // DF_V3_32F is three 4-byte floats, so the stride is 12.
    EXPECT_EQ(stride, 12);
    unsigned short* ix;
    p.getIndexDataPtr(&ix, &stride);
    // A stride of 2 means indices are kept as 16-bit values. ix[0] is the first index written, 4.
    EXPECT_EQ(stride, 2);
    EXPECT_EQ(ix[0], 4);
}

TEST(DIPrimitiveTest, MissingDataAndBadRanges) {
    MemoryPrimitive p(positions3(), 3, 0);
    // An absent type reads as zeros and ignores writes.
    float4 normal(9, 9, 9, 9);
    p.setVertexNormals(0, &normal, 1);
    p.getVertexNormals(0, &normal, 1);
    EXPECT_EQ(normal.x, 0.f);
    EXPECT_EQ(normal.w, 0.f);
    // A non-null placeholder, so the check below shows that getIndexDataPtr writes null when there
    // are no indices.
    unsigned short* ix = reinterpret_cast<unsigned short*>(1);
    p.getIndexDataPtr(&ix, nullptr);
    EXPECT_EQ(ix, nullptr);

    // Ranges past the vertices are cut, never written outside the block.
    const float4 v[4] = {{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}, {4, 4, 4, 0}};
    // Only vertices 1 and 2 exist from offset 1, so they take x = 1 and 2, and v[2] and v[3] are
    // dropped.
    p.setVertexPositions(1, v, 4);
    // Offset -1 drops v[0]; v[1] (x = 2) lands on vertex 0. Vertices 1 and 2 keep 1 and 2, which
    // matches the expected 2, 1, 2.
    p.setVertexPositions(-1, v, 2);
    float4 back[3];
    p.getVertexPositions(0, back, 3);
    EXPECT_EQ(back[0].x, 2.f);
    EXPECT_EQ(back[1].x, 1.f);
    EXPECT_EQ(back[2].x, 2.f);
}

TEST(DIPrimitiveTest, IndicesAndRanges) {
    MemoryPrimitive p(positions3(), 4, 70003);
    // The count is kept in 16 bits: 70003 - 65536 = 4467.
    EXPECT_EQ(p.indices(), 70003 & 0xFFFF);

    const uint32_t wide[2] = {70000, 7};
    // The third argument is the source width in bytes: 4, 1 and 2 are accepted. 70000 truncates to
    // 70000 - 65536 = 4464.
    p.setIndexData(0, wide, 4, 2);
    const uint8_t narrow[1] = {200};
    p.setIndexData(2, narrow, 1, 1);
    const uint16_t shorts[1] = {65535};
    p.setIndexData(3, shorts, 2, 1);
    p.setIndexData(4, wide, 3, 1);  // no such width: nothing copied
    int back[5];
    p.getIndices(0, back, 5);
    EXPECT_EQ(back[0], 4464);
    EXPECT_EQ(back[1], 7);
    EXPECT_EQ(back[2], 200);
    EXPECT_EQ(back[3], 65535);
    EXPECT_EQ(back[4], 0);

    // The range ends are also cut to 16 bits. 65539 becomes 3 and 70000 becomes 4464.
    p.setIndexRangeBegin(65536 + 3);
    p.setIndexRangeEnd(70000);
    EXPECT_EQ(p.indexRangeBegin(), 3);
    EXPECT_EQ(p.indexRangeEnd(), 4464);

    // A -0 bias still counts as identity, so the check compares values, not bits.
    p.setVertexTextureCoordinateScaleBias(float4(1, 0, -0.f, 0));
    EXPECT_TRUE(p.vertexTextureCoordinateScaleBiasIsIdentity());
    p.setVertexTextureCoordinateScaleBias(float4(1, 0, 0, 0.5f));
    EXPECT_FALSE(p.vertexTextureCoordinateScaleBiasIsIdentity());
    EXPECT_EQ(p.vertexTextureCoordinateScaleBias().w, 0.5f);
}

TEST(DIPrimitiveTest, PackBones) {
    VertexFormat format = positions3();
    format.setDataFormat(VertexFormat::DT_BONEWEIGHTS, VertexFormat::DF_V4_32F);
    format.setDataFormat(VertexFormat::DT_BONEINDICES, VertexFormat::DF_V4_8);
    MemoryPrimitive p(format, 2, 0);
    // Bones with weight: 7 and 3. Bone 9 has no weight; 200 reads as -56
    // through the signed bytes and is no bone number.
    const float4 weights[2] = {{0.5f, 0.5f, 0, 0}, {1, 0, 0.25f, 0}};
    const float4 bones[2] = {{7, 3, 9, 0}, {3, 9, 200, 0}};
    p.setVertexBoneWeights(0, weights, 2);
    p.setVertexBoneIndices(0, bones, 2);
    // Vertex 0 gives bones 7 and 3, and vertex 1 gives 3. The weight 0.25 on 200 adds nothing,
    // since 200 reads as a negative index. So the used list, kept in ascending order, is {3, 7}.
    // Each index is then replaced by its slot in that list.
    p.packBones();

    ASSERT_EQ(p.usedBones(), 2);
    EXPECT_EQ(p.usedBoneArray()[0], 3);
    EXPECT_EQ(p.usedBoneArray()[1], 7);
    float4 packed[2];
    p.getVertexBoneIndices(0, packed, 2);
    EXPECT_EQ(packed[0].x, 1.f);  // 7
    EXPECT_EQ(packed[0].y, 0.f);  // 3
    EXPECT_EQ(packed[0].z, 0.f);  // unused bones map to 0
    EXPECT_EQ(packed[1].x, 0.f);
    EXPECT_EQ(packed[1].z, 0.f);

    const unsigned char given[3] = {1, 4, 9};
    p.setUsedBones(given, 3);
    EXPECT_EQ(p.usedBones(), 3);
    EXPECT_EQ(p.usedBoneArray()[2], 9);
    // An empty list leaves no array at all, not an empty one.
    p.setUsedBones(nullptr, 0);
    EXPECT_EQ(p.usedBoneArray(), nullptr);
}

TEST(DIPrimitiveTest, SortsByDistance) {
    // Two triangles with centroids at x = 2 and x = 3: seen from the origin,
    // squared distances 4 and 9 (plus w, which matches).
    MemoryPrimitive p(positions3(), 6, 7);
    putTriangle(p, 0, 2);
    putTriangle(p, 1, 3);
    const int idx[7] = {0, 1, 2, 3, 4, 5, 6};
    p.setIndices(0, idx, 7);
    gr::SortBuffer buffer;
    const math::float4x4 identity(1);

    // From the origin, triangle 1 (squared distance 9) is farther than triangle 0 (4), so
    // back-to-front moves indices 3..5 first. Index 6 does not make a full triangle and keeps its
    // place at the end.
    p.sortBackToFront(float3(0, 0, 0), identity, nullptr, 0, buffer);
    EXPECT_EQ(indices(p), (std::vector<int>{3, 4, 5, 0, 1, 2, 6}));  // the seventh stays
    p.sortFrontToBack(float3(0, 0, 0), identity, nullptr, 0, buffer);
    EXPECT_EQ(indices(p), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

    // The transform moves the triangles before measuring: x -> x - 10.
    math::float4x4 shift(1);
    shift[0][3] = -10;
    // After the shift the centroids are at x = -8 and -7. Their squared distances are 64 and 49,
    // so triangle 0 is now the farther one and comes first.
    p.sortBackToFront(float3(0, 0, 0), shift, nullptr, 0, buffer);
    EXPECT_EQ(indices(p), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

    // From the box's centre (2.5, 0.5, 0) both are alike far; put a third
    // triangle far out to see inside-out and outside-in.
    MemoryPrimitive q(positions3(), 9, 9);
    putTriangle(q, 0, 0);
    putTriangle(q, 1, 20);
    putTriangle(q, 2, 9);
    const int nine[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    q.setIndices(0, nine, 9);
    // The bounding box runs from x = -1 to 21, so its centre x is 10.
    EXPECT_EQ(q.center().x, 10.f);
    // From x = 10, triangle 2 (centroid 9) is at distance 1, and the other two are at 10.
    // Inside-out puts triangle 2, whose first index is 6, first; outside-in puts it last, at
    // position 6.
    q.sortInsideOut(buffer);
    EXPECT_EQ(indices(q)[0], 6);
    q.sortOutsideIn(buffer);
    EXPECT_EQ(indices(q)[6], 6);
}

TEST(DIPrimitiveTest, FewerThanThreeIndicesStayPut) {
    MemoryPrimitive p(positions3(), 3, 2);
    const int idx[2] = {2, 1};
    p.setIndices(0, idx, 2);
    gr::SortBuffer buffer;
    p.sortBackToFront(float3(0, 0, 0), math::float4x4(1), nullptr, 0, buffer);
    p.sortInsideOut(buffer);
    EXPECT_EQ(indices(p), (std::vector<int>{2, 1}));

    MemoryPrimitive empty(positions3(), 0, 0);
    // With no vertices the centre is the zero vector, not a value from an empty box.
    EXPECT_EQ(empty.center().x, 0.f);
    EXPECT_EQ(empty.center().z, 0.f);
}

TEST(DIPrimitiveTest, SkinnedDistancesBlendTwoBones) {
    VertexFormat format = positions3();
    format.setDataFormat(VertexFormat::DT_BONEWEIGHTS, VertexFormat::DF_V4_32F);
    format.setDataFormat(VertexFormat::DT_BONEINDICES, VertexFormat::DF_V4_32F);
    MemoryPrimitive p(format, 6, 6);
    putTriangle(p, 0, 0);
    putTriangle(p, 1, 0);
    // Triangle 0 follows bone 0 fully, triangle 1 bone 1 fully; bone 5 is
    // past the matrices and leaves a point in place.
    const float4 weights[6] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0},
                               {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}};
    // Bone 5 gets weight 0 in every vertex, and with two matrices it has no matrix. So each
    // triangle takes only the translation of its fully weighted bone.
    const float4 bones[6] = {{0, 5, 0, 0}, {0, 5, 0, 0}, {0, 5, 0, 0},
                             {5, 1, 0, 0}, {5, 1, 0, 0}, {5, 1, 0, 0}};
    p.setVertexBoneWeights(0, weights, 6);
    p.setVertexBoneIndices(0, bones, 6);
    const int idx[6] = {0, 1, 2, 3, 4, 5};
    p.setIndices(0, idx, 6);

    // Translations come from the fourth row.
    math::float4x4 matrices[2] = {math::float4x4(1), math::float4x4(1)};
    matrices[0][3][0] = 5;
    matrices[1][3][0] = 2;
    uint16_t order[2];
    float distances[2];
    // The centroids are at x = 0. Bone 0 moves them to 5 and bone 1 to 2, giving squared distances
    // 25 and 4.
    p.getTriangleDistances(float3(0, 0, 0), math::float4x4(1), matrices, 2, order, distances, 2);
    EXPECT_FLOAT_EQ(distances[0], 25.f);
    EXPECT_FLOAT_EQ(distances[1], 4.f);
    EXPECT_EQ(order[1], 1);

    gr::SortBuffer buffer;
    p.sortFrontToBack(float3(0, 0, 0), math::float4x4(1), matrices, 2, buffer);
    // Front-to-back puts triangle 1 (distance 4) ahead of triangle 0 (distance 25).
    EXPECT_EQ(indices(p), (std::vector<int>{3, 4, 5, 0, 1, 2}));
}

TEST(DIPrimitiveTest, SortBufferLayout) {
    gr::SortBuffer buffer;
    buffer.reset(10, 3);
    // Two bytes per short and four per 4-byte entry, plus a 4-byte trailer: 20 + 12 + 4 = 36.
    ASSERT_EQ(buffer.byteSize(), 10u * 2 + 3 * 4 + 4);
    // The three 4-byte entries come first, so the shorts start at byte 12.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(buffer.shorts()) - buffer.bytes(), 12);
    // The last four bytes hold a fixed marker that the test checks, so writing past either array
    // would show up here.
    const uint8_t* end = buffer.bytes() + buffer.byteSize() - 4;
    EXPECT_EQ(end[0], 'o');
    EXPECT_EQ(end[1], 'k');
    EXPECT_EQ(end[2], '!');
    EXPECT_EQ(end[3], 0);

    // A warm buffer is reused in place for smaller sorts.
    buffer.reset(1000, 300);
    const uint8_t* warm = buffer.bytes();
    buffer.reset(90, 30);
    EXPECT_EQ(buffer.bytes(), warm);
}
