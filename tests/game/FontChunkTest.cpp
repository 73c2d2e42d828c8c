/*
 * Tests FontChunk::read, which takes the version 1 FONT chunk of a ChunkFile apart into an image
 * name, leading, tracking and glyph records. Each record holds code, x, y, width, height and
 * baseline. Bundled files with and without the container header must read the same, and other
 * chunks and versions are passed over. Malformed data raises IOException naming file, chunk and
 * offset, and every truncated prefix of a good file is refused. payload and container build chunks
 * whose claimed count may differ from the records written.
 */
#include <game/ChunkFile.h>
#include <game/FontChunk.h>
#include <io/IOException.h>

#include "ChunkWriter.h"
#include "GameTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace game {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<int> fields(const FontChunk::Glyph& g) {
    return {g.code, g.x, g.y, g.width, g.height, g.baseline};
}

// A FONT payload after its version: image, leading, tracking, a claimed
// glyph count and the records actually written.
void payload(reswriter::ChunkWriter& out, const std::string& image, int count,
             const std::vector<std::vector<int>>& records) {
    out.writeUTF(image);
    // Leading 7 and tracking 1 are fixed; the count is written as given, so it can disagree with
    // the records.
    out.writeShort(7);
    out.writeShort(1);
    out.writeShort(count);
    for (const std::vector<int>& record : records)
        for (int v : record) out.writeShort(v);
}

Bytes container(int version, const std::function<void(reswriter::ChunkWriter&)>& body) {
    reswriter::ChunkWriter out;
    out.beginChunk(reswriter::chunkId("FONT"));
    out.writeShort(version);
    body(out);
    out.endChunk();
    return out.container();
}

// "(read)" marks a file that read without error, distinct from any message.
std::string error(const Bytes& bytes) {
    try {
        FontChunk::read(ChunkFile("bad.fnt", bytes));
    } catch (const io::IOException& e) {
        return e.what();
    }
    return "(read)";
}

TEST(FontChunk, WriterFilesReadBackFieldByField) {
    for (const char* name : {"res/fonts/ab.fnt", "res/fonts/ab_headerless.fnt"}) {
        // Both files must give the same fields.
        const FontChunk font = FontChunk::read(ChunkFile(name, test::bundleFile(name)));
        EXPECT_EQ(font.image, "glyphs.png") << name;
        EXPECT_EQ(font.leading, 30);
        EXPECT_EQ(font.tracking, 2);
        ASSERT_EQ(font.glyphs.size(), 3u);
        EXPECT_EQ(fields(font.glyphs[0]), std::vector<int>({'A', 0, 0, 10, 24, 20}));
        EXPECT_EQ(fields(font.glyphs[1]), std::vector<int>({'B', 10, 0, 12, 30, 18}));
        // Codes above 32767 are read as unsigned.
        EXPECT_EQ(fields(font.glyphs[2]), std::vector<int>({0xFF21, 22, 0, 8, 8, 8}));
    }
}

TEST(FontChunk, OtherChunksAndOtherVersionsArePassedOver) {
    reswriter::ChunkWriter out;
    out.beginChunk(reswriter::chunkId("SPRT"));
    out.writeShort(1);
    out.writeUTF("sheet.png");
    out.endChunk();
    out.beginChunk(reswriter::chunkId("FONT"));
    out.writeShort(2);
    payload(out, "v2.png", 0, {});
    out.endChunk();
    out.beginChunk(reswriter::chunkId("FONT"));
    out.writeShort(1);
    payload(out, "v1.png", 1, {{'Q', 1, 2, 3, 4, 5}});
    out.endChunk();
    // The SPRT chunk and the version 2 FONT chunk are skipped; only the version 1 chunk's image
    // and glyph are taken.
    const FontChunk font = FontChunk::read(ChunkFile("mixed.fnt", out.container()));
    EXPECT_EQ(font.image, "v1.png");
    ASSERT_EQ(font.glyphs.size(), 1u);
    EXPECT_EQ(fields(font.glyphs[0]), std::vector<int>({'Q', 1, 2, 3, 4, 5}));
}

TEST(FontChunk, MalformedFilesNameTheFileChunkAndOffset) {
    // Container 8 bytes, chunk header 8, version 2, "g.png" 7, leading and
    // tracking 4: the count sits at byte 29 and the records at 31.
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"a count beyond the bytes",
         container(1,
                   [](reswriter::ChunkWriter& out) {
                       // Records take 12 bytes each, six shorts, so 1000 need 12000 while the one
                       // written leaves 12.
                       payload(out, "g.png", 1000, {{'A', 0, 0, 1, 1, 1}});
                   }),
         "Malformed resource file bad.fnt: 1000 glyphs need at least 12000 bytes but 12 are "
         "left (chunk FONT, byte offset 29)"},
        {"a negative count",
         container(1, [](reswriter::ChunkWriter& out) { payload(out, "g.png", -1, {}); }),
         "Malformed resource file bad.fnt: negative glyphs count -1 (chunk FONT, byte offset 29)"},
        {"a record cut short",
         container(1,
                   [](reswriter::ChunkWriter& out) {
                       // Five shorts and a byte leave 11 bytes, one short of a record.
                       payload(out, "g.png", 1, {{'A', 0, 0, 1, 1}});
                       out.writeByte(0);
                   }),
         "Malformed resource file bad.fnt: 1 glyphs need at least 12 bytes but 11 are left "
         "(chunk FONT, byte offset 29)"},
        {"a negative text length",
         container(1, [](reswriter::ChunkWriter& out) { out.writeShort(-3); }),
         "Malformed resource file bad.fnt: negative text length -3 (chunk FONT, byte offset 18)"},
        {"no FONT chunk of version 1",
         container(3, [](reswriter::ChunkWriter& out) { payload(out, "g.png", 0, {}); }),
         "Malformed resource file bad.fnt: no FONT chunk of version 1 (chunk FONT, byte offset "
         "31)"},
        {"a headerless file cut in its image name", Bytes{0, 9, 'g', '.'},
         "Malformed resource file bad.fnt: a text of 9 bytes with 2 bytes left (chunk headerless "
         "FONT, byte offset 0)"},
    };
    // With no version 1 chunk, the offset reported is 31, the end of the data. The headerless file
    // starts with the image name at offset 0, so its first short, 9, is a text length with only 2
    // bytes after it.
    for (const Case& c : cases) EXPECT_EQ(error(c.bytes), c.message) << c.what;
}

TEST(FontChunk, EveryTruncationOfAGoodFileIsRejected) {
    for (const char* name : {"res/fonts/ab.fnt", "res/fonts/ab_headerless.fnt"}) {
        const Bytes whole = test::bundleFile(name);
        ASSERT_GT(whole.size(), 40u);
        // Each prefix is tried, from empty up to one byte short of the whole file.
        for (size_t n = 0; n < whole.size(); ++n)
            EXPECT_THROW(FontChunk::read(ChunkFile(name, Bytes(whole.begin(), whole.begin() + n))),
                         io::IOException)
                << name << " cut to " << n << " bytes";
    }
}

}  // namespace
}  // namespace game
