#include "GL_Image.h"

#include "GL_Context.h"

#include <gr/RenderBatcher.h>

namespace gr {
namespace gles1 {

namespace {

int roundUpToPowerOfTwo(int v) {
    int p = 1;
    while (p < v && p < (1 << 30)) p <<= 1;
    return v > 0 ? p : v;
}

}  // namespace

GL_Image::GL_Image(GL_Context* context, int width, int height, int mipLevels,
                   const SurfaceFormat& format, int usage)
    : Image(context, width, height) {
    int textureWidth = width, textureHeight = height;
    if (!GL_Context::isExtensionSupported("GL_APPLE_texture_2D_limited_npot") &&
        !GL_Context::isExtensionSupported("GL_OES_texture_npot")) {
        textureWidth = roundUpToPowerOfTwo(width);
        textureHeight = roundUpToPowerOfTwo(height);
    }
    m_texture = context->createTexture(textureWidth, textureHeight, mipLevels, format, usage);
}

GL_Image::~GL_Image() {
    if (context()->renderBatcher()->getImage() == this) context()->flush();
}

void GL_Image::blt(int x, int y, const void* data, int pitch, int mipLevel, int width, int height,
                   const SurfaceFormat& format) {
    m_texture->blt(x, y, data, pitch, mipLevel, width, height, format);
}

}  // namespace gles1
}  // namespace gr
