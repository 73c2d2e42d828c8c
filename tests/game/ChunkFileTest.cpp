/*
 * Tests ChunkFile and ChunkReader on files built in memory with ChunkWriter. It checks the
 * container total field under unsigned and signed readings, and forEachChunk passing over other
 * ids and versions while logging what it skips. It also checks that malformed headers and payloads
 * are reported with file, chunk and byte offset, plus id display and the magic test. errorOf turns
 * a thrown IOException into its message and success into an empty string.
 */
#include <game/ChunkFile.h>
#include <io/IOException.h>

#include "ChunkWriter.h"
#include "LogRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game {
namespace {

using reswriter::chunkId;
using reswriter::ChunkWriter;

// PZ7W with a total field of its own choosing.
std::vector<uint8_t> withTotal(const std::vector<uint8_t>& chunks, int total) {
    // Writes the magic and the given total unchecked, so totals that disagree with the chunks can
    // be built.
    ChunkWriter out;
    out.writeInt(ChunkFile::MAGIC);
    out.writeInt(total);
    out.writeBytes(chunks);
    return out.bytes();
}

std::string errorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const io::IOException& e) {
        return e.what();
    }
    return "";
}

TEST(ChunkFileTest, TotalIsCheckedAgainstTheBytesThatFollow) {
    ChunkWriter chunk;
    chunk.beginChunk(chunkId("ABCD"));
    chunk.writeShort(1);
    chunk.endChunk();
    const int size = static_cast<int>(chunk.bytes().size());
    struct Case {
        int total;
        bool signedTotal;
        bool accepted;
    };
    // Unsigned: the exact size and 0 pass, while size + 1 and -1 fail. Signed: size + 1 still
    // fails, while the negative totals pass.
    const Case cases[] = {{size, false, true},      {size + 1, false, false}, {0, false, true},
                          {-1, false, false},       {size + 1, true, false},  {-1, true, true},
                          {-2147483647, true, true}};
    for (const Case& c : cases) {
        const ChunkFile file("f.spr", withTotal(chunk.bytes(), c.total));
        const std::string error = errorOf([&] { file.chunks(c.signedTotal); });
        EXPECT_EQ(error, c.accepted ? "" : "Malformed PZ7W file: f.spr")
            << c.total << (c.signedTotal ? " signed" : " unsigned");
    }
}

TEST(ChunkFileTest, ChunksOfOtherIdsAndVersionsArePassedOverBySize) {
    ChunkWriter body;
    body.beginChunk(chunkId("JUNK"));
    body.writeInt(12345);
    body.endChunk();
    body.beginChunk(chunkId("SPRT"));
    body.writeShort(7);  // a version the reader does not know: skipped whole
    body.writeInt(-1);
    body.endChunk();
    body.beginChunk(chunkId("SPRT"));
    body.writeShort(1);
    body.writeShort(42);
    body.endChunk();
    body.beginChunk(chunkId("SPRT"));
    body.writeShort(2);
    body.writeShort(0);
    body.endChunk();
    const ChunkFile file("f.spr", body.container());
    std::vector<int> read;
    audiotest::LogRecorder log;
    // Only the version 1 and 2 SPRT chunks reach the callback; the JUNK chunk and the version 7
    // chunk are passed over by their sizes.
    const int chunks =
        file.forEachChunk(ChunkFile::SPRT, 1, 2, "sprites", [&](ChunkReader& in, int version) {
            read.push_back(in.readShort());
            EXPECT_TRUE(in.atEnd());
            // The callback returns how many items its chunk held; 0 for the version 2 chunk brings
            // the holds-no-sprites warning.
            return version == 1 ? 1 : 0;
        });
    EXPECT_EQ(read, (std::vector<int>{42, 0}));
    // 2 is the number of chunks read, not the sum 1 of the callback's results.
    EXPECT_EQ(chunks, 2);
    // What is skipped or holds nothing is named with its file, the known
    // other ids are not.
    EXPECT_EQ(
        log.count(lang::log::WARNING,
                  "Resource file f.spr: the SPRT chunk at byte offset 20 is skipped: it is of "
                  "version 7, and only versions 1 to 2 are read"),
        1);
    // The 8-byte container header, JUNK's 8-byte header and its 4-byte int put the version 7 chunk
    // at 20. That chunk's 14 bytes and the 12 of the version 1 chunk put the last at 46.
    EXPECT_EQ(log.count(lang::log::WARNING,
                        "Resource file f.spr: the SPRT chunk at byte offset 46 holds no sprites"),
              1);
    EXPECT_EQ(log.count(lang::log::WARNING, "JUNK"), 0);
}

TEST(ChunkFileTest, FaultsNameTheFileTheChunkAndTheOffset) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string error;
    };
    // Writes a raw SPRT header with a declared size and a different number of bytes after it.
    auto chunkOfSize = [](int declared, int actual) {
        ChunkWriter out;
        out.writeInt(chunkId("SPRT"));
        out.writeInt(declared);
        for (int i = 0; i < actual; ++i) out.writeByte(0);
        return out.container();
    };
    // A SPRT version 1 chunk whose payload after the version is whatever write puts there.
    auto payload = [](const std::function<void(ChunkWriter&)>& write) {
        ChunkWriter out;
        out.beginChunk(chunkId("SPRT"));
        out.writeShort(1);
        write(out);
        out.endChunk();
        return out.container();
    };
    // The chunk header sits at 8, and the first payload field at 18, after 8 + 8 + 2. The count
    // sits at 25, after the 7-byte "i.png", and 300 sprites at 14 bytes each need 4200.
    const Case cases[] = {
        {"negative size", chunkOfSize(-4, 4),
         "Malformed resource file f: chunk SPRT has the negative size -4 (chunk header, byte "
         "offset 8)"},
        {"size past the end", chunkOfSize(9, 4),
         "Malformed resource file f: chunk SPRT claims 9 bytes but 4 are left (chunk header, byte "
         "offset 8)"},
        {"half a header", std::vector<uint8_t>{'P', 'Z', '7', 'W', 0, 0, 0, 2, 'S', 'P'},
         "Malformed resource file f: a field runs past the end of the data (chunk header, byte "
         "offset 8)"},
        {"text longer than its chunk", payload([](ChunkWriter& out) { out.writeShort(10); }),
         "Malformed resource file f: a text of 10 bytes with 0 bytes left (chunk SPRT, byte "
         "offset 18)"},
        {"negative text length", payload([](ChunkWriter& out) { out.writeShort(-3); }),
         "Malformed resource file f: negative text length -3 (chunk SPRT, byte offset 18)"},
        {"count larger than the chunk", payload([](ChunkWriter& out) {
             out.writeUTF("i.png");
             out.writeShort(300);
         }),
         "Malformed resource file f: 300 sprites need at least 4200 bytes but 0 are left (chunk "
         "SPRT, byte offset 25)"},
        {"negative count", payload([](ChunkWriter& out) {
             out.writeUTF("i.png");
             out.writeShort(-1);
         }),
         "Malformed resource file f: negative sprites count -1 (chunk SPRT, byte offset 25)"},
    };
    for (const Case& c : cases) {
        const ChunkFile file("f", c.bytes);
        const std::string error = errorOf([&] {
            // Reads a text, then a count checked against 14 bytes per sprite; these two reads
            // raise the payload errors.
            file.forEachChunk(ChunkFile::SPRT, 1, 1, "sprites", [](ChunkReader& in, int) {
                in.readUTF();
                return in.readCount(14, "sprites");
            });
        });
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(ChunkFileTest, IdsAreShownAsTheirLetters) {
    EXPECT_EQ(ChunkReader::idText(ChunkFile::SPRT), "SPRT");
    EXPECT_EQ(ChunkReader::idText(ChunkFile::TXGP), "TXGP");
    // An id whose bytes are not letters is shown as eight hex digits.
    EXPECT_EQ(ChunkReader::idText(0x01020304), "0x01020304");
}

TEST(ChunkFileTest, MagicIsTheFirstFourBytes) {
    EXPECT_TRUE(ChunkFile("f", {'P', 'Z', '7', 'W'}).hasMagic());
    // Three bytes are too few even when they start the magic.
    EXPECT_FALSE(ChunkFile("f", {'P', 'Z', '7'}).hasMagic());
    EXPECT_FALSE(ChunkFile("f", {0, 5, 'a', 'b', 'c'}).hasMagic());
}

}  // namespace
}  // namespace game
