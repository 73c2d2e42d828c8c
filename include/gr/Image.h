#pragma once

#include <gr/ContextObject.h>
#include <gr/SurfaceFormat.h>
#include <lang/Ptr.h>
#include <math/float2.h>
#include <math/float3.h>
#include <math/float4.h>

namespace gr {

class Context;
class Shader;
class Texture;

// A 2D drawable over a texture. The draws go through the 2D batcher of the
// context that made the image, under its 2D render state; their context
// argument is not used. Corners, texture coordinates and colours are given
// top-left, top-right, bottom-left, bottom-right; colours are r, g, b, a
// from 0 to 255.
class Image : public ContextObject {
public:
    // width and height are the requested size; the texture may be larger.
    Image(Context* context, int width, int height);
    ~Image() override;

    // The source rectangle of the texture as a quad of the given size at (x, y).
    virtual void draw(Context*, float x, float y, int srcX, int srcY, int srcWidth, int srcHeight,
                      float width, float height);
    // The same quad with four explicit texture coordinates.
    virtual void draw(Context*, float x, float y, float width, float height,
                      const math::float2* uv);
    // Four corners in pixels, untouched by the render state; shader may be null.
    virtual void draw(Context*, const math::float3* corners, const math::float2* uv,
                      Shader* shader);
    // The same with optional colours (null for none).
    virtual void draw(Context*, const math::float3* corners, const math::float2* uv,
                      const math::float4* colors, Shader* shader);

    // Uploads pixels into the image's texture.
    virtual void blt(int x, int y, const void* data, int pitch, int mipLevel, int width, int height,
                     const SurfaceFormat& format) = 0;
    virtual void clear() {}
    virtual int width() const { return m_width; }
    virtual int height() const { return m_height; }
    virtual SurfaceFormat format() const = 0;
    virtual void getData(void** data, int* pitch) = 0;
    virtual Texture* getTexture() const { return nullptr; }

    Context* context() const { return m_context; }

private:
    // What every draw asks of the texture, read again only when getTexture
    // hands another one. The reference keeps a new texture from reusing the
    // address of the one described.
    struct TextureInfo {
        lang::Ptr<Texture> texture;
        float width = 0;
        float height = 0;
        bool alpha = false;
    };

    Context* m_context;
    int m_width;
    int m_height;
    TextureInfo m_textureInfo;

    const TextureInfo& textureInfo(Texture* texture) {
        if (texture != m_textureInfo.texture.ptr()) describe(texture);
        return m_textureInfo;
    }
    void describe(Texture* texture);
    // Whether the pixels drawn have alpha: the texture's, else the image's own.
    bool hasAlpha(Texture* texture);
    void drawRect(bool alpha, float x, float y, float width, float height, const math::float2* uv,
                  bool passThrough);
};

}  // namespace gr
