/*
 * An Image whose pixels live in a texture the context creates at a size that may differ from the
 * image's own; uploads, locks and format queries pass straight to that texture.
 */
#include "GL_ImageBase.h"

#include <gr/Context.h>
#include <gr/RenderBatcher.h>

namespace gr {

GL_ImageBase::GL_ImageBase(Context* context, int width, int height, int textureWidth,
                           int textureHeight, int mipLevels, const SurfaceFormat& format, int usage)
    : Image(context, width, height) {
    m_texture = context->createTexture(textureWidth, textureHeight, mipLevels, format, usage);
}

GL_ImageBase::~GL_ImageBase() {
    // Batched drawing whose current image is this one is flushed before the image goes away.
    if (context()->renderBatcher()->getImage() == this) context()->flush();
}

void GL_ImageBase::blt(int x, int y, const void* data, int pitch, int mipLevel, int width,
                       int height, const SurfaceFormat& format) {
    m_texture->blt(x, y, data, pitch, mipLevel, width, height, format);
}

}  // namespace gr
