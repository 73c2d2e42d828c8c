#pragma once

#include "GL_BackEnd.h"
#include "common/GL_PrimitiveBase.h"

namespace gr {
namespace gles1 {

// A primitive of the OpenGL ES 1.1 back end: its streams are client arrays,
// its texture coordinates scaled and moved by texture matrices.
class GL_Primitive : public GL_PrimitiveBase<BackEnd> {
public:
    using GL_PrimitiveBase::GL_PrimitiveBase;

protected:
    bool beginStreams() override;
    bool takesStream(VertexFormat::DataType) override { return true; }
    void setStream(VertexFormat::DataType type, VertexFormat::DataFormat format, GLenum glType,
                   int stride, const void* data) override;
    void streamsSet() override;
    void endStreams() override;

private:
    bool m_texSets[4] = {false, false, false, false};
};

}  // namespace gles1
}  // namespace gr
