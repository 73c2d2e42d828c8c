#pragma once

#include <gr/Primitive.h>
#include <gr/SortBuffer.h>
#include <gr/VertexFormat.h>
#include <math/float3.h>
#include <math/float4.h>
#include <math/float4x4.h>

#include <cstdint>

namespace gr {

// The memory side of a primitive: one zeroed block holding the vertex streams
// and the 16-bit indices, conversion between float4 arrays and the stored
// formats, bone compaction and the triangle depth sorts. Back ends derive
// from it and add the shader, the type, the draw and any GPU buffers; their
// constructors call setFormat.
//
// Element ranges are clamped to the allocated counts, so a bad first or
// count never writes outside the block.
class DIPrimitive : public Primitive {
public:
    DIPrimitive();
    ~DIPrimitive() override;
    DIPrimitive(const DIPrimitive&) = delete;
    DIPrimitive& operator=(const DIPrimitive&) = delete;

    void setVertexPositions(int first, const math::float4* data, int count) override;
    void setVertexPositionScaleBias(const math::float4& scaleBias) override;
    void setVertexTransformedPositions(int first, const math::float4* data, int count) override;
    void setVertexNormals(int first, const math::float4* data, int count) override;
    void setVertexDiffuseColors(int first, const math::float4* data, int count) override;
    void setVertexSpecularColors(int first, const math::float4* data, int count) override;
    void setVertexTangents(int first, const math::float4* data, int count) override;
    void setVertexBoneWeights(int first, const math::float4* data, int count) override;
    void setVertexBoneIndices(int first, const math::float4* data, int count) override;
    void setVertexTextureCoordinates(int first, int set, const math::float4* data,
                                     int count) override;
    void setVertexTextureCoordinateScaleBias(const math::float4& scaleBias) override;
    void setVertexData(VertexFormat::DataType type, int first, const void* data,
                       VertexFormat::DataFormat format, int count) override;
    // Indices of 4, 2 or 1 bytes; 4-byte values keep their low 16 bits.
    void setIndexData(int first, const void* data, int bytesPerIndex, int count) override;
    void setIndices(int first, const int* data, int count) override;
    void packBones() override;
    void setUsedBones(const unsigned char* bones, int count) override;
    void getVertexDataPtr(VertexFormat::DataType type, unsigned char** data, int* stride) override;
    void getIndexDataPtr(unsigned short** data, int* stride) override;
    void setVertexRangeBegin(int begin) override { m_vertexRangeBegin = begin; }
    void setVertexRangeEnd(int end) override { m_vertexRangeEnd = end; }
    void setIndexRangeBegin(int begin) override { m_indexRangeBegin = begin & 0xFFFF; }
    void setIndexRangeEnd(int end) override { m_indexRangeEnd = end & 0xFFFF; }
    void setBound(const math::float3& boundMin, const math::float3& boundMax,
                  float radius) override;
    int vertexRangeBegin() const override { return m_vertexRangeBegin; }
    int vertexRangeEnd() const override { return m_vertexRangeEnd; }
    int indexRangeBegin() const override { return m_indexRangeBegin; }
    int indexRangeEnd() const override { return m_indexRangeEnd; }
    const unsigned char* usedBoneArray() const override { return m_usedBones; }
    int usedBones() const override { return m_usedBoneCount; }
    int vertices() const override { return m_vertices; }
    int indices() const override { return m_indices; }
    const VertexFormat& vertexFormat() const override { return m_format; }
    void getVertexPositions(int first, math::float4* data, int count) const override;
    void getVertexNormals(int first, math::float4* data, int count) const override;
    void getVertexDiffuseColors(int first, math::float4* data, int count) const override;
    void getVertexSpecularColors(int first, math::float4* data, int count) const override;
    void getVertexTangents(int first, math::float4* data, int count) const override;
    void getVertexBoneWeights(int first, math::float4* data, int count) const override;
    void getVertexBoneIndices(int first, math::float4* data, int count) const override;
    void getVertexTextureCoordinates(int first, int set, math::float4* data,
                                     int count) const override;
    // A data type that the format lacks reads as zero vectors.
    void getVertexData(VertexFormat::DataType type, int first, math::float4* data,
                       int count) const override;
    void getIndices(int first, int* data, int count) const override;
    bool vertexTextureCoordinateScaleBiasIsIdentity() const override {
        return m_texCoordScaleBiasIdentity;
    }
    const math::float4& vertexTextureCoordinateScaleBias() const override {
        return m_texCoordScaleBias;
    }
    const math::float4& vertexPositionScaleBias() const override { return m_positionScaleBias; }
    const math::float3& boundMin() const override { return m_boundMin; }
    const math::float3& boundMax() const override { return m_boundMax; }
    float boundRadius() const override { return m_boundRadius; }

    // Back ends extend both to make and delete their GPU buffers.
    virtual void allocate(const VertexFormat& format, int vertices, int indices);
    virtual void deallocate();

    // Frees the old block and allocates a zeroed one for the new format.
    void setFormat(const VertexFormat& format, int vertices, int indices);

    // Reorder the triangles of the index stream by the squared distance of
    // their reference points from the eye (after transform, or blended by the
    // bone matrices when the format has bone weights and bones are given).
    void sortBackToFront(const math::float3& eye, const math::float4x4& transform,
                         const math::float4x4* bones, int boneCount, SortBuffer& buffer);
    void sortFrontToBack(const math::float3& eye, const math::float4x4& transform,
                         const math::float4x4* bones, int boneCount, SortBuffer& buffer);
    // The same from the centre of the primitive's box, untransformed.
    void sortInsideOut(SortBuffer& buffer);
    void sortOutsideIn(SortBuffer& buffer);

    // For each triangle below count: order[i] = i and its squared distance.
    void getTriangleDistances(const math::float3& eye, const math::float4x4& transform,
                              const math::float4x4* bones, int boneCount, uint16_t* order,
                              float* distances, int count) const;
    // Rewrites the index stream in the given triangle order, through scratch.
    void reorderTriangles(const uint16_t* order, uint16_t* scratch, int count);
    // The midpoint of the smallest and largest position coordinates.
    math::float3 center() const;

    bool interleaved() const { return m_interleaved; }

private:
    enum { INDEX_STREAM = VertexFormat::DT_SIZE, STREAMS };

    bool m_interleaved;
    math::float4 m_positionScaleBias;
    math::float4 m_texCoordScaleBias;
    math::float3 m_boundMin;
    math::float3 m_boundMax;
    float m_boundRadius;
    // One allocation for every stream. The stream pointers live here rather
    // than in a table at the block's start, whose size would depend on the
    // machine's pointer width.
    uint8_t* m_block;
    uint8_t* m_streams[STREAMS];
    unsigned char* m_usedBones;
    int m_vertices;
    int m_indices;
    int m_vertexRangeBegin;
    int m_vertexRangeEnd;
    int m_indexRangeBegin;
    int m_indexRangeEnd;
    VertexFormat m_format;
    uint8_t m_usedBoneCount;
    bool m_texCoordScaleBiasIdentity;

    void clear();
    int stride(VertexFormat::DataType type) const;
    // Clamps [first, first + count) to [0, limit); false when nothing is left.
    static bool clampRange(int limit, int& first, int& count);
    math::float3 position(int vertex) const;
    void sort(bool descending, const math::float3& eye, const math::float4x4& transform,
              const math::float4x4* bones, int boneCount, SortBuffer& buffer);
};

}  // namespace gr
