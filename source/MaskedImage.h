#pragma once

#include <gr/Image.h>
#include <gr/Shader.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <math/float4.h>

#include <vector>

namespace game {
class Sprite;
}

namespace gr {
class Context;
}

// Sprites used as alpha masks over a texture image laid across the world, so
// that neighbouring textured objects show one continuous surface. Quads are
// queued during one z level of the object drawing and drawn together by
// render with a two-texture shader: the template "sprite-straightalpha" on
// OpenGL ES 1.1, the effect "2d-sprite-alpha-masked" of the shader folder on
// OpenGL ES 2.0. Either takes "BASEMAP" (the texture image, coordinates of
// set 0), "BASEMAP1" (the mask, set 1), "ALPHA_FACTOR" and "PROJTM".
class MaskedImage : public lang::Object {
public:
    explicit MaskedImage(gr::Context* context);
    ~MaskedImage() override;

    // The shader file of a platform value of the context, null for none.
    static const char* shaderName(int platform);

    // Queues the sprite's rectangle with its pivot at (x, y) in pixels under
    // the current 2D render state, textured by the image. A quad wholly off
    // screen is dropped. A quad with another image or mask than those queued
    // draws the queue first: both are held until the next one replaces them.
    void add(float x, float y, gr::Image* image, game::Sprite* sprite);
    // Draws and empties the queue; an empty queue does nothing at all.
    void render();

    int queuedVertices() const { return static_cast<int>(m_positions.size()); }
    gr::Shader* shader() const { return m_shader.ptr(); }

private:
    gr::Context* m_context;
    lang::Ptr<gr::Shader> m_shader;
    lang::Ptr<gr::Image> m_image;
    lang::Ptr<gr::Image> m_mask;
    std::vector<math::float4> m_positions;
    std::vector<math::float4> m_imageCoordinates;
    std::vector<math::float4> m_maskCoordinates;

    void clearQueue();
};
