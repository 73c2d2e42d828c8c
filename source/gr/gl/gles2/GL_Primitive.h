#pragma once

#include "../common/GL_PrimitiveBase.h"
#include "GL_BackEnd.h"

namespace gr {
namespace gles2 {

class GL_Shader_Platform;

// A primitive of the OpenGL ES 2.0 back end: its streams are the vertex
// attributes of the current program, so outside a shader pass, with no
// program, nothing is drawn.
class GL_Primitive : public GL_PrimitiveBase<BackEnd> {
public:
    using GL_PrimitiveBase::GL_PrimitiveBase;

protected:
    bool beginStreams() override;
    bool takesStream(VertexFormat::DataType type) override;
    void setStream(VertexFormat::DataType type, VertexFormat::DataFormat format, GLenum glType,
                   int stride, const void* data) override;
    void streamsSet() override {}
    void endStreams() override;

private:
    GL_Shader_Platform* m_program = nullptr;
    GLuint m_enabled[VertexFormat::DT_SIZE] = {};
    int m_enabledCount = 0;
};

}  // namespace gles2
}  // namespace gr
