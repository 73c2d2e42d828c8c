#include "RecordingContext.h"

#include <gr/Context.h>
#include <gr/GraphicsException.h>
#include <gr/RenderBatcher.h>
#include <io/ByteArrayOutputStream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using gr::Context;
using gr::RecordingContext;
using gr::Rect;
using gr::SurfaceFormat;
using math::float2;
using math::float3;
using math::float4;

namespace {

const float kZ = 0.001f;

void expectPoint(const float3& p, float x, float y, float z = kZ) {
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
    EXPECT_FLOAT_EQ(p.z, z);
}

// The six vertices of a quad: triangles (p0, p1, p2) and (p2, p1, p3).
void expectQuad(const std::vector<float3>& v, size_t first, const float3 corners[4]) {
    const int order[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_GE(v.size(), first + 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        expectPoint(v[first + i], corners[order[i]].x, corners[order[i]].y, corners[order[i]].z);
    }
}

float clipX(float x) {
    return 2 * x / 480 - 1;
}
float clipY(float y) {
    return 1 - 2 * y / 320;
}

// A 480 x 320 context with two sprite sheets.
struct Scene {
    RecordingContext context{480, 320};
    // Opaque texture: drawn with "sprite"; one with alpha: "sprite-alpha".
    lang::Ptr<gr::Image> sheet = context.createImage(64, 32, 0, SurfaceFormat::SURFACE_R5G6B5, 0);
    lang::Ptr<gr::Image> alphaSheet =
        context.createImage(32, 32, 0, SurfaceFormat::SURFACE_A8B8G8R8, 0);

    void sprite(const lang::Ptr<gr::Image>& image, float x, float y) {
        image->draw(&context, x, y, 0, 0, 10, 10, 10, 10);
    }
    const std::vector<RecordingContext::Draw>& draws() { return context.draws(); }
};

class RenderBatcherTest : public ::testing::Test, public Scene {};

}  // namespace

TEST_F(RenderBatcherTest, LikeSpritesMakeOneDraw) {
    sprite(sheet, 0, 0);
    sprite(sheet, 100, 50);
    EXPECT_TRUE(draws().empty());
    context.present();

    ASSERT_EQ(draws().size(), 1u);
    const RecordingContext::Draw& d = draws()[0];
    EXPECT_EQ(d.type, gr::Primitive::PRIM_TRI);
    EXPECT_EQ(d.shader, "sprite");
    EXPECT_EQ(d.texture.ptr(), sheet->getTexture());
    ASSERT_EQ(d.vertexCount(), 12);
    EXPECT_TRUE(d.colors.empty());
    EXPECT_EQ(context.statistics().sprites, 2);
    EXPECT_EQ(context.statistics().spriteBatches, 1);

    // A 10 x 10 image at (0, 0) on 480 x 320.
    const float3 first[4] = {{-1, 1, kZ},
                             {-1 + 20.f / 480, 1, kZ},
                             {-1, 1 - 20.f / 320, kZ},
                             {-1 + 20.f / 480, 1 - 20.f / 320, kZ}};
    expectQuad(d.positions, 0, first);
    const float3 second[4] = {{clipX(100), clipY(50), kZ},
                              {clipX(110), clipY(50), kZ},
                              {clipX(100), clipY(60), kZ},
                              {clipX(110), clipY(60), kZ}};
    expectQuad(d.positions, 6, second);
    // Texture coordinates against the texture's size, in the same pattern.
    const float2 uv[6] = {{0, 0},         {10.f / 64, 0}, {0, 10.f / 32},
                          {0, 10.f / 32}, {10.f / 64, 0}, {10.f / 64, 10.f / 32}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(d.texCoords[i].x, uv[i].x) << i;
        EXPECT_FLOAT_EQ(d.texCoords[i].y, uv[i].y) << i;
        EXPECT_FLOAT_EQ(d.texCoords[6 + i].x, uv[i].x) << i;
    }
}

TEST_F(RenderBatcherTest, WhatBreaksARun) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
        bool breaks;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"clip rectangle", [](Scene& t) { t.context.getRenderState2D().clipRect.setBottom(100); },
         true},
        {"alpha factor", [](Scene& t) { t.context.getRenderState2D().alphaFactor = 0.5f; }, true},
        {"another image",
         [](Scene& t) {
             t.sheet = t.context.createImage(64, 32, 0, SurfaceFormat::SURFACE_R5G6B5, 0);
         },
         true},
        {"translation", [](Scene& t) { t.context.getRenderState2D().translation = float2(30, 0); },
         false},
        {"scale", [](Scene& t) { t.context.getRenderState2D().scale = float2(2, 2); }, false},
        {"rotation and angle",
         [](Scene& t) {
             t.context.getRenderState2D().rotation = {0, 1, -1, 0};
             t.context.getRenderState2D().angle = 1.5f;
         },
         false},
        {"colour saturation", [](Scene& t) { t.context.getRenderState2D().colorSaturation = 0.f; },
         false},
        {"world matrix", [](Scene& t) { t.context.getRenderState2D().worldMatrix[0][3] = 1; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene t;
        t.sprite(t.sheet, 0, 0);
        c.change(t);
        t.sprite(t.sheet, 0, 0);
        t.context.flush();
        EXPECT_EQ(t.draws().size(), c.breaks ? 2u : 1u);
        EXPECT_EQ(t.context.statistics().spriteBatches, c.breaks ? 2 : 1);
    }

    // An unordered alpha factor differs even from itself, so every quad is
    // its own draw, with the alpha shader.
    Scene t;
    t.context.getRenderState2D().alphaFactor = nan;
    for (int i = 0; i < 3; ++i) t.sprite(t.sheet, 10.f * i, 0);
    t.context.flush();
    ASSERT_EQ(t.draws().size(), 3u);
    EXPECT_EQ(t.draws()[0].shader, "sprite-alpha");
}

TEST_F(RenderBatcherTest, StateChangesBetweenSpritesOfARun) {
    // The second sprite is placed with its own translation; the batch keeps
    // the state it started with for the draw.
    context.getRenderState2D().colorSaturation = 0.5f;
    sprite(sheet, 0, 0);
    context.getRenderState2D().translation = float2(30, 20);
    context.getRenderState2D().colorSaturation = 0.25f;
    sprite(sheet, 0, 0);
    context.flush();
    ASSERT_EQ(draws().size(), 1u);
    const RecordingContext::Draw& d = draws()[0];
    expectPoint(d.positions[6], clipX(30), clipY(20));
    EXPECT_EQ(d.colorSaturation, 0.5f);
    EXPECT_EQ(d.alphaFactor, 1.f);

    // A clip change ends the run and each draw gets its own scissor.
    context.clearDraws();
    context.getRenderState2D().clipRect = Rect(0, 0, 100, 100);
    sprite(sheet, 0, 0);
    context.getRenderState2D().clipRect = Rect(0, 0, 50, 50);
    sprite(sheet, 0, 0);
    context.flush();
    ASSERT_EQ(draws().size(), 2u);
    EXPECT_TRUE(draws()[0].clipRect == Rect(0, 0, 100, 100));
    EXPECT_TRUE(draws()[1].clipRect == Rect(0, 0, 50, 50));
}

TEST_F(RenderBatcherTest, ShapesAndSpritesInterleave) {
    context.fillRect2D(0xFF00FF00, 10, 20, 30, 40);
    sprite(sheet, 0, 0);
    context.fillRect2D(0x80FF0000, 0, 0, 5, 5);
    context.flush();

    ASSERT_EQ(draws().size(), 3u);
    const RecordingContext::Draw& rect = draws()[0];
    EXPECT_EQ(rect.shader, "sprite-plain");
    EXPECT_EQ(rect.texture.ptr(), nullptr);
    EXPECT_TRUE(rect.texCoords.empty());
    const float3 corners[4] = {{clipX(10), clipY(20), kZ},
                               {clipX(40), clipY(20), kZ},
                               {clipX(10), clipY(60), kZ},
                               {clipX(40), clipY(60), kZ}};
    expectQuad(rect.positions, 0, corners);
    ASSERT_EQ(rect.colors.size(), 6u);
    for (const float4& c : rect.colors) {
        EXPECT_EQ(c.x, 0.f);
        EXPECT_EQ(c.y, 255.f);
        EXPECT_EQ(c.z, 0.f);
        EXPECT_EQ(c.w, 255.f);
    }
    EXPECT_EQ(draws()[1].shader, "sprite");
    // A translucent colour takes the alpha shader.
    EXPECT_EQ(draws()[2].shader, "sprite-alphaplain");
    EXPECT_EQ(draws()[2].colors[0].w, 128.f);
    // Only the sprite run counts as a sprite batch.
    EXPECT_EQ(context.statistics().sprites, 1);
    EXPECT_EQ(context.statistics().spriteBatches, 1);
}

TEST_F(RenderBatcherTest, ColoursKeepTheirLevels) {
    // Every level of every channel arrives as the byte it was, in one batch
    // that outgrows its first primitives on the way.
    for (unsigned v = 0; v < 256; ++v)
        context.fillRect2D(0xFF000000 | v << 16 | (255 - v) << 8 | v, 0, 0, 1, 1);
    context.flush();
    ASSERT_EQ(draws().size(), 1u);
    ASSERT_EQ(draws()[0].colors.size(), 6u * 256);
    for (unsigned v = 0; v < 256; ++v) {
        for (int corner : {0, 5}) {
            const float4& c = draws()[0].colors[6 * v + corner];
            ASSERT_EQ(c.x, float(v));
            ASSERT_EQ(c.y, float(255 - v));
            ASSERT_EQ(c.z, float(v));
        }
    }
    // A platform that takes float colours gets them as floats.
    RecordingContext floats(480, 320, Context::ORIENTATION_PORTRAIT, Context::PlatformType(4));
    floats.fillRect2D(0x40102030, 0, 0, 1, 1);
    floats.flush();
    ASSERT_EQ(floats.draws().size(), 1u);
    const float4& c = floats.draws()[0].colors[0];
    EXPECT_FLOAT_EQ(c.x, 16.f);
    EXPECT_FLOAT_EQ(c.y, 32.f);
    EXPECT_FLOAT_EQ(c.z, 48.f);
    EXPECT_FLOAT_EQ(c.w, 64.f);
}

TEST_F(RenderBatcherTest, CulledShapesCountNothing) {
    struct Case {
        float x, y;
        bool drawn;
    };
    const Case cases[] = {
        {480, 0, false},   // smallest x exactly 1
        {-11, 0, false},   // largest x below -1
        {0, -11, false},   // above the top
        {0, 321, false},   // below the bottom
        {475, 315, true},  // one corner on screen
        {-5, -5, true},
    };
    for (const Case& c : cases) {
        RecordingContext fresh(480, 320);
        lang::Ptr<gr::Image> image = fresh.createImage(10, 10, 0, SurfaceFormat::SURFACE_R5G6B5, 0);
        image->draw(&fresh, c.x, c.y, 0, 0, 10, 10, 10, 10);
        fresh.fillRect2D(0xFFFFFFFF, int(c.x), int(c.y), 10, 10);
        fresh.flush();
        EXPECT_EQ(fresh.draws().size(), c.drawn ? 2u : 0u) << c.x << "," << c.y;
        EXPECT_EQ(fresh.statistics().sprites, c.drawn ? 1 : 0);
        EXPECT_EQ(fresh.statistics().spriteBatches, c.drawn ? 1 : 0);
    }
}

TEST_F(RenderBatcherTest, Lines) {
    context.drawLine2D(0xFFFFFFFF, 7, 7, 7, 7, 5);
    context.flush();
    EXPECT_TRUE(draws().empty());

    // Horizontal, 5 wide: offsets along y only, half the width over the height.
    context.drawLine2D(0xFF0000FF, 10, 10, 110, 10, 5);
    // Widths 0 and 1 are one pixel; vertical lines widen along x.
    context.drawLine2D(0xFF0000FF, 10, 10, 10, 50, 0);
    context.drawLine2D(0xFF0000FF, 10, 10, 10, 50, 1);
    context.flush();
    ASSERT_EQ(draws().size(), 1u);
    const std::vector<float3>& v = draws()[0].positions;
    ASSERT_EQ(v.size(), 18u);
    const float oy = 5.f / 320;
    const float3 horizontal[4] = {{clipX(10), clipY(10) + oy, kZ},
                                  {clipX(10), clipY(10) - oy, kZ},
                                  {clipX(110), clipY(10) + oy, kZ},
                                  {clipX(110), clipY(10) - oy, kZ}};
    expectQuad(v, 0, horizontal);
    // The direction in clip space points down (y flips): ox = -1 x 1 / 480.
    const float ox = -1.f / 480;
    const float3 vertical[4] = {{clipX(10) - ox, clipY(10), kZ},
                                {clipX(10) + ox, clipY(10), kZ},
                                {clipX(10) - ox, clipY(50), kZ},
                                {clipX(10) + ox, clipY(50), kZ}};
    expectQuad(v, 6, vertical);
    expectQuad(v, 12, vertical);
    EXPECT_EQ(draws()[0].colors[0].z, 255.f);

    // The scale widens the line; a render target sets the offsets' scale.
    context.clearDraws();
    context.getRenderState2D().scale = float2(2, 2);
    lang::Ptr<gr::Texture> target = context.createTexture(
        100, 50, 0, SurfaceFormat::SURFACE_A8B8G8R8, Context::USAGE_RENDERTARGET);
    context.setRenderTarget(target.ptr());
    context.drawLine2D(0xFFFFFFFF, 10, 10, 60, 10, 5);
    context.flush();
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_FLOAT_EQ(draws()[0].positions[0].y - clipY(20), 10.f / 50);
}

TEST_F(RenderBatcherTest, Circles) {
    context.fillCircle2D(0xFFFFFFFF, 240, 160, 10);
    context.flush();
    ASSERT_EQ(draws().size(), 1u);
    const std::vector<float3>& v = draws()[0].positions;
    ASSERT_EQ(v.size(), 96u);
    // Wedge k: the rim at k pi/8, the centre, the rim halfway, the rim at
    // (k + 1) pi/8, fanned from the centre.
    const float rx = 20.f / 480, ry = -20.f / 320;
    auto rim = [&](float a) { return float3(rx * std::cos(a), ry * std::sin(a), kZ); };
    for (int k : {0, 5, 15}) {
        const float step = float(M_PI / 8);
        const float3 corners[4] = {
            rim(k * step), {0, 0, kZ}, rim((k + 0.5f) * step), rim((k + 1) * step)};
        SCOPED_TRACE(k);
        for (int i = 0; i < 6; ++i) {
            const int order[6] = {0, 1, 2, 2, 1, 3};
            EXPECT_NEAR(v[6 * k + i].x, corners[order[i]].x, 1e-6);
            EXPECT_NEAR(v[6 * k + i].y, corners[order[i]].y, 1e-6);
        }
    }

    // The wedges are culled together: a circle whose centre is off screen
    // but whose rim reaches in is drawn whole.
    context.clearDraws();
    context.fillCircle2D(0xFFFFFFFF, 485, 160, 10);
    context.fillCircle2D(0xFFFFFFFF, 600, 160, 10);
    context.flush();
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].vertexCount(), 96);
}

TEST_F(RenderBatcherTest, ImageDrawForms) {
    // Rotation about the pivot, only when the angle is not zero.
    gr::RenderState2D& s = context.getRenderState2D();
    s.rotation = {0, 1, -1, 0};
    s.pivot = float2(5, 5);
    sprite(sheet, 0, 0);
    s.angle = float(M_PI / 2);
    sprite(sheet, 0, 0);
    context.flush();
    ASSERT_EQ(draws().size(), 1u);
    expectPoint(draws()[0].positions[0], -1, 1);
    // Local (0, 0) turns to (10, 0) about (5, 5); (10, 0) to (10, 10).
    expectPoint(draws()[0].positions[6], clipX(10), clipY(0));
    expectPoint(draws()[0].positions[7], clipX(10), clipY(10));

    // The coordinates form with pass-through: corners as given, z 0, never culled.
    context.clearDraws();
    context.setRenderState2D(gr::RenderState2D());
    context.getRenderState2D().passThrough = true;
    const float2 uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    sheet->draw(&context, 5000, 2, 3, 4, uv);
    // The source rectangle form ignores pass-through.
    sheet->draw(&context, 5000, 2, 0, 0, 3, 4, 3, 4);
    context.flush();
    ASSERT_EQ(draws().size(), 1u);
    const float3 given[4] = {{5000, 2, 0}, {5003, 2, 0}, {5000, 6, 0}, {5003, 6, 0}};
    expectQuad(draws()[0].positions, 0, given);
    EXPECT_EQ(draws()[0].texCoords[5].x, 1.f);
    EXPECT_EQ(draws()[0].vertexCount(), 6);

    // The corner form: pixels to clip space, z kept, colours as given, and
    // the given shader, or the alpha shader for a texture with alpha.
    context.clearDraws();
    context.setRenderState2D(gr::RenderState2D());
    context.getRenderState2D().translation = float2(100, 100);  // not applied
    lang::Ptr<gr::Shader> own = context.createShader("custom", 0);
    const float3 corners[4] = {{0, 0, 0.5f}, {48, 0, 0.5f}, {0, 32, 0.5f}, {48, 32, 0.5f}};
    const float4 colors[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    sheet->draw(&context, corners, uv, colors, own.ptr());
    alphaSheet->draw(&context, corners, uv, nullptr);
    context.flush();
    ASSERT_EQ(draws().size(), 2u);
    EXPECT_EQ(draws()[0].shader, "custom");
    const float3 clip[4] = {
        {-1, 1, 0.5f}, {clipX(48), 1, 0.5f}, {-1, clipY(32), 0.5f}, {clipX(48), clipY(32), 0.5f}};
    expectQuad(draws()[0].positions, 0, clip);
    EXPECT_EQ(draws()[0].colors[5].x, 13.f);
    EXPECT_EQ(draws()[1].shader, "sprite-alpha");
    EXPECT_TRUE(draws()[1].colors.empty());

    // An opaque texture under an alpha factor below 1 takes the alpha shader.
    context.clearDraws();
    context.setRenderState2D(gr::RenderState2D());
    context.getRenderState2D().alphaFactor = 0.5f;
    sprite(sheet, 0, 0);
    context.flush();
    EXPECT_EQ(draws()[0].shader, "sprite-alpha");
    EXPECT_EQ(draws()[0].alphaFactor, 0.5f);
}

TEST_F(RenderBatcherTest, UnturnedSpritesMatchThePointTransform) {
    // Translation, scale and pivot, no angle: each corner is exactly where
    // the context's point transform puts it.
    gr::RenderState2D& s = context.getRenderState2D();
    s.translation = float2(12.5f, -3.25f);
    s.scale = float2(1.7f, 0.3f);
    s.pivot = float2(4.1f, 7.9f);
    s.rotation = {0, 1, -1, 0};  // not applied without an angle
    sheet->draw(&context, 33.3f, 71.7f, 2, 3, 9, 7, 13.1f, 5.9f);
    context.flush();
    ASSERT_EQ(draws().size(), 1u);
    const float2 local[4] = {{0, 0}, {13.1f, 0}, {0, 5.9f}, {13.1f, 5.9f}};
    float3 expected[4];
    for (int i = 0; i < 4; ++i) {
        const float2 p = context.transform2D(float2(33.3f, 71.7f), local[i], false);
        expected[i] = float3(p.x, p.y, kZ);
    }
    const int order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(draws()[0].positions[i].x, expected[order[i]].x) << i;
        EXPECT_EQ(draws()[0].positions[i].y, expected[order[i]].y) << i;
    }
    EXPECT_EQ(draws()[0].texCoords[5].x, 11.f / 64.f);
    EXPECT_EQ(draws()[0].texCoords[5].y, 10.f / 32.f);
}

TEST_F(RenderBatcherTest, WhatFlushes) {
    io::ByteArrayOutputStream out;
    lang::Ptr<gr::Texture> target = context.createTexture(
        16, 16, 0, SurfaceFormat::SURFACE_A8B8G8R8, Context::USAGE_RENDERTARGET);
    lang::Ptr<gr::Shader> other = context.createShader("other", 0);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"present", [&] { context.present(); }},
        {"clear", [&] { context.clear(0xFF000000, true, true, false); }},
        {"viewport", [&] { context.setViewport(Rect(0, 0, 10, 10)); }},
        {"clip", [&] { context.setClipRect(Rect(0, 0, 10, 10)); }},
        {"target", [&] { context.setRenderTarget(target.ptr()); }},
        {"winding", [&] { context.flipWindingOrder(); }},
        {"capture", [&] { context.capture(out, io::FILEFORMAT_RAW); }},
        {"flush", [&] { context.flush(); }},
        {"a shader's begin", [&] { other->begin(); }},
    };
    for (const auto& c : cases) {
        context.clearDraws();
        sprite(sheet, 0, 0);
        c.second();
        EXPECT_EQ(draws().size(), 1u) << c.first;
    }
    // An empty batch draws nothing.
    context.clearDraws();
    context.flush();
    context.present();
    EXPECT_TRUE(draws().empty());
}

TEST_F(RenderBatcherTest, FlushHandsTheShaderItsMatrices) {
    math::float4x4 projection(1);
    projection[0][0] = 2;
    context.setProjection(projection);
    context.getRenderState2D().worldMatrix[0][3] = 3;
    sprite(sheet, 0, 0);
    context.flush();
    ASSERT_EQ(draws().size(), 1u);
    // PROJTM = projection x world matrix.
    EXPECT_EQ(draws()[0].projection[0][0], 2.f);
    EXPECT_EQ(draws()[0].projection[0][3], 6.f);
    EXPECT_EQ(draws()[0].pass, 0);

    auto* shader = static_cast<gr::RecordingShader*>(context.get2DShader(Context::SHADER2D_SPRITE));
    EXPECT_EQ(shader->getMatrix("WORLDTM")[0][3], 0.f);
    EXPECT_EQ(shader->getMatrix("VIEWTM")[1][1], 1.f);
    EXPECT_EQ(shader->getTexture("BASEMAP"), sheet->getTexture());
    EXPECT_EQ(shader->begins(), 1);
}

TEST_F(RenderBatcherTest, DirectLinesAndPoolReuse) {
    gr::RenderBatcher* batcher = context.renderBatcher();
    lang::Ptr<gr::Shader> shader = context.createShader("lines", 0);
    const float3 ends[2] = {{0, 0, 0}, {0.5f, 0.5f, 0}};
    batcher->render(gr::RenderBatcher::TYPE_LINES, shader.ptr(), ends, nullptr, nullptr, nullptr);
    batcher->render(gr::RenderBatcher::TYPE_LINES, shader.ptr(), ends, nullptr, nullptr, nullptr);
    context.flush();
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].type, gr::Primitive::PRIM_LINE);
    EXPECT_EQ(draws()[0].vertexCount(), 4);
    EXPECT_EQ(context.statistics().sprites, 0);

    // Frames of sprites reuse the one pooled primitive of their format.
    for (int frame = 0; frame < 20; ++frame) {
        for (int i = 0; i < 1 + frame; ++i) sprite(sheet, i, 0);
        context.present();
        ASSERT_EQ(draws().back().vertexCount(), 6 * (1 + frame));
        // Growing the batch kept the sprites already in it.
        for (int i = 0; i < 1 + frame; ++i)
            ASSERT_FLOAT_EQ(draws().back().positions[6 * i].x, clipX(float(i)));
    }
    // A batch that outgrows its primitive moves to one of twice the size.
    EXPECT_EQ(context.dynamicPrimitives(), 1 + 3);  // lines; sprites of 32, 64, 128
}

TEST_F(RenderBatcherTest, QuadsWithAndWithoutTextureCoordinatesDrawApart) {
    // Same shader, image and type: only the texture coordinates differ, and a
    // draw must never be handed fewer of them than it has positions.
    gr::RenderBatcher* batcher = context.renderBatcher();
    lang::Ptr<gr::Shader> shader = context.createShader("sprite", 0);
    const float3 quad[4] = {{-1, 1, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}};
    const float2 uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (bool uvFirst : {true, false}) {
        SCOPED_TRACE(uvFirst ? "with, then without" : "without, then with");
        context.clearDraws();
        const float2* runs[] = {uvFirst ? uv : nullptr, uvFirst ? uv : nullptr,
                                uvFirst ? nullptr : uv, uvFirst ? nullptr : uv};
        for (const float2* coordinates : runs)
            batcher->render(gr::RenderBatcher::TYPE_QUADS, shader.ptr(), quad, coordinates, nullptr,
                            sheet.ptr());
        context.flush();
        ASSERT_EQ(draws().size(), 2u);
        for (const RecordingContext::Draw& d : draws()) {
            EXPECT_EQ(d.vertexCount(), 12);
            EXPECT_TRUE(d.texCoords.empty() || d.texCoords.size() == d.positions.size())
                << d.texCoords.size() << " texture coordinates";
        }
        EXPECT_EQ(draws()[uvFirst ? 0 : 1].texCoords.size(), 12u);
        EXPECT_TRUE(draws()[uvFirst ? 1 : 0].texCoords.empty());
        EXPECT_FLOAT_EQ(draws()[uvFirst ? 0 : 1].texCoords[11].x, 1.f);
    }
}

TEST_F(RenderBatcherTest, SpritesWithoutTextureCoordinatesDrawApart) {
    // The image's coordinates form may be handed none; those sprites batch
    // apart from sprites that have them.
    const float2 uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const float2* runs[] = {uv, nullptr, nullptr, uv};
    for (const float2* coordinates : runs) sheet->draw(&context, 0, 0, 10, 10, coordinates);
    context.flush();
    ASSERT_EQ(draws().size(), 3u);
    EXPECT_EQ(draws()[0].texCoords.size(), 6u);
    EXPECT_EQ(draws()[1].vertexCount(), 12);
    EXPECT_TRUE(draws()[1].texCoords.empty());
    EXPECT_EQ(draws()[2].texCoords.size(), 6u);
    EXPECT_EQ(context.statistics().sprites, 4);
}

TEST_F(RenderBatcherTest, AnImageThatChangesItsTextureIsDrawnWithTheNewOne) {
    // What a draw reads of the texture (size, alpha) follows getTexture.
    struct Swapping : gr::RecordingImage {
        using RecordingImage::RecordingImage;
        gr::Texture* getTexture() const override { return current.ptr(); }
        lang::Ptr<gr::Texture> current;
    };
    lang::Ptr<Swapping> image = new Swapping(
        &context, 64, 32, new gr::RecordingTexture(64, 32, 0, SurfaceFormat::SURFACE_R5G6B5, 0));
    const lang::Ptr<gr::Texture> textures[] = {
        context.createTexture(64, 32, 0, SurfaceFormat::SURFACE_R5G6B5, 0),
        context.createTexture(32, 16, 0, SurfaceFormat::SURFACE_A8B8G8R8, 0),
        context.createTexture(16, 16, 0, SurfaceFormat::SURFACE_R5G6B5, 0)};
    for (const lang::Ptr<gr::Texture>& texture : textures) {
        image->current = texture;
        image->draw(&context, 0, 0, 0, 0, 8, 8, 8, 8);
        context.flush();
    }
    // With no texture the source rectangle form draws nothing.
    image->current = nullptr;
    image->draw(&context, 0, 0, 0, 0, 8, 8, 8, 8);
    context.flush();
    ASSERT_EQ(draws().size(), 3u);
    const char* shaders[] = {"sprite", "sprite-alpha", "sprite"};
    const float2 size[] = {{64, 32}, {32, 16}, {16, 16}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws()[i].shader, shaders[i]);
        EXPECT_EQ(draws()[i].texture.ptr(), textures[i].ptr());
        EXPECT_EQ(draws()[i].texCoords[5].x, 8 / size[i].x);
        EXPECT_EQ(draws()[i].texCoords[5].y, 8 / size[i].y);
    }
}

TEST_F(RenderBatcherTest, AThrowingShaderLeavesTheBatcherUsable) {
    struct FailingShader : gr::RecordingShader {
        using RecordingShader::RecordingShader;
        int begin() override { throw gr::GraphicsException(lang::Format("no program")); }
    };
    lang::Ptr<gr::Shader> failing = new FailingShader(&context, "failing");
    const float3 quad[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    context.renderBatcher()->render(gr::RenderBatcher::TYPE_QUADS, failing.ptr(), quad, nullptr,
                                    nullptr, nullptr);
    EXPECT_THROW(context.flush(), gr::GraphicsException);
    EXPECT_TRUE(context.renderBatcher()->idle());
    EXPECT_EQ(context.renderBatcher()->vertexCount(), 0);

    sprite(sheet, 0, 0);
    context.flush();
    EXPECT_EQ(draws().size(), 1u);
}

TEST(RenderBatcherNoGpuTest, AContextWithoutPrimitivesDropsTheBatch) {
    // Contexts that make nothing (headless stand-ins) must not crash a flush.
    struct Empty : RecordingContext {
        gr::Primitive* getDynamicPrimitive(gr::Primitive::PrimType, const gr::VertexFormat&, int,
                                           int) override {
            return nullptr;
        }
    };
    Empty context;
    lang::Ptr<gr::Image> image = context.createImage(8, 8, 0, SurfaceFormat::SURFACE_R5G6B5, 0);
    image->draw(&context, 0, 0, 0, 0, 8, 8, 8, 8);
    context.present();
    EXPECT_TRUE(context.draws().empty());
    EXPECT_EQ(context.renderBatcher()->vertexCount(), 0);
}
