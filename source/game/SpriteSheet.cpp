#include <game/ChunkFile.h>
#include <game/SpriteSheet.h>
#include <gr/Context.h>
#include <io/PathName.h>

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
        file.forEachChunk(ChunkFile::SPRT, 1, 1,
                          [&](ChunkReader& in, int) { read(context, folder, in); });
    } else {
        ChunkReader in = file.whole("headerless SPRT");
        read(context, folder, in);
    }
}

SpriteSheet::SpriteSheet(gr::Image* image) : m_image(image) {}

SpriteSheet::~SpriteSheet() {
    // Sprites kept elsewhere outlive the sheet with their own image.
    for (auto& entry : m_sprites) entry.second->m_sheet = nullptr;
}

void SpriteSheet::read(gr::Context* context, const std::string& folder, ChunkReader& in) {
    struct Record {
        std::string name;
        int fields[6];
    };
    const std::string image = in.readUTF();
    std::vector<Record> records(static_cast<size_t>(in.readCount(SPRITE_RECORD_BYTES, "sprites")));
    // The whole chunk is read before its image is loaded.
    for (Record& record : records) {
        record.name = in.readUTF();
        for (int& field : record.fields) field = in.readShort();
    }
    m_image = context->createImagefromBundle(io::PathName(folder, image).path());
    for (const Record& r : records)
        createSprite(r.name, r.fields[0], r.fields[1], r.fields[2], r.fields[3], r.fields[4],
                     r.fields[5]);
}

Sprite* SpriteSheet::createSprite(const std::string& name, int x, int y, int width, int height,
                                  int pivotX, int pivotY) {
    lang::Ptr<Sprite> sprite = new Sprite(this, name, x, y, width, height, pivotX, pivotY);
    lang::Ptr<Sprite>& slot = m_sprites[name];
    if (slot) slot->m_sheet = nullptr;
    slot = sprite;
    return sprite.ptr();
}

Sprite* SpriteSheet::getSprite(const std::string& name) const {
    auto it = m_sprites.find(name);
    return it == m_sprites.end() ? nullptr : it->second.ptr();
}

}  // namespace game
