#pragma once

#include "GLFunctions.h"
#include "GL_Shader.h"

#include <gr/BaseTexture.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <math/float4.h>

#include <string>

namespace gr {
namespace gles1 {

class GL_Context;

// A fixed-function "shader": flags, a blend function and a few parameters
// that beginPass turns into OpenGL ES 1.1 state. A template and all its
// clones share the flags, blend, priority and sort mode.
class GL_Shader_Default : public GL_Shader {
public:
    enum Flags : int {
        FLAG_COLOR = 0x1000,       // colour from "DIFFUSEC" with GL_COLOR_MATERIAL
        FLAG_LIGHTING = 0x2000,    // one light
        FLAG_TEXTURE = 0x4000,     // base map on unit 0, second map on unit 1
        FLAG_NODEPTH = 0x8000,     // no depth test, no depth writes
        FLAG_NOCULLING = 0x10000,  // no face culling
    };

    struct Shared : public lang::Object {
        GL_Context* context = nullptr;
        int flags = 0;
        int priority = 0;
        GLenum blendSrc = GL_ONE;
        GLenum blendDst = GL_ZERO;
        SortType sort = SORT_NONE;
        bool active = false;
    };

    GL_Shader_Default(GL_Context* context, const std::string& name, int flags);

    Shader* clone() const override;
    using GL_Shader::setTexture;
    void setTexture(const char* name, BaseTexture* texture) override;
    using GL_Shader::setMatrix;
    void setMatrix(ParamType param, const math::float4x4& value) override;
    void setVector(ParamType param, const math::float4& value) override;
    void setVector(const char* name, const math::float4& value) override;
    using GL_Shader::setFloat;
    void setFloat(const char* name, float value) override;
    int begin() override;
    void beginPass(int pass) override;
    void endPass() override {}
    void end() override { m_shared->active = false; }
    void setName(const std::string& name) override { m_name = name; }
    void setSort(SortType sort) override { m_shared->sort = sort; }
    int priority() const override { return m_shared->priority; }
    SortType sort() const override { return m_shared->sort; }
    const std::string& name() const override { return m_name; }

    void setBlend(GLenum source, GLenum destination);
    int flags() const { return m_shared->flags; }
    GLenum blendSource() const { return m_shared->blendSrc; }
    GLenum blendDestination() const { return m_shared->blendDst; }
    bool active() const { return m_shared->active; }

private:
    lang::Ptr<Shared> m_shared;
    // Counted, so a map released by its owner is never bound by name later.
    lang::Ptr<BaseTexture> m_baseMap;
    lang::Ptr<BaseTexture> m_secondMap;
    math::float4 m_lightPosition;
    math::float4 m_lightColor;
    math::float4 m_ambient;
    math::float4 m_diffuse;
    math::float4 m_specular;
    math::float4 m_scaleBias;
    float m_lineWidth;
    float m_alphaFactor;
    std::string m_name;

    GL_Shader_Default(const GL_Shader_Default& other);
};

// The colour of an unused light term.
extern const math::float4 ZERO_FLOAT4;

// Makes and registers the thirteen templates of the context.
void createShadersTemplates(GL_Context* context);

}  // namespace gles1
}  // namespace gr
