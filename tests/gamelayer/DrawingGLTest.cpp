// Frames of the game's drawing natives through the OpenGL ES 1.1 back end,
// headless, read back pixel by pixel.

#include "DrawingSupport.h"
#include "Particles.h"

#include <gr/RenderState2D.h>
#include <gr/gl/EGLView.h>
#include <gr/gl/gles1.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// These colours are in the byte order that at() packs a read-back pixel: red in the top byte and
// alpha in the lowest, so each constant here is fully opaque and a pixel that was never drawn
// reads as BLACK after clear().
const uint32_t BLACK = 0x000000FFu;
const uint32_t RED = 0xFF0000FFu;
const uint32_t GREEN = 0x00FF00FFu;
const uint32_t BLUE = 0x0000FFFFu;
const uint32_t YELLOW = 0xFFFF00FFu;
const uint32_t WHITE = 0xFFFFFFFFu;
const uint32_t CYAN = 0x00FFFFFFu;
const uint32_t MAGENTA = 0xFF00FFFFu;
const float PI = 3.14159265f;

// One engine shared by the particle test, which seeds it again before each emission so that
// seededRandom hands Particles the same sequence of values, each in [0, 1).
std::mt19937 s_generator;
// A free function, not a lambda with captures, so it can be handed to setRandomSource as a plain
// function; only the engine keeps state between calls.
double seededRandom() {
    return std::uniform_real_distribution<double>(0.0, 1.0)(s_generator);
}

// Renders the natives through a headless EGL view and an OpenGL ES 1.1 context rather than the
// recording context, so each test checks the colours of the finished frame, not the quads.
class DrawingGLTest : public GameTest {
protected:
    // At 20 pixels a unit, a box at world (12, 8) lands on pixel (240, 160), the screen centre
    // that the flip tests probe around.
    enum { WIDTH = 480, HEIGHT = 320 };

    // The view and the context are made before the game starts on the context, and the resources
    // are loaded only once the game runs, because LOAD_DRAWING_RESOURCES calls the game's res
    // functions.
    void SetUp() override {
        GameTest::SetUp();
        view = new gr::EGLView(WIDTH, HEIGHT, 32, true);
        gl = gr::gles1::GL_createContext(WIDTH, HEIGHT, gr::Context::ORIENTATION_PORTRAIT, nullptr);
        startOn(gl.ptr());
        run(LOAD_DRAWING_RESOURCES);
    }

    // Releases in reverse order: the base's teardown first, then the context, then the view it was
    // made with.
    void TearDown() override {
        GameTest::TearDown();
        gl.reset();
        view.reset();
    }

    // A fresh frame in the colour, from the default render state.
    void clear(unsigned argb = 0xFF000000u) {
        // Resets the render state before clearing, so that a translation or scale left over from
        // an earlier native does not carry into this frame.
        gl->setRenderState2D(gr::RenderState2D());
        // The colour is ARGB, so the default 0xFF000000 is opaque black and reads back as BLACK
        // (0x000000FF).
        gl->clear(argb, true, true, false);
    }

    void readScreen() {
        // Flushes first so that batched quads reach GL before the read; the buffer holds 480 × 320
        // × 4 = 614400 bytes, RGBA for each pixel, row by row.
        gl->flush();
        pixels.resize(static_cast<size_t>(WIDTH) * HEIGHT * 4);
        view->readPixels(pixels.data());
    }

    // 0xRRGGBBAA.
    uint32_t at(float x, float y) const {
        // Floors both coordinates, so (98.7, 100.2) samples pixel (98, 100); outside the screen it
        // returns 0, which matches no opaque colour and so fails any pixel expectation.
        const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
        if (px < 0 || py < 0 || px >= WIDTH || py >= HEIGHT) return 0;
        const uint8_t* p = &pixels[(static_cast<size_t>(py) * WIDTH + px) * 4];
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }

    lang::Ptr<gr::EGLView> view;
    lang::Ptr<gr::Context> gl;
    // The last read-back frame; at() reads from it, so it only reflects draws made before the most
    // recent readScreen.
    std::vector<uint8_t> pixels;
};

// On failure it prints the position and the colour actually read, in hex; x and y are evaluated
// more than once, so they must have no side effects.
#define EXPECT_PIXEL(x, y, colour) \
    EXPECT_EQ(at(x, y), colour) << "at (" << (x) << ", " << (y) << ") " << std::hex << at(x, y)

TEST_F(DrawingGLTest, ObjectsDrawInZOrderAtTheirInterpolatedPoses) {
    // Overlapping pairs: a higher z over a lower one, and within one z the
    // later over the earlier.
    run("createBox('under', 'box_green', 10, 5, 1, 1, 0, 0, 0, true, false, 1)");
    // At 20 pixels a unit, 'under' spans pixels 192..208 and 'over' spans 200..216: pixel 196 sees
    // only green, 204 sees both and shows red because of the higher z, and 212 sees only red.
    run("createBox('over', 'box_red', 10.4, 5, 1, 1, 0, 0, 0, true, false, 2)");
    run("createBox('first', 'box_red', 15, 5, 1, 1, 0, 0, 0, true, false, 3)");
    // Same z: 'first' spans 292..308 and 'second' spans 300..316, so 304 lies under both and must
    // show the later one, green, while 296 shows only the red.
    run("createBox('second', 'box_green', 15.4, 5, 1, 1, 0, 0, 0, true, false, 3)");
    // A falling box, half a step after its last step.
    run("createBox('faller', 'box_red', 8, 2, 1, 1, 1, 0, 0, true, false, 4)");
    // A velocity of 30 units a second downward, then one step and half of another: the drawn pose
    // is interpolated between steps and lags the body.
    run("setVelocity('faller', 0, 30); setPhysicsEnabled(true)");
    frame(STEP);
    frame(STEP / 2);
    const float drawnY = object("faller")->drawY * 20.f;
    const float bodyY = body("faller")->GetPosition().y * 20.f;
    // A gap of more than 8 pixels, half the box's height, guarantees that bodyY + 6 lies outside a
    // box drawn at drawnY, so the black pixel there proves that the interpolated pose is the one
    // drawn.
    ASSERT_GT(bodyY - drawnY, 8.f);

    clear();
    run("drawGameNative()");
    readScreen();
    EXPECT_PIXEL(196, 100, GREEN);
    EXPECT_PIXEL(204, 100, RED);
    EXPECT_PIXEL(212, 100, RED);
    EXPECT_PIXEL(296, 100, RED);
    EXPECT_PIXEL(304, 100, GREEN);
    EXPECT_PIXEL(160, drawnY - 6, RED);
    EXPECT_PIXEL(160, drawnY + 6, RED);
    EXPECT_PIXEL(160, bodyY + 6, BLACK);
}

// The four probes sit 6 pixels from the centre: inside a 16 × 16 box, but outside the arrow's
// height of 8, which is why above and below read black while the arrow lies level.
TEST_F(DrawingGLTest, FlippedAndUprightObjects) {
    // The arrow's yellow half is on its left, the blue one on its right. The
    // composite's green part sits 20 pixels right of its red one.
    const struct {
        const char* sprite;
        float angle;
        bool flipped, upright;
        // Colours left of, right of, above and below the centre.
        uint32_t left, right, above, below;
    } cases[] = {
        {"arrow", 0, false, false, YELLOW, BLUE, BLACK, BLACK},
        {"arrow", 0, true, false, BLUE, YELLOW, BLACK, BLACK},
        {"arrow", PI / 2, false, false, BLACK, BLACK, YELLOW, BLUE},
        {"arrow", PI / 2, false, true, YELLOW, BLUE, BLACK, BLACK},
        {"arrow", PI / 2, true, false, BLACK, BLACK, BLUE, YELLOW},
        {"pair2", 0, false, false, RED, RED, RED, RED},
    };
    for (const auto& c : cases) {
        run(std::string("createBox('o', '") + c.sprite +
            "', 12, 8, 1, 1, 0, 0, 0, true, false, 0)");
        // The draw angle is set on the object directly, without a physics step; parameter 8 set to
        // 1 mirrors the sprite and parameter 10 set to 1 keeps it level whatever its angle, as the
        // expected colours show.
        object("o")->drawAngle = c.angle;
        if (c.flipped) run("setObjectParameter('o', 8, 1)");
        if (c.upright) run("setObjectParameter('o', 10, 1)");
        clear();
        run("drawGameNative()");
        readScreen();
        const std::string label = std::string(c.sprite) + " " + std::to_string(c.angle) +
                                  (c.flipped ? " flipped" : "") + (c.upright ? " upright" : "");
        EXPECT_EQ(at(234, 160), c.left) << label;
        EXPECT_EQ(at(246, 160), c.right) << label;
        EXPECT_EQ(at(240, 154), c.above) << label;
        EXPECT_EQ(at(240, 166), c.below) << label;
        // Removing the object lets each case create 'o' afresh, so only one object is ever drawn.
        run("removeObject('o')");
    }

    // The composite's parts turn about its origin and mirror with it.
    const struct {
        float angle;
        bool flipped;
        float greenX, greenY;
    } compos[] = {{0, false, 260, 160}, {PI / 2, false, 240, 180}, {0, true, 220, 160}};
    for (const auto& c : compos) {
        run("createBox('o', 'pair2', 12, 8, 1, 1, 0, 0, 0, true, false, 0)");
        object("o")->drawAngle = c.angle;
        if (c.flipped) run("setObjectParameter('o', 8, 1)");
        clear();
        run("drawGameNative()");
        readScreen();
        EXPECT_PIXEL(c.greenX, c.greenY, GREEN);
        EXPECT_PIXEL(240, 160, RED);
        run("removeObject('o')");
    }
}

TEST_F(DrawingGLTest, AThemesLayersScrollAtTheirParallax) {
    // Hands the game's block table to the script first, so that the themes it is given land where
    // setTheme looks for them.
    game->setTable("blockTable", game->blockTable());
    run("blockTable.themes = {hills = {skyColor = {r = 0, g = 0, b = 128},"
        "  groundColor = {r = 255, g = 0, b = 255},"
        "  bgLayers = {{'far', 'tile_bg', 0.5}}, fgLayers = {{'grass', 'tile_fg', 1}}}}");
    run("setTheme('hills'); drawBackgroundNative()");
    // The sky colour {r = 0, g = 0, b = 128} comes back as 0x80; OR-ing in a full alpha gives the
    // ARGB 0xFF000080 that clear() takes, which reads back as 0x000080FF.
    const unsigned sky = game->getBGColor() | 0xFF000000u;
    EXPECT_EQ(sky, 0xFF000080u);
    for (float tx : {0.f, 20.f, 37.f}) {
        game->setTopLeft(tx, -200);
        clear(sky);
        run("drawBackgroundNative(); drawForegroundNative()");
        readScreen();
        const std::string label = "view at " + std::to_string(tx);
        EXPECT_EQ(at(100, 50), 0x000080FFu) << label;
        EXPECT_EQ(at(100, 250), MAGENTA) << label << ": the ground";
        int checked = 0;
        // Samples every 7 pixels across the width (about 69 samples). Each layer repeats every 32
        // pixels, first colour in its left half; for example, with the view at 20 and x = 1.5, far
        // = 11.5 (blue) and near = 21.5 (white).
        for (float x = 1.5f; x < WIDTH; x += 7.f) {
            // Where the view puts each layer's pattern: half the view's
            // movement behind, all of it in front.
            const float far = std::fmod(x + tx * 0.5f, 32.f);
            const float near = std::fmod(x + tx, 32.f);
            // Skips samples within a pixel of a seam, at 0, 16 or 32 in the pattern, where
            // rounding could show either colour.
            if (std::fabs(far - 16.f) > 1.f && far > 1.f && far < 31.f) {
                EXPECT_EQ(at(x, 192), far < 16.f ? BLUE : YELLOW) << label << " far, x " << x;
                ++checked;
            }
            if (std::fabs(near - 16.f) > 1.f && near > 1.f && near < 31.f) {
                EXPECT_EQ(at(x, 204), near < 16.f ? GREEN : WHITE) << label << " near, x " << x;
            }
        }
        // More than 40 far-layer checks ensure that the seam skipping did not quietly leave the
        // layer untested.
        EXPECT_GT(checked, 40) << label;
    }
}

TEST_F(DrawingGLTest, AMaskedImageShowsItsTextureThroughTheMasksAlpha) {
    // Below: a red box. Above it two masks textured by the green-and-blue
    // image, which lies still over the world.
    run("createBox('below', 'box_red', 5.5, 5, 1, 1, 0, 0, 0, true, false, 0)");
    // The red box spans pixels 102..118; m1, centred on 104, spans 96..112 and m2, centred on 120,
    // spans 112..128, each opaque in its left half only.
    run("createBox('m1', 'mask', 5.2, 5, 1, 1, 0, 0, 0, true, false, 1)");
    run("createBox('m2', 'mask', 6, 5, 1, 1, 0, 0, 0, true, false, 1)");
    // The texture is placed by world position: world column 96 is 96 mod 32 = 0 in the image,
    // which is green, and 112 mod 32 = 16, which is blue.
    run("setTexture('m1', 'texture'); setTexture('m2', 'texture')");
    clear();
    run("drawGameNative()");
    readScreen();
    EXPECT_PIXEL(98, 100, GREEN);   // m1's opaque half over world columns 96..103
    EXPECT_PIXEL(108, 100, RED);    // its clear half shows what is below
    EXPECT_PIXEL(116, 100, BLUE);   // m2's opaque half over columns 112..119
    EXPECT_PIXEL(124, 100, BLACK);  // and its clear half
    EXPECT_PIXEL(98, 93, GREEN);
    // The masks span rows 92..108, so row 93 is still inside and row 90 is above them.
    EXPECT_PIXEL(98, 90, BLACK);
}

TEST_F(DrawingGLTest, ParticlesAreEmittedAndMoveWithAFixedSeed) {
    run("particleTable.particles.dust = {sprites = {'spark'}, lifeTime = 5,"
        "  minVel = 20, maxVel = 60, minAngleEmitter = 0, maxAngleEmitter = 360,"
        "  minScaleBegin = 1, maxScaleBegin = 1, minScaleEnd = 1, maxScaleEnd = 1}");
    // A view top of -200 means that a particle at world y shows on screen at y + 200, which is how
    // drawnWhereTheyAre places its probes.
    run("setTopLeft(0, -200); setParticleSystemLimits(-1000, 1000)");
    Particles* particles = game->particles();
    // The source is installed before seeding, so every random draw of the emission comes from the
    // engine seeded just below.
    particles->setRandomSource(&seededRandom);
    s_generator.seed(20240611);
    run("_G.particles.addParticles('dust', 12, 240, -100, 300, 120, 0, 1, false)");
    const Particles::List emitted = particles->gameParticles();
    ASSERT_EQ(emitted.size(), 12u);

    // The same seed emits the same particles.
    run("_G.particles.clearGameParticlesNative()");
    // Reseeding after the clear must reproduce the same emission, compared field by field below.
    s_generator.seed(20240611);
    run("_G.particles.addParticles('dust', 12, 240, -100, 300, 120, 0, 1, false)");
    ASSERT_EQ(particles->gameParticles().size(), 12u);
    for (size_t i = 0; i < emitted.size(); ++i) {
        EXPECT_EQ(particles->gameParticles()[i].x, emitted[i].x) << i;
        EXPECT_EQ(particles->gameParticles()[i].vy, emitted[i].vy) << i;
    }

    auto drawnWhereTheyAre = [&]() {
        clear();
        run("drawGameNative()");
        readScreen();
        for (const ParticleData& p : particles->gameParticles())
            EXPECT_PIXEL(p.x, p.y + 200.f, MAGENTA);
        EXPECT_PIXEL(5, 5, BLACK);
    };
    for (const ParticleData& p : emitted) {
        EXPECT_GE(p.x, 90.f);
        EXPECT_LE(p.x, 390.f);
    }
    drawnWhereTheyAre();
    // Half a second on, each has moved by half its velocity.
    particles->updateGameParticles(0.5f, gl.ptr());
    ASSERT_EQ(particles->gameParticles().size(), 12u);
    for (size_t i = 0; i < emitted.size(); ++i) {
        const ParticleData& p = particles->gameParticles()[i];
        EXPECT_NEAR(p.x, emitted[i].x + emitted[i].vx * 0.5f, 1e-3f) << i;
        EXPECT_NEAR(p.y, emitted[i].y + emitted[i].vy * 0.5f, 1e-3f) << i;
    }
    drawnWhereTheyAre();
}

TEST_F(DrawingGLTest, PathsAndTheAimingAidsDots) {
    // The last argument true makes 'hero' a controllable object, without which the trajectories
    // are not drawn at all.
    run("createBox('hero', 'box_red', 20, 14, 1, 1, 0, 0, 0, true, true, 0)");
    run("addToTrajectory(1, 50, 50); addToTrajectory(1, 60, 50); addToTrajectory(1, 70, 50)");
    run("addPuffToTrajectory(1, 80, 50)");
    clear();
    run("drawGameNative()");
    readScreen();
    EXPECT_PIXEL(50, 50, WHITE);
    // Successive points of one list take the next trail sprite, each a darker grey, and the puff
    // has its own orange sprite.
    EXPECT_PIXEL(60, 50, 0xC0C0C0FFu);
    EXPECT_PIXEL(70, 50, 0x808080FFu);
    EXPECT_PIXEL(80, 50, 0xFF8000FFu);

    run("rubberBandPos = {x = 5, y = 10}; physicsToWorld = 20; g_sight_lance_animation = 0");
    clear();
    run("drawSightLanceNative(6, -12)");
    readScreen();
    // The first eight dots are two pixels wide or more.
    for (int k = 0; k < 8; ++k) {
        const float t = 0.2f * k;
        // At 30 steps a second, each dot at t = 0.2k falls on a whole step; for k = 1, n = 6, x =
        // (5 + 1.2) × 20 = 124 and y = (10 − 2.4 + 20/900 × 21) × 20 ≈ 161.3.
        const float n = std::round(t * 30.f);
        const float x = (5.f + 6.f * t) * 20.f;
        const float y = (10.f - 12.f * t + 20.f / 900.f * n * (n + 1.f) / 2.f) * 20.f;
        EXPECT_PIXEL(x, y, CYAN);
    }
    // Four pixels left of the start lies outside the first dot, so no stray drawing reaches it.
    EXPECT_PIXEL(5 * 20 - 4, 10 * 20, BLACK);
}

TEST_F(DrawingGLTest, DrawRectFillsWithItsPackedColour) {
    clear();
    // The rect is drawn at its own pixel coordinates, 10..50 across and 10..30 down, even though
    // setRenderState was called first, because its last argument is false; half blue becomes 0x7F.
    run("setRenderState(100, 100, 3, 3); drawRect(1, 0, 0.5, 1, 10, 10, 50, 30, false)");
    readScreen();
    EXPECT_PIXEL(20, 20, 0xFF007FFFu);
    EXPECT_PIXEL(49, 29, 0xFF007FFFu);
    EXPECT_PIXEL(51, 20, BLACK);
}

}  // namespace
