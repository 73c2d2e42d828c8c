#include "GL_Image.h"

#include "GL_Context.h"

namespace gr {
namespace gles1 {

namespace {

int roundUpToPowerOfTwo(int v) {
    int p = 1;
    while (p < v && p < (1 << 30)) p <<= 1;
    return v > 0 ? p : v;
}

// The side of an image's texture: rounded up where the GL takes only powers
// of two.
int textureSide(int side) {
    if (GL_Context::isExtensionSupported("GL_APPLE_texture_2D_limited_npot") ||
        GL_Context::isExtensionSupported("GL_OES_texture_npot"))
        return side;
    return roundUpToPowerOfTwo(side);
}

}  // namespace

GL_Image::GL_Image(GL_Context* context, int width, int height, int mipLevels,
                   const SurfaceFormat& format, int usage)
    : GL_ImageBase(context, width, height, textureSide(width), textureSide(height), mipLevels,
                   format, usage) {}

}  // namespace gles1
}  // namespace gr
