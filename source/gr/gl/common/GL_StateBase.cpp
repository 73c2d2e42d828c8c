/*
 * Keeps a mirror of GL server state in the back end's GL_State::sm_current and routes state
 * changes through static setters that compare against it and call the GL only on a change.
 * Capabilities live in a flag table indexed by the back end's list, with GL_TEXTURE_2D split into
 * one key per texture unit. Buffer and texture deletions clear matching bindings in the mirror, so
 * a reused name is bound for real. Other records describe a wanted state that begin applies,
 * through the same setters where it can.
 */
#include "GL_StateBase.h"

#include "../GL_State.h"
#include "../gles2/GL_State.h"

namespace gr {

namespace {

// The key of a capability: GL_TEXTURE_2D is kept per texture unit.
GLenum capabilityKey(GLenum cap, GLenum activeTexture) {
    // Example: with GL_TEXTURE0 + 3 active the key is GL_TEXTURE_2D + 3, one of the per-unit
    // entries of the shared list.
    if (cap == GL_TEXTURE_2D) return GL_TEXTURE_2D + (activeTexture - GL_TEXTURE0);
    return cap;
}

// Keeps the enabled flags of the wanted-record fields in step with the map.
template <class State>
void noteEnabled(State& c, GLenum cap, bool on) {
    // Without this the mirror's bool fields would disagree with its capability table after a
    // direct enable or disable.
    if (cap == GL_CULL_FACE) c.cullFaceEnabled = on;
    if (cap == GL_DEPTH_TEST) c.depthTestEnabled = on;
    if (cap == GL_BLEND) c.blendingEnabled = on;
}

}  // namespace

// The viewport and scissor boxes start at values that make the first setViewport or setScissor
// reach the GL, unless it asks for exactly x = -10000, y = -10000, 20000 by 20000.
template <class B>
GL_StateBase<B>::GL_StateBase(GLenum equation)
    : cullFaceEnabled(true),
      cullFaceMode(GL_BACK),
      depthTestEnabled(true),
      depthWrite(true),
      depthFunc(GL_LESS),
      blendingEnabled(false),
      blendEquation(equation),
      blendSrc(GL_ONE),
      blendDst(GL_ZERO),
      viewport{-10000, -10000, 10000, 10000},
      scissor{-10000, -10000, 10000, 10000},
      activeTexture(GL_TEXTURE0),
      textureBinding{},
      frontFace(GL_CCW),
      arrayBuffer(0),
      elementArrayBuffer(0),
      clearColor(0, 0, 0, 0),
      lineWidth(1) {
    // Every capability starts off; the line below then marks dithering on.
    for (bool& cap : capabilities) cap = false;
    // The GL starts with dithering on; a mirror that said off would hold
    // back every glDisable(GL_DITHER).
    capabilities[capabilityIndex(GL_DITHER)] = true;
}

template <class B>
int GL_StateBase<B>::capabilityIndex(GLenum cap) {
    // A linear search of the back end's list, whose order fixes each capability's slot.
    for (int i = 0; i < CAPABILITIES; ++i)
        if (B::CAPABILITY_LIST[i] == cap) return i;
    return -1;
}

template <class B>
bool GL_StateBase<B>::isEnabled(GLenum cap) const {
    // Uses this record's own activeTexture, so on the mirror it asks about the GL's active unit.
    int i = capabilityIndex(capabilityKey(cap, activeTexture));
    return i >= 0 && capabilities[i];
}

template <class B>
void GL_StateBase<B>::reset() {
    // Replaces every field, capability flags and bindings included, with those of a
    // default-constructed back-end record; later setters then call the GL whenever a value differs
    // from those defaults.
    B::GL_State::sm_current = typename B::GL_State();
}

// Only culling, depth and blend settings are applied; the other fields of the wanted record are
// not used here.
template <class B>
void GL_StateBase<B>::begin(bool force) const {
    // Wanted values are compared with the mirror, not with the GL, so the mirror must already
    // match what the GL holds.
    GL_StateBase& c = B::GL_State::sm_current;
    // Capabilities go through enable and disable, which skip unchanged flags even when forced.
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
    // Source and destination are set together, since glBlendFunc takes both.
    if (force || c.blendSrc != blendSrc || c.blendDst != blendDst) {
        gl::glBlendFunc(blendSrc, blendDst);
        c.blendSrc = blendSrc;
        c.blendDst = blendDst;
    }
}

template <class B>
void GL_StateBase<B>::enable(GLenum cap) {
    GL_StateBase& c = B::GL_State::sm_current;
    int i = capabilityIndex(capabilityKey(cap, c.activeTexture));
    if (i >= 0) {
        // An already-enabled capability returns before the GL is called.
        if (c.capabilities[i]) return;
        c.capabilities[i] = true;
    }
    // A capability outside the table is not cached: the GL always hears it.
    gl::glEnable(cap);
    noteEnabled(c, cap, true);
}

template <class B>
void GL_StateBase<B>::disable(GLenum cap) {
    GL_StateBase& c = B::GL_State::sm_current;
    int i = capabilityIndex(capabilityKey(cap, c.activeTexture));
    if (i >= 0) {
        if (!c.capabilities[i]) return;
        c.capabilities[i] = false;
    }
    gl::glDisable(cap);
    noteEnabled(c, cap, false);
}

template <class B>
void GL_StateBase<B>::setActiveTexture(GLenum texture) {
    GL_StateBase& c = B::GL_State::sm_current;
    if (c.activeTexture == texture) return;
    c.activeTexture = texture;
    gl::glActiveTexture(texture);
}

template <class B>
void GL_StateBase<B>::bindTexture(GLuint texture) {
    GL_StateBase& c = B::GL_State::sm_current;
    // The unit is unsigned, so a value below GL_TEXTURE0 wraps to a large number; units outside 0
    // to 7 are not cached and every call reaches the GL.
    unsigned unit = c.activeTexture - GL_TEXTURE0;
    if (unit < TEXTURE_UNITS) {
        if (c.textureBinding[unit] == texture) return;
        c.textureBinding[unit] = texture;
    }
    gl::glBindTexture(GL_TEXTURE_2D, texture);
}

template <class B>
void GL_StateBase<B>::bindBuffer(GLenum target, GLuint buffer) {
    GL_StateBase& c = B::GL_State::sm_current;
    // Only the array and element-array targets are cached; any other target always reaches the GL.
    GLuint* bound = target == GL_ARRAY_BUFFER           ? &c.arrayBuffer
                    : target == GL_ELEMENT_ARRAY_BUFFER ? &c.elementArrayBuffer
                                                        : nullptr;
    if (bound) {
        if (*bound == buffer) return;
        *bound = buffer;
    }
    gl::glBindBuffer(target, buffer);
}

template <class B>
void GL_StateBase<B>::deleteBuffers(int n, const GLuint* buffers) {
    GL_StateBase& c = B::GL_State::sm_current;
    for (int i = 0; i < n; ++i) {
        if (buffers[i] == 0) continue;
        if (c.arrayBuffer == buffers[i]) c.arrayBuffer = 0;
        if (c.elementArrayBuffer == buffers[i]) c.elementArrayBuffer = 0;
    }
    // The GL is given all n names, zeros included, after the mirror is updated.
    gl::glDeleteBuffers(n, buffers);
}

template <class B>
void GL_StateBase<B>::deleteTextures(int n, const GLuint* textures) {
    GL_StateBase& c = B::GL_State::sm_current;
    // Every unit is checked, since one texture may be bound on several.
    for (int i = 0; i < n; ++i)
        for (GLuint& bound : c.textureBinding)
            if (textures[i] != 0 && bound == textures[i]) bound = 0;
    gl::glDeleteTextures(n, textures);
}

template <class B>
void GL_StateBase<B>::setCullFace(GLenum mode) {
    GL_StateBase& c = B::GL_State::sm_current;
    if (c.cullFaceMode == mode) return;
    c.cullFaceMode = mode;
    gl::glCullFace(mode);
}

template <class B>
void GL_StateBase<B>::setFrontFace(GLenum mode) {
    GL_StateBase& c = B::GL_State::sm_current;
    if (c.frontFace == mode) return;
    c.frontFace = mode;
    gl::glFrontFace(mode);
}

template <class B>
void GL_StateBase<B>::setDepthMask(bool write) {
    GL_StateBase& c = B::GL_State::sm_current;
    if (c.depthWrite == write) return;
    c.depthWrite = write;
    gl::glDepthMask(write ? GL_TRUE : GL_FALSE);
}

template <class B>
void GL_StateBase<B>::setDepthFunc(GLenum func) {
    GL_StateBase& c = B::GL_State::sm_current;
    if (c.depthFunc == func) return;
    c.depthFunc = func;
    gl::glDepthFunc(func);
}

template <class B>
void GL_StateBase<B>::setBlendFunc(GLenum src, GLenum dst) {
    GL_StateBase& c = B::GL_State::sm_current;
    if (c.blendSrc == src && c.blendDst == dst) return;
    c.blendSrc = src;
    c.blendDst = dst;
    gl::glBlendFunc(src, dst);
}

template <class B>
void GL_StateBase<B>::setClearColor(const math::float4& color) {
    math::float4& c = B::GL_State::sm_current.clearColor;
    // Components are compared exactly, so any difference reaches the GL.
    if (c.x == color.x && c.y == color.y && c.z == color.z && c.w == color.w) return;
    c = color;
    gl::glClearColor(color.x, color.y, color.z, color.w);
}

template <class B>
void GL_StateBase<B>::setLineWidth(float width) {
    GL_StateBase& c = B::GL_State::sm_current;
    if (c.lineWidth == width) return;
    c.lineWidth = width;
    gl::glLineWidth(width);
}

namespace {

// Whether a box (x, y, x + w, y + h) is the one kept; if not it is kept now.
bool keepBox(int* box, int x, int y, int width, int height) {
    // Example: setViewport(0, 0, 320, 480) keeps {0, 0, 320, 480}; a second identical call returns
    // true and makes no GL call.
    if (box[0] == x && box[1] == y && box[2] == x + width && box[3] == y + height) return true;
    box[0] = x;
    box[1] = y;
    box[2] = x + width;
    box[3] = y + height;
    return false;
}

}  // namespace

template <class B>
void GL_StateBase<B>::setViewport(int x, int y, int width, int height) {
    if (keepBox(B::GL_State::sm_current.viewport, x, y, width, height)) return;
    gl::glViewport(x, y, width, height);
}

template <class B>
void GL_StateBase<B>::setScissor(int x, int y, int width, int height) {
    if (keepBox(B::GL_State::sm_current.scissor, x, y, width, height)) return;
    gl::glScissor(x, y, width, height);
}

// Both back ends get their code compiled here.
template class GL_StateBase<gles1::BackEnd>;
template class GL_StateBase<gles2::BackEnd>;

}  // namespace gr
