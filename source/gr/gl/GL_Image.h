#pragma once

#include "common/GL_ImageBase.h"

namespace gr {
namespace gles1 {

class GL_Context;

// An image of the OpenGL ES 1.1 back end: its texture's sides are rounded up
// to powers of two when the GL takes only those.
class GL_Image : public GL_ImageBase {
public:
    GL_Image(GL_Context* context, int width, int height, int mipLevels, const SurfaceFormat& format,
             int usage);
};

}  // namespace gles1
}  // namespace gr
