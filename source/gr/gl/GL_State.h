#pragma once

#include "GLFunctions.h"

#include <math/float4.h>
#include <math/float4x4.h>

namespace gr {
namespace gles1 {

// A record of GL server state. GL_State::sm_current mirrors what the GL
// holds: every state change of the back end goes through the static setters
// below, which call the GL only when the wanted value differs from the
// mirror. Other records describe a wanted state and are applied with begin.
class GL_State {
public:
    enum { TEXTURE_UNITS = 8, MATRICES = 2 + TEXTURE_UNITS };

    // GL_TEXTURE_2D has one entry per texture unit: key GL_TEXTURE_2D + unit.
    enum { CAPABILITIES = 42 };

    bool cullFaceEnabled;
    GLenum cullFaceMode;
    bool depthTestEnabled;
    bool depthWrite;
    GLenum depthFunc;
    bool blendingEnabled;
    GLenum blendEquation;  // 0 in ES 1.1: never applied
    GLenum blendSrc;
    GLenum blendDst;
    bool capabilities[CAPABILITIES];
    // Model-view, projection, texture units 0 to 7; row-major as math::float4x4.
    math::float4x4 matrices[MATRICES];
    int viewport[4];  // x, y, x + w, y + h of the last glViewport
    int scissor[4];   // the same for glScissor
    GLenum clientActiveTexture;
    GLenum activeTexture;
    GLuint textureBinding[TEXTURE_UNITS];
    GLenum frontFace;
    bool vertexArray;
    bool normalArray;
    bool colorArray;
    GLenum matrixModeApplied;
    GLenum matrixModeWanted;
    bool pointSizeArray;
    bool texCoordArray[TEXTURE_UNITS];
    GLuint arrayBuffer;
    GLuint elementArrayBuffer;
    math::float4 clearColor;
    float lineWidth;

    GL_State();

    // Makes the GL match this wanted record: enables and disables only on
    // change, the other settings on change or when forced.
    void begin(bool force) const;

    // Whether the mirror holds the capability enabled; unknown ones count as
    // disabled.
    bool isEnabled(GLenum cap) const;

    static GL_State sm_current;

    // The mirror back at its defaults, as for a GL context made anew.
    static void reset();

    static void enable(GLenum cap);
    static void disable(GLenum cap);
    static void setEnabled(GLenum cap, bool enabled) { enabled ? enable(cap) : disable(cap); }
    static void enableClientState(GLenum array);
    static void disableClientState(GLenum array);
    // GL_TEXTURE0 + unit.
    static void setActiveTexture(GLenum texture);
    static void setClientActiveTexture(GLenum texture);
    // GL_TEXTURE_2D binding of the active unit.
    static void bindTexture(GLuint texture);
    static void bindBuffer(GLenum target, GLuint buffer);
    // Deletes the names and forgets them where the mirror still binds them,
    // so a name the GL hands out again is bound for real.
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
    // The matrix mode the next loadMatrixf is meant for; no GL call.
    static void setMatrixMode(GLenum mode) { sm_current.matrixModeWanted = mode; }
    // m is row-major (math::float4x4); the GL gets it transposed, after a
    // glMatrixMode when the applied mode is not the wanted one.
    static void loadMatrixf(const float* m);

    // Index of a capability in the table, -1 when it has none.
    static int capabilityIndex(GLenum cap);
};

}  // namespace gles1
}  // namespace gr
