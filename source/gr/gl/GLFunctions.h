#pragma once

#include <GLES/gl.h>
#include <GLES/glext.h>

namespace gr {
namespace gles1 {

// One word for the return type, as the call list below needs.
typedef const GLubyte* GLstring;

// Every OpenGL ES call of the back end, as X(return type, name, parameters,
// arguments). The core functions link directly; the framebuffer-object ones
// are extension functions that only eglGetProcAddress hands out (their slots
// carry the core names, the loader adds "OES").
#define KB_GLES1_CORE_CALLS(X)                                                                     \
    X(void, glActiveTexture, (GLenum texture), (texture))                                          \
    X(void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer))                        \
    X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))                     \
    X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                     \
    X(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),        \
      (target, size, data, usage))                                                                 \
    X(void, glClear, (GLbitfield mask), (mask))                                                    \
    X(void, glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))              \
    X(void, glClientActiveTexture, (GLenum texture), (texture))                                    \
    X(void, glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                 \
    X(void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),        \
      (size, type, stride, pointer))                                                               \
    X(void, glCompressedTexImage2D,                                                                \
      (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,           \
       GLint border, GLsizei imageSize, const void* data),                                         \
      (target, level, internalformat, width, height, border, imageSize, data))                     \
    X(void, glCullFace, (GLenum mode), (mode))                                                     \
    X(void, glDeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers))                     \
    X(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                  \
    X(void, glDepthFunc, (GLenum func), (func))                                                    \
    X(void, glDepthMask, (GLboolean flag), (flag))                                                 \
    X(void, glDisable, (GLenum cap), (cap))                                                        \
    X(void, glDisableClientState, (GLenum array), (array))                                         \
    X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))         \
    X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),        \
      (mode, count, type, indices))                                                                \
    X(void, glEnable, (GLenum cap), (cap))                                                         \
    X(void, glEnableClientState, (GLenum array), (array))                                          \
    X(void, glFinish, (), ())                                                                      \
    X(void, glFlush, (), ())                                                                       \
    X(void, glFrontFace, (GLenum mode), (mode))                                                    \
    X(void, glGenBuffers, (GLsizei n, GLuint * buffers), (n, buffers))                             \
    X(void, glGenTextures, (GLsizei n, GLuint * textures), (n, textures))                          \
    X(GLenum, glGetError, (), ())                                                                  \
    X(void, glGetIntegerv, (GLenum pname, GLint * data), (pname, data))                            \
    X(GLstring, glGetString, (GLenum name), (name))                                                \
    X(void, glLightfv, (GLenum light, GLenum pname, const GLfloat* params),                        \
      (light, pname, params))                                                                      \
    X(void, glLineWidth, (GLfloat width), (width))                                                 \
    X(void, glLoadMatrixf, (const GLfloat* m), (m))                                                \
    X(void, glMaterialfv, (GLenum face, GLenum pname, const GLfloat* params),                      \
      (face, pname, params))                                                                       \
    X(void, glMatrixMode, (GLenum mode), (mode))                                                   \
    X(void, glNormalPointer, (GLenum type, GLsizei stride, const void* pointer),                   \
      (type, stride, pointer))                                                                     \
    X(void, glPixelStorei, (GLenum pname, GLint param), (pname, param))                            \
    X(void, glReadPixels,                                                                          \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels), \
      (x, y, width, height, format, type, pixels))                                                 \
    X(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))   \
    X(void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),     \
      (size, type, stride, pointer))                                                               \
    X(void, glTexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param))         \
    X(void, glTexImage2D,                                                                          \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,            \
       GLint border, GLenum format, GLenum type, const void* pixels),                              \
      (target, level, internalformat, width, height, border, format, type, pixels))                \
    X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))   \
    X(void, glTexSubImage2D,                                                                       \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,    \
       GLenum format, GLenum type, const void* pixels),                                            \
      (target, level, xoffset, yoffset, width, height, format, type, pixels))                      \
    X(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),       \
      (size, type, stride, pointer))                                                               \
    X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

#define KB_GLES1_FBO_CALLS(X)                                                                    \
    X(void, glBindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))       \
    X(void, glBindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer))    \
    X(GLenum, glCheckFramebufferStatus, (GLenum target), (target))                               \
    X(void, glDeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))    \
    X(void, glDeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers)) \
    X(void, glFramebufferRenderbuffer,                                                           \
      (GLenum target, GLenum attachment, GLenum rbtarget, GLuint renderbuffer),                  \
      (target, attachment, rbtarget, renderbuffer))                                              \
    X(void, glFramebufferTexture2D,                                                              \
      (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),         \
      (target, attachment, textarget, texture, level))                                           \
    X(void, glGenFramebuffers, (GLsizei n, GLuint * framebuffers), (n, framebuffers))            \
    X(void, glGenRenderbuffers, (GLsizei n, GLuint * renderbuffers), (n, renderbuffers))         \
    X(void, glGetRenderbufferParameteriv, (GLenum target, GLenum pname, GLint * params),         \
      (target, pname, params))                                                                   \
    X(void, glRenderbufferStorage,                                                               \
      (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),                     \
      (target, internalformat, width, height))

#define KB_GLES1_ALL_CALLS(X) KB_GLES1_CORE_CALLS(X) KB_GLES1_FBO_CALLS(X)

// The table the back end calls through. Each call is counted, so tests can
// see the state mirror holding back repeated state and benchmarks can report
// calls per frame; a null table stands in for the GPU when only the CPU side
// is measured.
class GLFunctions {
public:
    enum Call : int {
#define KB_GL_ENUM(ret, name, params, args) CALL_##name,
        KB_GLES1_ALL_CALLS(KB_GL_ENUM)
#undef KB_GL_ENUM
            CALL_COUNT
    };

    struct Table {
#define KB_GL_SLOT(ret, name, params, args) ret(GL_APIENTRY* name) params;
        KB_GLES1_ALL_CALLS(KB_GL_SLOT)
#undef KB_GL_SLOT
    };

    // Fetches the extension functions; needs a current OpenGL ES 1.1
    // context. Throws gr::GraphicsException naming a function the GL lacks.
    static void load();
    // On: every call does nothing and queries answer zero. Off: the GL again.
    static void setNull(bool null);

    static unsigned calls(Call call) {
        return s_counts[call];
    }
    static unsigned totalCalls();
    static void resetCalls();
    static const char* name(Call call);

    // The GL's name of an error or a framebuffer status ("GL_INVALID_ENUM",
    // "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES"), or its number in hex.
    static const char* errorName(GLenum error);
    // Throws gr::GraphicsException when the GL has an error pending; all
    // pending errors are cleared. where tells what was being done.
    static void checkError(const char* where);
    // Throws when the bound framebuffer is not complete.
    static void checkFramebuffer(const char* where);

    static Table s_table;
    static unsigned s_counts[CALL_COUNT];
};

// The counted calls, named as the GL names them.
namespace gl {
#define KB_GL_WRAPPER(ret, name, params, args)             \
    inline ret name params {                               \
        ++GLFunctions::s_counts[GLFunctions::CALL_##name]; \
        return GLFunctions::s_table.name args;             \
    }
KB_GLES1_ALL_CALLS(KB_GL_WRAPPER)
#undef KB_GL_WRAPPER
}  // namespace gl

}  // namespace gles1
}  // namespace gr
