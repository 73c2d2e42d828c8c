/*
 * Lists the OpenGL ES 1.1 calls of this back end as X-macro lists and turns the full list into a
 * call table and a set of wrappers. KB_GLES1_CALLS joins the common, framebuffer and
 * fixed-function lists. GLCalls expands that list through KB_GL_CALL_LIST and supplies fetch,
 * which fills a Table. GLFunctions is the GLCallTable built on GLCalls. gl expands the same list a
 * second time through KB_GL_COUNTED_CALL, so callers write gl::glName(...) for every call.
 */
#pragma once

#include "common/GLCommonCalls.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

namespace gr {
namespace gles1 {

// The fixed-function calls of OpenGL ES 1.1.
#define KB_GLES1_FIXED_FUNCTION_CALLS(X)                                                       \
    X(void, glClientActiveTexture, (GLenum texture), (texture))                                \
    X(void, glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))             \
    X(void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),    \
      (size, type, stride, pointer))                                                           \
    X(void, glDisableClientState, (GLenum array), (array))                                     \
    X(void, glEnableClientState, (GLenum array), (array))                                      \
    X(void, glLightfv, (GLenum light, GLenum pname, const GLfloat* params),                    \
      (light, pname, params))                                                                  \
    X(void, glLoadMatrixf, (const GLfloat* m), (m))                                            \
    X(void, glMaterialfv, (GLenum face, GLenum pname, const GLfloat* params),                  \
      (face, pname, params))                                                                   \
    X(void, glMatrixMode, (GLenum mode), (mode))                                               \
    X(void, glNormalPointer, (GLenum type, GLsizei stride, const void* pointer),               \
      (type, stride, pointer))                                                                 \
    X(void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer), \
      (size, type, stride, pointer))                                                           \
    X(void, glTexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param))     \
    X(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),   \
      (size, type, stride, pointer))

// Every call of the back end. The framebuffer-object calls are extension
// functions that only eglGetProcAddress hands out.
#define KB_GLES1_CALLS(X) \
    KB_GL_COMMON_CALLS(X) KB_GL_FRAMEBUFFER_CALLS(X) KB_GLES1_FIXED_FUNCTION_CALLS(X)

// Binds the full call list to this back end. ES1 is a compile-time flag set to true for OpenGL ES
// 1.1.
struct GLCalls {
    // Expands every entry of KB_GLES1_CALLS, the framebuffer calls included, through
    // KB_GL_CALL_LIST.
    KB_GL_CALL_LIST(KB_GLES1_CALLS)
    static const bool ES1 = true;
    // The core functions link directly, the framebuffer ones are fetched
    // with "OES" added to their names.
    static void fetch(Table& table);
};

// The call-table type instantiated from this back end's call list.
typedef GLCallTable<GLCalls> GLFunctions;

// The counted calls: gl::glEnable(cap).
struct gl {
    // Lets the wrappers expanded on the next line refer to the table type as Functions.
    typedef GLFunctions Functions;
    // Adds one wrapper for every entry of the full list: common, framebuffer and fixed-function
    // calls alike.
    KB_GLES1_CALLS(KB_GL_COUNTED_CALL)
};

}  // namespace gles1
}  // namespace gr
