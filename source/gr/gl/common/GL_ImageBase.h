#pragma once

#include <gr/Image.h>
#include <gr/Texture.h>
#include <lang/Ptr.h>

namespace gr {

// An image over a texture of the context, which may be larger than the image
// where the back end rounds its sides up.
class GL_ImageBase : public Image {
public:
    ~GL_ImageBase() override;

    void blt(int x, int y, const void* data, int pitch, int mipLevel, int width, int height,
             const SurfaceFormat& format) override;
    void lock(LockType type) override { m_texture->lock(type); }
    void unlock() override { m_texture->unlock(); }
    SurfaceFormat format() const override { return m_texture->format(); }
    void getData(void** data, int* pitch) override { m_texture->getData(data, pitch); }
    Texture* getTexture() const override { return m_texture.ptr(); }

protected:
    GL_ImageBase(Context* context, int width, int height, int textureWidth, int textureHeight,
                 int mipLevels, const SurfaceFormat& format, int usage);

private:
    lang::Ptr<Texture> m_texture;
};

}  // namespace gr
