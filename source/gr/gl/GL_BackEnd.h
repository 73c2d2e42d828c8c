#pragma once

#include "GLFunctions.h"
#include "common/GL_BackEndTypes.h"

#include <gr/Context.h>

namespace gr {
namespace gles1 {

class GL_Context;
class GL_Image;
class GL_Primitive;
class GL_State;
class GL_Texture;

// OpenGL ES 1.1 as the code both back ends share sees it.
struct BackEnd
    : GL_BackEndTypes<GLFunctions, gl, GL_Context, GL_Image, GL_Primitive, GL_State, GL_Texture> {
    static const Context::PlatformType PLATFORM = Context::PLATFORM_GLES1;
    enum { CAPABILITIES = 42 };
    static const GLenum CAPABILITY_LIST[CAPABILITIES];
    static const GLenum TEXTURE_UNITS_QUERY = GL_MAX_TEXTURE_UNITS;
    static constexpr float RENDER_TARGET_ALPHA = 1;
};

}  // namespace gles1
}  // namespace gr
