#pragma once

#include "GL_BackEnd.h"
#include "common/GL_StateBase.h"

#include <math/float4x4.h>

namespace gr {
namespace gles1 {

// The OpenGL ES 1.1 record of GL server state: the shared part and the
// loaded matrices, the client arrays and their texture unit.
class GL_State : public GL_StateBase<BackEnd> {
public:
    enum { MATRICES = 2 + TEXTURE_UNITS };

    // Model-view, projection, texture units 0 to 7; row-major as math::float4x4.
    math::float4x4 matrices[MATRICES];
    GLenum clientActiveTexture;
    bool vertexArray;
    bool normalArray;
    bool colorArray;
    GLenum matrixModeApplied;
    GLenum matrixModeWanted;
    bool pointSizeArray;
    bool texCoordArray[TEXTURE_UNITS];

    GL_State();

    static GL_State sm_current;

    static void enableClientState(GLenum array);
    static void disableClientState(GLenum array);
    static void setClientActiveTexture(GLenum texture);
    // The matrix mode the next loadMatrixf is meant for; no GL call.
    static void setMatrixMode(GLenum mode) { sm_current.matrixModeWanted = mode; }
    // m is row-major (math::float4x4); the GL gets it transposed, after a
    // glMatrixMode when the applied mode is not the wanted one.
    static void loadMatrixf(const float* m);
};

}  // namespace gles1
}  // namespace gr
