/*
 * Implements the fixed-function context. GL_createContext builds it and registers the shader
 * templates. The world and view setters only mark the model-view product as stale, and the apply
 * methods load matrices through GL_State, which defers the matrix-mode switch and skips unchanged
 * loads. createShader hands out clones of the registered templates.
 */
#include "GL_Context.h"

#include "GL_Shader_Default.h"

#include <gr/GraphicsException.h>
#include <gr/gl/gles1.h>
#include <io/PathName.h>

namespace gr {
namespace gles1 {

Context* GL_createContext(int width, int height, Context::OrientationType orientation,
                          void (*present)()) {
    GL_Context* context = new GL_Context(width, height, orientation, present);
    // If registering the templates throws, the half-built context is deleted and the exception is
    // rethrown, so the caller never gets a context without templates.
    try {
        createShadersTemplates(context);
    } catch (...) {
        delete context;
        throw;
    }
    return context;
}

GL_Context::GL_Context(int width, int height, OrientationType orientation, void (*present)())
    : GL_ContextBase(width, height, orientation, present),
      m_modelView(1),
      m_view(1),
      m_modelViewDirty(false) {}

void GL_Context::addShaderTemplate(Shader* shader) {
    // A later template with the same name replaces the earlier one.
    m_shaders[shader->name()] = shader;
}

void GL_Context::setWorldMatrix(const math::float4x4& m) {
    m_world = m;
    m_modelViewDirty = true;
}

void GL_Context::setViewMatrix(const math::float4x4& m) {
    m_view = m;
    m_modelViewDirty = true;
}

// The loaded matrix is model-view times a scale by x followed by a move by (y, z, w). With
// scaleBias (2, 1, 0, 0) and an identity model-view, vertex (3, 0, 0) ends at (7, 0, 0).
void GL_Context::applyModelViewMatrix(const math::float4& scaleBias) {
    // view x world is recomputed only after setWorldMatrix or setViewMatrix has been called since
    // the last apply.
    if (m_modelViewDirty) {
        m_modelView = m_view * m_world;
        m_modelViewDirty = false;
    }
    const math::float4x4& mv = m_modelView;
    math::float4x4 m;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) m[row][col] = mv[row][col] * scaleBias.x;
        m[row][3] = mv[row][3] + mv[row][0] * scaleBias.y + mv[row][1] * scaleBias.z +
                    mv[row][2] * scaleBias.w;
    }
    GL_State::setMatrixMode(GL_MODELVIEW);
    GL_State::loadMatrixf(&m.m[0][0]);
}

void GL_Context::applyViewMatrix() {
    GL_State::setMatrixMode(GL_MODELVIEW);
    GL_State::loadMatrixf(&m_view.m[0][0]);
}

void GL_Context::applyProjectionMatrix(const math::float4x4& m) {
    GL_State::setMatrixMode(GL_PROJECTION);
    GL_State::loadMatrixf(&m.m[0][0]);
}

void GL_Context::setProjection(const math::float4x4& m) {
    Context::setProjection(m);
    // Records m as the context's projection and also loads it on the GL at once.
    applyProjectionMatrix(m);
}

// The flags argument is ignored. The template is found under io::PathName's basename of name, not
// under the full string.
Shader* GL_Context::createShader(const std::string& name, int) {
    io::PathName path(name);
    auto it = m_shaders.find(path.basename());
    if (it == m_shaders.end())
        throw GraphicsException(lang::Format("Shader template {0} not found", name));
    // Each call returns a new clone. The clone shares its template's flags, blend and sort through
    // the Shared record.
    return it->second->clone();
}

}  // namespace gles1
}  // namespace gr
