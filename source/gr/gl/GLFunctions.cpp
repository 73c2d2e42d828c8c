/*
 * Fills the OpenGL ES 1.1 call table. Common and fixed-function calls point straight at the linked
 * GL entry points. Framebuffer calls are looked up through eglGetProcAddress under their
 * OES-suffixed names, and a GraphicsException is thrown at the first one that is missing.
 */
#include "GLFunctions.h"

#include <gr/GraphicsException.h>

#include <EGL/egl.h>

namespace gr {
namespace gles1 {

void GLCalls::fetch(Table& table) {
// Each X(ret, name, params, args) entry stores the address of the global function with the same
// name.
#define KB_GL_LINKED(ret, name, params, args) table.name = &::name;
    KB_GL_COMMON_CALLS(KB_GL_LINKED)
    KB_GLES1_FIXED_FUNCTION_CALLS(KB_GL_LINKED)
#undef KB_GL_LINKED
#define KB_GL_FETCHED(ret, name, params, args)                                           \
    table.name = reinterpret_cast<decltype(table.name)>(eglGetProcAddress(#name "OES")); \
    if (!table.name)                                                                     \
        throw GraphicsException(                                                         \
            lang::Format("OpenGL ES function {0} is not available", #name "OES"));
    KB_GL_FRAMEBUFFER_CALLS(KB_GL_FETCHED)
#undef KB_GL_FETCHED
}

}  // namespace gles1
}  // namespace gr
