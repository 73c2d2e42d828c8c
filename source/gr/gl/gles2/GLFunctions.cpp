#include "GLFunctions.h"

#include <gr/GraphicsException.h>

#include <cstdio>

namespace gr {
namespace gles2 {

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
KB_GLES2_CALLS(KB_GL_NULL)
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#undef KB_GL_NULL
}  // namespace null

const GLFunctions::Table kNullTable = {
#define KB_GL_NULL_SLOT(ret, name, params, args) &null::name,
    KB_GLES2_CALLS(KB_GL_NULL_SLOT)
#undef KB_GL_NULL_SLOT
};

const GLFunctions::Table kGLTable = {
#define KB_GL_SLOT(ret, name, params, args) &::name,
    KB_GLES2_CALLS(KB_GL_SLOT)
#undef KB_GL_SLOT
};

const char* const kNames[GLFunctions::CALL_COUNT] = {
#define KB_GL_NAME(ret, name, params, args) #name,
    KB_GLES2_CALLS(KB_GL_NAME)
#undef KB_GL_NAME
};

bool s_loaded = false;
bool s_null = false;

}  // namespace

// Until load() runs every call does nothing rather than reach a GL that
// may not be there.
GLFunctions::Table GLFunctions::s_table = kNullTable;
unsigned GLFunctions::s_counts[GLFunctions::CALL_COUNT] = {};

void GLFunctions::load() {
    s_loaded = true;
    s_table = s_null ? kNullTable : kGLTable;
}

void GLFunctions::setNull(bool on) {
    s_null = on;
    s_table = on || !s_loaded ? kNullTable : kGLTable;
}

bool GLFunctions::isNull() {
    return s_null;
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
        case GL_OUT_OF_MEMORY:
            return "GL_OUT_OF_MEMORY";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_FRAMEBUFFER_COMPLETE:
            return "GL_FRAMEBUFFER_COMPLETE";
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
            return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
            return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS:
            return "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS";
        case GL_FRAMEBUFFER_UNSUPPORTED:
            return "GL_FRAMEBUFFER_UNSUPPORTED";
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

}  // namespace gles2
}  // namespace gr
