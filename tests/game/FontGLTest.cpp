// Fonts drawn headless through the OpenGL ES 1.1 back end and read back.

#include <game/BitmapFont.h>
#include <game/LabelPool.h>
#include <game/SystemFont.h>
#include <gr/Context.h>
#include <gr/gl/EGLView.h>
#include <gr/gl/gles1.h>

#include "GameTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace game {
namespace {

class FontGLTest : public ::testing::Test {
protected:
    enum { WIDTH = 480, HEIGHT = 320 };

    struct RGBA {
        int r, g, b, a;
    };

    static void present() {}

    void SetUp() override {
        test::useBundle();
        LabelPool::instance().clear();
        view = new gr::EGLView(WIDTH, HEIGHT, 32, true);
        context =
            gr::gles1::GL_createContext(WIDTH, HEIGHT, gr::Context::ORIENTATION_PORTRAIT, &present);
        context->clear(0xFF000000, true, true, false);
    }
    void TearDown() override {
        // Labels are images of this context: they go before it does.
        LabelPool::instance().clear();
        context.reset();
        view.reset();
    }

    std::vector<uint8_t> screen() {
        context->flush();
        std::vector<uint8_t> pixels(static_cast<size_t>(WIDTH) * HEIGHT * 4);
        view->readPixels(pixels.data());
        return pixels;
    }
    static RGBA at(const std::vector<uint8_t>& s, int x, int y) {
        const uint8_t* p = &s[(static_cast<size_t>(y) * WIDTH + x) * 4];
        return RGBA{p[0], p[1], p[2], p[3]};
    }
    static ::testing::AssertionResult is(const RGBA& a, const RGBA& e) {
        if (std::abs(a.r - e.r) <= 2 && std::abs(a.g - e.g) <= 2 && std::abs(a.b - e.b) <= 2)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "(" << a.r << ", " << a.g << ", " << a.b << ") is not (" << e.r << ", " << e.g
               << ", " << e.b << ")";
    }

    lang::Ptr<gr::EGLView> view;
    lang::Ptr<gr::Context> context;
};

TEST_F(FontGLTest, BitmapFontTextLandsGlyphByGlyph) {
    BitmapFont font(context.ptr(), "res/fonts/ab.fnt");
    // Baseline at 100 + 20: "A" covers x 100..109, y 100..123; after its
    // tracking "B" covers x 112..123, y 102..131.
    font.drawString(context.ptr(), "AxB", 100, 100, Anchor(Anchor::TOP, Anchor::LEFT));
    const std::vector<uint8_t> s = screen();
    EXPECT_TRUE(is(at(s, 101, 101), {255, 0, 0, 255}));
    EXPECT_TRUE(is(at(s, 108, 122), {255, 0, 0, 255}));
    EXPECT_TRUE(is(at(s, 113, 103), {0, 255, 0, 255}));
    EXPECT_TRUE(is(at(s, 122, 130), {0, 255, 0, 255}));
    for (const auto& p :
         {std::pair<int, int>{105, 98}, {111, 110}, {105, 125}, {113, 100}, {125, 110}, {118, 133}})
        EXPECT_TRUE(is(at(s, p.first, p.second), {0, 0, 0, 255})) << p.first << ", " << p.second;
}

TEST_F(FontGLTest, SystemFontLabelIsInkedInsideItsBoxAndDrawnFromTheCacheAgain) {
    SystemFont font(context.ptr(), "DejaVuSans", 24, -1, 0);
    const int width = font.getStringWidth("HH", 0, INT_MAX), height = font.getLeading();
    font.drawString(context.ptr(), "HH", 60, 40, Anchor(Anchor::TOP, Anchor::LEFT));
    const int images = context->statistics().images;
    const std::vector<uint8_t> first = screen();

    int inked = 0;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            const RGBA p = at(first, x, y);
            const bool inside = x >= 60 && x < 60 + width && y >= 40 && y < 40 + height;
            if (!inside) {
                ASSERT_TRUE(is(p, {0, 0, 0, 255})) << x << ", " << y;
                continue;
            }
            // White at any coverage stays grey.
            EXPECT_TRUE(p.r == p.g && p.g == p.b) << x << ", " << y;
            if (p.r > 250) ++inked;
        }
    EXPECT_GT(inked, 50);

    // The same text again at another place: no new image, the same pixels.
    context->clear(0xFF000000, true, true, false);
    font.drawString(context.ptr(), "HH", 160, 140, Anchor(Anchor::TOP, Anchor::LEFT));
    const std::vector<uint8_t> second = screen();
    EXPECT_EQ(context->statistics().images, images);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_TRUE(is(at(second, 160 + x, 140 + y), at(first, 60 + x, 40 + y)))
                << x << ", " << y;
}

}  // namespace
}  // namespace game
