#pragma once

#include "../common/GL_ImageBase.h"

namespace gr {
namespace gles2 {

// An image of the OpenGL ES 2.0 back end, over a texture of its own size:
// OpenGL ES 2.0 takes sides that are not powers of two.
class GL_Image : public GL_ImageBase {
public:
    GL_Image(Context* context, int width, int height, int mipLevels, const SurfaceFormat& format,
             int usage)
        : GL_ImageBase(context, width, height, width, height, mipLevels, format, usage) {}
};

}  // namespace gles2
}  // namespace gr
