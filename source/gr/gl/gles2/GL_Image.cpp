/*
 * An image over a texture the context creates at the image's own size. Pixel uploads go straight
 * to that texture.
 */
#include "GL_Image.h"

#include "GL_Context.h"

#include <gr/RenderBatcher.h>

namespace gr {
namespace gles2 {

GL_Image::GL_Image(GL_Context* context, int width, int height, int mipLevels,
                   const SurfaceFormat& format, int usage)
    : Image(context, width, height) {
    m_texture = context->createTexture(width, height, mipLevels, format, usage);
}

GL_Image::~GL_Image() {
    // The batcher still points at this image, so its queued draws are flushed before the image is
    // gone.
    if (context()->renderBatcher()->getImage() == this) context()->flush();
}

void GL_Image::blt(int x, int y, const void* data, int pitch, int mipLevel, int width, int height,
                   const SurfaceFormat& format) {
    m_texture->blt(x, y, data, pitch, mipLevel, width, height, format);
}

}  // namespace gles2
}  // namespace gr
