#pragma once

#include "GLFunctions.h"

#include <math/float4.h>

#include <string>

namespace gr {
namespace gles2 {

// A record of OpenGL ES 2.0 server state. GL_State::sm_current mirrors what
// the GL holds: every state change of the back end goes through the static
// setters below, which call the GL only when the wanted value differs from
// the mirror. Other records describe a wanted state (an effect pass's, the
// defaults a context starts from) and are applied with begin.
class GL_State {
public:
    enum { TEXTURE_UNITS = 8 };

    // GL_TEXTURE_2D has one entry per texture unit: key GL_TEXTURE_2D + unit.
    enum { CAPABILITIES = 18 };

    bool cullFaceEnabled;
    GLenum cullFaceMode;
    bool depthTestEnabled;
    bool depthWrite;
    GLenum depthFunc;
    bool blendingEnabled;
    GLenum blendEquation;
    GLenum blendSrc;
    GLenum blendDst;
    GLuint program;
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

    GL_State();

    // Makes the GL match this wanted record: enables and disables only on
    // change, the other settings (program and blend equation included) on
    // change or when forced.
    void begin(bool force) const;

    // Sets the field of one pass key of an effect file ("DepthFunc" and
    // "LEQUAL"); keys and values are matched exactly. Throws
    // gr::GraphicsException for an unknown key or value and leaves the
    // record unchanged.
    void parse(const std::string& key, const std::string& value);

    // Whether the mirror holds the capability enabled; unknown ones count as
    // disabled.
    bool isEnabled(GLenum cap) const;

    static GL_State sm_current;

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
    static void useProgram(GLuint program);
    // Delete the names and forget them where the mirror still binds them, so
    // a name the GL hands out again is bound for real.
    static void deleteBuffers(int n, const GLuint* buffers);
    static void deleteTextures(int n, const GLuint* textures);
    static void deleteProgram(GLuint program);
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
};

}  // namespace gles2
}  // namespace gr
