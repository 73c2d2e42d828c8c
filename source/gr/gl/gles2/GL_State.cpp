#include "GL_State.h"

#include <gr/GraphicsException.h>

namespace gr {
namespace gles2 {

namespace {

// The capabilities the mirror keeps, in table order. 0x80AB is kept because
// the record has always listed it; nothing enables it.
const GLenum kCapabilities[GL_State::CAPABILITIES] = {
    GL_CULL_FACE,
    GL_POLYGON_OFFSET_FILL,
    GL_SAMPLE_ALPHA_TO_COVERAGE,
    GL_SAMPLE_COVERAGE,
    0x80AB,
    GL_TEXTURE_2D,
    GL_TEXTURE_2D + 1,
    GL_TEXTURE_2D + 2,
    GL_TEXTURE_2D + 3,
    GL_TEXTURE_2D + 4,
    GL_TEXTURE_2D + 5,
    GL_TEXTURE_2D + 6,
    GL_TEXTURE_2D + 7,
    GL_SCISSOR_TEST,
    GL_STENCIL_TEST,
    GL_DEPTH_TEST,
    GL_BLEND,
    GL_DITHER,
};

// The key of a capability: GL_TEXTURE_2D is kept per texture unit.
GLenum capabilityKey(GLenum cap, GLenum activeTexture) {
    if (cap == GL_TEXTURE_2D) return GL_TEXTURE_2D + (activeTexture - GL_TEXTURE0);
    return cap;
}

// The values of one pass key, by name, and the GL constants they stand for.
struct Value {
    const char* name;
    GLenum value;
};

const Value kBooleans[] = {{"TRUE", GL_TRUE}, {"FALSE", GL_FALSE}};
const Value kCullFaces[] = {
    {"FRONT", GL_FRONT}, {"BACK", GL_BACK}, {"FRONT_AND_BACK", GL_FRONT_AND_BACK}};
const Value kDepthFuncs[] = {
    {"NEVER", GL_NEVER}, {"ALWAYS", GL_ALWAYS},   {"LESS", GL_LESS},     {"LEQUAL", GL_LEQUAL},
    {"EQUAL", GL_EQUAL}, {"GREATER", GL_GREATER}, {"GEQUAL", GL_GEQUAL}, {"NOTEQUAL", GL_NOTEQUAL}};
const Value kEquations[] = {{"FUNC_ADD", GL_FUNC_ADD},
                            {"FUNC_SUBTRACT", GL_FUNC_SUBTRACT},
                            {"FUNC_REVERSE_SUBTRACT", GL_FUNC_REVERSE_SUBTRACT}};
const Value kBlendSources[] = {{"ZERO", GL_ZERO},
                               {"ONE", GL_ONE},
                               {"DST_COLOR", GL_DST_COLOR},
                               {"ONE_MINUS_DST_COLOR", GL_ONE_MINUS_DST_COLOR},
                               {"SRC_ALPHA_SATURATE", GL_SRC_ALPHA_SATURATE},
                               {"SRC_ALPHA", GL_SRC_ALPHA},
                               {"ONE_MINUS_SRC_ALPHA", GL_ONE_MINUS_SRC_ALPHA},
                               {"DST_ALPHA", GL_DST_ALPHA},
                               {"ONE_MINUS_DST_ALPHA", GL_ONE_MINUS_DST_ALPHA}};
const Value kBlendDestinations[] = {
    {"ZERO", GL_ZERO},           {"ONE", GL_ONE},
    {"SRC_COLOR", GL_SRC_COLOR}, {"ONE_MINUS_SRC_COLOR", GL_ONE_MINUS_SRC_COLOR},
    {"SRC_ALPHA", GL_SRC_ALPHA}, {"ONE_MINUS_SRC_ALPHA", GL_ONE_MINUS_SRC_ALPHA},
    {"DST_ALPHA", GL_DST_ALPHA}, {"ONE_MINUS_DST_ALPHA", GL_ONE_MINUS_DST_ALPHA}};

template <size_t N>
GLenum lookUp(const Value (&values)[N], const std::string& value) {
    for (const Value& v : values)
        if (value == v.name) return v.value;
    throw GraphicsException(lang::Format("Unsupported value \"{0}\"", value));
}

// Keeps the enabled flags of the wanted-record fields in step with the map.
void noteEnabled(GLenum cap, bool on) {
    GL_State& c = GL_State::sm_current;
    if (cap == GL_CULL_FACE) c.cullFaceEnabled = on;
    if (cap == GL_DEPTH_TEST) c.depthTestEnabled = on;
    if (cap == GL_BLEND) c.blendingEnabled = on;
}

}  // namespace

GL_State GL_State::sm_current;

GL_State::GL_State()
    : cullFaceEnabled(true),
      cullFaceMode(GL_BACK),
      depthTestEnabled(true),
      depthWrite(true),
      depthFunc(GL_LESS),
      blendingEnabled(false),
      blendEquation(GL_FUNC_ADD),
      blendSrc(GL_ONE),
      blendDst(GL_ZERO),
      program(0),
      viewport{-10000, -10000, 10000, 10000},
      scissor{-10000, -10000, 10000, 10000},
      activeTexture(GL_TEXTURE0),
      textureBinding{},
      frontFace(GL_CCW),
      arrayBuffer(0),
      elementArrayBuffer(0),
      clearColor(0, 0, 0, 0),
      lineWidth(1) {
    for (bool& cap : capabilities) cap = false;
    // The GL starts with dithering on; a mirror that said off would hold
    // back every glDisable(GL_DITHER).
    capabilities[capabilityIndex(GL_DITHER)] = true;
}

int GL_State::capabilityIndex(GLenum cap) {
    for (int i = 0; i < CAPABILITIES; ++i)
        if (kCapabilities[i] == cap) return i;
    return -1;
}

bool GL_State::isEnabled(GLenum cap) const {
    int i = capabilityIndex(capabilityKey(cap, activeTexture));
    return i >= 0 && capabilities[i];
}

void GL_State::reset() {
    sm_current = GL_State();
}

void GL_State::begin(bool force) const {
    GL_State& c = sm_current;
    setEnabled(GL_CULL_FACE, cullFaceEnabled);
    if (force || c.cullFaceMode != cullFaceMode) {
        gl::glCullFace(cullFaceMode);
        c.cullFaceMode = cullFaceMode;
    }
    setEnabled(GL_DEPTH_TEST, depthTestEnabled);
    if (force || c.depthWrite != depthWrite) {
        gl::glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
        c.depthWrite = depthWrite;
    }
    if (force || c.depthFunc != depthFunc) {
        gl::glDepthFunc(depthFunc);
        c.depthFunc = depthFunc;
    }
    setEnabled(GL_BLEND, blendingEnabled);
    if (force || c.blendSrc != blendSrc || c.blendDst != blendDst) {
        gl::glBlendFunc(blendSrc, blendDst);
        c.blendSrc = blendSrc;
        c.blendDst = blendDst;
    }
    if (force || c.program != program) {
        gl::glUseProgram(program);
        c.program = program;
    }
    if (force || c.blendEquation != blendEquation) {
        gl::glBlendEquation(blendEquation);
        c.blendEquation = blendEquation;
    }
}

void GL_State::parse(const std::string& key, const std::string& value) {
    if (key == "EnableCulling")
        cullFaceEnabled = lookUp(kBooleans, value) == GL_TRUE;
    else if (key == "CullFace")
        cullFaceMode = lookUp(kCullFaces, value);
    else if (key == "EnableDepthTest")
        depthTestEnabled = lookUp(kBooleans, value) == GL_TRUE;
    else if (key == "EnableDepthMask")
        depthWrite = lookUp(kBooleans, value) == GL_TRUE;
    else if (key == "DepthFunc")
        depthFunc = lookUp(kDepthFuncs, value);
    else if (key == "EnableBlending")
        blendingEnabled = lookUp(kBooleans, value) == GL_TRUE;
    else if (key == "BlendEquation")
        blendEquation = lookUp(kEquations, value);
    else if (key == "BlendFuncSrc")
        blendSrc = lookUp(kBlendSources, value);
    else if (key == "BlendFuncDst")
        blendDst = lookUp(kBlendDestinations, value);
    else
        throw GraphicsException(lang::Format("Unsupported key \"{0}\"", key));
}

void GL_State::enable(GLenum cap) {
    int i = capabilityIndex(capabilityKey(cap, sm_current.activeTexture));
    if (i >= 0) {
        if (sm_current.capabilities[i]) return;
        sm_current.capabilities[i] = true;
    }
    // A capability outside the table is not cached: the GL always hears it.
    gl::glEnable(cap);
    noteEnabled(cap, true);
}

void GL_State::disable(GLenum cap) {
    int i = capabilityIndex(capabilityKey(cap, sm_current.activeTexture));
    if (i >= 0) {
        if (!sm_current.capabilities[i]) return;
        sm_current.capabilities[i] = false;
    }
    gl::glDisable(cap);
    noteEnabled(cap, false);
}

void GL_State::setActiveTexture(GLenum texture) {
    if (sm_current.activeTexture == texture) return;
    sm_current.activeTexture = texture;
    gl::glActiveTexture(texture);
}

void GL_State::bindTexture(GLuint texture) {
    unsigned unit = sm_current.activeTexture - GL_TEXTURE0;
    if (unit < TEXTURE_UNITS) {
        if (sm_current.textureBinding[unit] == texture) return;
        sm_current.textureBinding[unit] = texture;
    }
    gl::glBindTexture(GL_TEXTURE_2D, texture);
}

void GL_State::bindBuffer(GLenum target, GLuint buffer) {
    GLuint* bound = target == GL_ARRAY_BUFFER           ? &sm_current.arrayBuffer
                    : target == GL_ELEMENT_ARRAY_BUFFER ? &sm_current.elementArrayBuffer
                                                        : nullptr;
    if (bound) {
        if (*bound == buffer) return;
        *bound = buffer;
    }
    gl::glBindBuffer(target, buffer);
}

void GL_State::useProgram(GLuint program) {
    if (sm_current.program == program) return;
    sm_current.program = program;
    gl::glUseProgram(program);
}

void GL_State::deleteBuffers(int n, const GLuint* buffers) {
    for (int i = 0; i < n; ++i) {
        if (buffers[i] == 0) continue;
        if (sm_current.arrayBuffer == buffers[i]) sm_current.arrayBuffer = 0;
        if (sm_current.elementArrayBuffer == buffers[i]) sm_current.elementArrayBuffer = 0;
    }
    gl::glDeleteBuffers(n, buffers);
}

void GL_State::deleteTextures(int n, const GLuint* textures) {
    for (int i = 0; i < n; ++i)
        for (GLuint& bound : sm_current.textureBinding)
            if (textures[i] != 0 && bound == textures[i]) bound = 0;
    gl::glDeleteTextures(n, textures);
}

void GL_State::deleteProgram(GLuint program) {
    if (program == 0) return;
    // A program in use would only be flagged for deletion by the GL.
    if (sm_current.program == program) useProgram(0);
    gl::glDeleteProgram(program);
}

void GL_State::setCullFace(GLenum mode) {
    if (sm_current.cullFaceMode == mode) return;
    sm_current.cullFaceMode = mode;
    gl::glCullFace(mode);
}

void GL_State::setFrontFace(GLenum mode) {
    if (sm_current.frontFace == mode) return;
    sm_current.frontFace = mode;
    gl::glFrontFace(mode);
}

void GL_State::setDepthMask(bool write) {
    if (sm_current.depthWrite == write) return;
    sm_current.depthWrite = write;
    gl::glDepthMask(write ? GL_TRUE : GL_FALSE);
}

void GL_State::setDepthFunc(GLenum func) {
    if (sm_current.depthFunc == func) return;
    sm_current.depthFunc = func;
    gl::glDepthFunc(func);
}

void GL_State::setBlendFunc(GLenum src, GLenum dst) {
    if (sm_current.blendSrc == src && sm_current.blendDst == dst) return;
    sm_current.blendSrc = src;
    sm_current.blendDst = dst;
    gl::glBlendFunc(src, dst);
}

void GL_State::setClearColor(const math::float4& color) {
    math::float4& c = sm_current.clearColor;
    if (c.x == color.x && c.y == color.y && c.z == color.z && c.w == color.w) return;
    c = color;
    gl::glClearColor(color.x, color.y, color.z, color.w);
}

void GL_State::setLineWidth(float width) {
    if (sm_current.lineWidth == width) return;
    sm_current.lineWidth = width;
    gl::glLineWidth(width);
}

void GL_State::setViewport(int x, int y, int width, int height) {
    int* v = sm_current.viewport;
    if (v[0] == x && v[1] == y && v[2] == x + width && v[3] == y + height) return;
    v[0] = x;
    v[1] = y;
    v[2] = x + width;
    v[3] = y + height;
    gl::glViewport(x, y, width, height);
}

void GL_State::setScissor(int x, int y, int width, int height) {
    int* s = sm_current.scissor;
    if (s[0] == x && s[1] == y && s[2] == x + width && s[3] == y + height) return;
    s[0] = x;
    s[1] = y;
    s[2] = x + width;
    s[3] = y + height;
    gl::glScissor(x, y, width, height);
}

}  // namespace gles2
}  // namespace gr
