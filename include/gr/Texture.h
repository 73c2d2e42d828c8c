#pragma once

#include <gr/BaseTexture.h>
#include <gr/Rect.h>

#include <string>

namespace gr {

// A 2D texture with its pixel format, size and upload.
class Texture : public BaseTexture {
public:
    Texture() : BaseTexture(CLASSID_TEXTURE) {}

    // Uploads pixels, already in the texture's format, into one mip level.
    virtual void blt(int x, int y, const void* data, int pitch, int mipLevel, int width, int height,
                     const SurfaceFormat& format) = 0;
    virtual void clear() = 0;
    virtual Rect rect() const { return Rect(width(), height()); }
    virtual void getData(void** data, int* pitch) = 0;

    // The file the texture was loaded from, empty otherwise.
    virtual const std::string& getName() const { return m_name; }
    virtual void setName(const std::string& name) { m_name = name; }

private:
    std::string m_name;
};

}  // namespace gr
