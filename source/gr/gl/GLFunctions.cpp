#include "GLFunctions.h"

#include <gr/GraphicsException.h>

#include <EGL/egl.h>

#include <cstdio>
#include <string>

namespace gr {
namespace gles1 {

namespace {

// Null stand-ins: nothing drawn, zero answered.
namespace null {
#define KB_GL_NULL(ret, name, params, args) \
    ret GL_APIENTRY name params {           \
        return ret();                       \
    }
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
KB_GLES1_ALL_CALLS(KB_GL_NULL)
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#undef KB_GL_NULL
}  // namespace null

const GLFunctions::Table kNullTable = {
#define KB_GL_NULL_SLOT(ret, name, params, args) &null::name,
    KB_GLES1_ALL_CALLS(KB_GL_NULL_SLOT)
#undef KB_GL_NULL_SLOT
};

const char* const kNames[GLFunctions::CALL_COUNT] = {
#define KB_GL_NAME(ret, name, params, args) #name,
    KB_GLES1_ALL_CALLS(KB_GL_NAME)
#undef KB_GL_NAME
};

GLFunctions::Table s_gl;  // the GL's own functions, once loaded
bool s_loaded = false;

void loadTable() {
#define KB_GL_CORE(ret, name, params, args) s_gl.name = &::name;
    KB_GLES1_CORE_CALLS(KB_GL_CORE)
#undef KB_GL_CORE
#define KB_GL_FBO(ret, name, params, args)                                             \
    s_gl.name = reinterpret_cast<decltype(s_gl.name)>(eglGetProcAddress(#name "OES")); \
    if (!s_gl.name)                                                                    \
        throw GraphicsException(                                                       \
            lang::Format("OpenGL ES function {0} is not available", #name "OES"));
    KB_GLES1_FBO_CALLS(KB_GL_FBO)
#undef KB_GL_FBO
    s_loaded = true;
}

}  // namespace

// Until load() runs every call does nothing rather than jump through null.
GLFunctions::Table GLFunctions::s_table = kNullTable;
unsigned GLFunctions::s_counts[GLFunctions::CALL_COUNT] = {};

void GLFunctions::load() {
    const bool null = s_loaded && s_table.glEnable == kNullTable.glEnable;
    loadTable();
    if (!null) s_table = s_gl;
}

void GLFunctions::setNull(bool on) {
    s_table = on || !s_loaded ? kNullTable : s_gl;
}

unsigned GLFunctions::totalCalls() {
    unsigned total = 0;
    for (unsigned count : s_counts) total += count;
    return total;
}

void GLFunctions::resetCalls() {
    for (unsigned& count : s_counts) count = 0;
}

const char* GLFunctions::name(Call call) {
    return call >= 0 && call < CALL_COUNT ? kNames[call] : "";
}

const char* GLFunctions::errorName(GLenum error) {
    switch (error) {
        case GL_NO_ERROR:
            return "GL_NO_ERROR";
        case GL_INVALID_ENUM:
            return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE:
            return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION:
            return "GL_INVALID_OPERATION";
        case GL_STACK_OVERFLOW:
            return "GL_STACK_OVERFLOW";
        case GL_STACK_UNDERFLOW:
            return "GL_STACK_UNDERFLOW";
        case GL_OUT_OF_MEMORY:
            return "GL_OUT_OF_MEMORY";
        case GL_INVALID_FRAMEBUFFER_OPERATION_OES:
            return "GL_INVALID_FRAMEBUFFER_OPERATION_OES";
        case GL_FRAMEBUFFER_COMPLETE_OES:
            return "GL_FRAMEBUFFER_COMPLETE_OES";
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES:
            return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_OES:
            return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_OES";
        case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_OES:
            return "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_OES";
        case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_OES:
            return "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_OES";
        case GL_FRAMEBUFFER_UNSUPPORTED_OES:
            return "GL_FRAMEBUFFER_UNSUPPORTED_OES";
        default:
            break;
    }
    static thread_local char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(error));
    return text;
}

void GLFunctions::checkError(const char* where) {
    GLenum first = gl::glGetError();
    if (first == GL_NO_ERROR) return;
    // The GL keeps one flag per kind of error; clear them all so the next
    // check reports only what happens after this one.
    for (int i = 0; i < 8 && gl::glGetError() != GL_NO_ERROR; ++i) {
    }
    throw GraphicsException(lang::Format("OpenGL error {0} in {1}", errorName(first), where));
}

void GLFunctions::checkFramebuffer(const char* where) {
    GLenum status = gl::glCheckFramebufferStatus(GL_FRAMEBUFFER_OES);
    // The null table answers 0: nothing to check there.
    if (status == GL_FRAMEBUFFER_COMPLETE_OES || status == 0) return;
    throw GraphicsException(
        lang::Format("Framebuffer is not complete: {0} in {1}", errorName(status), where));
}

}  // namespace gles1
}  // namespace gr
