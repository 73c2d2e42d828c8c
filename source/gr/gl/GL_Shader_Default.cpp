/*
 * Implements the fixed-function shaders. Each template keeps its flags and blend pair in a Shared
 * record that all its clones point to. Textures, colours, the light, scale-bias, line width and
 * alpha factor belong to each clone. Setters only store values, except the world, view and
 * projection matrices, which go straight to the context. begin flushes the context, and beginPass
 * then turns the stored values into GL state, ending with the model-view load.
 */
#include "GL_Shader_Default.h"

#include "GL_Context.h"
#include "GL_State.h"
#include "GL_Texture.h"

#include <cstring>

namespace gr {
namespace gles1 {

// Used as the light's specular colour, so the light adds no specular term of its own.
const math::float4 ZERO_FLOAT4(0, 0, 0, 0);

namespace {

// A null texture, or a texture of another type, gives name 0, which beginPass treats as no
// texture.
GLuint glNameOf(BaseTexture* texture) {
    GL_Texture* t = dynamic_cast<GL_Texture*>(texture);
    return t ? t->glName() : 0;
}

}  // namespace

// The scale-bias (1, 0, 0, 0) means scale 1 and no move, so the model-view matrix loads unchanged.
GL_Shader_Default::GL_Shader_Default(GL_Context* context, const std::string& name, int flags)
    : m_shared(new Shared),
      m_scaleBias(1, 0, 0, 0),
      m_lineWidth(1),
      m_alphaFactor(1),
      m_name(name) {
    m_shared->context = context;
    m_shared->flags = flags;
}

// m_shared is shared through the counted pointer, so setBlend or setSort on any copy affects the
// template and all its clones.
GL_Shader_Default::GL_Shader_Default(const GL_Shader_Default& other)
    : GL_Shader(other),
      m_shared(other.m_shared),
      m_baseMap(other.m_baseMap),
      m_secondMap(other.m_secondMap),
      m_lightPosition(other.m_lightPosition),
      m_lightColor(other.m_lightColor),
      m_ambient(other.m_ambient),
      m_diffuse(other.m_diffuse),
      m_specular(other.m_specular),
      m_scaleBias(other.m_scaleBias),
      m_lineWidth(other.m_lineWidth),
      m_alphaFactor(other.m_alphaFactor),
      m_name(other.m_name) {}

Shader* GL_Shader_Default::clone() const {
    return new GL_Shader_Default(*this);
}

void GL_Shader_Default::setBlend(GLenum source, GLenum destination) {
    m_shared->blendSrc = source;
    m_shared->blendDst = destination;
}

// Names other than BASEMAP and BASEMAP1 are ignored.
void GL_Shader_Default::setTexture(const char* name, BaseTexture* texture) {
    if (std::strcmp(name, "BASEMAP") == 0)
        m_baseMap = texture;
    else if (std::strcmp(name, "BASEMAP1") == 0)
        m_secondMap = texture;
}

// World and view only update the context and mark model-view as stale. The projection is loaded at
// once without becoming the context's projection.
void GL_Shader_Default::setMatrix(ParamType param, const math::float4x4& value) {
    GL_Context* context = m_shared->context;
    switch (param) {
        case PARAM_WORLDTM:
            context->setWorldMatrix(value);
            break;
        case PARAM_VIEWTM:
            context->setViewMatrix(value);
            break;
        case PARAM_PROJTM:
            context->applyProjectionMatrix(value);
            break;
        default:
            break;
    }
}

// PARAM_CAMERAP reaches the context only when the shared sort mode is not SORT_NONE. Every other
// parameter is dropped.
void GL_Shader_Default::setVector(ParamType param, const math::float4& value) {
    // There is one light: every light slot is it.
    if (param >= PARAM_LIGHTP0 && param <= PARAM_LIGHTP7)
        m_lightPosition = value;
    else if (param >= PARAM_LIGHTC0 && param <= PARAM_LIGHTC7)
        m_lightColor = value;
    else if (param == PARAM_CAMERAP && m_shared->sort != SORT_NONE)
        m_shared->context->setCameraPosition(value);
}

void GL_Shader_Default::setVector(const char* name, const math::float4& value) {
    if (std::strcmp(name, "AMBIENTC") == 0)
        m_ambient = value;
    else if (std::strcmp(name, "DIFFUSEC") == 0)
        m_diffuse = value;
    else if (std::strcmp(name, "SPECULARC") == 0)
        m_specular = value;
    else if (std::strcmp(name, "SCALEBIAS") == 0)
        m_scaleBias = value;
}

void GL_Shader_Default::setFloat(const char* name, float value) {
    if (std::strcmp(name, "LINE_WIDTH") == 0)
        m_lineWidth = value;
    else if (std::strcmp(name, "ALPHA_FACTOR") == 0)
        m_alphaFactor = value;
}

int GL_Shader_Default::begin() {
    // Flushes the context before this shader changes GL state. Always reports a single pass.
    m_shared->context->flush();
    m_shared->active = true;
    return 1;
}

void GL_Shader_Default::beginPass(int) {
    const Shared& s = *m_shared;
    const int flags = s.flags;
    // Blending ONE, ONE_MINUS_SRC_ALPHA expects premultiplied colour.
    const bool premultiplied = s.blendDst != GL_ZERO && s.blendSrc == GL_ONE;

    if (flags & FLAG_COLOR) {
        GL_State::enable(GL_COLOR_MATERIAL);
        math::float4 c = m_diffuse;
        if (premultiplied) {
            c.x *= m_alphaFactor;
            c.y *= m_alphaFactor;
            c.z *= m_alphaFactor;
        }
        c.w *= m_alphaFactor;
        gl::glColor4f(c.x, c.y, c.z, c.w);
    } else {
        // Without FLAG_COLOR the colour is white, scaled the same way: alpha factor 0.5 gives
        // (0.5, 0.5, 0.5, 0.5) when premultiplied and (1, 1, 1, 0.5) otherwise.
        const float c = premultiplied ? m_alphaFactor : 1.f;
        gl::glColor4f(c, c, c, m_alphaFactor);
        GL_State::disable(GL_COLOR_MATERIAL);
    }

    const bool textured = (flags & FLAG_TEXTURE) != 0;
    // Without FLAG_TEXTURE both units are unbound and disabled, even if maps have been set.
    const GLuint base = textured ? glNameOf(m_baseMap.ptr()) : 0;
    // bindTexture and GL_TEXTURE_2D apply to the active unit, so each unit is selected before it
    // is set up.
    GL_State::setActiveTexture(GL_TEXTURE0);
    if (base) {
        GL_State::enable(GL_TEXTURE_2D);
        GL_State::bindTexture(base);
    } else {
        GL_State::bindTexture(0);
        GL_State::disable(GL_TEXTURE_2D);
    }
    const GLuint second = textured ? glNameOf(m_secondMap.ptr()) : 0;
    GL_State::setActiveTexture(GL_TEXTURE1);
    if (second) {
        GL_State::enable(GL_TEXTURE_2D);
        GL_State::bindTexture(second);
        // Unit 1 keeps unit 0's colour and multiplies in its own alpha.
        gl::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        gl::glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
        gl::glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_PREVIOUS);
        gl::glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    } else {
        GL_State::bindTexture(0);
        GL_State::disable(GL_TEXTURE_2D);
    }

    // GL_NORMALIZE keeps lighting correct when the world matrix scales normals.
    GL_State::enable(GL_NORMALIZE);
    GL_State::disable(GL_DITHER);
    GL_State::setLineWidth(m_lineWidth);

    GL_State::setEnabled(GL_CULL_FACE, !(flags & FLAG_NOCULLING));

    // ONE, ZERO writes the same result as no blending, so blending is switched off instead.
    if (s.blendSrc == GL_ONE && s.blendDst == GL_ZERO) {
        GL_State::disable(GL_BLEND);
    } else {
        GL_State::enable(GL_BLEND);
        GL_State::setBlendFunc(s.blendSrc, s.blendDst);
    }

    // FLAG_NODEPTH also stops depth writes. Otherwise LEQUAL lets a later pass at equal depth
    // still draw.
    if (flags & FLAG_NODEPTH) {
        GL_State::disable(GL_DEPTH_TEST);
        GL_State::setDepthMask(false);
    } else {
        GL_State::enable(GL_DEPTH_TEST);
        GL_State::setDepthFunc(GL_LEQUAL);
        GL_State::setDepthMask(true);
    }

    if (flags & FLAG_LIGHTING) {
        GL_State::enable(GL_LIGHTING);
        GL_State::enable(GL_LIGHT0);
        // The light position is taken in view space.
        s.context->applyViewMatrix();
        gl::glLightfv(GL_LIGHT0, GL_POSITION, &m_lightPosition.x);
        gl::glLightfv(GL_LIGHT0, GL_AMBIENT, &m_ambient.x);
        gl::glLightfv(GL_LIGHT0, GL_DIFFUSE, &m_lightColor.x);
        gl::glLightfv(GL_LIGHT0, GL_SPECULAR, &ZERO_FLOAT4.x);
        gl::glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &m_specular.x);
    } else {
        GL_State::disable(GL_LIGHTING);
    }

    // Loaded last, replacing the view-only matrix that was used to place the light.
    s.context->applyModelViewMatrix(m_scaleBias);
}

void createShadersTemplates(GL_Context* context) {
    struct Template {
        const char* name;
        int flags;
        GLenum src;
        GLenum dst;
    };
    // The flags combine the enum bits. For example, 0xC000 is FLAG_TEXTURE | FLAG_NODEPTH, 0x1C000
    // also adds FLAG_NOCULLING, and 0xB000 is FLAG_COLOR | FLAG_LIGHTING | FLAG_NODEPTH.
    static const Template kTemplates[] = {
        {"unlit-plain", 0x1000, GL_ONE, GL_ZERO},
        {"unlit-tex", 0x4000, GL_ONE, GL_ZERO},
        {"unlit-tex-alpha", 0xC000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"diff-plain", 0x3000, GL_ONE, GL_ZERO},
        {"diff-tex", 0x6000, GL_ONE, GL_ZERO},
        {"diff-tex-alpha", 0xB000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"sprite", 0x1C000, GL_ONE, GL_ZERO},
        {"sprite-alpha", 0x1C000, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {"sprite-straightalpha", 0x1C000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"sprite-plain", 0x19000, GL_ONE, GL_ZERO},
        {"sprite-alphaplain", 0x19000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"sprite-alpha-reversed", 0x1C000, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
        {"lines-debug", 0x9000, GL_ONE, GL_ZERO},
    };
    for (const Template& t : kTemplates) {
        lang::Ptr<GL_Shader_Default> shader = new GL_Shader_Default(context, t.name, t.flags);
        // Templates using ONE, ZERO keep the Shared defaults, which are already that pair.
        if (t.src != GL_ONE || t.dst != GL_ZERO) shader->setBlend(t.src, t.dst);
        context->addShaderTemplate(shader.ptr());
    }
}

}  // namespace gles1
}  // namespace gr
