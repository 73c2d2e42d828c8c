// Bitmap font files: any bytes either read or throw io::IOException, never
// more, and never allocate more than the bytes can hold.

#include <game/ChunkFile.h>
#include <game/FontChunk.h>
#include <io/IOException.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const game::FontChunk font = game::FontChunk::read(
            game::ChunkFile("fuzz.fnt", std::vector<uint8_t>(data, data + size)));
        // Every record came out of the bytes: 12 of them each.
        if (font.glyphs.size() * 12 > size) __builtin_trap();
        for (const game::FontChunk::Glyph& glyph : font.glyphs)
            if (glyph.code < 0 || glyph.code > 0xFFFF) __builtin_trap();
    } catch (const io::IOException&) {
    }
    return 0;
}
