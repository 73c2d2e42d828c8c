/*
 * A pass starts its platform shader before applying its render state, and ends by ending only that
 * shader; copies share that shader.
 */
#include "GL_Pass.h"

namespace gr {
namespace gles2 {

GL_Pass::GL_Pass(const std::string& name) : m_name(name), m_platform(new GL_Shader_Platform) {}

GL_Pass::GL_Pass(const GL_Pass& other)
    : lang::Object(), m_state(other.m_state), m_name(other.m_name), m_platform(other.m_platform) {}

void GL_Pass::begin() {
    m_platform->begin();
    m_state.begin(false);
}

void GL_Pass::end() {
    m_platform->end();
}

}  // namespace gles2
}  // namespace gr
