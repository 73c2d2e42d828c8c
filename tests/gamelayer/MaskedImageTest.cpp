// Masked images against the recording context: the quads queued, the ones
// dropped off screen, the draw with its two textures, and textured objects
// drawn through it by z level.

#include "DrawingSupport.h"
#include "MaskedImage.h"

#include <game/LuaResources.h>
#include <gr/RenderState2D.h>

namespace {

// Shortcuts into the loaded resources that every test here shares: the sprite named "mask" masks
// each quad, and the image of the sheet named "texture" is drawn through it.
class MaskedImageTest : public DrawingTest {
protected:
    game::Resources& resources() { return app->resources()->getResources(); }
    game::Sprite* mask() { return resources().getSprite("mask"); }
    gr::Image* texture() { return resources().getSpriteSheet("texture")->getImage(); }
};

// Platform numbers 0 and 2 get the straight-alpha sprite shader, and 1, 3 and 4 get the masked
// one.
TEST_F(MaskedImageTest, ShadersFollowThePlatform) {
    EXPECT_STREQ(MaskedImage::shaderName(0), "sprite-straightalpha");
    EXPECT_STREQ(MaskedImage::shaderName(2), "sprite-straightalpha");
    for (int platform : {1, 3, 4})
        EXPECT_STREQ(MaskedImage::shaderName(platform), "2d-sprite-alpha-masked");
    // A platform number beyond the ones listed gets no shader name at all.
    EXPECT_EQ(MaskedImage::shaderName(5), nullptr);
    lang::Ptr<gr::RecordingContext> es2 = new gr::RecordingContext(
        480, 320, gr::Context::ORIENTATION_PORTRAIT, gr::Context::PLATFORM_GLES2);
    es2->setShaderPath("data_iphone/shaders/");
    lang::Ptr<MaskedImage> masked = new MaskedImage(es2.ptr());
    // Constructing the masked image is enough to create its shader, once, named by the context's
    // shader path followed by the shader name.
    ASSERT_EQ(es2->createdShaders().size(), 1u);
    EXPECT_EQ(es2->createdShaders()[0], "data_iphone/shaders/2d-sprite-alpha-masked");
}

TEST_F(MaskedImageTest, QuadsOffScreenAreDroppedAndTheOthersDrawnWhole) {
    lang::Ptr<MaskedImage> masked = new MaskedImage(context.ptr());
    auto* shader = dynamic_cast<gr::RecordingShader*>(masked->shader());
    ASSERT_NE(shader, nullptr);
    // Rendering an empty queue must neither begin the shader nor record a draw.
    masked->render();
    EXPECT_EQ(shader->begins(), 0) << "an empty queue sets nothing up";
    EXPECT_TRUE(context->draws().empty());

    context->setRenderState2D(gr::RenderState2D());
    // With the pivot at (8, 8), a quad spans x − 8 to x + 8. The one added at x = 4 runs from −4
    // to 12 and crosses the left edge, so it is kept whole rather than clipped.
    context->getRenderState2D().pivot = math::float2(8, 8);
    masked->add(-100, 100, texture(), mask());  // wholly left of the screen
    masked->add(100, -30, texture(), mask());   // wholly above it
    masked->add(500, 100, texture(), mask());   // wholly right of it
    EXPECT_EQ(masked->queuedVertices(), 0);
    masked->add(4, 100, texture(), mask());  // partly on screen
    masked->add(200, 100, texture(), mask());
    // Two kept quads at six vertices each give 12.
    EXPECT_EQ(masked->queuedVertices(), 12);

    // The alpha factor is set after the quads were queued, yet the draw carries 0.5, so render
    // reads it from the render state in force when it runs.
    context->getRenderState2D().alphaFactor = 0.5f;
    masked->render();
    EXPECT_EQ(masked->queuedVertices(), 0);
    EXPECT_EQ(shader->begins(), 1);
    ASSERT_EQ(context->draws().size(), 1u);
    const gr::RecordingContext::Draw& draw = context->draws()[0];
    EXPECT_EQ(draw.shader, "sprite-straightalpha");
    EXPECT_EQ(draw.texture.ptr(), texture()->getTexture());
    // The image goes to the draw as its texture, and the mask's texture goes to the shader's
    // BASEMAP1 sampler.
    EXPECT_EQ(shader->getTexture("BASEMAP1"), mask()->getImage()->getTexture());
    EXPECT_EQ(draw.alphaFactor, 0.5f);
    const std::vector<Quad> drawn = drawnQuads(*context);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NEAR(drawn[0].left, -4.f, 0.01f);
    EXPECT_NEAR(drawn[0].right, 12.f, 0.01f);
    EXPECT_NEAR(drawn[1].centreX(), 200.f, 0.01f);
    EXPECT_NEAR(drawn[1].centreY(), 100.f, 0.01f);
    // The texture lies still over the world: its coordinates are the
    // world position over the image's size.
    EXPECT_NEAR(drawn[1].u, 192.f / 32.f, 1e-4f);
    // Both values come from the quad's first corner, (200 − 8, 100 − 8) = (192, 92), divided by 32
    // on each axis.
    EXPECT_NEAR(drawn[1].v, 92.f / 32.f, 1e-4f);
}

TEST_F(MaskedImageTest, ImageCoordinatesScaleByTheTextureOverTheImageSquared) {
    // An image of 48 x 20 in a texture of 64 x 32, as on a GL without
    // non-power-of-two textures.
    lang::Ptr<gr::Image> padded = new gr::RecordingImage(
        context.ptr(), 48, 20,
        new gr::RecordingTexture(64, 32, 0, gr::SurfaceFormat::SURFACE_A8B8G8R8,
                                 gr::Context::USAGE_STATIC));
    lang::Ptr<MaskedImage> masked = new MaskedImage(context.ptr());
    context->setRenderState2D(gr::RenderState2D());
    context->getRenderState2D().pivot = math::float2(8, 8);
    masked->add(100, 50, padded.ptr(), mask());
    masked->render();
    const std::vector<Quad> drawn = drawnQuads(*context);
    ASSERT_EQ(drawn.size(), 1u);
    // Each coordinate is the world position times the texture size over the image size squared.
    // For u, 92 × 64 / (48 × 48) ≈ 2.556, and for v, 42 × 32 / (20 × 20) = 3.36.
    EXPECT_NEAR(drawn[0].u, 92.f * 64.f / (48.f * 48.f), 1e-4f);
    EXPECT_NEAR(drawn[0].v, 42.f * 32.f / (20.f * 20.f), 1e-4f);
}

TEST_F(MaskedImageTest, TexturedObjectsRenderAtTheEndOfTheirZLevel) {
    run("createBox('low', 'box_green', 5, 5, 1, 1, 0, 0, 0, true, false, 0)");
    run("createBox('masked', 'mask', 10, 5, 1, 1, 0, 0, 0, true, false, 1)");
    run("createBox('other', 'box_red', 12, 5, 1, 1, 0, 0, 0, true, false, 1)");
    run("createBox('high', 'box_green', 15, 5, 1, 1, 0, 0, 0, true, false, 2)");
    run("createBox('compo', 'pair2', 20, 5, 1, 1, 0, 0, 0, true, false, 3)");
    run("setTexture('masked', 'texture'); setTexture('other', 'drawing'); "
        "setTexture('compo', 'texture')");
    run("drawGameNative()");
    // Flushing records anything still batched, so the draw list is complete before it is read.
    context->flush();
    // z 0; z 1 masked by one image, then the other; z 2 and the composite,
    // which draws as it is.
    const std::vector<gr::RecordingContext::Draw>& draws = context->draws();
    // Two boxes at z 1 with different textures need two draws, and the z 2 box shares the last
    // draw with the composite. That last draw holds 18 vertices, three quads of six.
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].shader, "sprite-alpha");
    EXPECT_EQ(draws[1].shader, "sprite-straightalpha");
    EXPECT_EQ(draws[1].texture.ptr(), texture()->getTexture());
    EXPECT_EQ(draws[2].shader, "sprite-straightalpha");
    EXPECT_EQ(draws[2].texture.ptr(),
              resources().getSpriteSheet("drawing")->getImage()->getTexture());
    EXPECT_EQ(draws[3].shader, "sprite-alpha");
    EXPECT_EQ(draws[3].vertexCount(), 18);
}

}  // namespace
