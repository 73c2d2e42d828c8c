// Masked images drawn by the game through both OpenGL ES back ends,
// headless: the fixed-function template on OpenGL ES 1.1, the sample game's
// effect "2d-sprite-alpha-masked" on 2.0. Each frame shows the texture
// through the mask's alpha, and the two frames agree: every channel of every
// pixel within kTolerance levels (the two paths round blends and filtered
// texels apart by a level at most).

#include "DrawingSupport.h"

#include <gr/RenderState2D.h>
#include <gr/gl/EGLView.h>
#include <gr/gl/gles1.h>
#include <gr/gl/gles2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int WIDTH = 480, HEIGHT = 320;
const int kTolerance = 2;

// A red box below three masks textured by the green-and-blue image, which
// lies still over the world.
const char* const SCENE =
    "createBox('below', 'box_red', 5.5, 5, 1, 1, 0, 0, 0, true, false, 0);"
    "createBox('m1', 'mask', 5.2, 5, 1, 1, 0, 0, 0, true, false, 1);"
    "createBox('m2', 'mask', 6, 5, 1, 1, 0, 0, 0, true, false, 1);"
    "createBox('m3', 'mask', 9, 5, 1, 1, 0, 0, 0, true, false, 1);"
    "setTexture('m1', 'texture'); setTexture('m2', 'texture'); setTexture('m3', 'texture')";

struct RGBA {
    int r, g, b, a;
};

class MaskedImageGLTest : public GameTest {
protected:
    // The game on a fresh view and context of the renderer with its drawing
    // resources and SCENE; turn then changes the objects, and the game draws
    // one frame over black under the alpha factor, which is read back.
    std::vector<uint8_t> drawOn(int renderer, float alphaFactor,
                                const std::function<void()>& turn = {}) {
        lang::Ptr<gr::EGLView> view =
            new gr::EGLView(WIDTH, HEIGHT, 32, true, std::vector<int>(1, renderer));
        const gr::Context::OrientationType portrait = gr::Context::ORIENTATION_PORTRAIT;
        lang::Ptr<gr::Context> gl =
            renderer == 0 ? gr::gles1::GL_createContext(WIDTH, HEIGHT, portrait, nullptr)
                          : gr::gles2::GL_createContext(WIDTH, HEIGHT, portrait, nullptr);
        std::vector<uint8_t> pixels;
        startOn(gl.ptr());
        if (HasFatalFailure()) return pixels;
        run(LOAD_DRAWING_RESOURCES);
        run(SCENE);
        if (turn) turn();
        gl->setRenderState2D(gr::RenderState2D());
        gl->clear(0xFF000000u, true, true, false);
        gl->getRenderState2D().alphaFactor = alphaFactor;
        run("drawGameNative()");
        gl->flush();
        pixels.resize(static_cast<size_t>(WIDTH) * HEIGHT * 4);
        view->readPixels(pixels.data());
        app.reset();
        game = nullptr;
        return pixels;
    }

    static RGBA at(const std::vector<uint8_t>& pixels, int x, int y) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * WIDTH + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

::testing::AssertionResult near(const RGBA& actual, const RGBA& expected) {
    const int d = std::max({std::abs(actual.r - expected.r), std::abs(actual.g - expected.g),
                            std::abs(actual.b - expected.b), std::abs(actual.a - expected.a)});
    if (d <= kTolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a
           << ") is not (" << expected.r << ", " << expected.g << ", " << expected.b << ", "
           << expected.a << ")";
}

::testing::AssertionResult agree(const std::vector<uint8_t>& es1, const std::vector<uint8_t>& es2) {
    if (es1.size() != es2.size() || es1.empty())
        return ::testing::AssertionFailure() << "no frames to compare";
    int worst = 0, off = 0, first = -1;
    for (size_t i = 0; i < es1.size(); ++i) {
        const int d = std::abs(int(es1[i]) - int(es2[i]));
        worst = std::max(worst, d);
        if (d > kTolerance && off++ == 0) first = int(i);
    }
    if (off == 0) return ::testing::AssertionSuccess();
    const int p = first / 4;
    std::ostringstream text;
    text << off << " channels differ by more than " << kTolerance << " (up to " << worst
         << "); first at (" << p % WIDTH << ", " << p / WIDTH << ")";
    return ::testing::AssertionFailure() << text.str();
}

TEST_F(MaskedImageGLTest, BothBackEndsShowTheTextureThroughTheMasksAlpha) {
    const RGBA black{0, 0, 0, 255}, red{255, 0, 0, 255}, green{0, 255, 0, 255},
        blue{0, 0, 255, 255};
    std::vector<uint8_t> frames[2];
    for (int renderer : {0, 1}) {
        frames[renderer] = drawOn(renderer, 1);
        ASSERT_FALSE(frames[renderer].empty());
        const std::vector<uint8_t>& f = frames[renderer];
        const std::string label = "renderer " + std::to_string(renderer);
        // m1's opaque half lies over world columns 96..103, its clear half
        // shows the red box below; m2's opaque half over columns 112..119.
        EXPECT_TRUE(near(at(f, 98, 100), green)) << label;
        EXPECT_TRUE(near(at(f, 108, 100), red)) << label;
        EXPECT_TRUE(near(at(f, 116, 100), blue)) << label;
        EXPECT_TRUE(near(at(f, 124, 100), black)) << label;
        EXPECT_TRUE(near(at(f, 98, 93), green)) << label;
        EXPECT_TRUE(near(at(f, 98, 90), black)) << label;
    }
    EXPECT_TRUE(agree(frames[0], frames[1]));
}

TEST_F(MaskedImageGLTest, TheAlphaFactorAndATurnedMaskAgreeOnBothBackEnds) {
    std::vector<uint8_t> frames[2];
    for (int renderer : {0, 1}) {
        frames[renderer] = drawOn(renderer, 0.5f, [this] { object("m3")->drawAngle = 0.6f; });
        ASSERT_FALSE(frames[renderer].empty());
        const std::vector<uint8_t>& f = frames[renderer];
        const std::string label = "renderer " + std::to_string(renderer);
        // Straight alpha, in the colour and in what the frame's alpha keeps:
        // half the texture over black and over the red box, which itself
        // drew at half; the turned mask still shows the texture's blue
        // columns where its opaque half now lies.
        EXPECT_TRUE(near(at(f, 98, 100), {0, 128, 0, 191})) << label;
        EXPECT_TRUE(near(at(f, 103, 100), {64, 128, 0, 191})) << label;
        EXPECT_TRUE(near(at(f, 108, 100), {128, 0, 0, 255})) << label;
        EXPECT_TRUE(near(at(f, 177, 100), {0, 0, 128, 191})) << label;
    }
    EXPECT_TRUE(agree(frames[0], frames[1]));
}

}  // namespace
