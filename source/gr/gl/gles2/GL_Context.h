#pragma once

#include "../common/GL_ContextBase.h"
#include "GL_BackEnd.h"
#include "GL_State.h"

namespace gr {
namespace gles2 {

// The OpenGL ES 2.0 drawing context: its shaders are effect files with GLSL
// programs; matrices reach them as parameters.
class GL_Context : public GL_ContextBase<BackEnd> {
public:
    GL_Context(int width, int height, OrientationType orientation, void (*present)())
        : GL_ContextBase(width, height, orientation, present) {}

    // Sort inputs of the triangle sort, set by the shaders whose sort mode
    // is not none.
    void setSortWorldMatrix(const math::float4x4& m) { m_world = m; }
    void setBoneMatrices(const std::vector<math::float4x4>& bones) { m_bones = bones; }

    // The effect of the base name of name, read on first use from
    // "<directory of name>/<base name>.fx": the first caller gets the
    // registered effect itself, later ones clones of it.
    Shader* createShader(const std::string& name, int flags) override;
};

}  // namespace gles2
}  // namespace gr
