#pragma once

#include "GLCallTable.h"

#include <math/float4.h>

// The capabilities both state mirrors keep, at the end of their lists.
// 0x80AB is kept because the record has always listed it; nothing enables it.
#define KB_GL_SHARED_CAPABILITIES                                                   \
    0x80AB, GL_TEXTURE_2D, GL_TEXTURE_2D + 1, GL_TEXTURE_2D + 2, GL_TEXTURE_2D + 3, \
        GL_TEXTURE_2D + 4, GL_TEXTURE_2D + 5, GL_TEXTURE_2D + 6, GL_TEXTURE_2D + 7, \
        GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_DEPTH_TEST, GL_BLEND, GL_DITHER

namespace gr {

// A record of GL server state, the part both back ends keep. B::GL_State
// (derived from this) adds the back end's own; its sm_current mirrors what
// the GL holds: every state change of the back end goes through the static
// setters, which call the GL only when the wanted value differs from the
// mirror. Other records describe a wanted state and are applied with begin.
template <class B>
class GL_StateBase {
public:
    enum { TEXTURE_UNITS = 8 };

    // GL_TEXTURE_2D has one entry per texture unit: key GL_TEXTURE_2D + unit.
    enum { CAPABILITIES = B::CAPABILITIES };

    bool cullFaceEnabled;
    GLenum cullFaceMode;
    bool depthTestEnabled;
    bool depthWrite;
    GLenum depthFunc;
    bool blendingEnabled;
    GLenum blendEquation;
    GLenum blendSrc;
    GLenum blendDst;
    bool capabilities[CAPABILITIES];
    int viewport[4];  // x, y, x + w, y + h of the last glViewport
    int scissor[4];   // the same for glScissor
    GLenum activeTexture;
    GLuint textureBinding[TEXTURE_UNITS];
    GLenum frontFace;
    GLuint arrayBuffer;
    GLuint elementArrayBuffer;
    math::float4 clearColor;
    float lineWidth;

    // Makes the GL match this wanted record: enables and disables only on
    // change, the other settings on change or when forced.
    void begin(bool force) const;

    // Whether the mirror holds the capability enabled; unknown ones count as
    // disabled.
    bool isEnabled(GLenum cap) const;

    // The mirror back at its defaults, as for a GL context made anew.
    static void reset();

    static void enable(GLenum cap);
    static void disable(GLenum cap);
    static void setEnabled(GLenum cap, bool enabled) { enabled ? enable(cap) : disable(cap); }
    // GL_TEXTURE0 + unit.
    static void setActiveTexture(GLenum texture);
    // GL_TEXTURE_2D binding of the active unit.
    static void bindTexture(GLuint texture);
    static void bindBuffer(GLenum target, GLuint buffer);
    // Delete the names and forget them where the mirror still binds them, so
    // a name the GL hands out again is bound for real.
    static void deleteBuffers(int n, const GLuint* buffers);
    static void deleteTextures(int n, const GLuint* textures);
    static void setCullFace(GLenum mode);
    static void setFrontFace(GLenum mode);
    static void setDepthMask(bool write);
    static void setDepthFunc(GLenum func);
    static void setBlendFunc(GLenum src, GLenum dst);
    static void setClearColor(const math::float4& color);
    static void setLineWidth(float width);
    static void setViewport(int x, int y, int width, int height);
    static void setScissor(int x, int y, int width, int height);

    // Index of a capability in the table, -1 when it has none.
    static int capabilityIndex(GLenum cap);

protected:
    typedef typename B::gl gl;

    // The defaults of a new record; blendEquation is the back end's.
    explicit GL_StateBase(GLenum blendEquation);
};

}  // namespace gr
