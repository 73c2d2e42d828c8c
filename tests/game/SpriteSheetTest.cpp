/*
 * Tests SpriteSheet loading from chunk files: sprite fields, texture coordinates, anchored and
 * scaled drawing, sprite lifetime after the sheet goes, and errors and warnings for bad files.
 * fields flattens a sheet's sprites into comparable records. drawn draws one sprite and turns the
 * recorded quad back into pixel corners of the 480 x 320 surface. sheetFile builds small sheet
 * files with ChunkWriter over the 16 x 16 other.png, named s0, s1 and so on with zero pivots.
 * Files are written to scratch, and errors are checked for the file's path.
 */
#include "../HostileText.h"
#include "GameTestSupport.h"

#include <game/SpriteSheet.h>
#include <io/BundleInputStream.h>
#include <io/IOException.h>

#include "ChunkWriter.h"
#include "LogRecorder.h"
#include "RecordingContext.h"

#include <gtest/gtest.h>

namespace game {
namespace {

class SpriteSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useBundle();
        context = new gr::RecordingContext();
    }

    struct Fields {
        std::string name;
        int x, y, width, height, pivotX, pivotY;
    };

    // Keeps the order of getSprites. The expected lists are alphabetical and compared index by
    // index, so they rely on that order.
    static std::vector<Fields> fields(const SpriteSheet& sheet) {
        std::vector<Fields> all;
        for (const auto& entry : sheet.getSprites()) {
            const Sprite& s = *entry.second;
            all.push_back({s.getName(), s.getPositionInSheetX(), s.getPositionInSheetY(),
                           s.getWidth(), s.getHeight(), s.getPivotX(), s.getPivotY()});
        }
        return all;
    }

    // The one quad the sprite's draw left: its corners x, y, x + w, y + h.
    std::vector<float> drawn(Sprite* sprite, float x, float y, Anchor anchor, float w = -1,
                             float h = -1) {
        // Old draws are cleared so that only this sprite's quad is recorded. A negative w picks
        // the natural-size draw overload.
        context->clearDraws();
        if (w < 0)
            sprite->draw(context.ptr(), x, y, anchor);
        else
            sprite->draw(context.ptr(), x, y, w, h, anchor);
        context->flush();
        EXPECT_EQ(context->draws().size(), 1u);
        // An empty result makes the callers' size checks fail instead of indexing a missing draw.
        if (context->draws().empty()) return {};
        const auto& p = context->draws().back().positions;
        // The quad's bounding box in clip space, with y pointing up, hence the flip when
        // converting back to pixels.
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        for (const math::float3& v : p) {
            minX = std::min(minX, v.x);
            minY = std::min(minY, v.y);
            maxX = std::max(maxX, v.x);
            maxY = std::max(maxY, v.y);
        }
        // Back from clip space to pixels of the 480 x 320 surface.
        return {(minX + 1) * 240, (1 - maxY) * 160, (maxX + 1) * 240, (1 - minY) * 160};
    }

    lang::Ptr<gr::RecordingContext> context;
};

TEST_F(SpriteSheetTest, WriterFilesReadBackFieldByField) {
    // The sheet's image path is relative to res/, so it loads res/images/sheet.png, a single image
    // 64 pixels wide.
    SpriteSheet sheet(context.ptr(), "res/sheet.spr");
    const std::vector<Fields> expected = {{"blue", 32, 0, 8, 7, 2, 3},
                                          {"green", 16, 0, 16, 16, 0, 0},
                                          {"red", 0, 0, 16, 16, 8, 8},
                                          // The later record of a name wins.
                                          {"twice", 16, 16, 2, 3, 1, 1},
                                          {"white", 40, 0, 24, 32, 12, 30}};
    const std::vector<Fields> got = fields(sheet);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(std::vector<int>({got[i].x, got[i].y, got[i].width, got[i].height, got[i].pivotX,
                                    got[i].pivotY}),
                  std::vector<int>({expected[i].x, expected[i].y, expected[i].width,
                                    expected[i].height, expected[i].pivotX, expected[i].pivotY}))
            << got[i].name;
    }
    // The image is named relative to the sheet's folder.
    ASSERT_EQ(context->loadedFiles().size(), 1u);
    EXPECT_EQ(context->loadedFiles()[0], "res/images/sheet.png");
    EXPECT_EQ(sheet.getImage()->width(), 64);

    // A file without a chunk header must give the same names, heights and pivots.
    SpriteSheet headerless(context.ptr(), "res/sheet_headerless.spr");
    const std::vector<Fields> old = fields(headerless);
    ASSERT_EQ(old.size(), got.size());
    for (size_t i = 0; i < old.size(); ++i) {
        EXPECT_EQ(old[i].name, got[i].name);
        EXPECT_EQ(old[i].pivotY, got[i].pivotY);
        EXPECT_EQ(old[i].height, got[i].height);
    }
}

TEST_F(SpriteSheetTest, TextureCoordinatesAreFractionsOfTheTexture) {
    SpriteSheet sheet(context.ptr(), "res/sheet.spr");
    const math::float2* uv = sheet.getSprite("blue")->getTextureCoordinates();
    // Top-left, top-right, bottom-left, bottom-right of (32, 0, 8 x 7) in 64 x 32.
    EXPECT_FLOAT_EQ(uv[0].x, 0.5f);
    EXPECT_FLOAT_EQ(uv[0].y, 0.f);
    // The right edge is (x + w) / texture width = (32 + 8) / 64, and the bottom is 7 / 32.
    EXPECT_FLOAT_EQ(uv[1].x, 40.f / 64);
    EXPECT_FLOAT_EQ(uv[2].y, 7.f / 32);
    EXPECT_FLOAT_EQ(uv[3].x, 40.f / 64);
    EXPECT_FLOAT_EQ(uv[3].y, 7.f / 32);
}

TEST_F(SpriteSheetTest, AnchorsMoveTheBoxAgainstThePoint) {
    SpriteSheet sheet(context.ptr(), "res/sheet.spr");
    Sprite* blue = sheet.getSprite("blue");    // 8 x 7, pivot (2, 3)
    Sprite* white = sheet.getSprite("white");  // 24 x 32, pivot (12, 30)
    struct Case {
        Sprite* sprite;
        Anchor anchor;
        float left, top;
    };
    // The point is (100, 10). For blue, centring subtracts 8 >> 1 = 4 and 7 >> 1 = 3, giving (96,
    // 7). Bottom-right subtracts the full size, giving (92, 3). The pivots subtract (2, 3), giving
    // (98, 7). White's pivot (12, 30) gives (88, -20), and BASELINE gives the same top as VPIVOT
    // for both sprites.
    const Case cases[] = {
        {blue, Anchor(Anchor::TOP, Anchor::LEFT), 100, 10},
        {blue, Anchor(Anchor::VCENTER, Anchor::HCENTER), 96, 7},  // odd height: 7 >> 1
        {blue, Anchor(Anchor::BOTTOM, Anchor::RIGHT), 92, 3},
        {blue, Anchor(Anchor::BASELINE, Anchor::HPIVOT), 98, 7},
        {white, Anchor(Anchor::VPIVOT, Anchor::HPIVOT), 88, -20},
        {white, Anchor(Anchor::BASELINE, Anchor::HPIVOT), 88, -20},
        {white, Anchor(7, 9), 100, 10},  // unknown values subtract nothing
    };
    for (const Case& c : cases) {
        const std::vector<float> box = drawn(c.sprite, 100, 10, c.anchor);
        ASSERT_EQ(box.size(), 4u);
        EXPECT_NEAR(box[0], c.left, 1e-3) << c.sprite->getName() << " " << c.anchor.vertical;
        EXPECT_NEAR(box[1], c.top, 1e-3) << c.sprite->getName() << " " << c.anchor.vertical;
        // The box keeps the sprite's own size, whatever the anchor.
        EXPECT_NEAR(box[2] - box[0], c.sprite->getWidth(), 1e-3);
        EXPECT_NEAR(box[3] - box[1], c.sprite->getHeight(), 1e-3);
    }
}

TEST_F(SpriteSheetTest, ScaledDrawKeepsTheOffsetsOfTheNaturalSize) {
    lang::Ptr<SpriteSheet> sheet =
        new SpriteSheet(context->createImage(256, 256, 0, gr::SurfaceFormat::SURFACE_A8B8G8R8, 2));
    // A sheet built straight from an image, with a 100 x 40 sprite and zero pivot.
    Sprite* wide = sheet->createSprite("wide", 0, 0, 100, 40, 0, 0);
    const std::vector<float> box =
        drawn(wide, 200, 100, Anchor(Anchor::BOTTOM, Anchor::HCENTER), 200, 80);
    // Offsets come from the natural size: left = 200 - 100 / 2 = 150 and top = 100 - 40 = 60. The
    // box then spans the requested 200 x 80, to 350 and 140.
    EXPECT_NEAR(box[0], 150, 1e-3);
    EXPECT_NEAR(box[1], 60, 1e-3);
    EXPECT_NEAR(box[2], 350, 1e-3);
    EXPECT_NEAR(box[3], 140, 1e-3);
}

TEST_F(SpriteSheetTest, SpritesOutliveTheirSheet) {
    lang::Ptr<Sprite> kept;
    {
        lang::Ptr<SpriteSheet> sheet = new SpriteSheet(context.ptr(), "res/sheet.spr");
        kept = sheet->getSprite("red");
        EXPECT_EQ(kept->getSheet(), sheet.ptr());
        lang::Ptr<Sprite> replaced = sheet->getSprite("green");
        // Redefining green detaches the old sprite, whose sheet pointer becomes null.
        sheet->createSprite("green", 0, 0, 1, 1, 0, 0);
        EXPECT_EQ(replaced->getSheet(), nullptr);
    }
    // Once the sheet is destroyed, the sprite held by Ptr survives with a null sheet.
    EXPECT_EQ(kept->getSheet(), nullptr);
    // Still drawable from its own image.
    EXPECT_EQ(drawn(kept.ptr(), 0, 0, Anchor()).size(), 4u);
}

TEST_F(SpriteSheetTest, EveryTruncationIsAnErrorNamingTheFile) {
    const std::vector<uint8_t> whole = test::bundleFile("res/sheet.spr");
    // The image is copied beside the scratch files so the sheet's relative image name still
    // resolves.
    test::writeScratch("images/sheet.png", test::bundleFile("res/images/sheet.png"));
    // Every prefix, from empty up to one byte short, must throw an IOException whose message names
    // the file.
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::string name = test::writeScratch(
            "truncated_sheet.spr", std::vector<uint8_t>(whole.begin(), whole.begin() + length));
        try {
            SpriteSheet sheet(context.ptr(), name);
            ADD_FAILURE() << length << " bytes were read as a sheet";
        } catch (const io::IOException& e) {
            EXPECT_NE(std::string(e.what()).find("truncated_sheet.spr"), std::string::npos)
                << e.what();
        }
    }
}

TEST_F(SpriteSheetTest, AnotherChunkBeforeTheSheetIsSkipped) {
    reswriter::ChunkWriter out;
    // A COMP chunk comes first and must be skipped to reach SPRT.
    out.beginChunk(reswriter::chunkId("COMP"));
    out.writeShort(1);
    out.writeShort(0);
    out.endChunk();
    out.beginChunk(reswriter::chunkId("SPRT"));
    out.writeShort(1);
    out.writeUTF("../res/images/other.png");
    out.writeShort(1);
    out.writeUTF("only");
    // Six shorts per sprite: x, y, width, height, pivot x, pivot y, so only's pivot y is 6.
    for (int v : {1, 2, 3, 4, 5, 6}) out.writeShort(v);
    out.endChunk();
    SpriteSheet sheet(context.ptr(), test::writeScratch("skip.spr", out.container()));
    ASSERT_EQ(sheet.getSprites().size(), 1u);
    EXPECT_EQ(sheet.getSprite("only")->getPivotY(), 6);
    // "../res/images/other.png" relative to scratch resolves to "res/images/other.png".
    EXPECT_EQ(context->loadedFiles().back(), "res/images/other.png");
}

// A sheet chunk of the given version over other.png (16 x 16) with the given
// sprite rectangles.
std::vector<uint8_t> sheetFile(int version, const std::vector<std::vector<int>>& rects,
                               bool headerless = false) {
    reswriter::ChunkWriter out;
    // The headerless form writes no chunk header and version, and returns the raw bytes instead of
    // a container.
    if (!headerless) {
        out.beginChunk(reswriter::chunkId("SPRT"));
        out.writeShort(version);
    }
    out.writeUTF("../res/images/other.png");
    out.writeShort(static_cast<int>(rects.size()));
    for (size_t i = 0; i < rects.size(); ++i) {
        out.writeUTF("s" + std::to_string(i));
        for (int v : rects[i]) out.writeShort(v);
        // Each rectangle is followed by a zero pivot.
        for (int pivot : {0, 0}) out.writeShort(pivot);
    }
    if (headerless) return out.bytes();
    out.endChunk();
    return out.container();
}

TEST_F(SpriteSheetTest, SheetsThatYieldNoSpritesAreNamedInTheLog) {
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        std::string warning;
    } cases[] = {
        {"v2.spr", sheetFile(2, {{0, 0, 4, 4}}),
         "the SPRT chunk at byte offset 8 is skipped: it is of version 2, and only version 1 is "
         "read"},
        {"v2.spr", sheetFile(2, {{0, 0, 4, 4}}),
         "no SPRT chunk of version 1 is read: the sheet holds no sprites"},
        {"none.spr", sheetFile(1, {}), "the SPRT chunk at byte offset 8 holds no sprites"},
        {"none_headerless.spr", sheetFile(1, {}, true), "the headerless sheet holds no sprites"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        const std::string name = test::writeScratch(c.file, c.bytes);
        // The path as the stream prints it, so the expected log line matches the reader's message.
        const std::string path = io::BundleInputStream(name).toString();
        audiotest::LogRecorder log;
        SpriteSheet sheet(context.ptr(), name);
        EXPECT_TRUE(sheet.getSprites().empty());
        EXPECT_EQ(log.count(lang::log::WARNING, "Resource file " + path + ": " + c.warning), 1);
    }
    // A sheet with sprites says nothing.
    audiotest::LogRecorder log;
    // A sheet that yields sprites logs no warning starting with "Resource file".
    SpriteSheet sheet(context.ptr(), test::writeScratch("one.spr", sheetFile(1, {{0, 0, 4, 4}})));
    EXPECT_EQ(log.count(lang::log::WARNING, "Resource file"), 0);
}

TEST_F(SpriteSheetTest, SpritesOutsideTheirImageAreRefused) {
    struct Case {
        std::vector<int> rect;
        bool inside;
    } cases[] = {
        {{0, 0, 16, 16}, true},  {{15, 15, 1, 1}, true},  {{16, 0, 0, 0}, true},
        {{1, 0, 16, 16}, false}, {{0, 1, 16, 16}, false}, {{-1, 0, 4, 4}, false},
        {{0, -1, 4, 4}, false},  {{0, 0, -4, 4}, false},  {{0, 0, 4, -4}, false},
    };
    for (const Case& c : cases) {
        const std::string name =
            test::writeScratch("rect.spr", sheetFile(1, {{0, 0, 2, 2}, c.rect}));
        const std::string path = io::BundleInputStream(name).toString();
        std::string message;
        try {
            SpriteSheet sheet(context.ptr(), name);
        } catch (const io::IOException& e) {
            message = e.what();
        }
        const std::string rect = std::to_string(c.rect[0]) + "," + std::to_string(c.rect[1]) + " " +
                                 std::to_string(c.rect[2]) + "x" + std::to_string(c.rect[3]);
        EXPECT_EQ(message, c.inside ? ""
                                    : "Sprite \"s1\" of " + path + " (" + rect +
                                          ") lies outside its 16x16 image")
            << rect;
    }
}

// A sprite's name is the file's: quoted as text to read.
TEST_F(SpriteSheetTest, NamesOfTheFileAreShownAsText) {
    // As long as the file's texts may be.
    for (const hostile::Word& word : hostile::words(32767)) {
        SCOPED_TRACE(word.what);
        // Each hostile word becomes the sprite's name with a 32 x 32 rectangle on the 16 x 16
        // image, so loading always fails. The message must start with `Sprite "` and show the name
        // only as text.
        reswriter::ChunkWriter out;
        out.beginChunk(reswriter::chunkId("SPRT"));
        out.writeShort(1);
        out.writeUTF("../res/images/other.png");
        out.writeShort(1);
        out.writeUTF(word.text);
        for (int v : {0, 0, 32, 32, 0, 0}) out.writeShort(v);
        out.endChunk();
        std::string message;
        try {
            SpriteSheet sheet(context.ptr(), test::writeScratch("named.spr", out.container()));
        } catch (const io::IOException& e) {
            message = e.what();
        }
        EXPECT_EQ(message.rfind("Sprite \"", 0), 0u);
        EXPECT_TRUE(hostile::showsOnlyText(message, hostile::told(word)));
    }
}

}  // namespace
}  // namespace game
