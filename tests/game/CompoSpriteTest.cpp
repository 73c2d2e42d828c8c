/*
 * Tests composite sprites: bounds from part offsets, and sets read from .cmp files whose part
 * names are resolved through a SpriteProvider over the bundled sheet. It also covers box placement
 * by anchor, rotated drawing, skipped version 2 extras, load errors and warnings, and parts
 * outliving the sheet. SpyImage records each region draw with the rotation origin in force. load
 * builds a set through a SheetProvider that lives only for the constructor call.
 */
#include "../HostileText.h"
#include "GameTestSupport.h"

#include <game/CompoSpriteSet.h>
#include <game/SpriteProvider.h>
#include <game/SpriteSheet.h>
#include <io/BundleInputStream.h>
#include <io/IOException.h>

#include "ChunkWriter.h"
#include "LogRecorder.h"
#include "RecordingContext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace game {
namespace {

// An image that keeps each region draw with the render state's rotation
// origin at that moment.
class SpyImage : public gr::RecordingImage {
public:
    struct Call {
        float x, y;
        math::float2 pivot;
    };

    // A 64 by 64 recording image whose region draws go to the override below.
    explicit SpyImage(gr::Context* context)
        : gr::RecordingImage(
              context, 64, 64,
              new gr::RecordingTexture(64, 64, 0, gr::SurfaceFormat::SURFACE_A8B8G8R8, 2)) {}

    // Records the position and the render state's pivot at the moment of the call; nothing is
    // drawn.
    void draw(gr::Context* context, float x, float y, float, float, const math::float2*) override {
        calls.push_back({x, y, context->getRenderState2D().pivot});
    }

    std::vector<Call> calls;
};

// Resolves part names by looking them up in a sheet it does not own.
class SheetProvider : public SpriteProvider {
public:
    explicit SheetProvider(SpriteSheet* sheet) : m_sheet(sheet) {}
    Sprite* getSprite(const std::string& name) override { return m_sheet->getSprite(name); }

private:
    SpriteSheet* m_sheet;
};

class CompoSpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useBundle();
        context = new gr::RecordingContext();
        sheet = new SpriteSheet(context.ptr(), "res/sheet.spr");
    }

    lang::Ptr<CompoSpriteSet> load(const std::string& name) {
        // The provider is a local, so the set must resolve every name while it is being
        // constructed.
        SheetProvider provider(sheet.ptr());
        io::BundleInputStream in(name);
        return new CompoSpriteSet(in, &provider);
    }

    lang::Ptr<gr::RecordingContext> context;
    lang::Ptr<SpriteSheet> sheet;
};

TEST_F(CompoSpriteTest, BoundsSurroundTheTruncatedOffsets) {
    // A sheet without an image, used only for sprite geometry.
    lang::Ptr<SpriteSheet> own = new SpriteSheet(static_cast<gr::Image*>(nullptr));
    Sprite* big = own->createSprite("big", 0, 0, 40, 20, 10, 5);
    Sprite* small = own->createSprite("small", 0, 0, 10, 10, 0, 0);
    struct Part {
        Sprite* sprite;
        float x, y;
    };
    struct Case {
        std::vector<Part> parts;
        int width, height, pivotX, pivotY;
    };
    const Case cases[] = {
        {{{big, 0, 0}}, 40, 20, 10, 5},
        {{{small, 0, 0}, {small, 20, -5}}, 30, 15, 0, 5},
        {{{small, -1.7f, 0}, {small, 1.7f, 0}}, 12, 10, 1, 0},
        {{}, 0, 0, 0, 0},
    };
    // big alone gives its own size and pivot. Two smalls at (0, 0) and (20, -5) span x 0 to 30 and
    // y -5 to 10: 30 by 15, with the origin 5 below the top. Offsets of ±1.7 truncate to ±1,
    // giving a width of 12 and pivot 1 where flooring would give 13. No parts give all zeros.
    for (const Case& c : cases) {
        CompoSprite compo;
        for (const Part& part : c.parts)
            compo.addSprite(part.sprite->getName(), part.x, part.y, part.sprite);
        EXPECT_EQ(std::vector<int>(
                      {compo.getWidth(), compo.getHeight(), compo.getPivotX(), compo.getPivotY()}),
                  std::vector<int>({c.width, c.height, c.pivotX, c.pivotY}));
    }
}

TEST_F(CompoSpriteTest, WriterFilesReadBackFieldByField) {
    lang::Ptr<CompoSpriteSet> set = load("res/compos.cmp");
    // The file holds three sets; "none" is not one of them.
    ASSERT_EQ(set->getCompoSprites().size(), 3u);
    CompoSprite* pair = set->getCompoSprite("pair");
    ASSERT_TRUE(pair);
    ASSERT_EQ(pair->getSpriteCount(), 2);
    EXPECT_EQ(pair->getSpriteEntry(0).spriteName, "red");
    // The part's sprite is the sheet's own object, resolved through the provider.
    EXPECT_EQ(pair->getSpriteEntry(0).sprite.ptr(), sheet->getSprite("red"));
    EXPECT_EQ(pair->getSpriteEntry(1).spriteName, "green");
    EXPECT_EQ(pair->getSpriteEntry(1).x, 20.f);
    EXPECT_EQ(pair->getSpriteEntry(1).y, -5.f);
    // red 16 x 16 with pivot (8, 8) at the origin, green 16 x 16 at (20, -5).
    EXPECT_EQ(std::vector<int>(
                  {pair->getWidth(), pair->getHeight(), pair->getPivotX(), pair->getPivotY()}),
              std::vector<int>({44, 19, 8, 8}));
    EXPECT_EQ(set->getCompoSprite("empty")->getSpriteCount(), 0);
    EXPECT_EQ(set->getCompoSprite("none"), nullptr);
}

TEST_F(CompoSpriteTest, AnchorsPlaceTheBoxAndPivotsPlaceTheOrigin) {
    lang::Ptr<CompoSpriteSet> set = load("res/compos.cmp");
    CompoSprite* pair = set->getCompoSprite("pair");
    struct Case {
        Anchor anchor;
        float x, y;
        float left, top;
    };
    // pair is 44 by 19 with pivot (8, 8). The pivot anchor puts the top-left at 100 - 8, BOTTOM
    // RIGHT at 100 - 44 and 100 - 19, and the centres at 100 - 22 and 100 - 9.
    const Case cases[] = {
        {Anchor(Anchor::TOP, Anchor::LEFT), 0, 0, 0, 0},
        {Anchor(Anchor::VPIVOT, Anchor::HPIVOT), 100, 100, 92, 92},
        {Anchor(Anchor::BOTTOM, Anchor::RIGHT), 100, 100, 56, 81},
        {Anchor(Anchor::VCENTER, Anchor::HCENTER), 100, 100, 78, 91},  // 19 >> 1 is 9
    };
    for (const Case& c : cases) {
        context->clearDraws();
        pair->draw(context.ptr(), c.x, c.y, c.anchor);
        context->flush();
        float minX = 1e9f, maxY = -1e9f;
        for (const auto& draw : context->draws())
            for (const math::float3& v : draw.positions) {
                minX = std::min(minX, v.x);
                maxY = std::max(maxY, v.y);
            }
        // These map clip coordinates back to pixels: x from -1..1 to 0..480, and y flipped from
        // 1..-1 to 0..320.
        EXPECT_NEAR((minX + 1) * 240, c.left, 1e-3) << c.anchor.vertical;
        EXPECT_NEAR((1 - maxY) * 160, c.top, 1e-3) << c.anchor.vertical;
    }
}

TEST_F(CompoSpriteTest, RotatedDrawTurnsOffsetsAndRestoresTheRotationOrigin) {
    lang::Ptr<SpyImage> image = new SpyImage(context.ptr());
    lang::Ptr<SpriteSheet> own = new SpriteSheet(image.ptr());
    CompoSprite compo;
    compo.addSprite("a", 0, 0, own->createSprite("a", 0, 0, 10, 10, 5, 5));
    compo.addSprite("b", 20, -5, own->createSprite("b", 0, 0, 4, 6, 1, 2));
    gr::RenderState2D& state = context->getRenderState2D();
    const float angle = static_cast<float>(M_PI / 2);
    state.angle = angle;
    // A quarter turn, with the origin set to (3, 4), which the draw must put back.
    state.rotation = {std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle)};
    state.pivot = math::float2(3, 4);
    // Each part goes to the origin plus its turned offset, less its own pivot, with the rotation
    // origin set to that pivot while it draws.
    compo.draw(context.ptr(), 100, 50, Anchor(Anchor::VPIVOT, Anchor::HPIVOT));
    ASSERT_EQ(image->calls.size(), 2u);
    // Part a: the origin itself, less its pivot.
    EXPECT_NEAR(image->calls[0].x, 95, 1e-4);
    EXPECT_NEAR(image->calls[0].y, 45, 1e-4);
    EXPECT_EQ(image->calls[0].pivot.x, 5);
    // Part b: (20, -5) turned a quarter is (5, 20).
    EXPECT_NEAR(image->calls[1].x, 100 + 5 - 1, 1e-4);
    EXPECT_NEAR(image->calls[1].y, 50 + 20 - 2, 1e-4);
    EXPECT_EQ(image->calls[1].pivot.x, 1);
    EXPECT_EQ(image->calls[1].pivot.y, 2);
    EXPECT_EQ(state.pivot.x, 3);
    EXPECT_EQ(state.pivot.y, 4);

    // A negative zero angle is no rotation: the origin is left alone.
    image->calls.clear();
    // -0.f compares equal to 0, so no turn applies: b lands at 100 + 20 - 1 and the origin stays
    // at 3.
    state.angle = -0.f;
    compo.draw(context.ptr(), 100, 50, Anchor(Anchor::VPIVOT, Anchor::HPIVOT));
    EXPECT_NEAR(image->calls[1].x, 100 + 20 - 1, 1e-4);
    EXPECT_EQ(image->calls[1].pivot.x, 3);
}

TEST_F(CompoSpriteTest, VersionTwoExtrasAreSkippedUnresolved) {
    lang::Ptr<CompoSpriteSet> set = load("res/compos2.cmp");
    CompoSprite* single = set->getCompoSprite("single");
    ASSERT_TRUE(single);
    // The version 2 file's extra fields are skipped, leaving one part at x 3.
    EXPECT_EQ(single->getSpriteCount(), 1);
    EXPECT_EQ(single->getSpriteEntry(0).x, 3.f);
}

TEST_F(CompoSpriteTest, BadFilesAreRefused) {
    const std::string missing = io::BundleInputStream("res/missing.cmp").toString();
    try {
        // missing.cmp names a sprite the sheet lacks; the exception names that sprite and the
        // file's bundle path.
        load("res/missing.cmp");
        ADD_FAILURE();
    } catch (const lang::Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Sprite \"no-such-sprite\" not loaded while loading " + missing);
    }
    const std::string headerless = io::BundleInputStream("res/sheet_headerless.spr").toString();
    try {
        // A sheet file without the container header is refused as a composite set, with the
        // container's error.
        load("res/sheet_headerless.spr");
        ADD_FAILURE();
    } catch (const io::IOException& e) {
        EXPECT_EQ(std::string(e.what()), "Malformed PZ7W file: " + headerless);
    }
}

// The name of a sprite that is not there is the file's: quoted as text to
// read.
TEST_F(CompoSpriteTest, NamesOfTheFileAreShownAsText) {
    for (const hostile::Word& word : hostile::words(32767)) {
        SCOPED_TRACE(word.what);
        reswriter::ChunkWriter out;
        out.beginChunk(reswriter::chunkId("COMP"));
        // One COMP chunk of version 1 holding one set, "composite", with one part at (0, 0) whose
        // sprite name is the hostile word.
        out.writeShort(1);
        out.writeShort(1);
        out.writeUTF("composite");
        out.writeShort(1);
        out.writeUTF(word.text);
        out.writeShort(0);
        out.writeShort(0);
        out.endChunk();
        std::string message;
        try {
            load(test::writeScratch("named.cmp", out.container()));
        } catch (const lang::Exception& e) {
            message = e.what();
        }
        // rfind from 0 tests that the message starts with the quoted prefix.
        EXPECT_EQ(message.rfind("Sprite \"", 0), 0u);
        EXPECT_TRUE(hostile::showsOnlyText(message, hostile::told(word)));
    }
}

TEST_F(CompoSpriteTest, SetsThatYieldNothingAreNamedInTheLog) {
    // Builds a COMP chunk of the given version holding count sets named "c", each with one part
    // "red" at (0, 0).
    auto compFile = [](int version, int count) {
        reswriter::ChunkWriter out;
        out.beginChunk(reswriter::chunkId("COMP"));
        out.writeShort(version);
        out.writeShort(count);
        for (int i = 0; i < count; ++i) {
            out.writeUTF("c");
            out.writeShort(1);
            out.writeUTF("red");
            out.writeShort(0);
            out.writeShort(0);
        }
        out.endChunk();
        return out.container();
    };
    struct Case {
        std::vector<uint8_t> bytes;
        std::vector<std::string> warnings;
    } cases[] = {
        {compFile(3, 1),
         {"the COMP chunk at byte offset 8 is skipped: it is of version 3, and only versions 1 to "
          "2 "
          "are read",
          "no COMP chunk of version 1 or 2 is read: the set holds no composite sprites"}},
        {compFile(1, 0), {"the COMP chunk at byte offset 8 holds no composite sprites"}},
        {compFile(1, 1), {}},
    };
    // Version 3 is skipped and leaves the set empty, with two warnings. A version 1 chunk with no
    // sets gives one warning, and one good set gives none.
    for (const Case& c : cases) {
        const std::string name = test::writeScratch("set.cmp", c.bytes);
        const std::string path = io::BundleInputStream(name).toString();
        audiotest::LogRecorder log;
        lang::Ptr<CompoSpriteSet> set = load(name);
        EXPECT_EQ(set->getCompoSprites().size(), c.warnings.empty() ? 1u : 0u);
        for (const std::string& warning : c.warnings)
            EXPECT_EQ(log.count(lang::log::WARNING, "Resource file " + path + ": " + warning), 1)
                << warning;
        // Counting every "Resource file" warning shows that no others were logged.
        EXPECT_EQ(log.count(lang::log::WARNING, "Resource file"), int(c.warnings.size()));
    }
}

TEST_F(CompoSpriteTest, PartsKeepTheirSpritesAfterTheSheetGoes) {
    lang::Ptr<CompoSpriteSet> set = load("res/compos.cmp");
    // The fixture drops its sheet, yet the set's parts still hold their sprites and draw.
    sheet.reset();
    context->clearDraws();
    set->getCompoSprite("pair")->draw(context.ptr(), 0, 0, Anchor());
    context->flush();
    ASSERT_FALSE(context->draws().empty());
    EXPECT_GT(context->draws()[0].vertexCount(), 0);
}

}  // namespace
}  // namespace game
