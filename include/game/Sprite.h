#pragma once

#include <game/Anchor.h>
#include <gr/Image.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <math/float2.h>

#include <cstdint>
#include <string>

namespace gr {
class Context;
}

namespace game {

class SpriteSheet;

// One rectangle of a sheet's image with a pivot, measured from its top-left
// corner. A sprite also holds the image it was cut from, so that whoever
// keeps it (a composite, a game object) can still draw it after its sheet is
// released or has replaced it; getSheet() is null from then on.
class Sprite : public lang::Object {
public:
    // The ints are kept as 16 bits, as the files hold them.
    Sprite(SpriteSheet* sheet, const std::string& name, int x, int y, int width, int height,
           int pivotX, int pivotY);
    ~Sprite() override;

    // At natural size, the anchor read against the sprite's box.
    void draw(gr::Context* context, float x, float y, Anchor anchor);
    // Scaled to width x height; the anchor offsets stay those of the natural
    // size.
    void draw(gr::Context* context, float x, float y, float width, float height, Anchor anchor);

    const std::string& getName() const { return m_name; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getPivotX() const { return m_pivotX; }
    int getPivotY() const { return m_pivotY; }
    int getPositionInSheetX() const { return m_x; }
    int getPositionInSheetY() const { return m_y; }
    SpriteSheet* getSheet() const { return m_sheet; }
    gr::Image* getImage() const { return m_image.ptr(); }
    // Top-left, top-right, bottom-left, bottom-right.
    const math::float2* getTextureCoordinates() const { return m_uv; }

private:
    friend class SpriteSheet;

    void drawAt(gr::Context* context, float x, float y, float width, float height, Anchor anchor);

    SpriteSheet* m_sheet;
    std::string m_name;
    int16_t m_x;
    int16_t m_y;
    int16_t m_width;
    int16_t m_height;
    int16_t m_pivotX;
    int16_t m_pivotY;
    math::float2 m_uv[4];
    lang::Ptr<gr::Image> m_image;
};

}  // namespace game
