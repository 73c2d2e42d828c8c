#pragma once

#include <math/float4.h>

#include <cstdint>

namespace gr {

// The layout of one vertex: for each kind of vertex data its storage format,
// or none. Copied and compared as a value.
class VertexFormat {
public:
    enum DataType : int {
        DT_POSITION,
        DT_POSITIONT,
        DT_BONEWEIGHTS,
        DT_BONEINDICES,
        DT_NORMAL,
        DT_DIFFUSE,
        DT_SPECULAR,
        DT_TEX0,
        DT_TEX1,
        DT_TEX2,
        DT_TEX3,
        DT_TANGENT,
        DT_SIZE
    };

    // Components are little-endian; integers are signed and not normalised.
    enum DataFormat : int {
        DF_NONE,
        DF_V1_32F,
        DF_V1_16,
        DF_V1_8,
        DF_V2_32F,
        DF_V2_16,
        DF_V2_8,
        DF_V3_32F,
        DF_V3_16,
        DF_V3_8,
        DF_V4_32F,
        DF_V4_16,
        DF_V4_8,
        DF_V4_5551,
        DF_V2_16F,
        DF_V3_16F,
        // Caller-side arrays only: a format field holds 0 to 15.
        DF_V4_16F,
        DF_SIZE
    };

    VertexFormat();

    void addPosition(DataFormat format) { setDataFormat(DT_POSITION, format); }
    void addDiffuse(DataFormat format) { setDataFormat(DT_DIFFUSE, format); }
    // Fills the first absent set of DT_TEX0 to DT_TEX3; with all four present
    // nothing changes.
    void addTextureCoordinate(DataFormat format);
    void setDataFormat(DataType type, DataFormat format);

    DataFormat getDataFormat(DataType type) const;
    bool hasData(DataType type) const { return getDataFormat(type) != DF_NONE; }

    void setAlignEach(int align) { m_alignEach = static_cast<uint8_t>(align); }
    int alignEach() const { return m_alignEach; }
    int alignVertex() const { return m_alignVertex; }

    // Bytes of one interleaved vertex.
    int vertexSize() const;

    // Compares the formats only, never the alignments.
    bool operator==(const VertexFormat& other) const;
    bool operator!=(const VertexFormat& other) const { return !(*this == other); }

    static const char* toString(DataType type);
    static int getDataSize(DataFormat format);
    // The size rounded up to a multiple of align (a power of two).
    static int getDataSizeAligned(DataFormat format, int align);
    static int getDataDim(DataFormat format);

    // Reads one element; components the format lacks are 0, w included.
    static void getData(DataFormat format, const void* element, math::float4* out);
    // Writes one element; integers are truncated and cut to their low bits.
    static void setData(DataFormat format, void* element, const math::float4& value);
    // Converts count elements; strides in bytes.
    static void copyData(void* dst, int dstStride, DataFormat dstFormat, const void* src,
                         int srcStride, DataFormat srcFormat, int count);

private:
    uint8_t m_formats[DT_SIZE / 2];  // two 4-bit fields a byte, even type low
    uint8_t m_alignVertex;
    uint8_t m_alignEach;
};

// Names of the data types, which are also the GLSL attribute names.
extern const char* const DATATYPE_NAMES[VertexFormat::DT_SIZE];

}  // namespace gr
