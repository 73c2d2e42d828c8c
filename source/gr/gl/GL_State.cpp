/*
 * Keeps a process-wide shadow of ES 1.1 state in GL_State::sm_current and issues a GL call only
 * when a request differs from it. Client-array flags are kept per array, and texture-coordinate
 * flags per client-active unit. Matrices are cached per mode and unit. The mode given to
 * setMatrixMode reaches the GL only when a load actually goes through. The shadow stays accurate
 * only while every change to this state goes through these methods.
 */
#include "GL_State.h"

#include <cstring>

namespace gr {
namespace gles1 {

// The length is fixed by CAPABILITIES. Fewer initializers would leave zero entries at the end, and
// more would fail to compile.
const GLenum BackEnd::CAPABILITY_LIST[CAPABILITIES] = {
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
    KB_GL_SHARED_CAPABILITIES,
    GL_POINT_SIZE_ARRAY_OES,
    GL_POINT_SPRITE_OES,
};

GL_State GL_State::sm_current;

// The blend equation is not OpenGL ES 1.1's: 0, never applied.
GL_State::GL_State()
    : GL_StateBase(0),
      clientActiveTexture(GL_TEXTURE0),
      vertexArray(false),
      normalArray(false),
      colorArray(false),
      matrixModeApplied(GL_MODELVIEW),
      matrixModeWanted(GL_MODELVIEW),
      pointSizeArray(false),
      texCoordArray{} {
    // GL_MULTISAMPLE starts enabled, matching the GL's initial state.
    capabilities[capabilityIndex(GL_MULTISAMPLE)] = true;
    // Identity matrices match the GL's initial matrices, so a first identity load is skipped.
    for (math::float4x4& m : matrices) m = math::float4x4(1);
}

namespace {

// Returns the shadow flag for array, or null for untracked arrays. With null, enable and disable
// do nothing at all, GL call included.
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
            // The subtraction is unsigned, so a unit below GL_TEXTURE0 wraps to a large value and
            // fails the range check.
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

void GL_State::setClientActiveTexture(GLenum texture) {
    if (sm_current.clientActiveTexture == texture) return;
    sm_current.clientActiveTexture = texture;
    gl::glClientActiveTexture(texture);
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
            // Example: with GL_TEXTURE3 active the matrix goes to slot 5. An out-of-range unit or
            // an unknown mode gets -1 and is not cached.
            slot = unit < TEXTURE_UNITS ? 2 + static_cast<int>(unit) : -1;
            break;
        }
        default:
            slot = -1;
            break;
    }
    // Untracked loads always reach the GL. Tracked loads are skipped when they are byte-identical
    // to the cached matrix.
    if (slot >= 0) {
        // The comparison is bytewise, so 0.0 and -0.0 count as different and cause a reload.
        if (std::memcmp(c.matrices[slot].m, m, sizeof c.matrices[slot].m) == 0) return;
        std::memcpy(c.matrices[slot].m, m, sizeof c.matrices[slot].m);
    }
    // The mode switch happens only here, so a skipped load costs no glMatrixMode either.
    if (c.matrixModeApplied != c.matrixModeWanted) {
        gl::glMatrixMode(c.matrixModeWanted);
        c.matrixModeApplied = c.matrixModeWanted;
    }
    // The GL reads column-major, so m[row * 4 + col] goes to t[col * 4 + row]. For example, the
    // translation at m[3], m[7] and m[11] lands at t[12], t[13] and t[14].
    float t[16];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) t[col * 4 + row] = m[row * 4 + col];
    gl::glLoadMatrixf(t);
}

}  // namespace gles1
}  // namespace gr
