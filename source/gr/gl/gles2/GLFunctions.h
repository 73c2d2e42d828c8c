#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace gr {
namespace gles2 {

// One word for the return type, as the call list below needs.
typedef const GLubyte* GLstring;

// Every OpenGL ES 2.0 call of the back end, as X(return type, name,
// parameters, arguments). All of them are core functions and link directly.
#define KB_GLES2_CALLS(X)                                                                          \
    X(void, glActiveTexture, (GLenum texture), (texture))                                          \
    X(void, glAttachShader, (GLuint program, GLuint shader), (program, shader))                    \
    X(void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer))                        \
    X(void, glBindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))         \
    X(void, glBindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer))      \
    X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))                     \
    X(void, glBlendEquation, (GLenum mode), (mode))                                                \
    X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                     \
    X(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),        \
      (target, size, data, usage))                                                                 \
    X(GLenum, glCheckFramebufferStatus, (GLenum target), (target))                                 \
    X(void, glClear, (GLbitfield mask), (mask))                                                    \
    X(void, glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))              \
    X(void, glCompileShader, (GLuint shader), (shader))                                            \
    X(void, glCompressedTexImage2D,                                                                \
      (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,           \
       GLint border, GLsizei imageSize, const void* data),                                         \
      (target, level, internalformat, width, height, border, imageSize, data))                     \
    X(GLuint, glCreateProgram, (), ())                                                             \
    X(GLuint, glCreateShader, (GLenum type), (type))                                               \
    X(void, glCullFace, (GLenum mode), (mode))                                                     \
    X(void, glDeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers))                     \
    X(void, glDeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))      \
    X(void, glDeleteProgram, (GLuint program), (program))                                          \
    X(void, glDeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))   \
    X(void, glDeleteShader, (GLuint shader), (shader))                                             \
    X(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                  \
    X(void, glDepthFunc, (GLenum func), (func))                                                    \
    X(void, glDepthMask, (GLboolean flag), (flag))                                                 \
    X(void, glDetachShader, (GLuint program, GLuint shader), (program, shader))                    \
    X(void, glDisable, (GLenum cap), (cap))                                                        \
    X(void, glDisableVertexAttribArray, (GLuint index), (index))                                   \
    X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))         \
    X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),        \
      (mode, count, type, indices))                                                                \
    X(void, glEnable, (GLenum cap), (cap))                                                         \
    X(void, glEnableVertexAttribArray, (GLuint index), (index))                                    \
    X(void, glFinish, (), ())                                                                      \
    X(void, glFlush, (), ())                                                                       \
    X(void, glFramebufferRenderbuffer,                                                             \
      (GLenum target, GLenum attachment, GLenum rbtarget, GLuint renderbuffer),                    \
      (target, attachment, rbtarget, renderbuffer))                                                \
    X(void, glFramebufferTexture2D,                                                                \
      (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),           \
      (target, attachment, textarget, texture, level))                                             \
    X(void, glFrontFace, (GLenum mode), (mode))                                                    \
    X(void, glGenBuffers, (GLsizei n, GLuint * buffers), (n, buffers))                             \
    X(void, glGenFramebuffers, (GLsizei n, GLuint * framebuffers), (n, framebuffers))              \
    X(void, glGenRenderbuffers, (GLsizei n, GLuint * renderbuffers), (n, renderbuffers))           \
    X(void, glGenTextures, (GLsizei n, GLuint * textures), (n, textures))                          \
    X(void, glGetActiveUniform,                                                                    \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei * length, GLint * size,              \
       GLenum * type, GLchar * name),                                                              \
      (program, index, bufSize, length, size, type, name))                                         \
    X(GLint, glGetAttribLocation, (GLuint program, const GLchar* name), (program, name))           \
    X(GLenum, glGetError, (), ())                                                                  \
    X(void, glGetIntegerv, (GLenum pname, GLint * data), (pname, data))                            \
    X(void, glGetProgramInfoLog,                                                                   \
      (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * infoLog),                       \
      (program, bufSize, length, infoLog))                                                         \
    X(void, glGetProgramiv, (GLuint program, GLenum pname, GLint * params),                        \
      (program, pname, params))                                                                    \
    X(void, glGetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * log),  \
      (shader, bufSize, length, log))                                                              \
    X(void, glGetShaderiv, (GLuint shader, GLenum pname, GLint * params), (shader, pname, params)) \
    X(GLstring, glGetString, (GLenum name), (name))                                                \
    X(GLint, glGetUniformLocation, (GLuint program, const GLchar* name), (program, name))          \
    X(void, glLineWidth, (GLfloat width), (width))                                                 \
    X(void, glLinkProgram, (GLuint program), (program))                                            \
    X(void, glPixelStorei, (GLenum pname, GLint param), (pname, param))                            \
    X(void, glReadPixels,                                                                          \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels), \
      (x, y, width, height, format, type, pixels))                                                 \
    X(void, glRenderbufferStorage,                                                                 \
      (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),                       \
      (target, internalformat, width, height))                                                     \
    X(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))   \
    X(void, glShaderSource,                                                                        \
      (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length),            \
      (shader, count, string, length))                                                             \
    X(void, glTexImage2D,                                                                          \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,            \
       GLint border, GLenum format, GLenum type, const void* pixels),                              \
      (target, level, internalformat, width, height, border, format, type, pixels))                \
    X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))   \
    X(void, glTexSubImage2D,                                                                       \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,    \
       GLenum format, GLenum type, const void* pixels),                                            \
      (target, level, xoffset, yoffset, width, height, format, type, pixels))                      \
    X(void, glUniform1f, (GLint location, GLfloat v0), (location, v0))                             \
    X(void, glUniform1i, (GLint location, GLint v0), (location, v0))                               \
    X(void, glUniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3),         \
      (location, v0, v1, v2, v3))                                                                  \
    X(void, glUniformMatrix4fv,                                                                    \
      (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),                  \
      (location, count, transpose, value))                                                         \
    X(void, glUseProgram, (GLuint program), (program))                                             \
    X(void, glValidateProgram, (GLuint program), (program))                                        \
    X(void, glVertexAttribPointer,                                                                 \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,                \
       const void* pointer),                                                                       \
      (index, size, type, normalized, stride, pointer))                                            \
    X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

// The table the back end calls through. Each call is counted, so tests can
// see the state mirror and the uniform caches holding back repeated values
// and benchmarks can report calls per frame; a null table stands in for the
// GPU when only the CPU side is measured, or when a test reads effect files
// without any GL.
class GLFunctions {
public:
    enum Call : int {
#define KB_GL_ENUM(ret, name, params, args) CALL_##name,
        KB_GLES2_CALLS(KB_GL_ENUM)
#undef KB_GL_ENUM
            CALL_COUNT
    };

    struct Table {
#define KB_GL_SLOT(ret, name, params, args) ret(GL_APIENTRY* name) params;
        KB_GLES2_CALLS(KB_GL_SLOT)
#undef KB_GL_SLOT
    };

    // Points the table at the GL (unless it is held null).
    static void load();
    // On: every call does nothing and queries answer zero. Off: the GL again
    // (once loaded).
    static void setNull(bool null);
    // Whether the table is held null.
    static bool isNull();

    static unsigned calls(Call call) {
        return s_counts[call];
    }
    static unsigned totalCalls();
    static void resetCalls();
    static const char* name(Call call);

    // The GL's name of an error or a framebuffer status, or its number in hex.
    static const char* errorName(GLenum error);
    // Throws gr::GraphicsException when the GL has an error pending; all
    // pending errors are cleared. where tells what was being done.
    static void checkError(const char* where);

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
KB_GLES2_CALLS(KB_GL_WRAPPER)
#undef KB_GL_WRAPPER
}  // namespace gl

}  // namespace gles2
}  // namespace gr
