/*
 * Checks the graphics context layer through a RecordingContext, which keeps what is created,
 * drawn, presented and which shaders it made, so each test can read these back and compare them
 * with fixed numbers. Each test builds its own context and changes one area at a time: render
 * state, rectangles, statistics, objects and locks, orientation, projections, 2D shader names,
 * bundle images and scene bracketing. Reference counts are read through count(), so the scoped
 * guards Lock and RenderScene must give their reference back when their scope ends. The bundle
 * path is process-wide state, set in ImageFromBundle and put back to "." at its end.
 */
#include "RecordingContext.h"

#include <gr/Context.h>
#include <gr/GraphicsException.h>
#include <io/IOException.h>
#include <io/detail.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using gr::Context;
using gr::RecordingContext;
using gr::Rect;
using gr::RenderState2D;

namespace {

// Compares each listed field of two render states with exact equality, the clip rectangle through
// its == operator. A restore that rounds a value or skips a field fails here.
void expectSameState(const RenderState2D& a, const RenderState2D& b) {
    EXPECT_TRUE(a.clipRect == b.clipRect);
    EXPECT_EQ(a.rotation.m00, b.rotation.m00);
    EXPECT_EQ(a.rotation.m01, b.rotation.m01);
    EXPECT_EQ(a.rotation.m10, b.rotation.m10);
    EXPECT_EQ(a.rotation.m11, b.rotation.m11);
    EXPECT_EQ(a.translation.x, b.translation.x);
    EXPECT_EQ(a.translation.y, b.translation.y);
    EXPECT_EQ(a.scale.x, b.scale.x);
    EXPECT_EQ(a.scale.y, b.scale.y);
    EXPECT_EQ(a.pivot.x, b.pivot.x);
    EXPECT_EQ(a.pivot.y, b.pivot.y);
    EXPECT_EQ(a.alphaFactor, b.alphaFactor);
    EXPECT_EQ(a.colorSaturation, b.colorSaturation);
    EXPECT_EQ(a.angle, b.angle);
    EXPECT_EQ(a.passThrough, b.passThrough);
    // The world matrix is 4 by 4, so all sixteen entries are checked.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(a.worldMatrix[r][c], b.worldMatrix[r][c]);
}

}  // namespace

TEST(ContextTest, RenderStateDefaultsAndRestore) {
    RecordingContext context;
    RenderState2D& s = context.getRenderState2D();
    // By default the clip rectangle reaches from -32000 to 32000 on both axes, so nothing drawn in
    // a normal range is clipped.
    EXPECT_TRUE(s.clipRect == Rect(-32000, -32000, 32000, 32000));
    EXPECT_EQ(s.rotation.m00, 1.f);
    EXPECT_EQ(s.rotation.m01, 0.f);
    EXPECT_EQ(s.rotation.m10, 0.f);
    EXPECT_EQ(s.rotation.m11, 1.f);
    EXPECT_EQ(s.translation.x, 0.f);
    EXPECT_EQ(s.scale.y, 1.f);
    EXPECT_EQ(s.pivot.x, 0.f);
    EXPECT_EQ(s.alphaFactor, 1.f);
    EXPECT_EQ(s.colorSaturation, 1.f);
    EXPECT_EQ(s.angle, 0.f);
    EXPECT_FALSE(s.passThrough);
    // The context's first state equals a default-constructed RenderState2D.
    expectSameState(s, RenderState2D());

    // Changed in place, then restored whole from a saved copy.
    const RenderState2D saved = s;
    // s is a reference into the context, so these edits change the context's own state, as the
    // read through getRenderState2D() below confirms. saved is a separate copy taken before them.
    s.clipRect = Rect(1, 2, 3, 4);
    // The matrix {0, 1, -1, 0} is a quarter turn.
    s.rotation = {0, 1, -1, 0};
    s.translation = math::float2(5, 6);
    s.scale = math::float2(2, 3);
    s.pivot = math::float2(7, 8);
    s.alphaFactor = 0.5f;
    s.colorSaturation = 0.25f;
    s.angle = 1.5f;
    s.passThrough = true;
    s.worldMatrix[0][3] = 9;
    EXPECT_EQ(context.getRenderState2D().translation.x, 5.f);
    context.setRenderState2D(saved);
    expectSameState(context.getRenderState2D(), saved);
}

TEST(ContextTest, Rect) {
    // The two-argument form gives a width and height from the origin: left and top 0, right 10,
    // bottom 20.
    Rect r(10, 20);
    EXPECT_EQ(r.left(), 0);
    EXPECT_EQ(r.top(), 0);
    EXPECT_EQ(r.right(), 10);
    EXPECT_EQ(r.bottom(), 20);
    EXPECT_FALSE(Rect(1, 2, 3, 4) != Rect(1, 2, 3, 4));
    EXPECT_TRUE(Rect(1, 2, 3, 4) != Rect(1, 2, 3, 5));
    Rect s;
    s.setLeft(1);
    s.setTop(2);
    s.setRight(3);
    s.setBottom(4);
    EXPECT_TRUE(s == Rect(1, 2, 3, 4));
    // Width is right minus left: 3 - 1 = 2.
    EXPECT_EQ(s.width(), 2);
}

TEST(ContextTest, StatisticsCountASpriteFrame) {
    RecordingContext context;
    Context::Statistics& stats = context.statistics();
    // Every counter starts at 1 so the check below fails if reset() leaves any one of them set.
    stats.reserved0 = stats.reserved1 = stats.vertices = stats.triangles = stats.drawCalls = 1;
    stats.sprites = stats.spriteBatches = stats.textures = stats.images = 1;
    stats.textureBytes = stats.imageBytes = 1;
    stats.reset();
    EXPECT_EQ(stats.reserved0 + stats.reserved1 + stats.vertices + stats.triangles +
                  stats.drawCalls + stats.sprites + stats.spriteBatches + stats.textures +
                  stats.images,
              0);
    EXPECT_EQ(stats.textureBytes + stats.imageBytes, 0);

    lang::Ptr<gr::Image> image =
        context.createImage(16, 16, 0, gr::SurfaceFormat::SURFACE_A8B8G8R8, 0);
    EXPECT_EQ(stats.images, 1);
    // 16 x 16 pixels at four bytes each for A8B8G8R8 gives 1024 bytes.
    EXPECT_EQ(stats.imageBytes, 16 * 16 * 4);
    image->draw(&context, 10, 10, 0, 0, 16, 16, 16, 16);
    context.present();
    // A single image draw followed by present() counts as one sprite in one batch, sent in one
    // draw call.
    EXPECT_EQ(stats.sprites, 1);
    EXPECT_EQ(stats.spriteBatches, 1);
    EXPECT_EQ(stats.drawCalls, 1);
    EXPECT_EQ(stats.vertices, 6);
    EXPECT_EQ(stats.triangles, 4);  // vertices - 2 for a draw without indices
    EXPECT_EQ(context.presents(), 1);
}

TEST(ContextTest, ShaderParameterNames) {
    EXPECT_STREQ(gr::Shader::toString(gr::Shader::PARAM_PROJTM), "PROJTM");
    // ParamType(6) gives the same name as PARAM_PROJTM. A value outside the table, such as 99,
    // gives "NONE" rather than an error.
    EXPECT_STREQ(gr::Shader::toString(gr::Shader::ParamType(6)), "PROJTM");
    EXPECT_STREQ(gr::Shader::toString(gr::Shader::ParamType(25)), "LIGHTC7");
    EXPECT_STREQ(gr::Shader::toString(gr::Shader::PARAM_TIME), "TIME");
    EXPECT_STREQ(gr::Shader::toString(gr::Shader::ParamType(99)), "NONE");
}

TEST(ContextTest, ObjectsAndTheirLock) {
    RecordingContext context;
    gr::VertexFormat format;
    format.addPosition(gr::VertexFormat::DF_V3_32F);
    lang::Ptr<gr::Primitive> primitive =
        context.createPrimitive(gr::Primitive::PRIM_TRI, format, 3, 0, Context::USAGE_STATIC);
    lang::Ptr<gr::Texture> texture =
        context.createTexture(8, 4, 0, gr::SurfaceFormat::SURFACE_R5G6B5, 0);
    lang::Ptr<gr::Shader> shader = context.createShader("sprite", 0);
    EXPECT_EQ(primitive->classId(), gr::ContextObject::CLASSID_PRIMITIVE);
    EXPECT_EQ(texture->classId(), gr::ContextObject::CLASSID_TEXTURE);
    EXPECT_EQ(shader->classId(), gr::ContextObject::CLASSID_SHADER);
    EXPECT_EQ(shader->locked(), 3);
    EXPECT_EQ(texture->locked(), 3);
    EXPECT_TRUE(texture->rect() == Rect(0, 0, 8, 4));

    // The primitive is cast down to read its lock type and reference count.
    auto* recording = static_cast<gr::RecordingPrimitive*>(primitive.ptr());
    {
        // While the lock is alive it holds a write lock and one extra reference. Leaving the block
        // drops both: the lock type goes back to 0 and the count back to 1.
        gr::ContextObject::Lock lock(recording, gr::ContextObject::LOCK_WRITE);
        EXPECT_EQ(recording->lockType(), gr::ContextObject::LOCK_WRITE);
        EXPECT_EQ(recording->count(), 2);  // the guard holds a reference
    }
    EXPECT_EQ(recording->lockType(), 0);
    EXPECT_EQ(recording->count(), 1);

    // Cube textures always throw. FAIL() marks the test failed if the call returns normally.
    try {
        context.createCubeTexture("sky.png");
        FAIL() << "cube texture made";
    } catch (const gr::GraphicsException& e) {
        EXPECT_STREQ(e.what(), "Cube textures not supported");
    }
}

TEST(ContextTest, OrientationAndSize) {
    // A landscape orientation swaps the given 320 by 480 into width 480 and height 320, and the
    // viewport follows that swap.
    RecordingContext context(320, 480, Context::ORIENTATION_LANDSCAPE_HOME_RIGHT);
    EXPECT_EQ(context.width(), 480);
    EXPECT_EQ(context.height(), 320);
    EXPECT_TRUE(context.viewport() == Rect(0, 0, 480, 320));
    // Resetting to the same size keeps the swap, because the orientation is still landscape.
    context.reset(320, 480);
    EXPECT_EQ(context.width(), 480);

    context.reset(640, 960);
    EXPECT_EQ(context.width(), 960);
    EXPECT_TRUE(context.viewport() == Rect(0, 0, 960, 640));

    // The orientation is stored; the size follows at the next reset.
    context.setOrientation(Context::ORIENTATION_PORTRAIT);
    EXPECT_EQ(context.orientation(), Context::ORIENTATION_PORTRAIT);
    EXPECT_EQ(context.width(), 960);
    context.reset(640, 960);
    EXPECT_EQ(context.width(), 640);

    // Home-left landscape swaps the sides as well; portrait upside down keeps them.
    RecordingContext left(100, 200, Context::ORIENTATION_LANDSCAPE_HOME_LEFT);
    EXPECT_EQ(left.width(), 200);
    RecordingContext upsideDown(100, 200, Context::ORIENTATION_PORTRAIT_UPSIDE_DOWN);
    EXPECT_EQ(upsideDown.width(), 100);
}

TEST(ContextTest, StoredSettings) {
    RecordingContext context;
    EXPECT_TRUE(context.ready());
    EXPECT_EQ(context.time(), 0.f);
    context.setTime(2.5f);
    EXPECT_EQ(context.time(), 2.5f);
    EXPECT_EQ(context.surfaceFormat(), gr::SurfaceFormat::SURFACE_B8G8R8);
    EXPECT_FALSE(context.isTextureShadowingEnabled());
    EXPECT_EQ(context.getFovScaleBias().x, 1.f);
    EXPECT_EQ(context.getFovScaleBias().y, 0.f);
    EXPECT_FALSE(context.customModelTransformEnabled());
    EXPECT_EQ(context.customModelTransform()[1][1], 1.f);
    EXPECT_EQ(context.customModelTransform()[0][3], 0.f);
    EXPECT_EQ(context.projectionTransform()[2][2], 1.f);
    EXPECT_EQ(context.shaderPath(), "");

    // For a field of view of pi/2, near 1 and far 11: entry [0][0] = 1 matches cot(pi/4), [2][2] =
    // 1.1 matches 11 / (11 - 1), and [3][2] = 1 carries depth into w. The orthographic projection
    // sets [3][2] back to 0.
    context.setPerspectiveProjection(float(M_PI / 2), 1, 11, 1);
    EXPECT_FLOAT_EQ(context.projectionTransform()[0][0], 1.f);
    EXPECT_FLOAT_EQ(context.projectionTransform()[2][2], 1.1f);
    EXPECT_EQ(context.projectionTransform()[3][2], 1.f);
    context.setOrthographicProjection();
    EXPECT_EQ(context.projectionTransform()[3][2], 0.f);
    EXPECT_EQ(context.projectionTransform()[3][3], 1.f);
}

TEST(ContextTest, TwoDShadersAreNamedByPlatformAndMadeOnce) {
    struct Row {
        Context::PlatformType platform;
        const char* plain;
        const char* sprite;
    };
    // The fills come first, so the plain shader is made first and the sprite shader second. Two
    // fills leading to a single plain shader show that each shader is made once and then reused.
    for (const Row& row :
         {Row{Context::PLATFORM_GLES1, "shaders/sprite-plain", "shaders/sprite"},
          Row{Context::PLATFORM_GLES2, "shaders/2d-vertexcolor", "shaders/2d-sprite"}}) {
        RecordingContext context(480, 320, Context::ORIENTATION_PORTRAIT, row.platform);
        context.setShaderPath("shaders");
        lang::Ptr<gr::Image> image =
            context.createImage(8, 8, 0, gr::SurfaceFormat::SURFACE_R5G6B5, 0);
        context.fillRect2D(0xFFFFFFFF, 0, 0, 10, 10);
        context.fillRect2D(0xFFFFFFFF, 20, 0, 10, 10);
        image->draw(&context, 0, 0, 0, 0, 8, 8, 8, 8);
        context.flush();
        ASSERT_EQ(context.createdShaders().size(), 2u);
        EXPECT_EQ(context.createdShaders()[0], row.plain);
        EXPECT_EQ(context.createdShaders()[1], row.sprite);
    }
    // get2DShaderName returns the bare name, without the shader path in front of it.
    EXPECT_STREQ(Context::get2DShaderName(Context::PLATFORM_GLES2, Context::SHADER2D_SPRITEALPHA),
                 "2d-sprite-alpha");
    EXPECT_STREQ(Context::get2DShaderName(Context::PLATFORM_GLES1, Context::SHADER2D_PLAINALPHA),
                 "sprite-alphaplain");
}

TEST(ContextTest, ImageFromBundle) {
    // The bundle path is set for this load only and is put back to "." at the end, so later tests
    // do not read from the test data folder.
    io::detail::setBundlePath(KB_TEST_DATA "/gr");
    RecordingContext context;
    lang::Ptr<gr::Image> image = context.createImagefromBundle("rgba_3x2.png");
    EXPECT_EQ(image->width(), 3);
    EXPECT_EQ(image->height(), 2);
    // The image's texture is named after the bundle file it came from.
    EXPECT_EQ(image->getTexture()->getName(), "rgba_3x2.png");
    EXPECT_THROW(context.createImagefromBundle("missing.png"), io::IOException);
    io::detail::setBundlePath(".");
}

TEST(ContextTest, RenderSceneBracketsAFrame) {
    // Counts the scene calls instead of doing any work in them.
    struct SceneContext : RecordingContext {
        int begins = 0, ends = 0;
        void beginScene() override { ++begins; }
        void endScene() override { ++ends; }
    };
    lang::Ptr<SceneContext> context = new SceneContext;
    {
        // The guard calls beginScene when it is made and endScene when it is destroyed, and holds
        // one reference in between, which is why the count is 2 inside the block.
        Context::RenderScene scene(context.ptr());
        EXPECT_EQ(context->begins, 1);
        EXPECT_EQ(context->ends, 0);
        EXPECT_EQ(context->count(), 2);
    }
    EXPECT_EQ(context->ends, 1);
    EXPECT_EQ(context->count(), 1);
}
