// Sprites, composites and captures drawn through the OpenGL ES 1.1 back end
// headless and read back pixel by pixel.

#include "GameTestSupport.h"

#include "GL_Context.h"

#include <game/Resources.h>
#include <gr/gl/EGLView.h>
#include <gr/gl/gles1.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace game {
namespace {

// Fixture: a headless 480 x 320 GLES1 context whose resources load from "res" in the test bundle.
// The extension override is reset on both ends, so the override that one test sets cannot reach
// the others.
class GLResourcesTest : public ::testing::Test {
protected:
    enum { WIDTH = 480, HEIGHT = 320 };

    void SetUp() override {
        test::useBundle();
        gr::gles1::GL_Context::overrideExtensions(nullptr);
        view = new gr::EGLView(WIDTH, HEIGHT, 32, true);
        context =
            gr::gles1::GL_createContext(WIDTH, HEIGHT, gr::Context::ORIENTATION_PORTRAIT, nullptr);
        resources = new Resources(context.ptr());
        resources->setPath("res");
    }

    void TearDown() override {
        // The resources go first because their images belong to the context.
        resources.reset();
        context.reset();
        view.reset();
        gr::gles1::GL_Context::overrideExtensions(nullptr);
    }

    void clear() { context->clear(0xFF000000, true, true, false); }

    void readScreen() {
        context->flush();
        pixels.resize(static_cast<size_t>(WIDTH) * HEIGHT * 4);
        view->readPixels(pixels.data());
    }

    // Red, green, blue and alpha as 0xRRGGBBAA.
    uint32_t at(int x, int y) const {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * WIDTH + x) * 4];
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }

    // The rectangle is filled with the colour and the pixels around it are not.
    ::testing::AssertionResult box(int left, int top, int width, int height, uint32_t rgba) const {
        const int right = left + width - 1, bottom = top + height - 1;
        const int inside[][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
        for (const auto& p : inside)
            if (at(p[0], p[1]) != rgba)
                return ::testing::AssertionFailure()
                       << "(" << p[0] << ", " << p[1] << ") is " << std::hex << at(p[0], p[1]);
        const int outside[][2] = {
            {left - 1, top}, {left, top - 1}, {right + 1, bottom}, {right, bottom + 1}};
        for (const auto& p : outside)
            if (at(p[0], p[1]) == rgba)
                return ::testing::AssertionFailure()
                       << "(" << p[0] << ", " << p[1] << ") outside is " << std::hex << rgba;
        return ::testing::AssertionSuccess();
    }

    lang::Ptr<gr::EGLView> view;
    lang::Ptr<gr::Context> context;
    lang::Ptr<Resources> resources;
    std::vector<uint8_t> pixels;
};

TEST_F(GLResourcesTest, SpritesDrawAtEveryAnchor) {
    resources->createSpriteSheet("sheet.spr", false);
    // white: 24 x 32, pivot (12, 30); blue: 8 x 7, pivot (2, 3).
    const int verticalOffsets[][2] = {{0, 0}, {16, 3}, {32, 7}, {30, 3}, {30, 3}};
    const int horizontalOffsets[][2] = {{0, 0}, {12, 4}, {24, 8}, {12, 2}};
    for (int v = 0; v < 5; ++v)
        for (int h = 0; h < 4; ++h) {
            clear();
            // v and h are used directly as the anchor's vertical and horizontal values.
            const Anchor anchor(v, h);
            resources->drawSprite("white", 100, 100, anchor);
            resources->drawSprite("blue", 300, 200, anchor);
            readScreen();
            EXPECT_TRUE(
                box(100 - horizontalOffsets[h][0], 100 - verticalOffsets[v][0], 24, 32, 0xFFFFFFFF))
                << "white " << v << " " << h;
            EXPECT_TRUE(
                box(300 - horizontalOffsets[h][1], 200 - verticalOffsets[v][1], 8, 7, 0x0000FFFF))
                << "blue " << v << " " << h;
        }
}

TEST_F(GLResourcesTest, ScaledSpritesAndCompositesDrawTheirPixels) {
    resources->createSpriteSheet("sheet.spr", false);
    resources->createCompoSpriteSet("compos.cmp", false);
    clear();
    // Red stretched to 32 x 48 covers x 200..231 and y 100..147.
    resources->drawSprite("red", 200, 100, 32, 48, Anchor(Anchor::TOP, Anchor::LEFT));
    // pair: red (pivot 8, 8) at the origin, green at (20, -5); its box is
    // 44 x 19 with the origin at (8, 8).
    resources->drawSprite("pair", 10, 20, Anchor(Anchor::TOP, Anchor::LEFT));
    readScreen();
    // Scaled, the edges blend with the neighbouring texels: sampled inside.
    for (const auto& p : {std::make_pair(203, 103), std::make_pair(228, 144)})
        EXPECT_EQ(at(p.first, p.second), 0xFF0000FFu) << p.first << ", " << p.second;
    // These are two pixels left, two right and two below the box: they must still be background.
    EXPECT_EQ(at(198, 120), 0x000000FFu);
    EXPECT_EQ(at(233, 120), 0x000000FFu);
    EXPECT_EQ(at(215, 149), 0x000000FFu);
    // Red fills the composite's top-left 16 x 16, and green lies 28 to the right and 3 down.
    EXPECT_TRUE(box(10, 20, 16, 16, 0xFF0000FF));
    EXPECT_TRUE(box(10 + 28, 20 + 3, 16, 16, 0x00FF00FF));
}

TEST_F(GLResourcesTest, TextureCoordinatesFollowARoundedUpTexture) {
    // Without non-power-of-two textures the 48 x 20 image gets a 64 x 32 texture.
    gr::gles1::GL_Context::overrideExtensions("");
    SpriteSheet* wide = resources->createSpriteSheet("wide.spr", false);
    gr::gles1::GL_Context::overrideExtensions(nullptr);
    // 48 rounds up to 64, and 20 rounds up to 32.
    ASSERT_EQ(wide->getImage()->getTexture()->width(), 64);
    ASSERT_EQ(wide->getImage()->getTexture()->height(), 32);
    clear();
    resources->drawSprite("cyan", 50, 60, Anchor(Anchor::TOP, Anchor::LEFT));
    resources->drawSprite("magenta", 150, 60, Anchor(Anchor::TOP, Anchor::LEFT));
    readScreen();
    // The boxes only come out right if texture coordinates are taken against 64 x 32 rather than
    // the image's 48 x 20.
    EXPECT_TRUE(box(50, 60, 24, 20, 0x00FFFFFF));
    EXPECT_TRUE(box(150, 60, 24, 20, 0xFF00FFFF));
}

TEST_F(GLResourcesTest, ACapturedFrameDrawsBackAsASprite) {
    resources->createSpriteSheet("sheet.spr", false);
    clear();
    resources->drawSprite("green", 40, 30, Anchor(Anchor::TOP, Anchor::LEFT));
    // The capture takes the whole screen, so green at (40, 30) comes back at (100 + 40, 50 + 30) =
    // (140, 80).
    resources->captureSprite("shot");
    clear();
    resources->drawSprite("shot", 100, 50, Anchor(Anchor::TOP, Anchor::LEFT));
    readScreen();
    EXPECT_TRUE(box(140, 80, 16, 16, 0x00FF00FF));
    // The captured background is black too.
    EXPECT_EQ(at(100, 50), 0x000000FFu);

    // Captured again into the same sheet.
    clear();
    resources->drawSprite("red", 0, 0, Anchor(Anchor::TOP, Anchor::LEFT));
    SpriteSheet* sheet = resources->getSpriteSheet("shot");
    resources->captureSprite("shot");
    // Capturing under an existing name reuses its sheet instead of making another.
    EXPECT_EQ(resources->getSpriteSheet("shot"), sheet);
    clear();
    resources->drawSprite("shot", 0, 0, Anchor(Anchor::TOP, Anchor::LEFT));
    readScreen();
    EXPECT_EQ(at(0, 0), 0xFF0000FFu);
    EXPECT_EQ(at(15, 15), 0xFF0000FFu);
    // Green from the first capture is gone: the new frame replaced it.
    EXPECT_EQ(at(40, 30), 0x000000FFu);
}

}  // namespace
}  // namespace game
