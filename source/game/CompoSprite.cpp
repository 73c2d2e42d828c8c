/*
 * Builds a sprite from other sprites placed at offsets. addSprite stores each part and recomputes
 * the bounding box. draw places the box by an anchor, then draws each part at its own pivot,
 * turning the offsets when the render state holds a rotation. The box is kept in integers: its
 * width and height, and the composite's pivot, which is the distance from the box's top-left
 * corner to the origin of the offsets.
 */
#include <game/CompoSprite.h>
#include <gr/Context.h>
#include <gr/RenderState2D.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace game {

namespace {

// Toward zero, kept inside a range whose sums cannot overflow.
int64_t truncated(float value) {
    // NaN fails value == value and counts as 0.
    if (!(value == value)) return 0;
    return static_cast<int64_t>(std::max(-1e9f, std::min(1e9f, value)));
}

int clampToInt(int64_t value) {
    return static_cast<int>(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, value)));
}

}  // namespace

CompoSprite::CompoSprite() : m_width(0), m_height(0), m_pivotX(0), m_pivotY(0) {}

CompoSprite::~CompoSprite() = default;

void CompoSprite::addSprite(const std::string& spriteName, float x, float y, Sprite* sprite) {
    Entry entry;
    entry.spriteName = spriteName;
    entry.sprite = sprite;
    entry.x = x;
    entry.y = y;
    m_parts.push_back(entry);
    calculateBounds();
}

// Each part covers from its offset minus its pivot to that plus its size. A 10-wide part with
// pivot 5 at x 0 spans -5 to 5, and a 10-wide part with pivot 0 at x 20 spans 20 to 30, giving
// width 35 and pivotX 5. Parts with no sprite take no room.
void CompoSprite::calculateBounds() {
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    for (const Entry& part : m_parts) {
        if (!part.sprite) continue;
        const Sprite& s = *part.sprite;
        const int64_t xi = truncated(part.x);
        const int64_t yi = truncated(part.y);
        minX = std::min(minX, xi - s.getPivotX());
        minY = std::min(minY, yi - s.getPivotY());
        maxX = std::max(maxX, xi + (s.getWidth() - s.getPivotX()));
        maxY = std::max(maxY, yi + (s.getHeight() - s.getPivotY()));
    }
    // When no part has a sprite, the minima are still above the maxima, and the box is empty.
    if (minX > maxX) {
        m_width = m_height = m_pivotX = m_pivotY = 0;
        return;
    }
    m_width = clampToInt(maxX - minX);
    m_height = clampToInt(maxY - minY);
    m_pivotX = clampToInt(-minX);
    m_pivotY = clampToInt(-minY);
}

void CompoSprite::draw(gr::Context* context, float x, float y, Anchor anchor) {
    // Moves the point from the named edge to the pivot: TOP with pivotY 5 draws the pivot 5 below
    // y. VPIVOT and HPIVOT leave the point as it is.
    switch (anchor.vertical) {
        case Anchor::TOP:
            y += m_pivotY;
            break;
        case Anchor::VCENTER:
            y += m_pivotY - (m_height >> 1);
            break;
        case Anchor::BOTTOM:
            y += m_pivotY - m_height;
            break;
        default:
            break;
    }
    switch (anchor.horizontal) {
        case Anchor::LEFT:
            x += m_pivotX;
            break;
        case Anchor::HCENTER:
            x += m_pivotX - (m_width >> 1);
            break;
        case Anchor::RIGHT:
            x += m_pivotX - m_width;
            break;
        default:
            break;
    }
    const Anchor atPivot(Anchor::VPIVOT, Anchor::HPIVOT);
    gr::RenderState2D& state = context->getRenderState2D();
    uint32_t angleBits;
    // The bits are compared so that both +0 and -0 take the unrotated path.
    std::memcpy(&angleBits, &state.angle, sizeof angleBits);
    if ((angleBits & 0x7FFFFFFFu) == 0) {
        for (const Entry& part : m_parts)
            if (part.sprite) part.sprite->draw(context, x + part.x, y + part.y, atPivot);
        return;
    }
    // The offsets are turned using only the matrix's first row: (px, py) goes to (m0*px - m1*py,
    // m1*px + m0*py).
    const float m0 = state.rotation.m00;
    const float m1 = state.rotation.m01;
    const math::float2 savedPivot = state.pivot;
    for (const Entry& part : m_parts) {
        if (!part.sprite) continue;
        // Each part turns about its own pivot, placed on the turned offset.
        state.pivot = math::float2(static_cast<float>(part.sprite->getPivotX()),
                                   static_cast<float>(part.sprite->getPivotY()));
        part.sprite->draw(context, x + m0 * part.x - m1 * part.y, y + m1 * part.x + m0 * part.y,
                          atPivot);
    }
    // The shared render state's pivot is restored for whatever draws next.
    state.pivot = savedPivot;
}

}  // namespace game
