/*
 * Lists the GL calls as X-macro entries, each holding a return type, a name, a parenthesized
 * parameter list and the same names again as arguments. KB_GL_CALL_LIST in GLCallTable.h expands a
 * list four times: into the CALL_ enum, the Table of function pointers, the kNull stubs and the
 * kNames strings. Because all four come from the same list in the same order, enum values index
 * kNames and s_counts without any mapping. KB_GL_COUNTED_CALL expands each entry into a static
 * wrapper that bumps its counter and forwards the arguments. A new entry needs its arguments to
 * name its parameters in order. glGetError must stay listed, because the call table's error check
 * uses CALL_glGetError and its slot.
 */
#pragma once

#include "GLCallTable.h"

// The GL calls both back ends make, as X(return type, name, parameters,
// arguments): the core ones of both versions, and the framebuffer-object
// ones, which OpenGL ES 2.0 has in its core and 1.1 only as the OES
// extension (their slots carry the core names).

#define KB_GL_COMMON_CALLS(X)                                                                      \
    X(void, glActiveTexture, (GLenum texture), (texture))                                          \
    X(void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer))                        \
    X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))                     \
    X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                     \
    X(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),        \
      (target, size, data, usage))                                                                 \
    X(void, glClear, (GLbitfield mask), (mask))                                                    \
    X(void, glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))              \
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
    X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))         \
    X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),        \
      (mode, count, type, indices))                                                                \
    X(void, glEnable, (GLenum cap), (cap))                                                         \
    X(void, glFinish, (), ())                                                                      \
    X(void, glFlush, (), ())                                                                       \
    X(void, glFrontFace, (GLenum mode), (mode))                                                    \
    X(void, glGenBuffers, (GLsizei n, GLuint * buffers), (n, buffers))                             \
    X(void, glGenTextures, (GLsizei n, GLuint * textures), (n, textures))                          \
    X(GLenum, glGetError, (), ())                                                                  \
    X(void, glGetIntegerv, (GLenum pname, GLint * data), (pname, data))                            \
    X(GLstring, glGetString, (GLenum name), (name))                                                \
    X(void, glLineWidth, (GLfloat width), (width))                                                 \
    X(void, glPixelStorei, (GLenum pname, GLint param), (pname, param))                            \
    X(void, glReadPixels,                                                                          \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels), \
      (x, y, width, height, format, type, pixels))                                                 \
    X(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))   \
    X(void, glTexImage2D,                                                                          \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,            \
       GLint border, GLenum format, GLenum type, const void* pixels),                              \
      (target, level, internalformat, width, height, border, format, type, pixels))                \
    X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))   \
    X(void, glTexSubImage2D,                                                                       \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,    \
       GLenum format, GLenum type, const void* pixels),                                            \
      (target, level, xoffset, yoffset, width, height, format, type, pixels))                      \
    X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

// Kept apart from the core list, so each back end's list can put these in as it needs. Shared code
// such as GL_ContextBase::setRenderTarget can then call gl::glBindFramebuffer with GL_FRAMEBUFFER
// under either version. glCheckFramebufferStatus returns a status that glErrorName can turn into
// text, with the _OES spelling in OpenGL ES 1.1.
#define KB_GL_FRAMEBUFFER_CALLS(X)                                                               \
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
