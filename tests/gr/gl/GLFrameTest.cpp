#include "GLTest.h"

#include <gr/SurfaceFormat.h>
#include <img/ImageReader.h>
#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>

#include <GLES/gl.h>

#include <cstring>

namespace gr {
namespace gles1 {
namespace {

// Frames drawn headless and read back. Colours from texture filtering and
// blending are compared with a tolerance of 2 levels (rounding of the
// rasteriser); edges are sampled away from the boundaries.
class GLFrameTest : public GLTest {
protected:
    const SurfaceFormat kRGBA{SurfaceFormat::SURFACE_A8B8G8R8};

    // An 8 x 8 image in four quadrants: red, green / blue, white, opaque.
    lang::Ptr<Image> quadrantImage() {
        std::vector<uint8_t> px(8 * 8 * 4);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                uint8_t* p = &px[(y * 8 + x) * 4];
                const int q = (y >= 4) * 2 + (x >= 4);
                static const uint8_t kColors[4][4] = {
                    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
                std::memcpy(p, kColors[q], 4);
            }
        lang::Ptr<Image> image = m_context->createImage(8, 8, 0, kRGBA, 0);
        image->blt(0, 0, px.data(), 32, 0, 8, 8, kRGBA);
        return image;
    }

    lang::Ptr<Image> solidImage(int w, int h, const SurfaceFormat& format, const void* pixel) {
        const size_t bytes = format.getMemoryUsage(1, 1);
        std::vector<uint8_t> px(bytes * w * h);
        for (int i = 0; i < w * h; ++i) std::memcpy(&px[i * bytes], pixel, bytes);
        lang::Ptr<Image> image = m_context->createImage(w, h, 0, format, 0);
        image->blt(0, 0, px.data(), static_cast<int>(bytes) * w, 0, w, h, format);
        return image;
    }
};

TEST_F(GLFrameTest, ClearFillsTheClipRectangleAndLeavesDepthWritesOff) {
    m_context->clear(0xFF336699, true, true, false);
    EXPECT_TRUE(near(pixel(0, 0), {0x33, 0x66, 0x99, 255}, 0));
    EXPECT_TRUE(near(pixel(479, 319), {0x33, 0x66, 0x99, 255}, 0));

    m_context->getRenderState2D().clipRect = Rect(10, 20, 30, 40);
    m_context->clear(0xFFFF0000, true, true, false);
    std::vector<uint8_t> s = screen();
    EXPECT_TRUE(near(pixel(s, 10, 20), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(s, 29, 39), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(s, 30, 39), {0x33, 0x66, 0x99, 255}, 0));
    EXPECT_TRUE(near(pixel(s, 29, 40), {0x33, 0x66, 0x99, 255}, 0));
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(GL_FALSE, depthWrites);
}

TEST_F(GLFrameTest, TexturedQuadLandsOnItsPixels) {
    m_context->clear(0xFF000000, true, true, false);
    lang::Ptr<Image> image = quadrantImage();
    // Twice its size: each quadrant covers 8 x 8 pixels from (100, 50).
    image->draw(m_context.ptr(), 100, 50, 0, 0, 8, 8, 16, 16);
    std::vector<uint8_t> s = screen();
    EXPECT_TRUE(near(pixel(s, 102, 52), {255, 0, 0, 255}, 2));
    EXPECT_TRUE(near(pixel(s, 113, 52), {0, 255, 0, 255}, 2));
    EXPECT_TRUE(near(pixel(s, 102, 63), {0, 0, 255, 255}, 2));
    EXPECT_TRUE(near(pixel(s, 113, 63), {255, 255, 255, 255}, 2));
    EXPECT_TRUE(near(pixel(s, 99, 50), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(s, 116, 50), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(s, 100, 49), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(s, 100, 66), {0, 0, 0, 255}, 0));
    // A source rectangle picks one quadrant.
    image->draw(m_context.ptr(), 200, 100, 4, 4, 4, 4, 8, 8);
    EXPECT_TRUE(near(pixel(204, 104), {255, 255, 255, 255}, 2));
}

TEST_F(GLFrameTest, PremultipliedAlphaAndTheAlphaFactorBlend) {
    m_context->clear(0xFF0000FF, true, true, false);
    // Half-transparent white, premultiplied as the assets are.
    const uint8_t halfWhite[4] = {128, 128, 128, 128};
    lang::Ptr<Image> glass = solidImage(8, 8, kRGBA, halfWhite);
    glass->draw(m_context.ptr(), 0, 0, 0, 0, 8, 8, 8, 8);
    EXPECT_TRUE(near(pixel(4, 4), {128, 128, 255 - 128 + 128, 255}, 2));

    // An opaque image drawn at alpha factor 0.5 over blue.
    const uint8_t red[3] = {0, 0, 255};  // B8G8R8 stores red last... little-endian 0xFF0000
    lang::Ptr<Image> solid = solidImage(8, 8, SurfaceFormat::SURFACE_R8G8B8, red);
    EXPECT_EQ(SurfaceFormat::SURFACE_B8G8R8, solid->format().type());
    m_context->getRenderState2D().alphaFactor = 0.5f;
    solid->draw(m_context.ptr(), 20, 0, 0, 0, 8, 8, 8, 8);
    EXPECT_TRUE(near(pixel(24, 4), {128, 0, 128, 255}, 2));
}

TEST_F(GLFrameTest, ColouredShapesBlendByTheirAlphaOnly) {
    m_context->clear(0xFF000000, true, true, false);
    m_context->fillRect2D(0x80FF0000, 0, 0, 10, 10);
    // Straight alpha: the frame's own alpha blends too, 0.5 x 0.5 + 0.5.
    EXPECT_TRUE(near(pixel(5, 5), {128, 0, 0, 191}, 2));
    // The fixed-function path takes colours from the vertices, so the alpha
    // factor leaves a coloured shape as it is.
    m_context->getRenderState2D().alphaFactor = 0.5f;
    m_context->fillRect2D(0xFF00FF00, 20, 0, 10, 10);
    EXPECT_TRUE(near(pixel(25, 5), {0, 255, 0, 255}, 2));
}

TEST_F(GLFrameTest, ClipRectangleCutsBatches) {
    m_context->clear(0xFF000000, true, true, false);
    m_context->getRenderState2D().clipRect = Rect(100, 100, 200, 150);
    m_context->fillRect2D(0xFFFFFFFF, 0, 0, WIDTH, HEIGHT);
    std::vector<uint8_t> s = screen();
    EXPECT_TRUE(near(pixel(s, 100, 100), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(near(pixel(s, 199, 149), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(near(pixel(s, 99, 120), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(s, 200, 120), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(s, 150, 99), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(s, 150, 150), {0, 0, 0, 255}, 0));
}

TEST_F(GLFrameTest, RenderTargetIsDrawnAndThenUsedAsATexture) {
    lang::Ptr<Image> target = m_context->createImage(64, 32, 0, kRGBA, Context::USAGE_RENDERTARGET);
    m_context->clear(0xFF000000, true, true, false);

    // A new target is magenta, and the screen is still drawn after making it.
    m_context->fillRect2D(0xFFFFFFFF, 300, 0, 10, 10);
    EXPECT_TRUE(near(pixel(305, 5), {255, 255, 255, 255}, 0));

    m_context->setRenderTarget(target->getTexture());
    EXPECT_EQ(Rect(64, 32), m_context->viewport());
    // Target coordinates: the top half green, the bottom half stays magenta.
    m_context->fillRect2D(0xFF00FF00, 0, 0, WIDTH, HEIGHT / 2);
    m_context->setRenderTarget(nullptr);
    EXPECT_EQ(Rect(WIDTH, HEIGHT), m_context->viewport());

    // The GL's rows run bottom-up in a texture drawn into, so the target
    // shows upside down when drawn as an image, as it does on the device.
    target->draw(m_context.ptr(), 0, 0, 0, 0, 64, 32, 64, 32);
    std::vector<uint8_t> s = screen();
    EXPECT_TRUE(near(pixel(s, 32, 28), {0, 255, 0, 255}, 2));
    EXPECT_TRUE(near(pixel(s, 32, 4), {255, 0, 255, 255}, 2));
    EXPECT_TRUE(near(pixel(s, 70, 4), {0, 0, 0, 255}, 0));
}

TEST_F(GLFrameTest, CaptureWritesTheScreenTopRowFirst) {
    m_context->clear(0xFF000000, true, true, false);
    m_context->fillRect2D(0xFFFF0000, 0, 0, WIDTH, 1);           // top row red
    m_context->fillRect2D(0xFF0000FF, 0, HEIGHT - 1, WIDTH, 1);  // bottom row blue

    lang::Ptr<io::ByteArrayOutputStream> raw = new io::ByteArrayOutputStream();
    m_context->capture(*raw, io::FILEFORMAT_RAW);
    ASSERT_EQ(static_cast<size_t>(WIDTH * HEIGHT * 4), raw->data().size());
    EXPECT_TRUE(near(pixel(raw->data(), 0, 0), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(raw->data(), 0, HEIGHT - 1), {0, 0, 255, 255}, 0));
    EXPECT_EQ(screen(), raw->data());

    // PNG of the same pixels, read back by the image reader.
    lang::Ptr<io::ByteArrayOutputStream> png = new io::ByteArrayOutputStream();
    m_context->capture(*png, io::FILEFORMAT_PNG);
    lang::Ptr<io::InputStream> in =
        new io::ByteArrayInputStream(png->data().data(), static_cast<int>(png->data().size()));
    lang::Ptr<img::ImageReader> reader = new img::ImageReader(in, io::FILEFORMAT_PNG);
    ASSERT_EQ(WIDTH, reader->surfaceWidth());
    ASSERT_EQ(HEIGHT, reader->surfaceHeight());
    std::vector<uint8_t> decoded(WIDTH * HEIGHT * 4);
    reader->readSurface(decoded.data(), WIDTH * 4, WIDTH, HEIGHT, kRGBA, nullptr, SurfaceFormat());
    EXPECT_EQ(raw->data(), decoded);
}

TEST_F(GLFrameTest, CaptureOfARenderTargetReadsTheTargetsSize) {
    lang::Ptr<Texture> target =
        m_context->createTexture(256, 128, 0, kRGBA, Context::USAGE_RENDERTARGET);
    m_context->setRenderTarget(target.ptr());
    m_context->clear(0xFF00FF00, true, true, false);
    // 2D coordinates stay the context's: 10 of 320 rows are 4 of the 128.
    m_context->fillRect2D(0xFFFF0000, 0, 0, WIDTH, 10);
    lang::Ptr<io::ByteArrayOutputStream> raw = new io::ByteArrayOutputStream();
    m_context->capture(*raw, io::FILEFORMAT_RAW);
    ASSERT_EQ(static_cast<size_t>(256 * 128 * 4), raw->data().size());
    EXPECT_TRUE(near(pixel(raw->data(), 0, 0, 256), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(raw->data(), 255, 3, 256), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(raw->data(), 255, 4, 256), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(raw->data(), 128, 127, 256), {0, 255, 0, 255}, 0));
}

TEST_F(GLFrameTest, CaptureIntoAnImageDrawsBackTheSame) {
    m_context->clear(0xFF000000, true, true, false);
    m_context->fillRect2D(0xFF00FFFF, 10, 10, 20, 20);
    lang::Ptr<Image> shot = m_context->capture(static_cast<Image*>(nullptr));
    ASSERT_TRUE(shot);
    EXPECT_EQ(WIDTH, shot->width());
    EXPECT_EQ(HEIGHT, shot->height());
    m_context->clear(0xFF000000, true, true, false);
    shot->draw(m_context.ptr(), 100, 0, 0, 0, WIDTH, HEIGHT, WIDTH, HEIGHT);
    EXPECT_TRUE(near(pixel(120, 20), {0, 255, 255, 255}, 2));
    EXPECT_TRUE(near(pixel(20, 20), {0, 0, 0, 255}, 0));

    // A given image must hold the whole capture.
    lang::Ptr<Image> small = m_context->createImage(16, 16, 0, kRGBA, 0);
    EXPECT_THROW(m_context->capture(small.ptr()), GraphicsException);
}

TEST_F(GLFrameTest, BatchedSpritesFromOneSheetAreOneDrawCall) {
    m_context->clear(0xFF000000, true, true, false);
    lang::Ptr<Image> sheet = quadrantImage();
    m_context->statistics().reset();
    for (int i = 0; i < 40; ++i)
        sheet->draw(m_context.ptr(), float(i % 20) * 24, float(i / 20) * 24, 4, 0, 4, 4, 16, 16);
    m_context->present();
    const Context::Statistics& stats = m_context->statistics();
    EXPECT_EQ(40, stats.sprites);
    EXPECT_EQ(1, stats.spriteBatches);
    EXPECT_EQ(1, stats.drawCalls);
    EXPECT_EQ(240, stats.vertices);
    EXPECT_EQ(1, s_presents);
    std::vector<uint8_t> s = screen();
    for (int i : {0, 7, 19, 20, 39})
        EXPECT_TRUE(near(pixel(s, (i % 20) * 24 + 8, (i / 20) * 24 + 8), {0, 255, 0, 255}, 2))
            << "sprite " << i;
    EXPECT_TRUE(near(pixel(s, 20, 8), {0, 0, 0, 255}, 0));
}

TEST_F(GLFrameTest, TranslatedAndScaledFrameMatchesTheTransform) {
    m_context->clear(0xFF000000, true, true, false);
    RenderState2D& state = m_context->getRenderState2D();
    state.translation = math::float2(10, 5);
    state.scale = math::float2(2, 2);
    // Screen box: 2 * (10 + 20) .. 2 * (10 + 30), 2 * (5 + 10) .. 2 * (5 + 20).
    m_context->fillRect2D(0xFFFFFF00, 20, 10, 10, 10);
    std::vector<uint8_t> s = screen();
    EXPECT_TRUE(near(pixel(s, 60, 30), {255, 255, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(s, 79, 49), {255, 255, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(s, 59, 30), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(s, 80, 49), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(s, 60, 50), {0, 0, 0, 255}, 0));
}

TEST_F(GLFrameTest, MirrorHoldsBackTheStateOfARepeatedFrame) {
    lang::Ptr<Image> sheet = quadrantImage();
    auto frame = [&] {
        m_context->clear(0xFF000000, true, true, false);
        for (int i = 0; i < 10; ++i) sheet->draw(m_context.ptr(), i * 20.f, 0, 0, 0, 8, 8, 16, 16);
        m_context->fillRect2D(0xFFFF0000, 0, 100, 50, 50);
        m_context->present();
    };
    frame();
    GLFunctions::resetCalls();
    frame();
    // The state of the second frame is the first's: only what each draw
    // needs anew reaches the GL.
    EXPECT_EQ(0u, GLFunctions::calls(GLFunctions::CALL_glBlendFunc));
    EXPECT_EQ(0u, GLFunctions::calls(GLFunctions::CALL_glScissor));
    EXPECT_EQ(0u, GLFunctions::calls(GLFunctions::CALL_glViewport));
    EXPECT_EQ(0u, GLFunctions::calls(GLFunctions::CALL_glClearColor));
    EXPECT_EQ(0u, GLFunctions::calls(GLFunctions::CALL_glLoadMatrixf));
    EXPECT_EQ(0u, GLFunctions::calls(GLFunctions::CALL_glMatrixMode));
    EXPECT_EQ(2u, GLFunctions::calls(GLFunctions::CALL_glDrawArrays));
    // Sprites then the rectangle: texturing, blend and colour material flip.
    EXPECT_EQ(2u, GLFunctions::calls(GLFunctions::CALL_glBindTexture));
    EXPECT_EQ(GLFunctions::calls(GLFunctions::CALL_glEnable),
              GLFunctions::calls(GLFunctions::CALL_glDisable));
    EXPECT_LE(GLFunctions::calls(GLFunctions::CALL_glEnable), 4u);
    // Dithering is really off.
    EXPECT_FALSE(glIsEnabled(GL_DITHER));
}

}  // namespace
}  // namespace gles1
}  // namespace gr
