/*
 * Binds a primitive's vertex streams to the attribute slots of the platform shader current at
 * beginStreams. takesStream and setStream dereference that shader, so they may follow only when
 * beginStreams returned true. endStreams disables exactly the slots setStream enabled.
 */
#include "GL_Primitive.h"

#include "GL_Shader_Platform.h"

namespace gr {
namespace gles2 {

bool GL_Primitive::beginStreams() {
    m_program = GL_Shader_Platform::sm_currentPlatformShader;
    m_enabledCount = 0;
    return m_program != nullptr;
}

bool GL_Primitive::takesStream(VertexFormat::DataType type) {
    return m_program->attributeLocation(type) >= 0;
}

void GL_Primitive::setStream(VertexFormat::DataType type, VertexFormat::DataFormat format,
                             GLenum glType, int stride, const void* data) {
    // Bytes are normalised.
    const bool normalized = glType == GL_UNSIGNED_BYTE || glType == GL_BYTE;
    const GLuint index = static_cast<GLuint>(m_program->attributeLocation(type));
    gl::glEnableVertexAttribArray(index);
    gl::glVertexAttribPointer(index, VertexFormat::getDataDim(format), glType,
                              normalized ? GL_TRUE : GL_FALSE, stride, data);
    // Recorded so endStreams can disable these slots again; m_enabledCount restarts at zero in
    // each beginStreams.
    m_enabled[m_enabledCount++] = index;
}

void GL_Primitive::endStreams() {
    for (int i = 0; i < m_enabledCount; ++i) gl::glDisableVertexAttribArray(m_enabled[i]);
}

}  // namespace gles2
}  // namespace gr
