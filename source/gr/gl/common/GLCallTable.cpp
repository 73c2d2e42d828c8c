/*
 * Turns a GL error or framebuffer status into text for the GL call table. glErrorName looks the
 * value up in a table that holds each name as OpenGL ES 1.1 and as 2.0 spell it, and falls back to
 * hex. throwGLError wraps that name in a gr::GraphicsException.
 */
#include "GLCallTable.h"

#include <gr/GraphicsException.h>

#include <cstdio>

namespace gr {

namespace {

// An error or framebuffer status and its names in OpenGL ES 1.1 and 2.0
// (null where that version does not have it).
struct ErrorName {
    GLenum value;
    const char* es1;
    const char* es2;
};

// A null name makes the lookup skip that entry for that version, so it prints in hex.
const ErrorName kErrorNames[] = {
    {GL_NO_ERROR, "GL_NO_ERROR", "GL_NO_ERROR"},
    {GL_INVALID_ENUM, "GL_INVALID_ENUM", "GL_INVALID_ENUM"},
    {GL_INVALID_VALUE, "GL_INVALID_VALUE", "GL_INVALID_VALUE"},
    {GL_INVALID_OPERATION, "GL_INVALID_OPERATION", "GL_INVALID_OPERATION"},
    {0x0503, "GL_STACK_OVERFLOW", nullptr},
    {0x0504, "GL_STACK_UNDERFLOW", nullptr},
    {GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY", "GL_OUT_OF_MEMORY"},
    {GL_INVALID_FRAMEBUFFER_OPERATION, "GL_INVALID_FRAMEBUFFER_OPERATION_OES",
     "GL_INVALID_FRAMEBUFFER_OPERATION"},
    {GL_FRAMEBUFFER_COMPLETE, "GL_FRAMEBUFFER_COMPLETE_OES", "GL_FRAMEBUFFER_COMPLETE"},
    {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES",
     "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"},
    {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT,
     "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_OES",
     "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT"},
    {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS, "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_OES",
     "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS"},
    {0x8CDA, "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_OES", nullptr},
    {GL_FRAMEBUFFER_UNSUPPORTED, "GL_FRAMEBUFFER_UNSUPPORTED_OES", "GL_FRAMEBUFFER_UNSUPPORTED"},
};

}  // namespace

// Returns the first entry whose value matches and whose name for the chosen version is not null.
// For example, 0x0503 in OpenGL ES 2.0 falls through to "0x0503".
const char* glErrorName(GLenum error, bool es1) {
    for (const ErrorName& e : kErrorNames) {
        const char* name = es1 ? e.es1 : e.es2;
        if (e.value == error && name) return name;
    }
    // Holds one result per thread, kept until that thread's next unnamed value. Sixteen bytes hold
    // "0x" and up to eight hex digits.
    static thread_local char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(error));
    return text;
}

void throwGLError(GLenum error, bool es1, const char* where) {
    throw GraphicsException(
        lang::Format("OpenGL error {0} in {1}", glErrorName(error, es1), where));
}

}  // namespace gr
