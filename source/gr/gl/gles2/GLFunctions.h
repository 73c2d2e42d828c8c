/*
 * Declares the OpenGL ES 2.0 back end's GL calls as one X-macro list, then expands that list three
 * times: into the call declarations of GLCalls, into the table fill that GLCalls::fetch performs,
 * and into the counted call wrappers of the gl struct. Each entry gives four things: the return
 * type, the function name, the parenthesized parameter list and the parenthesized argument list.
 * The last two let a wrapper forward its arguments unchanged. The full list is the common calls,
 * then the framebuffer calls, then the shader calls below. To add a call, put one entry in one of
 * these lists and every expansion picks it up.
 */
#pragma once

#include "../common/GLCommonCalls.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace gr {
namespace gles2 {

// The shader, program, uniform and attribute calls of OpenGL ES 2.0.
#define KB_GLES2_SHADER_CALLS(X)                                                                   \
    X(void, glAttachShader, (GLuint program, GLuint shader), (program, shader))                    \
    X(void, glBlendEquation, (GLenum mode), (mode))                                                \
    X(void, glCompileShader, (GLuint shader), (shader))                                            \
    X(GLuint, glCreateProgram, (), ())                                                             \
    X(GLuint, glCreateShader, (GLenum type), (type))                                               \
    X(void, glDeleteProgram, (GLuint program), (program))                                          \
    X(void, glDeleteShader, (GLuint shader), (shader))                                             \
    X(void, glDetachShader, (GLuint program, GLuint shader), (program, shader))                    \
    X(void, glDisableVertexAttribArray, (GLuint index), (index))                                   \
    X(void, glEnableVertexAttribArray, (GLuint index), (index))                                    \
    X(void, glGetActiveUniform,                                                                    \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei * length, GLint * size,              \
       GLenum * type, GLchar * name),                                                              \
      (program, index, bufSize, length, size, type, name))                                         \
    X(GLint, glGetAttribLocation, (GLuint program, const GLchar* name), (program, name))           \
    X(void, glGetProgramInfoLog,                                                                   \
      (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * infoLog),                       \
      (program, bufSize, length, infoLog))                                                         \
    X(void, glGetProgramiv, (GLuint program, GLenum pname, GLint * params),                        \
      (program, pname, params))                                                                    \
    X(void, glGetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * log),  \
      (shader, bufSize, length, log))                                                              \
    X(void, glGetShaderiv, (GLuint shader, GLenum pname, GLint * params), (shader, pname, params)) \
    X(GLint, glGetUniformLocation, (GLuint program, const GLchar* name), (program, name))          \
    X(void, glLinkProgram, (GLuint program), (program))                                            \
    X(void, glShaderSource,                                                                        \
      (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length),            \
      (shader, count, string, length))                                                             \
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
      (index, size, type, normalized, stride, pointer))

// Every call of the back end; all of them are core functions and link
// directly.
#define KB_GLES2_CALLS(X) KB_GL_COMMON_CALLS(X) KB_GL_FRAMEBUFFER_CALLS(X) KB_GLES2_SHADER_CALLS(X)

// The call set of this back end. Its members are generated from the same list as the gl wrappers,
// so the two cannot disagree on a call's signature.
struct GLCalls {
    // Expands the shared call list macro over every entry of KB_GLES2_CALLS.
    KB_GL_CALL_LIST(KB_GLES2_CALLS)
    static const bool ES1 = false;
    // Stores the address of each listed function into table. Nothing is looked up by name at run
    // time, so a missing function fails at link time rather than leaving a null entry.
    static void fetch(Table& table);
};

// The back end's function table, built from the GLCalls description.
typedef GLCallTable<GLCalls> GLFunctions;

// The counted calls: gl::glEnable(cap).
struct gl {
    // Tells the counted wrappers which function table they call through.
    typedef GLFunctions Functions;
    // One static wrapper per listed call, with the same name and parameters as the GL function.
    KB_GLES2_CALLS(KB_GL_COUNTED_CALL)
};

}  // namespace gles2
}  // namespace gr
