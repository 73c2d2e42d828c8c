/*
 * Loads named composite sprites from a chunked resource file. Each COMP chunk of version 1 or 2
 * lists composites, each with parts that name sprites the provider must already hold. The set maps
 * names to composites, and a later composite of the same name replaces an earlier one.
 */
#include <game/ChunkFile.h>
#include <game/CompoSpriteSet.h>
#include <game/SpriteProvider.h>
#include <io/IOException.h>
#include <lang/string.h>

namespace game {

namespace {

// A part: a name of at least its length field and two int16.
const int PART_BYTES = 2 + 2 * 2;
// A composite: its name and its part count (version 2 adds the extra count).
const int COMPOSITE_BYTES = 2 + 2;

}  // namespace

// A file without the magic is refused here, while FontChunk accepts a headerless file.
CompoSpriteSet::CompoSpriteSet(io::InputStream& in, SpriteProvider* provider) {
    const ChunkFile file(in);
    if (!file.hasMagic())
        throw io::IOException(lang::Format("Malformed PZ7W file: {0}", file.name()));
    const int chunks = file.forEachChunk(ChunkFile::COMP, 1, 2, "composite sprites",
                                         [&](ChunkReader& payload, int version) {
                                             return read(payload, version, provider, file.name());
                                         });
    // Reading zero chunks only draws a warning; the set is still made, empty.
    if (chunks == 0)
        file.warn("no COMP chunk of version 1 or 2 is read: the set holds no composite sprites");
}

CompoSpriteSet::~CompoSpriteSet() = default;

int CompoSpriteSet::read(ChunkReader& in, int version, SpriteProvider* provider,
                         const std::string& file) {
    // Version 2 composites carry one more 16-bit count, hence 2 extra bytes in the minimum each
    // composite is checked against.
    const int count = in.readCount(COMPOSITE_BYTES + (version == 2 ? 2 : 0), "composite sprites");
    for (int i = 0; i < count; ++i) {
        const std::string name = in.readUTF();
        const int parts = in.readCount(PART_BYTES, "parts");
        lang::Ptr<CompoSprite> compo = new CompoSprite();
        for (int p = 0; p < parts; ++p) {
            const std::string spriteName = in.readUTF();
            const int x = in.readShort();
            const int y = in.readShort();
            // A part that names an unknown sprite, or any part when there is no provider, aborts
            // the whole load.
            Sprite* sprite = provider ? provider->getSprite(spriteName) : nullptr;
            if (!sprite)
                throw lang::Exception(lang::Format("Sprite \"{0}\" not loaded while loading {1}",
                                                   lang::string::shown(spriteName), file));
            compo->addSprite(spriteName, static_cast<float>(x), static_cast<float>(y), sprite);
        }
        // The extra records are read only to step past them.
        if (version == 2) {
            const int extras = in.readCount(PART_BYTES, "extra records");
            for (int e = 0; e < extras; ++e) {
                in.readUTF();
                in.readShort();
                in.readShort();
            }
        }
        m_compoSprites[name] = compo;
    }
    // The count returned is what forEachChunk checks for zero.
    return count;
}

CompoSprite* CompoSpriteSet::getCompoSprite(const std::string& name) const {
    auto it = m_compoSprites.find(name);
    return it == m_compoSprites.end() ? nullptr : it->second.ptr();
}

}  // namespace game
