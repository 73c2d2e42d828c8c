/*
 * Reads a bitmap font's record: image name, leading, tracking and glyph rectangles. The record
 * comes either from a headerless file whose whole content is the record, or from a chunked file's
 * FONT chunks of version 1.
 */
#include <game/ChunkFile.h>
#include <game/FontChunk.h>

namespace game {

namespace {

// code, x, y, width, height and baseline, int16 each.
const int GLYPH_RECORD_BYTES = 6 * 2;

}  // namespace

FontChunk FontChunk::read(const ChunkFile& file) {
    if (!file.hasMagic()) {
        ChunkReader in = file.whole("headerless FONT");
        FontChunk font = readPayload(in);
        if (font.glyphs.empty()) file.warn("the headerless font holds no glyphs");
        return font;
    }
    FontChunk font;
    bool found = false;
    // Each matching chunk replaces the font, so the last one wins.
    file.forEachChunk(ChunkFile::FONT, 1, 1, "glyphs", [&](ChunkReader& in, int) {
        font = readPayload(in);
        found = true;
        return static_cast<int>(font.glyphs.size());
    });
    if (!found) {
        const ChunkReader whole = file.whole("FONT");
        // The offset reported is the file's size, since no chunk was found anywhere in it.
        whole.fail("no FONT chunk of version 1", whole.remaining());
    }
    return font;
}

FontChunk FontChunk::readPayload(ChunkReader& in) {
    FontChunk font;
    font.image = in.readUTF();
    font.leading = in.readShort();
    font.tracking = in.readShort();
    const int count = in.readCount(GLYPH_RECORD_BYTES, "glyphs");
    font.glyphs.resize(static_cast<size_t>(count));
    for (Glyph& glyph : font.glyphs) {
        // Only the code is unsigned, from 0 to 65535; the other fields are signed 16-bit.
        glyph.code = in.readUnsignedShort();
        glyph.x = in.readShort();
        glyph.y = in.readShort();
        glyph.width = in.readShort();
        glyph.height = in.readShort();
        glyph.baseline = in.readShort();
    }
    return font;
}

}  // namespace game
