#pragma once

#include "../common/GL_BackEndTypes.h"
#include "GLFunctions.h"

#include <gr/Context.h>

namespace gr {
namespace gles2 {

class GL_Context;
class GL_Image;
class GL_Primitive;
class GL_State;
class GL_Texture;

// OpenGL ES 2.0 as the code both back ends share sees it.
struct BackEnd
    : GL_BackEndTypes<GLFunctions, gl, GL_Context, GL_Image, GL_Primitive, GL_State, GL_Texture> {
    static const Context::PlatformType PLATFORM = Context::PLATFORM_GLES2;
    enum { CAPABILITIES = 18 };
    static const GLenum CAPABILITY_LIST[CAPABILITIES];
    static const GLenum TEXTURE_UNITS_QUERY = GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS;
    static constexpr float RENDER_TARGET_ALPHA = 0;
};

}  // namespace gles2
}  // namespace gr
