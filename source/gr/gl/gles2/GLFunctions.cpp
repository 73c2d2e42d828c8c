/*
 * Fills the call table with the address of each GLES2 function the program links against.
 */
#include "GLFunctions.h"

namespace gr {
namespace gles2 {

void GLCalls::fetch(Table& table) {
#define KB_GL_LINKED(ret, name, params, args) table.name = &::name;
    KB_GLES2_CALLS(KB_GL_LINKED)
#undef KB_GL_LINKED
}

}  // namespace gles2
}  // namespace gr
