#pragma once

#include <string>
#include <vector>

namespace game {

class ChunkFile;
class ChunkReader;

// What a bitmap font file describes: the glyph image, the spacing and one
// rectangle of the image per character, read without touching the image.
struct FontChunk {
    struct Glyph {
        int code = 0;  // 0..65535
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        int baseline = 0;  // from the rectangle's top
    };

    std::string image;  // relative to the font file's folder
    int leading = 0;
    int tracking = 0;
    std::vector<Glyph> glyphs;  // in file order

    // The "FONT" chunk (version 1) of a PZ7W file, or the headerless layout.
    // A later FONT chunk replaces an earlier one whole; a PZ7W file without
    // one throws io::IOException, as every malformed field does.
    static FontChunk read(const ChunkFile& file);
    // One payload after its version, or a headerless file from byte 0.
    static FontChunk readPayload(ChunkReader& in);
};

}  // namespace game
