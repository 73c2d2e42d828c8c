/*
 * Describes one rectangle of a sprite sheet's image, with its own pivot, and draws it. The
 * constructor turns the rectangle into four texture coordinates once; both draw calls go through
 * drawAt, which moves the position by the anchor and has the image draw the rectangle at the size
 * asked for.
 */
#include <game/Sprite.h>
#include <game/SpriteSheet.h>
#include <gr/Texture.h>

namespace game {

Sprite::Sprite(SpriteSheet* sheet, const std::string& name, int x, int y, int width, int height,
               int pivotX, int pivotY)
    : m_sheet(sheet),
      m_name(name),
      m_x(static_cast<int16_t>(x)),
      m_y(static_cast<int16_t>(y)),
      m_width(static_cast<int16_t>(width)),
      m_height(static_cast<int16_t>(height)),
      m_pivotX(static_cast<int16_t>(pivotX)),
      m_pivotY(static_cast<int16_t>(pivotY)),
      m_image(sheet ? sheet->getImage() : nullptr) {
    // Coordinates are fractions of the texture, which may be larger than the
    // image; an image without a texture is taken at its own size.
    float w = 0.f, h = 0.f;
    if (m_image) {
        if (gr::Texture* texture = m_image->getTexture()) {
            w = static_cast<float>(texture->width());
            h = static_cast<float>(texture->height());
        } else {
            w = static_cast<float>(m_image->width());
            h = static_cast<float>(m_image->height());
        }
    }
    // Example: x 32 and width 64 on a 256-wide texture give left 0.125 and right 0.375; with no
    // size known all four are 0.
    const float left = w > 0.f ? m_x / w : 0.f;
    const float top = h > 0.f ? m_y / h : 0.f;
    const float right = w > 0.f ? (m_x + m_width) / w : 0.f;
    const float bottom = h > 0.f ? (m_y + m_height) / h : 0.f;
    m_uv[0] = math::float2(left, top);
    m_uv[1] = math::float2(right, top);
    m_uv[2] = math::float2(left, bottom);
    m_uv[3] = math::float2(right, bottom);
}

Sprite::~Sprite() = default;

void Sprite::draw(gr::Context* context, float x, float y, Anchor anchor) {
    drawAt(context, x, y, m_width, m_height, anchor);
}

void Sprite::draw(gr::Context* context, float x, float y, float width, float height,
                  Anchor anchor) {
    drawAt(context, x, y, width, height, anchor);
}

void Sprite::drawAt(gr::Context* context, float x, float y, float width, float height,
                    Anchor anchor) {
    // Offsets come from the sprite's own size and pivot even when another width and height are
    // drawn. Centring halves by shift: a height of 65 moves y up by 32.
    switch (anchor.vertical) {
        case Anchor::VCENTER:
            y -= static_cast<float>(m_height >> 1);
            break;
        case Anchor::BOTTOM:
            y -= m_height;
            break;
        case Anchor::BASELINE:
        case Anchor::VPIVOT:
            y -= m_pivotY;
            break;
        default:
            break;
    }
    switch (anchor.horizontal) {
        case Anchor::HCENTER:
            x -= static_cast<float>(m_width >> 1);
            break;
        case Anchor::RIGHT:
            x -= m_width;
            break;
        case Anchor::HPIVOT:
            x -= m_pivotX;
            break;
        default:
            break;
    }
    // A sprite without an image draws nothing.
    if (m_image) m_image->draw(context, x, y, width, height, m_uv);
}

}  // namespace game
