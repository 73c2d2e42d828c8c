#pragma once

#include <game/Sprite.h>
#include <gr/Image.h>
#include <lang/Object.h>
#include <lang/Ptr.h>

#include <map>
#include <string>

namespace gr {
class Context;
}

namespace game {

class ChunkReader;

// One image and the sprites cut from it, by name.
class SpriteSheet : public lang::Object {
public:
    using Sprites = std::map<std::string, lang::Ptr<Sprite>>;

    // Reads a sheet file of the bundle: the "SPRT" chunks of a PZ7W file, or
    // the headerless layout. Its image is a bundle file named relative to the
    // sheet file's folder.
    SpriteSheet(gr::Context* context, const std::string& fileName);
    // Over an image (may be null), without sprites.
    explicit SpriteSheet(gr::Image* image);
    ~SpriteSheet() override;
    SpriteSheet(const SpriteSheet&) = delete;
    SpriteSheet& operator=(const SpriteSheet&) = delete;

    // Replaces a sprite of the same name.
    Sprite* createSprite(const std::string& name, int x, int y, int width, int height, int pivotX,
                         int pivotY);
    Sprite* getSprite(const std::string& name) const;
    gr::Image* getImage() const { return m_image.ptr(); }
    const Sprites& getSprites() const { return m_sprites; }

    // Throws io::IOException naming what (a sprite or glyph) and its file
    // when the rectangle does not lie inside the image: it would draw
    // whatever the texture holds beyond it.
    void checkInImage(const std::string& what, const std::string& file, int x, int y, int width,
                      int height) const;

private:
    // One sheet record set; returns the number of sprites it held.
    int read(gr::Context* context, const std::string& folder, ChunkReader& in);

    lang::Ptr<gr::Image> m_image;
    Sprites m_sprites;
};

}  // namespace game
