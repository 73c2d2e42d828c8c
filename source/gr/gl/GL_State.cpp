#include "GL_State.h"

#include <cstring>

namespace gr {
namespace gles1 {

namespace {

// The capabilities the mirror keeps, in table order. 0x80AB is kept because
// the record has always listed it; nothing enables it.
const GLenum kCapabilities[GL_State::CAPABILITIES] = {
    GL_VERTEX_ARRAY,
    GL_NORMAL_ARRAY,
    GL_COLOR_ARRAY,
    GL_TEXTURE_COORD_ARRAY,
    GL_NORMALIZE,
    GL_RESCALE_NORMAL,
    GL_CLIP_PLANE0,
    GL_CLIP_PLANE1,
    GL_CLIP_PLANE2,
    GL_CLIP_PLANE3,
    GL_CLIP_PLANE4,
    GL_CLIP_PLANE5,
    GL_FOG,
    GL_LIGHTING,
    GL_COLOR_MATERIAL,
    GL_LIGHT0,
    GL_POINT_SMOOTH,
    GL_LINE_SMOOTH,
    GL_MULTISAMPLE,
    GL_SAMPLE_ALPHA_TO_COVERAGE,
    GL_SAMPLE_ALPHA_TO_ONE,
    GL_SAMPLE_COVERAGE,
    GL_ALPHA_TEST,
    GL_COLOR_LOGIC_OP,
    GL_CULL_FACE,
    GL_POLYGON_OFFSET_FILL,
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
    GL_POINT_SIZE_ARRAY_OES,
    GL_POINT_SPRITE_OES,
};

// The key of a capability: GL_TEXTURE_2D is kept per texture unit.
GLenum capabilityKey(GLenum cap) {
    if (cap == GL_TEXTURE_2D)
        return GL_TEXTURE_2D + (GL_State::sm_current.activeTexture - GL_TEXTURE0);
    return cap;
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
      blendEquation(0),
      blendSrc(GL_ONE),
      blendDst(GL_ZERO),
      viewport{-10000, -10000, 10000, 10000},
      scissor{-10000, -10000, 10000, 10000},
      clientActiveTexture(GL_TEXTURE0),
      activeTexture(GL_TEXTURE0),
      textureBinding{},
      frontFace(GL_CCW),
      vertexArray(false),
      normalArray(false),
      colorArray(false),
      matrixModeApplied(GL_MODELVIEW),
      matrixModeWanted(GL_MODELVIEW),
      pointSizeArray(false),
      texCoordArray{},
      arrayBuffer(0),
      elementArrayBuffer(0),
      clearColor(0, 0, 0, 0),
      lineWidth(1) {
    for (bool& cap : capabilities) cap = false;
    capabilities[capabilityIndex(GL_MULTISAMPLE)] = true;
    // The GL starts with dithering on; a mirror that said off would hold
    // back every glDisable(GL_DITHER).
    capabilities[capabilityIndex(GL_DITHER)] = true;
    for (math::float4x4& m : matrices) m = math::float4x4(1);
}

int GL_State::capabilityIndex(GLenum cap) {
    for (int i = 0; i < CAPABILITIES; ++i)
        if (kCapabilities[i] == cap) return i;
    return -1;
}

bool GL_State::isEnabled(GLenum cap) const {
    GLenum key = cap == GL_TEXTURE_2D ? GL_TEXTURE_2D + (activeTexture - GL_TEXTURE0) : cap;
    int i = capabilityIndex(key);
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
}

namespace {

// Keeps the enabled flags of the wanted-record fields in step with the map.
void noteEnabled(GLenum cap, bool on) {
    GL_State& c = GL_State::sm_current;
    if (cap == GL_CULL_FACE) c.cullFaceEnabled = on;
    if (cap == GL_DEPTH_TEST) c.depthTestEnabled = on;
    if (cap == GL_BLEND) c.blendingEnabled = on;
}

}  // namespace

void GL_State::enable(GLenum cap) {
    int i = capabilityIndex(capabilityKey(cap));
    if (i >= 0) {
        if (sm_current.capabilities[i]) return;
        sm_current.capabilities[i] = true;
    }
    // A capability outside the table is not cached: the GL always hears it.
    gl::glEnable(cap);
    noteEnabled(cap, true);
}

void GL_State::disable(GLenum cap) {
    int i = capabilityIndex(capabilityKey(cap));
    if (i >= 0) {
        if (!sm_current.capabilities[i]) return;
        sm_current.capabilities[i] = false;
    }
    gl::glDisable(cap);
    noteEnabled(cap, false);
}

namespace {

bool* clientStateFlag(GLenum array) {
    GL_State& c = GL_State::sm_current;
    switch (array) {
        case GL_VERTEX_ARRAY:
            return &c.vertexArray;
        case GL_NORMAL_ARRAY:
            return &c.normalArray;
        case GL_COLOR_ARRAY:
            return &c.colorArray;
        case GL_POINT_SIZE_ARRAY_OES:
            return &c.pointSizeArray;
        case GL_TEXTURE_COORD_ARRAY: {
            unsigned unit = c.clientActiveTexture - GL_TEXTURE0;
            return unit < GL_State::TEXTURE_UNITS ? &c.texCoordArray[unit] : nullptr;
        }
        default:
            return nullptr;
    }
}

}  // namespace

void GL_State::enableClientState(GLenum array) {
    bool* flag = clientStateFlag(array);
    if (!flag || *flag) return;
    *flag = true;
    gl::glEnableClientState(array);
}

void GL_State::disableClientState(GLenum array) {
    bool* flag = clientStateFlag(array);
    if (!flag || !*flag) return;
    *flag = false;
    gl::glDisableClientState(array);
}

void GL_State::setActiveTexture(GLenum texture) {
    if (sm_current.activeTexture == texture) return;
    sm_current.activeTexture = texture;
    gl::glActiveTexture(texture);
}

void GL_State::setClientActiveTexture(GLenum texture) {
    if (sm_current.clientActiveTexture == texture) return;
    sm_current.clientActiveTexture = texture;
    gl::glClientActiveTexture(texture);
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

void GL_State::loadMatrixf(const float* m) {
    GL_State& c = sm_current;
    int slot;
    switch (c.matrixModeWanted) {
        case GL_MODELVIEW:
            slot = 0;
            break;
        case GL_PROJECTION:
            slot = 1;
            break;
        case GL_TEXTURE: {
            unsigned unit = c.activeTexture - GL_TEXTURE0;
            slot = unit < TEXTURE_UNITS ? 2 + static_cast<int>(unit) : -1;
            break;
        }
        default:
            slot = -1;
            break;
    }
    if (slot >= 0) {
        if (std::memcmp(c.matrices[slot].m, m, sizeof c.matrices[slot].m) == 0) return;
        std::memcpy(c.matrices[slot].m, m, sizeof c.matrices[slot].m);
    }
    if (c.matrixModeApplied != c.matrixModeWanted) {
        gl::glMatrixMode(c.matrixModeWanted);
        c.matrixModeApplied = c.matrixModeWanted;
    }
    float t[16];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) t[col * 4 + row] = m[row * 4 + col];
    gl::glLoadMatrixf(t);
}

}  // namespace gles1
}  // namespace gr
