/*
 * Checks SystemFont against a recording graphics context: how a name and style are looked up, what
 * the metrics and widths come to, and how drawString turns a text into one textured quad. Labels
 * are cached in the process-wide LabelPool. The fixture therefore clears the pool before each
 * test, and tests count its entries and each texture's blts() to tell a newly rendered label from
 * a reused one. Lookup tests build fonts with a null context and only read metrics. Drawing goes
 * through the fixture's context, whose recorded quads the draw helpers return.
 */
#include <game/LabelPool.h>
#include <game/SystemFont.h>
#include <lang/Exception.h>

#include "FontTestSupport.h"
#include "RecordingContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>

namespace game {
namespace {

// Installed by the set-up script (fonts-dejavu-core, fonts-liberation2).
const char* const SANS = "DejaVuSans";

// Builds a font with a null context and returns the message of the lang::Exception the constructor
// throws, or "(made)" when it succeeds, so a table of cases can compare outcomes as plain strings.
std::string failure(const std::string& name, int size, int style) {
    try {
        SystemFont font(nullptr, name, size, -1, style);
    } catch (const lang::Exception& e) {
        return e.what();
    }
    return "(made)";
}

class SystemFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        // LabelPool is a singleton that outlives each test, so labels left by an earlier test
        // would throw off the size counts.
        LabelPool::instance().clear();
        context = new gr::RecordingContext();
        font = new SystemFont(context.ptr(), SANS, 20, -1, 0);
    }

    // Clears the recorded draws first, so the quads returned are only those of this one drawString
    // call.
    std::vector<test::Quad> draw(SystemFont& f, const std::string& text, float x, float y,
                                 Anchor anchor = Anchor()) {
        context->clearDraws();
        f.drawString(context.ptr(), text, x, y, anchor);
        return test::drawnQuads(*context);
    }
    std::vector<test::Quad> draw(const std::string& text, float x, float y,
                                 Anchor anchor = Anchor()) {
        return draw(*font, text, x, y, anchor);
    }
    static gr::RecordingTexture* texture(const test::Quad& q) {
        return dynamic_cast<gr::RecordingTexture*>(q.texture);
    }

    lang::Ptr<gr::RecordingContext> context;
    lang::Ptr<SystemFont> font;
};

// Lookup takes the name exactly as given. A difference in case or blanks, an empty name, and a
// size of zero or below all end in the same not-available message. That message is also checked
// before the style, so the last case, with style 1, still reports the name.
TEST(SystemFontLookUp, FontsNotInstalledUnderThatExactNameAreNotAvailable) {
    struct Case {
        std::string name;
        int size, style;
    } cases[] = {
        {"NoSuchFontXYZ", 20, 0},
        // fontconfig would match these, ignoring case and blanks.
        {"dejavusans", 20, 0},
        {"DejaVu  Sans", 20, 0},
        {"DejaVuSans ", 20, 0},
        {"", 20, 0},
        {SANS, 0, 0},
        {SANS, -5, 0},
        // Not found wins over a wrong style.
        {"NoSuchFontXYZ", 20, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure(c.name, c.size, c.style), "Font " + c.name + " is not available.")
            << c.name << " " << c.size;
    // A name is never cut at a NUL byte.
    EXPECT_NE(failure(std::string("DejaVuSans\0Bold", 15), 20, 0), "(made)");
}

// The message names the style: 1 as Bold, 2 as Italic, and anything outside them, such as 7, as
// Unknown; style 0 is the only one this font opens with.
TEST(SystemFontLookUp, OnlyStyleZeroExists) {
    EXPECT_EQ(failure(SANS, 20, 1), "Style Bold is not available for font DejaVuSans.");
    EXPECT_EQ(failure(SANS, 20, 2), "Style Italic is not available for font DejaVuSans.");
    EXPECT_EQ(failure(SANS, 20, 7), "Style Unknown is not available for font DejaVuSans.");
}

// Equal widths of the same text are taken as proof of the same face. The family name and the
// PostScript name agree, the full bold name and the bold PostScript name agree, and bold differs
// from regular.
TEST(SystemFontLookUp, FoundByPostScriptFullAndFamilyNameAndThroughTheNameTable) {
    lang::Ptr<SystemFont> byPostScript = new SystemFont(nullptr, "DejaVuSans", 30, -1, 0);
    lang::Ptr<SystemFont> byFamily = new SystemFont(nullptr, "DejaVu Sans", 30, -1, 0);
    lang::Ptr<SystemFont> bold = new SystemFont(nullptr, "DejaVuSans-Bold", 30, -1, 0);
    lang::Ptr<SystemFont> boldByFullName = new SystemFont(nullptr, "DejaVu Sans Bold", 30, -1, 0);
    // The family's regular face, not its bold one.
    EXPECT_EQ(byFamily->getStringWidth("Wide text", 0, INT_MAX),
              byPostScript->getStringWidth("Wide text", 0, INT_MAX));
    EXPECT_EQ(boldByFullName->getStringWidth("Wide text", 0, INT_MAX),
              bold->getStringWidth("Wide text", 0, INT_MAX));
    EXPECT_NE(bold->getStringWidth("Wide text", 0, INT_MAX),
              byPostScript->getStringWidth("Wide text", 0, INT_MAX));

    // The games' Helvetica is drawn with the metric-compatible Liberation Sans.
    lang::Ptr<SystemFont> helvetica = new SystemFont(nullptr, "Helvetica", 30, -1, 0);
    lang::Ptr<SystemFont> liberation = new SystemFont(nullptr, "LiberationSans", 30, -1, 0);
    // The requested name and the installed one must agree in width and in leading, not merely both
    // open.
    EXPECT_EQ(helvetica->getStringWidth("Wide text", 0, INT_MAX),
              liberation->getStringWidth("Wide text", 0, INT_MAX));
    EXPECT_EQ(helvetica->getLeading(), liberation->getLeading());
}

// getAvailableFontNames hands back the same vector at the same address on every call, with no name
// listed twice, and every listed name must then open at size 12.
TEST(SystemFontLookUp, AvailableNamesAreWhatIsInstalledAndEachOpens) {
    const std::vector<std::string>& names = SystemFont::getAvailableFontNames();
    EXPECT_EQ(&names, &SystemFont::getAvailableFontNames());
    const std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());
    for (const char* installed :
         {"DejaVuSans", "DejaVuSans-Bold", "LiberationSans", "LiberationMono"})
        EXPECT_EQ(unique.count(installed), 1u) << installed;
    // Stand-ins are not installed fonts.
    EXPECT_EQ(unique.count("Helvetica"), 0u);
    // Family by family: the Liberation Sans faces sit together.
    auto first = std::find(names.begin(), names.end(), "LiberationSans");
    auto bold = std::find(names.begin(), names.end(), "LiberationSans-Bold");
    ASSERT_NE(first, names.end());
    // A distance of at most 3 between the regular and the bold face of one family shows that the
    // list keeps each family's faces together.
    EXPECT_LE(std::abs(static_cast<int>(bold - first)), 3);
    for (const std::string& name : names)
        EXPECT_NO_THROW(SystemFont(nullptr, name, 12, -1, 0)) << name;
}

// Leading is ascent plus descent with no extra gap, so a line is exactly as tall as the tallest
// and deepest glyphs.
TEST_F(SystemFontTest, MetricsMakeALineOfAscentAndDescent) {
    EXPECT_GT(font->getMaxAscending(), 10);
    EXPECT_GT(font->getMaxDescending(), 0);
    EXPECT_EQ(font->getLeading(), font->getMaxAscending() + font->getMaxDescending());
    EXPECT_EQ(font->getTracking(), 0);
    EXPECT_TRUE(font->isCharacterSupported(0x4E2D));
    // filter returns even a text that is not valid UTF-8 unchanged, leaving the bad byte for
    // measuring and drawing to deal with.
    EXPECT_EQ(font->filter("a\xC3x"), "a\xC3x");
}

// getStringWidth takes a start and a length in characters, not bytes, and clamps them. Start -4
// with length 1 measures "A", start 5 is past the end and gives 0, and a negative length gives 0.
TEST_F(SystemFontTest, WidthsCountCharactersAndTextsThatAreNotUTF8MeasureZero) {
    const int a = font->getStringWidth("A", 0, INT_MAX);
    const int ab = font->getStringWidth("AB", 0, INT_MAX);
    EXPECT_GT(a, 0);
    EXPECT_GT(ab, a);
    EXPECT_EQ(font->getStringWidth("", 0, INT_MAX), 0);
    // Start 1 with length 1 skips the two-byte first character and measures only "A", so the
    // accented letter counts as one character.
    EXPECT_EQ(font->getStringWidth("\xC3\xA9"
                                   "AB",
                                   1, 1),
              a);
    EXPECT_EQ(font->getStringWidth("AB", 1, INT_MAX), font->getStringWidth("B", 0, 1));
    EXPECT_EQ(font->getStringWidth("AB", -4, 1), a);
    EXPECT_EQ(font->getStringWidth("AB", 5, 1), 0);
    EXPECT_EQ(font->getStringWidth("AB", 0, -1), 0);
    // Control characters take no room on a one-line label.
    EXPECT_EQ(font->getStringWidth("A\nB\t", 0, INT_MAX), ab);
    // A surrogate encoded in UTF-8 cannot be a platform text.
    EXPECT_EQ(font->getStringWidth("\xED\xA0\x80", 0, INT_MAX), 0);
}

// The quad's corner is the drawing point with its fraction dropped: 10.7, 20.2 gives 10, 20, not
// 11. Its size equals the measured width and the leading, so the image holds the label and nothing
// more.
TEST_F(SystemFontTest, ALabelIsRenderedOnceAndDrawnAtItsWholePixel) {
    const std::vector<test::Quad> first = draw("Score", 10.7f, 20.2f);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FLOAT_EQ(first[0].left, 10);
    EXPECT_FLOAT_EQ(first[0].top, 20);
    EXPECT_FLOAT_EQ(first[0].right, 10 + font->getStringWidth("Score", 0, INT_MAX));
    EXPECT_FLOAT_EQ(first[0].bottom, 20 + font->getLeading());
    // A blts() of 1 means the text was rendered into the texture once.
    EXPECT_EQ(texture(first[0])->blts(), 1);
    EXPECT_EQ(LabelPool::instance().size(), 1);

    // Drawing the same text at another point reuses the texture without rendering again, so the
    // position is not part of what identifies a label.
    const std::vector<test::Quad> again = draw("Score", 50, 60);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].texture, first[0].texture);
    EXPECT_EQ(texture(again[0])->blts(), 1);
    EXPECT_EQ(LabelPool::instance().size(), 1);

    // Another text, another colour of the same text: images of their own.
    lang::Ptr<SystemFont> red = new SystemFont(nullptr, SANS, 20, 0xFF0000FF, 0);
    const std::vector<test::Quad> other = draw("Scare", 0, 0);
    const std::vector<test::Quad> coloured = draw(*red, "Score", 0, 0);
    ASSERT_EQ(other.size(), 1u);
    ASSERT_EQ(coloured.size(), 1u);
    EXPECT_NE(other[0].texture, first[0].texture);
    EXPECT_NE(coloured[0].texture, first[0].texture);
    // The three entries are "Score" in the default colour, "Scare", and "Score" in red, so colour
    // is part of what identifies a label.
    EXPECT_EQ(LabelPool::instance().size(), 3);
}

// Two different texts must get separate textures. Checking the second quad's right edge against
// its own width shows it was not handed the first label's image.
TEST_F(SystemFontTest, TextsWhoseKeysCollideGetTheirOwnImages) {
    const std::vector<test::Quad> aa = draw("Aa", 0, 0);
    const std::vector<test::Quad> bAt = draw("B@", 0, 0);
    ASSERT_EQ(aa.size(), 1u);
    ASSERT_EQ(bAt.size(), 1u);
    EXPECT_NE(aa[0].texture, bAt[0].texture);
    EXPECT_FLOAT_EQ(bAt[0].right, font->getStringWidth("B@", 0, INT_MAX));
}

// Top-left and pivot anchors both put the label's top-left at the point. Centring halves with a
// right shift that drops an odd pixel: a width of 21 gives 100 - 10 = 90. Baseline raises the top
// by leading minus descent, which is the ascent. The unknown values 17 and 9 fall back to
// top-left.
TEST_F(SystemFontTest, AnchorsPlaceTheLabelTop) {
    const int leading = font->getLeading(), descent = font->getMaxDescending();
    const int width = font->getStringWidth("Hi", 0, INT_MAX);
    struct Case {
        int vertical, horizontal;
        float left, top;
    } cases[] = {
        {Anchor::TOP, Anchor::LEFT, 100, 100},
        {Anchor::VPIVOT, Anchor::HPIVOT, 100, 100},
        {Anchor::VCENTER, Anchor::HCENTER, 100.f - (width >> 1), 100.f - (leading >> 1)},
        {Anchor::BOTTOM, Anchor::RIGHT, 100.f - width, 100.f - leading},
        {Anchor::BASELINE, Anchor::LEFT, 100, 100.f - (leading - descent)},
        {17, 9, 100, 100},
    };
    for (const Case& c : cases) {
        const std::vector<test::Quad> q = draw("Hi", 100, 100, Anchor(c.vertical, c.horizontal));
        ASSERT_EQ(q.size(), 1u);
        EXPECT_FLOAT_EQ(q[0].left, c.left) << c.vertical << " " << c.horizontal;
        EXPECT_FLOAT_EQ(q[0].top, c.top) << c.vertical << " " << c.horizontal;
    }
}

// Unlike getStringWidth, drawString's range counts bytes. Start 2 and length 3 pick bytes 2, 3 and
// 4, the second accented letter and "A". With a right anchor at 200, the quad ends at 200 and is
// as wide as those two characters measured alone.
TEST_F(SystemFontTest, ARangeCountsBytesAndIsMeasuredAsDrawn) {
    // "éé" then "A": bytes 2 to 4 are "éA".
    const std::string text =
        "\xC3\xA9\xC3\xA9"
        "A";
    context->clearDraws();
    font->drawString(context.ptr(), text, 2, 3, 200, 0, Anchor(Anchor::TOP, Anchor::RIGHT));
    const std::vector<test::Quad> q = test::drawnQuads(*context);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_FLOAT_EQ(q[0].right, 200);
    EXPECT_FLOAT_EQ(q[0].right - q[0].left, font->getStringWidth("\xC3\xA9"
                                                                 "A",
                                                                 0, INT_MAX));

    // A range that cuts a character draws an empty label, cached too.
    context->clearDraws();
    // Start 1 falls inside the first two-byte character, so no text is drawn, yet the empty label
    // is still cached, which brings the pool to 2.
    font->drawString(context.ptr(), text, 1, 2, 0, 0, Anchor());
    EXPECT_TRUE(test::drawnQuads(*context).empty());
    EXPECT_EQ(LabelPool::instance().size(), 2);
    // An empty text draws no quad either.
    draw("", 0, 0);
    EXPECT_TRUE(test::drawnQuads(*context).empty());
}

// Each texel is four bytes: alpha, then red, green and blue premultiplied. For this red font, red
// equals alpha and green and blue stay 0. Rows run from the top, so the last row with alpha above
// 128 is the lowest ink. For "H" that is the row just above the ascent line; for "g" it is a
// descender more than one row below it.
TEST_F(SystemFontTest, LabelPixelsArePremultipliedWithAlphaFirstAndSitOnTheBaseline) {
    lang::Ptr<SystemFont> red = new SystemFont(nullptr, SANS, 20, 0xFF0000FF, 0);
    for (const char* text : {"H", "g"}) {
        const std::vector<test::Quad> q = draw(*red, text, 0, 0);
        ASSERT_EQ(q.size(), 1u);
        gr::RecordingTexture* t = texture(q[0]);
        const int w = static_cast<int>(q[0].right - q[0].left);
        const int h = static_cast<int>(q[0].bottom - q[0].top);
        ASSERT_EQ(t->width(), w);
        int inked = 0, lowestRow = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &t->pixels()[(static_cast<size_t>(y) * w + x) * 4];
                // Alpha, then premultiplied red, green and blue.
                EXPECT_EQ(p[0], p[1]);
                EXPECT_EQ(p[2], 0);
                EXPECT_EQ(p[3], 0);
                // The comma keeps both updates under the if. Rows are scanned in rising order, so
                // lowestRow ends as the largest inked y.
                if (p[0] > 128) ++inked, lowestRow = y;
            }
        EXPECT_GT(inked, 10) << text;
        const int baselineRow = red->getMaxAscending();
        if (std::string(text) == "H")
            EXPECT_EQ(lowestRow, baselineRow - 1);
        else
            EXPECT_GT(lowestRow, baselineRow + 1);
    }
}

// Labels are dropped only when the last SystemFont goes. Freeing the 12-point font leaves both
// entries. Freeing the fixture's font empties the pool and its total, and a new font then renders
// its label afresh.
TEST_F(SystemFontTest, TheCacheGoesWithTheLastSystemFont) {
    lang::Ptr<SystemFont> second = new SystemFont(nullptr, SANS, 12, -1, 0);
    draw("Kept", 0, 0);
    draw(*second, "Kept", 0, 0);
    EXPECT_EQ(LabelPool::instance().size(), 2);
    second.reset();
    EXPECT_EQ(LabelPool::instance().size(), 2);

    font.reset();
    EXPECT_EQ(LabelPool::instance().size(), 0);
    EXPECT_EQ(LabelPool::instance().total(), 0);

    font = new SystemFont(nullptr, SANS, 20, -1, 0);
    const std::vector<test::Quad> q = draw("Kept", 0, 0);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(texture(q[0])->blts(), 1);
    EXPECT_EQ(LabelPool::instance().size(), 1);
}

// A constructor that throws for a bad style must not count as the last font going away, so the
// label drawn before it survives.
TEST_F(SystemFontTest, AFailedFontLeavesTheCacheAlone) {
    draw("Kept", 0, 0);
    EXPECT_THROW(SystemFont(nullptr, SANS, 20, -1, 1), lang::Exception);
    EXPECT_EQ(LabelPool::instance().size(), 1);
}

}  // namespace
}  // namespace game
