/*
 * Builds a sprite sheet from a chunk file. A file with a magic header has each SPRT chunk read
 * through read. A file without one is read whole as one such payload. read takes an image name and
 * a counted list of records, loads that image from the sheet file's folder, checks each rectangle
 * against it, then creates the sprites. Sprites are kept by name in m_sprites, and a sprite's
 * m_sheet back-pointer is cleared when it is replaced or when the sheet goes.
 */
#include <game/ChunkFile.h>
#include <game/SpriteSheet.h>
#include <gr/Context.h>
#include <io/IOException.h>
#include <io/PathName.h>
#include <lang/Format.h>
#include <lang/string.h>

#include <vector>

namespace game {

namespace {

// A sprite record: a name of at least its length field, then six int16.
const int SPRITE_RECORD_BYTES = 2 + 6 * 2;

}  // namespace

SpriteSheet::SpriteSheet(gr::Context* context, const std::string& fileName) {
    const ChunkFile file(fileName);
    const std::string folder = io::PathName(fileName).parent().path();
    if (file.hasMagic()) {
        const int chunks =
            file.forEachChunk(ChunkFile::SPRT, 1, 1, "sprites",
                              [&](ChunkReader& in, int) { return read(context, folder, in); });
        // A zero result only warns; the sheet is still built, just without sprites.
        if (chunks == 0)
            file.warn("no SPRT chunk of version 1 is read: the sheet holds no sprites");
    } else {
        ChunkReader in = file.whole("headerless SPRT");
        if (read(context, folder, in) == 0) file.warn("the headerless sheet holds no sprites");
    }
}

// Wraps an image already made; the sheet starts empty and sprites come only from createSprite.
SpriteSheet::SpriteSheet(gr::Image* image) : m_image(image) {}

SpriteSheet::~SpriteSheet() {
    // Sprites kept elsewhere outlive the sheet with their own image.
    for (auto& entry : m_sprites) entry.second->m_sheet = nullptr;
}

int SpriteSheet::read(gr::Context* context, const std::string& folder, ChunkReader& in) {
    struct Record {
        std::string name;
        int fields[6];
    };
    const std::string image = in.readUTF();
    // The smallest record size, 2 + 6 * 2 = 14 bytes, goes with the count read.
    std::vector<Record> records(static_cast<size_t>(in.readCount(SPRITE_RECORD_BYTES, "sprites")));
    // The whole chunk is read before its image is loaded.
    for (Record& record : records) {
        record.name = in.readUTF();
        for (int& field : record.fields) field = in.readShort();
    }
    m_image = context->createImagefromBundle(io::PathName(folder, image).path());
    // Every rectangle is checked before any sprite is made, so one bad record throws with no
    // sprite of this chunk added.
    for (const Record& r : records)
        checkInImage("Sprite \"" + lang::string::shown(r.name) + "\"", in.fileName(), r.fields[0],
                     r.fields[1], r.fields[2], r.fields[3]);
    // Fields are x, y, width, height, then the pivot's x and y.
    for (const Record& r : records)
        createSprite(r.name, r.fields[0], r.fields[1], r.fields[2], r.fields[3], r.fields[4],
                     r.fields[5]);
    return static_cast<int>(records.size());
}

void SpriteSheet::checkInImage(const std::string& what, const std::string& file, int x, int y,
                               int width, int height) const {
    // Without an image nothing can be checked and every rectangle passes.
    if (!m_image) return;
    const int imageWidth = m_image->width(), imageHeight = m_image->height();
    // For a 64x32 image, a sprite at 60,0 of 8x8 fails because 60 + 8 = 68 > 64, while 56,0 8x8
    // ends exactly at 64 and passes.
    if (x >= 0 && y >= 0 && width >= 0 && height >= 0 && x + width <= imageWidth &&
        y + height <= imageHeight)
        return;
    throw io::IOException(
        lang::Format("{0} of {1} ({2}) lies outside its {3} image", what, file,
                     lang::Format("{0},{1} {2}x{3}", x, y, width, height).format(),
                     lang::Format("{0}x{1}", imageWidth, imageHeight).format()));
}

Sprite* SpriteSheet::createSprite(const std::string& name, int x, int y, int width, int height,
                                  int pivotX, int pivotY) {
    lang::Ptr<Sprite> sprite = new Sprite(this, name, x, y, width, height, pivotX, pivotY);
    // A duplicate name takes over the slot: the old sprite loses its back-pointer to this sheet
    // and the new one replaces it in the map.
    lang::Ptr<Sprite>& slot = m_sprites[name];
    if (slot) slot->m_sheet = nullptr;
    slot = sprite;
    return sprite.ptr();
}

// Null for a name never created.
Sprite* SpriteSheet::getSprite(const std::string& name) const {
    auto it = m_sprites.find(name);
    return it == m_sprites.end() ? nullptr : it->second.ptr();
}

}  // namespace game
