/*
 * Declares the abstract primitive interface: vertex streams written and read as float4 arrays over
 * a first-and-count range, a 16-bit index stream, bone lists, draw ranges and a bounding box with
 * radius, plus the shader, type and render that a back end supplies. DIPrimitive implements every
 * storage method over one memory block, so a back end adds only setShader, shader, type and
 * render. Writes can go through the typed setters, which convert values, or through
 * getVertexDataPtr and getIndexDataPtr, which expose the stored bytes directly.
 */
#pragma once

#include <gr/ContextObject.h>
#include <gr/VertexFormat.h>
#include <math/float3.h>
#include <math/float4.h>

namespace gr {

class Shader;

// Vertex and index data drawn with a shader. gr::DIPrimitive keeps the data
// in memory; the back ends add the shader, the type and the draw.
class Primitive : public ContextObject {
public:
    // Numbered 0 to 5 in declared order; type() reports one of them.
    enum PrimType : int {
        PRIM_POINT,
        PRIM_LINE,
        PRIM_LINESTRIP,
        PRIM_TRI,
        PRIM_TRISTRIP,
        PRIM_TRIFAN
    };

    // Every primitive reports CLASSID_PRIMITIVE (0) from classId(), whatever its back end.
    Primitive() : ContextObject(CLASSID_PRIMITIVE) {}

    virtual void setShader(Shader* shader) = 0;
    // These hooks and setWireframeColor do nothing unless a back end overrides them.
    virtual void setPerspectiveCorrection(int) {}
    virtual void setOpacity(int) {}
    // In DIPrimitive each vertex setter converts the float4 values into its stream's stored format
    // and clamps first and count to the vertex count, so a range running past the end is cut short
    // rather than written outside the block.
    virtual void setVertexPositions(int first, const math::float4* data, int count) = 0;
    virtual void setVertexPositionScaleBias(const math::float4& scaleBias) = 0;
    virtual void setVertexTransformedPositions(int first, const math::float4* data, int count) = 0;
    virtual void setVertexNormals(int first, const math::float4* data, int count) = 0;
    virtual void setVertexDiffuseColors(int first, const math::float4* data, int count) = 0;
    virtual void setVertexSpecularColors(int first, const math::float4* data, int count) = 0;
    virtual void setVertexTangents(int first, const math::float4* data, int count) = 0;
    virtual void setVertexBoneWeights(int first, const math::float4* data, int count) = 0;
    virtual void setVertexBoneIndices(int first, const math::float4* data, int count) = 0;
    virtual void setVertexTextureCoordinates(int first, int set, const math::float4* data,
                                             int count) = 0;
    virtual void setVertexTextureCoordinateScaleBias(const math::float4& scaleBias) = 0;
    virtual void setVertexData(VertexFormat::DataType type, int first, const void* data,
                               VertexFormat::DataFormat format, int count) = 0;
    // DIPrimitive keeps 16-bit indices, so a 4-byte value of 70000 is stored as 70000 & 0xFFFF =
    // 4464.
    virtual void setIndexData(int first, const void* data, int bytesPerIndex, int count) = 0;
    virtual void setIndices(int first, const int* data, int count) = 0;
    virtual void packBones() = 0;
    virtual void setUsedBones(const unsigned char* bones, int count) = 0;
    virtual void render() = 0;
    virtual void setWireframeColor(int) {}
    // Hands out the stream's stored bytes and the byte step between vertices, bypassing the float4
    // conversion.
    virtual void getVertexDataPtr(VertexFormat::DataType type, unsigned char** data,
                                  int* stride) = 0;
    virtual void getIndexDataPtr(unsigned short** data, int* stride) = 0;
    virtual void setVertexRangeBegin(int begin) = 0;
    virtual void setVertexRangeEnd(int end) = 0;
    // DIPrimitive masks the index range to 16 bits, so setIndexRangeEnd(65536) reads back 0; the
    // vertex range is kept unmasked.
    virtual void setIndexRangeBegin(int begin) = 0;
    virtual void setIndexRangeEnd(int end) = 0;
    virtual void setBound(const math::float3& boundMin, const math::float3& boundMax,
                          float radius) = 0;
    virtual int vertexRangeBegin() const = 0;
    virtual int vertexRangeEnd() const = 0;
    virtual int indexRangeBegin() const = 0;
    virtual int indexRangeEnd() const = 0;
    virtual const unsigned char* usedBoneArray() const = 0;
    virtual PrimType type() const = 0;
    virtual int usedBones() const = 0;
    virtual Shader* shader() const = 0;
    virtual int vertices() const = 0;
    virtual int indices() const = 0;
    virtual const VertexFormat& vertexFormat() const = 0;
    virtual void getVertexPositions(int first, math::float4* data, int count) const = 0;
    virtual void getVertexNormals(int first, math::float4* data, int count) const = 0;
    virtual void getVertexDiffuseColors(int first, math::float4* data, int count) const = 0;
    virtual void getVertexSpecularColors(int first, math::float4* data, int count) const = 0;
    virtual void getVertexTangents(int first, math::float4* data, int count) const = 0;
    virtual void getVertexBoneWeights(int first, math::float4* data, int count) const = 0;
    virtual void getVertexBoneIndices(int first, math::float4* data, int count) const = 0;
    virtual void getVertexTextureCoordinates(int first, int set, math::float4* data,
                                             int count) const = 0;
    virtual void getVertexData(VertexFormat::DataType type, int first, math::float4* data,
                               int count) const = 0;
    // DIPrimitive widens the stored 16-bit indices to int over the clamped range.
    virtual void getIndices(int first, int* data, int count) const = 0;
    virtual bool vertexTextureCoordinateScaleBiasIsIdentity() const = 0;
    virtual const math::float4& vertexTextureCoordinateScaleBias() const = 0;
    virtual const math::float4& vertexPositionScaleBias() const = 0;
    virtual const math::float3& boundMin() const = 0;
    virtual const math::float3& boundMax() const = 0;
    // DIPrimitive returns the radius exactly as given to setBound, kept apart from the box.
    virtual float boundRadius() const = 0;
};

}  // namespace gr
