/*
 * Each test draws one scene twice on a headless view, first through the OpenGL ES 1.1 context and
 * then through the OpenGL ES 2.0 context, and requires the two frames and their draw statistics to
 * match. drawOn carries a scene through one back end: it points the bundle at the sample data,
 * creates the view and the context, resets the counters, runs the scene, flushes, snapshots the
 * statistics and reads the pixels back. agree compares the two pixel buffers channel by channel
 * and builds the failure text, and compare runs both back ends and also checks four batching
 * counters. makeImage, sheet and glow build the textures the scenes draw from.
 */
#include "GLES2Test.h"

#include <gr/Context.h>
#include <gr/gl/EGLView.h>
#include <gr/gl/gles1.h>
#include <gr/gl/gles2.h>
#include <io/detail.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

namespace gr {
namespace {

// The same scenes drawn headless by the OpenGL ES 1.1 back end with its
// fixed-function templates and by the OpenGL ES 2.0 back end with the
// sample game's effect files. Tolerance: every channel of every pixel within
// kTolerance levels (the two paths round blends and filtered texels apart by
// a level at most).
const int kWidth = 320, kHeight = 240;
const int kTolerance = 2;

using Scene = std::function<void(Context&)>;

// An empty function handed to both context factories as their last argument; the frame is taken
// from the view's readPixels, not from anything this would do.
void noPresent() {}

// One back end's result: kWidth*kHeight*4 read-back bytes and the context's counters as they stood
// after the flush.
struct Frame {
    std::vector<uint8_t> pixels;
    Context::Statistics statistics;
};

// Renderer 0 selects the ES 1.1 factory and any other value selects ES 2.0; the same number is the
// only entry in the view's renderer list.
Frame drawOn(int renderer, const Scene& scene) {
    // The bundle path points at the sample data so that "shaders/" resolves there, and it is set
    // back to "." once the frame is read.
    io::detail::setBundlePath(gles2::sampleDataFolder());
    lang::Ptr<EGLView> view = new EGLView(kWidth, kHeight, 32, true, std::vector<int>(1, renderer));
    lang::Ptr<Context> context =
        renderer == 0
            ? gles1::GL_createContext(kWidth, kHeight, Context::ORIENTATION_PORTRAIT, &noPresent)
            : gles2::GL_createContext(kWidth, kHeight, Context::ORIENTATION_PORTRAIT, &noPresent);
    context->setShaderPath("shaders/");
    // Resetting after the context is built means the counters hold only what the scene itself did,
    // image creation included.
    context->statistics().reset();
    scene(*context);
    // Without the flush, sprites still waiting in a batch would be missing from both the counters
    // and the pixels.
    context->flush();
    Frame frame;
    frame.statistics = context->statistics();
    frame.pixels.resize(size_t(kWidth) * kHeight * 4);
    view->readPixels(frame.pixels.data());
    // The context is released before the view it draws into, in the reverse order of creation.
    context.reset();
    view.reset();
    io::detail::setBundlePath(".");
    return frame;
}

::testing::AssertionResult agree(const Frame& es1, const Frame& es2) {
    // worst is the largest difference in any channel, off counts the channels beyond kTolerance,
    // and first is the byte index of the first such channel or -1.
    int worst = 0, off = 0, first = -1;
    // Both buffers are resized to the same kWidth*kHeight*4 bytes, so indexing es2 with es1's size
    // stays in range.
    for (size_t i = 0; i < es1.pixels.size(); ++i) {
        const int d = std::abs(int(es1.pixels[i]) - int(es2.pixels[i]));
        worst = std::max(worst, d);
        if (d > kTolerance) {
            ++off;
            if (first < 0) first = int(i);
        }
    }
    // A passing result still reports the largest difference, so a drift that stays inside the
    // tolerance shows up in the log.
    if (off == 0) return ::testing::AssertionSuccess() << "largest difference " << worst;
    // Four bytes per pixel: for example, byte 1285 is pixel 321, which is (1, 1) on a 320-wide
    // frame.
    const int p = first / 4;
    const uint8_t* a = &es1.pixels[size_t(p) * 4];
    const uint8_t* b = &es2.pixels[size_t(p) * 4];
    std::ostringstream text;
    text << off << " channels differ by more than " << kTolerance << " (up to " << worst
         << "); first at (" << p % kWidth << ", " << p / kWidth << "): ES 1.1 (" << int(a[0])
         << ", " << int(a[1]) << ", " << int(a[2]) << ", " << int(a[3]) << "), ES 2.0 ("
         << int(b[0]) << ", " << int(b[1]) << ", " << int(b[2]) << ", " << int(b[3]) << ")";
    return ::testing::AssertionFailure() << text.str();
}

// The image is created in the same format as the bytes blitted into it, so the source layout and
// the destination layout match.
const SurfaceFormat kRGBA(SurfaceFormat::SURFACE_A8B8G8R8);

// A w x h image whose pixel (x, y) is colour(x, y) as r, g, b, a.
lang::Ptr<Image> makeImage(Context& context, int w, int h,
                           const std::function<uint32_t(int, int)>& colour) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            // The colour's top byte is r: 0xE0402AFF gives r 0xE0, g 0x40, b 0x2A, a 0xFF.
            p[0] = uint8_t(c >> 24);
            p[1] = uint8_t(c >> 16);
            p[2] = uint8_t(c >> 8);
            p[3] = uint8_t(c);
        }
    lang::Ptr<Image> image = context.createImage(w, h, 0, kRGBA, 0);
    // The source pitch is w*4 bytes, one tightly packed row per image row.
    image->blt(0, 0, px.data(), w * 4, 0, w, h, kRGBA);
    return image;
}

// An opaque sheet of four coloured cells with a pattern in each.
lang::Ptr<Image> sheet(Context& context) {
    return makeImage(context, 32, 32, [](int x, int y) -> uint32_t {
        const uint32_t cells[4] = {0xE0402AFF, 0x30C060FF, 0x2050D0FF, 0xF0F0F0FF};
        // The quadrant picks the cell: (y >= 16) * 2 + (x >= 16), so (20, 5) is cell 1,
        // 0x30C060FF.
        const uint32_t c = cells[(y >= 16) * 2 + (x >= 16)];
        // On every fourth diagonal, bit 6 of r, g and b is flipped while alpha is left at 0xFF:
        // 0xE0402AFF becomes 0xA0006AFF.
        return (x + y) % 4 == 0 ? c ^ 0x40404000 : c;
    });
}

// Premultiplied white whose alpha falls off from the centre.
lang::Ptr<Image> glow(Context& context) {
    return makeImage(context, 16, 16, [](int x, int y) -> uint32_t {
        const float dx = x - 7.5f, dy = y - 7.5f;
        // Alpha drops by 30 per pixel of distance from the centre: pixel (7, 7) is about 0.71
        // away, which gives 255 - 21 = 234, and it reaches 0 from a distance of 8.5.
        const int a = std::max(0, 255 - int(std::sqrt(dx * dx + dy * dy) * 30));
        // The colour is never above alpha, since r = g = a and b = a*3/4, which keeps the texel
        // valid premultiplied.
        return uint32_t(a) << 24 | uint32_t(a) << 16 | uint32_t(a * 3 / 4) << 8 | uint32_t(a);
    });
}

void compare(const Scene& scene) {
    // The ES 1.1 frame is drawn first, and each call builds and tears down its own view and
    // context.
    const Frame es1 = drawOn(0, scene);
    const Frame es2 = drawOn(1, scene);
    EXPECT_TRUE(agree(es1, es2));
    // Equal counters mean both back ends split the scene into the same batches, not just the same
    // picture.
    EXPECT_EQ(es1.statistics.drawCalls, es2.statistics.drawCalls);
    EXPECT_EQ(es1.statistics.sprites, es2.statistics.sprites);
    EXPECT_EQ(es1.statistics.spriteBatches, es2.statistics.spriteBatches);
    EXPECT_EQ(es1.statistics.vertices, es2.statistics.vertices);
}

// Plain scaled sprites, then transformed and blended glows, then half-faded cells, then clipped
// glows, all from two textures.
TEST(BothBackEndsTest, BatchedSprites) {
    compare([](Context& context) {
        context.clear(0xFF102030, true, true, false);
        lang::Ptr<Image> cells = sheet(context);
        lang::Ptr<Image> light = glow(context);
        for (int i = 0; i < 120; ++i)
            cells->draw(&context, float(i % 15 * 21), float(i / 15 * 21), i % 2 * 16,
                        i % 3 / 2 * 16, 16, 16, 20, 20);
        RenderState2D& state = context.getRenderState2D();
        state.translation = math::float2(40, 30);
        state.scale = math::float2(1.5f, 1.5f);
        state.angle = 0.4f;
        // The rotation matrix is filled by hand from the same 0.4 as angle, in the order cos, sin,
        // -sin, cos.
        state.rotation = {std::cos(0.4f), std::sin(0.4f), -std::sin(0.4f), std::cos(0.4f)};
        state.pivot = math::float2(8, 8);
        for (int i = 0; i < 30; ++i)
            light->draw(&context, float(i * 9), float(i % 5 * 20), 0, 0, 16, 16, 16, 16);
        // The half alpha adds to the transform still in place from above.
        state.alphaFactor = 0.5f;
        for (int i = 0; i < 10; ++i)
            cells->draw(&context, float(i * 20), 120, 0, 0, 32, 32, 24, 24);
        // Back to the default state, so only the clip rectangle applies to the last glows.
        state = RenderState2D();
        state.clipRect = Rect(100, 100, 220, 200);
        for (int i = 0; i < 10; ++i)
            light->draw(&context, float(60 + i * 20), 110, 0, 0, 16, 16, 32, 32);
    });
}

TEST(BothBackEndsTest, ColouredShapes) {
    compare([](Context& context) {
        context.clear(0xFF000000, true, true, false);
        context.fillRect2D(0xFFFF8000, 10, 10, 100, 60);
        context.fillRect2D(0x8000FF80, 60, 40, 100, 60);
        context.fillCircle2D(0xFF2080FF, 220, 60, 40);
        context.fillCircle2D(0x60FFFFFF, 240, 80, 30);
        // Widths 1 through 5, each line at a different slope.
        for (int w = 1; w < 6; ++w)
            context.drawLine2D(0xFFFFFF00, 10, 120 + w * 12, 300, 130 + w * 20, w);
        // The last fill is larger than the clip, so both back ends must clip it in the same way.
        context.getRenderState2D().clipRect = Rect(0, 200, 160, 240);
        context.fillRect2D(0xC0FF00FF, 0, 180, 320, 60);
    });
}

// A render target is drawn into and then drawn from, scaled, as an ordinary image.
TEST(BothBackEndsTest, RenderTargetDrawnAndUsedAsAnImage) {
    compare([](Context& context) {
        lang::Ptr<Image> target =
            context.createImage(64, 64, 0, kRGBA, Context::USAGE_RENDERTARGET);
        lang::Ptr<Image> cells = sheet(context);
        context.setRenderTarget(target->getTexture());
        context.clear(0xFF406080, true, true, false);
        cells->draw(&context, 0, 0, 0, 0, 32, 32, 160, 120);
        context.fillRect2D(0x80FFFFFF, 160, 120, 160, 120);
        // nullptr turns drawing back to the view itself.
        context.setRenderTarget(nullptr);
        context.clear(0xFF000000, true, true, false);
        // Once as the whole target at twice its size, and once as a 32x32 part of it at three
        // times its size.
        target->draw(&context, 20, 20, 0, 0, 64, 64, 128, 128);
        target->draw(&context, 170, 40, 16, 16, 32, 32, 96, 96);
    });
}

// What a masked image draws: one dynamic primitive of positions and two sets
// of texture coordinates, the image straight-alpha under the mask's alpha.
TEST(BothBackEndsTest, MaskedQuadsThroughTheTwoTextureShader) {
    compare([](Context& context) {
        context.clear(0xFF203040, true, true, false);
        lang::Ptr<Image> image = sheet(context);
        lang::Ptr<Image> mask = makeImage(context, 16, 16, [](int x, int y) -> uint32_t {
            const float dx = x - 7.5f, dy = y - 7.5f;
            return dx * dx + dy * dy < 40 ? 0xFFFFFFFF : (x + y) % 3 == 0 ? 0xFFFFFF80 : 0;
        });
        // ES 1.1 takes a template name and ES 2.0 takes an effect file, both for a straight-alpha
        // image under a mask.
        lang::Ptr<Shader> shader = context.createShader(
            context.platform() == Context::PLATFORM_GLES1 ? "shaders/sprite-straightalpha"
                                                          : "shaders/2d-sprite-alpha-masked",
            0);
        VertexFormat format;
        format.addPosition(VertexFormat::DF_V3_32F);
        format.addTextureCoordinate(VertexFormat::DF_V2_32F);
        format.addTextureCoordinate(VertexFormat::DF_V2_32F);
        // Two quads of six vertices each.
        const int count = 12;
        Primitive* quads = context.getDynamicPrimitive(Primitive::PRIM_TRI, format, count, 0);
        const math::float3 p[4] = {{-0.9f, 0.9f, 0.001f},
                                   {0.1f, 0.9f, 0.001f},
                                   {-0.9f, -0.5f, 0.001f},
                                   {0.1f, -0.5f, 0.001f}};
        const math::float3 q[4] = {
            {0.f, 0.6f, 0.001f}, {0.9f, 0.6f, 0.001f}, {0.f, -0.9f, 0.001f}, {0.9f, -0.9f, 0.001f}};
        // Corners numbered row by row make two triangles per quad: (0, 1, 2) and (2, 1, 3).
        const int order[6] = {0, 1, 2, 2, 1, 3};
        std::vector<math::float3> positions;
        std::vector<math::float2> texture, maskCoords;
        for (const math::float3* quad : {p, q})
            for (int k : order) {
                positions.push_back(quad[k]);
                // The image coordinates cover only part of the sheet: corner 3 is (0.75, 0.6). The
                // mask coordinates run over all of 0..1.
                texture.push_back(math::float2(k % 2 * 0.75f, k / 2 * 0.6f));
                maskCoords.push_back(math::float2(k % 2, k / 2));
            }
        {
            // The lock lasts until the closing brace, so the vertex data is written before render
            // runs.
            ContextObject::Lock lock(quads, ContextObject::LOCK_WRITE);
            quads->setVertexData(VertexFormat::DT_POSITION, 0, positions.data(),
                                 VertexFormat::DF_V3_32F, count);
            quads->setVertexData(VertexFormat::DT_TEX0, 0, texture.data(), VertexFormat::DF_V2_32F,
                                 count);
            quads->setVertexData(VertexFormat::DT_TEX1, 0, maskCoords.data(),
                                 VertexFormat::DF_V2_32F, count);
            quads->setVertexRangeBegin(0);
            quads->setVertexRangeEnd(count);
        }
        // begin returns the pass count; the parameters are set after it and before the passes.
        const int passes = shader->begin();
        context.setOrthographicProjection();
        shader->setTexture("BASEMAP", image->getTexture());
        shader->setTexture("BASEMAP1", mask->getTexture());
        shader->setFloat("ALPHA_FACTOR", 0.75f);
        shader->setMatrix(Shader::PARAM_PROJTM, context.projectionTransform());
        quads->setShader(shader.ptr());
        shader->setMatrix(Shader::PARAM_WORLDTM, math::float4x4(1));
        shader->setMatrix(Shader::PARAM_VIEWTM, math::float4x4(1));
        for (int i = 0; i < passes; ++i) {
            shader->beginPass(i);
            quads->render();
            shader->endPass();
        }
        shader->end();
    });
}

}  // namespace
}  // namespace gr
