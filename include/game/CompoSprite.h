#pragma once

#include <game/Anchor.h>
#include <game/Sprite.h>
#include <lang/Object.h>
#include <lang/Ptr.h>

#include <string>
#include <vector>

namespace gr {
class Context;
}

namespace game {

// A picture put together from sprites placed around a common origin. Its
// parts hold their sprites, so a composite stays drawable after a sheet it
// uses is released or reloaded.
class CompoSprite : public lang::Object {
public:
    struct Entry {
        std::string spriteName;
        lang::Ptr<Sprite> sprite;
        // Where the sprite's pivot sits, from the origin.
        float x = 0.f;
        float y = 0.f;
    };

    CompoSprite();
    ~CompoSprite() override;

    // Appends a part, drawn over the earlier ones, and recomputes the bounds.
    void addSprite(const std::string& spriteName, float x, float y, Sprite* sprite);
    // The box around the parts, from their offsets truncated toward zero; all
    // 0 without parts.
    void calculateBounds();
    // The anchor names the point of the box that lands at (x, y). A rotated
    // 2D render state turns the parts around the origin.
    void draw(gr::Context* context, float x, float y, Anchor anchor);

    int getSpriteCount() const { return static_cast<int>(m_parts.size()); }
    const Entry& getSpriteEntry(int index) const { return m_parts[index]; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    // From the left and top of the box to the origin.
    int getPivotX() const { return m_pivotX; }
    int getPivotY() const { return m_pivotY; }

private:
    std::vector<Entry> m_parts;
    int m_width;
    int m_height;
    int m_pivotX;
    int m_pivotY;
};

}  // namespace game
