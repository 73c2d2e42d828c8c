/*
 * Checks BitmapFont over a recording context, with res/fonts/ab.fnt loaded fresh in SetUp. It
 * covers glyph sprites and metrics, widths counted in UTF-8 characters and where drawString puts
 * each quad under each anchor. It also covers filtering, the warnings for characters without a
 * glyph, and duplicate, replaced or malformed records. The draw helper clears the context, makes
 * one drawString call and returns only that call's quads.
 */
#include <game/BitmapFont.h>
#include <io/BundleInputStream.h>
#include <io/IOException.h>
#include <lang/string.h>

#include "ChunkWriter.h"
#include "FontTestSupport.h"
#include "GameTestSupport.h"
#include "LogRecorder.h"
#include "RecordingContext.h"

#include <gtest/gtest.h>

#include <climits>

namespace game {
namespace {

// res/fonts/ab.fnt: "A" 10 x 24 with baseline 20, "B" 12 x 30 with baseline
// 18, the fullwidth "A" (U+FF21) 8 x 8 with baseline 8; leading 30, tracking 2.
const char* const FULLWIDTH_A = "\xEF\xBC\xA1";

class BitmapFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useBundle();
        context = new gr::RecordingContext();
        font = new BitmapFont(context.ptr(), "res/fonts/ab.fnt");
    }

    // The defaults 0 and INT_MAX pick the whole-text overload; any other range goes through the
    // ranged overload.
    std::vector<test::Quad> draw(const std::string& text, float x, float y, Anchor anchor,
                                 int start = 0, int count = INT_MAX) {
        context->clearDraws();
        if (start == 0 && count == INT_MAX)
            font->drawString(context.ptr(), text, x, y, anchor);
        else
            font->drawString(context.ptr(), text, start, count, x, y, anchor);
        return test::drawnQuads(*context);
    }

    lang::Ptr<gr::RecordingContext> context;
    lang::Ptr<BitmapFont> font;
};

TEST_F(BitmapFontTest, GlyphsAreSpritesNamedByCodeWithTheirPivotOnTheBaseline) {
    // Ascent is the largest baseline, A's 20. Descent is the largest height below a baseline: B's
    // 30 - 18 = 12, against 4 for A and 0 for the fullwidth A.
    EXPECT_EQ(font->getMaxAscending(), 20);
    EXPECT_EQ(font->getMaxDescending(), 12);
    EXPECT_EQ(font->getLeading(), 30);
    EXPECT_EQ(font->getTracking(), 2);
    struct Case {
        const char* name;
        int code, x, y, width, height, baseline;
    } cases[] = {{"65", 'A', 0, 0, 10, 24, 20},
                 {"66", 'B', 10, 0, 12, 30, 18},
                 {"65313", 0xFF21, 22, 0, 8, 8, 8}};
    ASSERT_EQ(font->getSheet()->getSprites().size(), 3u);
    for (const Case& c : cases) {
        // Sprites are named by the decimal code, so U+FF21 is "65313", and getGlyph returns that
        // same sprite.
        Sprite* glyph = font->getSheet()->getSprite(c.name);
        ASSERT_NE(glyph, nullptr) << c.name;
        EXPECT_EQ(font->getGlyph(c.code), glyph);
        // The pivot is (0, baseline), so a glyph drawn at y reaches baseline pixels above it.
        EXPECT_EQ(std::vector<int>({glyph->getPositionInSheetX(), glyph->getPositionInSheetY(),
                                    glyph->getWidth(), glyph->getHeight(), glyph->getPivotX(),
                                    glyph->getPivotY()}),
                  std::vector<int>({c.x, c.y, c.width, c.height, 0, c.baseline}))
            << c.name;
    }
}

TEST_F(BitmapFontTest, HeaderlessFileGivesTheSameFont) {
    BitmapFont headerless(context.ptr(), "res/fonts/ab_headerless.fnt");
    EXPECT_EQ(headerless.getMaxAscending(), 20);
    EXPECT_EQ(headerless.getLeading(), 30);
    EXPECT_EQ(headerless.getTracking(), 2);
    for (const std::string& text :
         {std::string("AB"), std::string("AxB"), std::string(FULLWIDTH_A) + "A"})
        EXPECT_EQ(headerless.getStringWidth(text, 0, INT_MAX),
                  font->getStringWidth(text, 0, INT_MAX));
}

TEST_F(BitmapFontTest, WidthsCountCharactersAndMissingOnesAddOnlyTracking) {
    struct Case {
        std::string text;
        int start, count, width;
    } cases[] = {
        {"AB", 0, INT_MAX, 24},
        {"AxB", 0, INT_MAX, 26},
        {"", 0, INT_MAX, 0},
        {"x", 0, INT_MAX, 0},
        {"xx", 0, INT_MAX, 2},
        {"AxB", 1, 5, 14},
        {"AxB", -3, 1, 10},
        {"AxB", 2, 0, 0},
        {"AxB", 7, 1, 0},
        {"AxB", 1, -1, 0},
        // Characters, not bytes.
        {std::string(FULLWIDTH_A) + "A", 0, 1, 8},
        {std::string(FULLWIDTH_A) + "A", 1, 1, 10},
        {"\xC3\xA9"
         "A",
         1, 1, 10},
    };
    // "AB" is 10 + 2 + 12 = 24, with tracking only between characters; "x" alone adds nothing and
    // "xx" one tracking. A negative start is clamped, so (-3, 1) measures "A"; a start at or past
    // the end, or a count of zero or less, gives 0. Starts count characters, so after the two-byte
    // é, index 1 is "A".
    for (const Case& c : cases)
        EXPECT_EQ(font->getStringWidth(c.text, c.start, c.count), c.width)
            << c.text << " " << c.start << " " << c.count;
}

TEST_F(BitmapFontTest, GlyphsHangFromTheBaselineAndMissingOnesDoNotAdvance) {
    // At baseline 50, A (baseline 20, 24 high) spans y 30 to 54 and B (baseline 18) spans 32 to
    // 62. B starts at 112, after A's 10 and one tracking of 2: the missing x adds no tracking
    // here, unlike its 2 in getStringWidth.
    const std::vector<test::Quad> q = draw("AxB", 100, 50, Anchor(Anchor::BASELINE, Anchor::LEFT));
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(std::vector<float>({q[0].left, q[0].top, q[0].right, q[0].bottom}),
              std::vector<float>({100, 30, 110, 54}));
    EXPECT_EQ(std::vector<float>({q[1].left, q[1].top, q[1].right, q[1].bottom}),
              std::vector<float>({112, 32, 124, 62}));
    EXPECT_EQ(q[0].texture, font->getSheet()->getImage()->getTexture());
}

TEST_F(BitmapFontTest, AnchorsMoveTheBaselineAndTheStart) {
    // "AB" is 24 wide; max ascent 20, max descent 12.
    struct Case {
        int vertical, horizontal;
        float left, baseline;
    } cases[] = {
        {Anchor::TOP, Anchor::LEFT, 100, 70},
        {Anchor::VCENTER, Anchor::HCENTER, 88, 54},
        {Anchor::BOTTOM, Anchor::RIGHT, 76, 38},
        {Anchor::BASELINE, Anchor::HPIVOT, 100, 50},
        {Anchor::VPIVOT, 7, 100, 50},
    };
    // With "AB" 24 wide at (100, 50): TOP lowers the baseline by the ascent to 70, VCENTER puts
    // the top at 50 - 16 so the baseline is 54, and BOTTOM lifts it by the descent to 38. HCENTER
    // starts 12 to the left and RIGHT 24; the unknown horizontal value 7 lands like LEFT.
    for (const Case& c : cases) {
        const std::vector<test::Quad> q = draw("AB", 100, 50, Anchor(c.vertical, c.horizontal));
        ASSERT_EQ(q.size(), 2u);
        EXPECT_FLOAT_EQ(q[0].left, c.left) << c.vertical << " " << c.horizontal;
        EXPECT_FLOAT_EQ(q[0].top, c.baseline - 20) << c.vertical << " " << c.horizontal;
    }
    // TOP at y = 0 puts the baseline at the max ascent.
    const std::vector<test::Quad> top = draw("B", 0, 0, Anchor(Anchor::TOP, Anchor::LEFT));
    ASSERT_EQ(top.size(), 1u);
    // B's baseline field is 18, so its top sits at 2.
    EXPECT_FLOAT_EQ(top[0].top, 20 - 18);
}

TEST_F(BitmapFontTest, RangesDrawTheirCharactersAndEmptyTextsNothing) {
    const std::vector<test::Quad> q =
        draw("AxBA", 100, 50, Anchor(Anchor::TOP, Anchor::RIGHT), 1, 2);
    // Only B is drawn: x has no glyph and the final A is outside the range.
    ASSERT_EQ(q.size(), 1u);
    // "xB": 12 + 2 wide, so B starts 14 to the left, after the missing x.
    EXPECT_FLOAT_EQ(q[0].left, 86);
    EXPECT_TRUE(draw("", 0, 0, Anchor()).empty());
    EXPECT_TRUE(draw("AB", 0, 0, Anchor(), 2, 5).empty());
}

TEST_F(BitmapFontTest, FilterKeepsWhatHasAGlyph) {
    EXPECT_EQ(font->filter(std::string("AxB!") + FULLWIDTH_A), std::string("AB") + FULLWIDTH_A);
    EXPECT_EQ(font->filter(""), "");
    EXPECT_TRUE(font->isCharacterSupported('A'));
    EXPECT_TRUE(font->isCharacterSupported(0xFF21));
    EXPECT_FALSE(font->isCharacterSupported('x'));
    // The code -223 shares its low 16 bits with U+FF21 yet is not supported, so codes are not cut
    // to 16 bits.
    EXPECT_FALSE(font->isCharacterSupported(0xFF21 - 0x10000));
}

// Texts are drawn every frame: a character the font lacks is named once, with
// the font, whichever texts have it; only drawing leaves it out.
TEST_F(BitmapFontTest, AMissingCharacterIsWarnedOfOncePerFont) {
    audiotest::LogRecorder log;
    for (int frame = 0; frame < 3; ++frame) {
        draw("Aim & fire, A!", 0, 0, Anchor());
        draw("B&\n\xC3\xA9", 0, 0, Anchor());
    }
    // y lies outside the drawn range, and the width and filter calls do not warn, so neither y nor
    // z is named.
    draw("ABy", 0, 0, Anchor(), 0, 2);
    font->getStringWidth("z", 0, INT_MAX);
    font->filter("z");
    const std::string font = "Font res/fonts/ab.fnt has no glyph for ";
    struct Case {
        const char* shown;
        int count;
    } cases[] = {{"\"&\" (U+0026)", 1}, {"\"i\" (U+0069)", 1}, {"\",\" (U+002C)", 1},
                 {"\"!\" (U+0021)", 1}, {"(U+000A)", 1},       {"\"\xC3\xA9\" (U+00E9)", 1},
                 {"\"y\"", 0},          {"\"z\"", 0}};
    // Printable characters are quoted before their code; the newline is shown by its code alone.
    for (const Case& c : cases)
        EXPECT_EQ(log.count(lang::log::WARNING, font + c.shown), c.count) << c.shown;
    // Eleven distinct characters lack glyphs: i, m, space, &, f, r, e, comma and ! in the first
    // text, and newline and é in the second. The & found in both is counted once, and the three
    // frames add nothing.
    EXPECT_EQ(log.count(lang::log::WARNING, "no glyph for"), 11);  // m, space, f, r, e too

    // A second font of the same file warns on its own.
    BitmapFont again(context.ptr(), "res/fonts/ab.fnt");
    again.drawString(context.ptr(), "&", 0, 0, Anchor());
    EXPECT_EQ(log.count(lang::log::WARNING, font + "\"&\""), 2);

    // One that would turn the line around, or not show, is named by its code
    // alone.
    draw("\xE2\x80\xAE\xEF\xBB\xBF", 0, 0, Anchor());
    EXPECT_EQ(log.count(lang::log::WARNING, font + "(U+202E)"), 1);
    EXPECT_EQ(log.count(lang::log::WARNING, font + "(U+FEFF)"), 1);
}

TEST_F(BitmapFontTest, AFontShortOfManyCharactersNamesTheFirstOnly) {
    audiotest::LogRecorder log;
    std::u32string many;
    for (char32_t c = 0x4E00; c < 0x4E00 + 2 * BitmapFont::MAX_REPORTED; ++c) many.push_back(c);
    for (int frame = 0; frame < 2; ++frame) draw(lang::string::toUTF8string(many), 0, 0, Anchor());
    // Only the first MAX_REPORTED characters are named, across both frames, followed by one
    // summary warning.
    EXPECT_EQ(log.count(lang::log::WARNING, "no glyph for"), int(BitmapFont::MAX_REPORTED));
    EXPECT_EQ(log.count(lang::log::WARNING, "Font res/fonts/ab.fnt lacks more characters"), 1);
    EXPECT_EQ(log.count(lang::log::WARNING, ""), int(BitmapFont::MAX_REPORTED) + 1);
}

TEST_F(BitmapFontTest, ALaterGlyphOfACodeReplacesTheEarlier) {
    BitmapFont twice(context.ptr(), "res/fonts/twice.fnt");
    // One sprite remains for A, and the width 8 comes from the record that replaced the earlier
    // one.
    EXPECT_EQ(twice.getStringWidth("A", 0, INT_MAX), 8);
    EXPECT_EQ(twice.getSheet()->getSprites().size(), 1u);
    // Metrics take every record.
    EXPECT_EQ(twice.getMaxAscending(), 20);
    EXPECT_EQ(twice.getMaxDescending(), 4);
    EXPECT_EQ(twice.getLeading(), 0);
}

TEST_F(BitmapFontTest, ASecondFontChunkReplacesTheFirstWhole) {
    reswriter::ChunkWriter out;
    // Two FONT chunks: the first holds glyph A with leading 30 and tracking 2, the second glyph B
    // with leading 40 and tracking 3. Each glyph record is code, x, y, width, height and baseline.
    for (int code : {'A', 'B'}) {
        out.beginChunk(reswriter::chunkId("FONT"));
        out.writeShort(1);
        out.writeUTF("../res/fonts/glyphs.png");
        out.writeShort(code == 'A' ? 30 : 40);
        out.writeShort(code == 'A' ? 2 : 3);
        out.writeShort(1);
        for (int v : {code, 0, 0, 10, 24, 20}) out.writeShort(v);
        out.endChunk();
    }
    BitmapFont two(context.ptr(), test::writeScratch("font_two_chunks.fnt", out.container()));
    // Nothing of the first chunk survives: A is unsupported and the metrics are the second
    // chunk's.
    EXPECT_FALSE(two.isCharacterSupported('A'));
    EXPECT_TRUE(two.isCharacterSupported('B'));
    EXPECT_EQ(two.getSheet()->getSprites().size(), 1u);
    EXPECT_EQ(two.getLeading(), 40);
    EXPECT_EQ(two.getTracking(), 3);
    context->clearDraws();
    two.drawString(context.ptr(), "AB", 0, 0, Anchor());
    const std::vector<test::Quad> q = test::drawnQuads(*context);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].texture, two.getSheet()->getImage()->getTexture());
}

// A font file of one "FONT" chunk: leading 20, no tracking, the glyphs as
// code, x, y, width, height and baseline.
std::vector<uint8_t> fontFile(const std::string& image,
                              const std::vector<std::vector<int>>& glyphs) {
    reswriter::ChunkWriter out;
    out.beginChunk(reswriter::chunkId("FONT"));
    out.writeShort(1);
    out.writeUTF(image);
    for (int v : {20, 0, static_cast<int>(glyphs.size())}) out.writeShort(v);
    for (const std::vector<int>& glyph : glyphs)
        for (int v : glyph) out.writeShort(v);
    out.endChunk();
    return out.container();
}

TEST_F(BitmapFontTest, AGlyphOutsideItsImageIsRefused) {
    // The sheet image is 64 x 32.
    const std::string name = test::writeScratch(
        "fonts/outside.fnt", fontFile("../../res/images/sheet.png",
                                      {{'A', 0, 0, 10, 16, 12}, {'C', 60, 0, 10, 16, 12}}));
    const std::string path = io::BundleInputStream(name).toString();
    try {
        // C spans x 60 to 70, past the image width of 64, while A at 0 to 10 fits. The message
        // names C by its code 67 and the file by its bundle path.
        BitmapFont(context.ptr(), name);
        ADD_FAILURE() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Glyph 67 of " + path + " (60,0 10x16) lies outside its 64x32 image");
    }
}

TEST_F(BitmapFontTest, AMissingImageOrFileFails) {
    EXPECT_THROW(BitmapFont(context.ptr(), test::writeScratch("font_no_image.fnt",
                                                              fontFile("no_such_glyphs.png", {}))),
                 io::IOException);
    EXPECT_THROW(BitmapFont(context.ptr(), "res/fonts/no_such_font.fnt"), io::IOException);
}

}  // namespace
}  // namespace game
