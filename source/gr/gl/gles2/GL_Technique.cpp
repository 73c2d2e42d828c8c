/*
 * Copies a technique deeply, so a clone's passes can change without touching the original's.
 */
#include "GL_Technique.h"

namespace gr {
namespace gles2 {

GL_Technique::GL_Technique(const GL_Technique& other) : lang::Object(), m_name(other.m_name) {
    for (const lang::Ptr<GL_Pass>& pass : other.m_passes) m_passes.push_back(pass->clone());
}

}  // namespace gles2
}  // namespace gr
