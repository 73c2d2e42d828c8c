#pragma once

#include <gr/Image.h>
#include <gr/Texture.h>
#include <lang/Ptr.h>

namespace gr {
namespace gles2 {

class GL_Context;

// An image over a texture of its own size: OpenGL ES 2.0 takes sides that
// are not powers of two.
class GL_Image : public Image {
public:
    GL_Image(GL_Context* context, int width, int height, int mipLevels, const SurfaceFormat& format,
             int usage);
    ~GL_Image() override;

    void blt(int x, int y, const void* data, int pitch, int mipLevel, int width, int height,
             const SurfaceFormat& format) override;
    void lock(LockType type) override { m_texture->lock(type); }
    void unlock() override { m_texture->unlock(); }
    SurfaceFormat format() const override { return m_texture->format(); }
    void getData(void** data, int* pitch) override { m_texture->getData(data, pitch); }
    Texture* getTexture() const override { return m_texture.ptr(); }

private:
    lang::Ptr<Texture> m_texture;
};

}  // namespace gles2
}  // namespace gr
