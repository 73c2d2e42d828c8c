/*
 * Batches quads that show a large texture image through the shape of a sprite used as a mask. add
 * takes the sprite's four corners around the render state's pivot, rotates, translates and scales
 * them into clip space, drops quads lying wholly beyond one screen edge, and appends six vertices
 * to three parallel vectors: positions, image coordinates and mask coordinates. The image and mask
 * of the last quad are held, and add flushes the queue through render whenever either changes, so
 * each batch binds one pair. render uploads the queue into a dynamic triangle primitive, binds
 * both textures, the alpha factor and the projection, and draws each shader pass. It empties the
 * queue on every way out.
 */
#include "MaskedImage.h"

#include <game/Sprite.h>
#include <gr/Context.h>
#include <gr/Primitive.h>
#include <gr/RenderState2D.h>
#include <gr/Texture.h>
#include <gr/VertexFormat.h>
#include <io/PathName.h>
#include <math/float4x4.h>

namespace {

// Every queued vertex gets this z and a w of 1.
const float DEPTH = 0.001f;

// The size coordinates are fractions of: the texture's, or the image's own
// when it has none.
void textureSize(const gr::Image& image, float* width, float* height) {
    // An image placed in a larger texture, say 100x60 in 128x64, gives 128 and 64.
    if (gr::Texture* texture = image.getTexture()) {
        *width = static_cast<float>(texture->width());
        *height = static_cast<float>(texture->height());
    } else {
        *width = static_cast<float>(image.width());
        *height = static_cast<float>(image.height());
    }
}

// All below -1, or all at 1 or more.
bool outside(const float* values) {
    // A quad is culled only when all four corners lie beyond the same edge; corners that straddle
    // an edge, or lie beyond different edges, keep it. {-1.5, -1.2, -3, -1.1} is outside.
    bool below = true, above = true;
    for (int i = 0; i < 4; ++i) {
        below = below && values[i] < -1.f;
        above = above && values[i] >= 1.f;
    }
    return below || above;
}

}  // namespace

MaskedImage::MaskedImage(gr::Context* context) : m_context(context) {
    // With no shader name for the platform m_shader stays null; add still queues quads, and render
    // then discards them without drawing.
    if (const char* name = shaderName(context->platform()))
        m_shader = context->createShader(io::PathName(context->shaderPath(), name).path(), 0);
}

MaskedImage::~MaskedImage() = default;

const char* MaskedImage::shaderName(int platform) {
    switch (platform) {
        case 0:
        case 2:
            return "sprite-straightalpha";
        case 1:
        case 3:
        case 4:
            return "2d-sprite-alpha-masked";
        default:
            return nullptr;
    }
}

void MaskedImage::add(float x, float y, gr::Image* image, game::Sprite* sprite) {
    // A null image, a null sprite or a sprite without an image queues nothing.
    gr::Image* mask = sprite ? sprite->getImage() : nullptr;
    if (!image || !mask) return;
    const gr::RenderState2D& state = m_context->getRenderState2D();
    const float screenWidth = static_cast<float>(m_context->width());
    const float screenHeight = static_cast<float>(m_context->height());
    const float w = static_cast<float>(sprite->getWidth());
    const float h = static_cast<float>(sprite->getHeight());
    const float qx = state.pivot.x, qy = state.pivot.y;
    // With x 100, sprite pivot 16, state pivot 0 and translation 5, originX is 89; on an 800-pixel
    // screen at scale 1 that corner maps to 89 * 2 / 800 - 1 = -0.7775.
    const float originX = x - sprite->getPivotX() + qx + state.translation.x;
    const float originY = y - sprite->getPivotY() + qy + state.translation.y;

    // Top-left, top-right, bottom-left, bottom-right, from the pivot.
    const float local[4][2] = {{-qx, -qy}, {w - qx, -qy}, {-qx, h - qy}, {w - qx, h - qy}};
    float offsetX[4], offsetY[4], clipX[4], clipY[4];
    const gr::RenderState2D::Rotation& m = state.rotation;
    for (int i = 0; i < 4; ++i) {
        // Each corner is rotated about the pivot as a row vector times the matrix: x' = m00 x +
        // m10 y and y' = m01 x + m11 y.
        offsetX[i] = m.m00 * local[i][0] + m.m10 * local[i][1];
        offsetY[i] = m.m01 * local[i][0] + m.m11 * local[i][1];
        clipX[i] = (originX + offsetX[i]) * 2.f * state.scale.x / screenWidth - 1.f;
        // The y axis flips: pixel row 0 maps to +1 and the bottom row, at scale 1, to -1.
        clipY[i] = (originY + offsetY[i]) * (-2.f * state.scale.y / screenHeight) + 1.f;
    }
    if (outside(clipX) || outside(clipY)) return;

    // The queued quads are drawn with the old pair before the new pair is stored, because one
    // batch binds only one image and one mask.
    if ((m_image && m_image.ptr() != image) || (m_mask && m_mask.ptr() != mask)) render();
    m_image = image;
    m_mask = mask;

    float maskWidth, maskHeight;
    textureSize(*mask, &maskWidth, &maskHeight);
    // The sprite's rectangle within its sheet: at (32, 0), 16x16 in a 128x64 sheet it gives u 0.25
    // to 0.375 and v 0 to 0.25.
    const float u0 = sprite->getPositionInSheetX() / maskWidth;
    const float v0 = sprite->getPositionInSheetY() / maskHeight;
    const float u1 = (sprite->getPositionInSheetX() + w) / maskWidth;
    const float v1 = (sprite->getPositionInSheetY() + h) / maskHeight;
    const float maskU[4] = {u0, u1, u0, u1};
    const float maskV[4] = {v0, v0, v1, v1};

    // The texture's size over the square of the image's: 1 / image size
    // whenever the image fills its texture.
    float textureWidth, textureHeight;
    textureSize(*image, &textureWidth, &textureHeight);
    const float imageWidth = static_cast<float>(image->width());
    const float imageHeight = static_cast<float>(image->height());
    // A zero-sized image gives a factor of 0 instead of a division by zero.
    const float factorX = imageWidth > 0.f ? textureWidth / (imageWidth * imageWidth) : 0.f;
    const float factorY = imageHeight > 0.f ? textureHeight / (imageHeight * imageHeight) : 0.f;

    // The order 0, 1, 2 and 2, 1, 3 splits the quad into two triangles along the 1-2 diagonal, six
    // vertices per quad with no index buffer.
    for (int i : {0, 1, 2, 2, 1, 3}) {
        m_positions.emplace_back(clipX[i], clipY[i], DEPTH, 1.f);
        // The image is addressed by the corner's pixel position around (x, y), so neighbouring
        // quads continue the same image; an image of 256 pixels that fills its texture gives a
        // corner at 384 the coordinate 1.5.
        m_imageCoordinates.emplace_back((x + offsetX[i]) * factorX, (y + offsetY[i]) * factorY, 0.f,
                                        0.f);
        m_maskCoordinates.emplace_back(maskU[i], maskV[i], 0.f, 0.f);
    }
}

void MaskedImage::clearQueue() {
    m_positions.clear();
    m_imageCoordinates.clear();
    m_maskCoordinates.clear();
}

void MaskedImage::render() {
    if (m_positions.empty()) return;
    // The queue goes however the drawing ends.
    struct Empty {
        MaskedImage* self;
        ~Empty() { self->clearQueue(); }
    } empty{this};
    if (!m_shader) return;

    gr::Shader* shader = m_shader.ptr();
    // begin gives the number of passes; End is declared after Empty, so shader->end() runs before
    // the queue is cleared, also when the primitive is null.
    const int passes = shader->begin();
    struct End {
        gr::Shader* shader;
        ~End() { shader->end(); }
    } end{shader};

    const int count = static_cast<int>(m_positions.size());
    gr::VertexFormat format;
    // Three position floats, then coordinate set 0 for the image and set 1 for the mask, matching
    // the two setVertexTextureCoordinates calls below.
    format.addPosition(gr::VertexFormat::DF_V3_32F);
    format.addTextureCoordinate(gr::VertexFormat::DF_V2_32F);
    format.addTextureCoordinate(gr::VertexFormat::DF_V2_32F);
    lang::Ptr<gr::Primitive> primitive =
        m_context->getDynamicPrimitive(gr::Primitive::PRIM_TRI, format, count, 0);
    if (!primitive) return;
    {
        // The lock's scope ends before drawing, so every vertex is written before the primitive
        // renders.
        gr::ContextObject::Lock lock(primitive.ptr(), gr::ContextObject::LOCK_WRITE);
        primitive->setVertexPositions(0, m_positions.data(), count);
        primitive->setVertexTextureCoordinates(0, 0, m_imageCoordinates.data(), count);
        primitive->setVertexTextureCoordinates(0, 1, m_maskCoordinates.data(), count);
        primitive->setVertexRangeBegin(0);
        primitive->setVertexRangeEnd(count);
    }

    m_context->setOrthographicProjection();
    shader->setTexture("BASEMAP", m_image->getTexture());
    shader->setTexture("BASEMAP1", m_mask->getTexture());
    shader->setFloat("ALPHA_FACTOR", m_context->getRenderState2D().alphaFactor);
    shader->setMatrix(gr::Shader::PARAM_PROJTM, m_context->projectionTransform());
    primitive->setShader(shader);
    // Positions are already in clip space, so the world and view matrices are identity.
    const math::float4x4 identity(1);
    shader->setMatrix(gr::Shader::PARAM_WORLDTM, identity);
    shader->setMatrix(gr::Shader::PARAM_VIEWTM, identity);
    for (int pass = 0; pass < passes; ++pass) {
        shader->beginPass(pass);
        primitive->render();
        shader->endPass();
    }
}
