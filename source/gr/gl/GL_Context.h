#pragma once

#include "GL_BackEnd.h"
#include "GL_State.h"
#include "common/GL_ContextBase.h"

namespace gr {
namespace gles1 {

// The OpenGL ES 1.1 drawing context: its shaders are the fixed-function
// templates, and the matrices go to the GL's matrix stack.
class GL_Context : public GL_ContextBase<BackEnd> {
public:
    GL_Context(int width, int height, OrientationType orientation, void (*present)());

    // registry[shader->name()] = shader.
    void addShaderTemplate(Shader* shader);

    // The world and view matrices of the fixed-function templates.
    void setWorldMatrix(const math::float4x4& m);
    void setViewMatrix(const math::float4x4& m);
    // Loads view x world, scaled uniformly by scaleBias.x and moved by its
    // y, z, w, as the GL model-view matrix.
    void applyModelViewMatrix(const math::float4& scaleBias);
    void applyViewMatrix();
    // Loads m as the GL projection without making it the context's
    // projection: the 2D batches load projection x world matrix each flush,
    // which must not compound from one batch to the next.
    void applyProjectionMatrix(const math::float4x4& m);

    // A clone of the template of the base name of name.
    Shader* createShader(const std::string& name, int flags) override;
    void setProjection(const math::float4x4& m) override;

private:
    math::float4x4 m_modelView;
    math::float4x4 m_view;
    bool m_modelViewDirty;
};

}  // namespace gles1
}  // namespace gr
