/*
 * Tests GL ES 1 textures and images made through the context. It covers power-of-two rounding,
 * filters, wrap modes, the text of each refusal, render targets, format conversion, uploads in
 * every format and loading from the bundle folder. GL_Context::overrideExtensions replaces the
 * extension list the back end consults, where null means the GL's own list. Tests set the override
 * only around the creation calls it should affect. Results are read back as texture parameters, as
 * screen pixels after drawing, as GL call counts and as context statistics.
 */
#include "GLTest.h"
#include "GL_Texture.h"

#include <img/ImageWriter.h>
#include <io/FileOutputStream.h>
#include <io/IOException.h>
#include <io/detail.h>
#include <lang/log.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>

namespace gr {
namespace gles1 {
namespace {

typedef SurfaceFormat::SurfaceFormatType Type;

class GLTextureTest : public GLTest {
protected:
    static std::string what(const std::exception& e) { return e.what(); }

    // The texture is bound with raw GL, bypassing GL_State, so the cache is reset afterwards;
    // otherwise it would still name its last texture and could filter out a later bind.
    GLint texParameter(Texture* texture, GLenum name) {
        glBindTexture(GL_TEXTURE_2D, static_cast<GL_Texture*>(texture)->glName());
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        glBindTexture(GL_TEXTURE_2D, 0);
        m_context->resetCachedState();
        return value;
    }
};

TEST_F(GLTextureTest, WithoutNonPowerOfTwoSupportImagesRoundUpAndDrawAgainstTheTexture) {
    // An empty list lacks non-power-of-two support, and both objects made before the restore
    // follow that rule.
    GL_Context::overrideExtensions("");
    lang::Ptr<Image> image = m_context->createImage(100, 60, 0, SurfaceFormat::SURFACE_A8B8G8R8, 0);
    // A texture of such sides is clamped at its edges.
    lang::Ptr<Texture> npot = m_context->createTexture(100, 60, 0, SurfaceFormat::SURFACE_L8, 0);
    GL_Context::overrideExtensions(nullptr);
    // The 100 x 60 texture keeps its sides and is clamped, while the image's rounded texture
    // repeats.
    EXPECT_EQ(GL_CLAMP_TO_EDGE, texParameter(npot.ptr(), GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_REPEAT, texParameter(image->getTexture(), GL_TEXTURE_WRAP_S));
    EXPECT_EQ(100, image->width());
    EXPECT_EQ(60, image->height());
    // The sides round up to the next power of two, 100 to 128 and 60 to 64, while the image still
    // reports 100 x 60.
    EXPECT_EQ(128, image->getTexture()->width());
    EXPECT_EQ(64, image->getTexture()->height());

    std::vector<uint32_t> white(100 * 60, 0xFFFFFFFF);
    // The source pitch of 400 is one row of 100 four-byte pixels.
    image->blt(0, 0, white.data(), 400, 0, 100, 60, SurfaceFormat::SURFACE_A8B8G8R8);
    m_context->clear(0xFF000000, true, true, false);
    // Coordinates reach 100/128 and 60/64: the texture's unused part stays out.
    image->draw(m_context.ptr(), 0, 0, 0, 0, 100, 60, 100, 60);
    std::vector<uint8_t> s = screen();
    // Pixel 98, 58 lies inside the image, while 101, 30 lies just past its 100 columns and must
    // show the exact black clear.
    EXPECT_TRUE(near(pixel(s, 98, 58), {255, 255, 255, 255}, 2));
    EXPECT_TRUE(near(pixel(s, 101, 30), {0, 0, 0, 255}, 0));

    // With the GL's own extensions nothing is rounded.
    lang::Ptr<Image> exact = m_context->createImage(100, 60, 0, SurfaceFormat::SURFACE_A8B8G8R8, 0);
    EXPECT_EQ(100, exact->getTexture()->width());
}

TEST_F(GLTextureTest, OnlyAFullMipChainFiltersBetweenLevels) {
    lang::Ptr<Texture> full =
        m_context->createTexture(64, 64, 6, SurfaceFormat::SURFACE_A8B8G8R8, 0);
    // Six levels below a 64 x 64 base reach 1 x 1 (64, 32, 16, 8, 4, 2, 1), which is a full chain,
    // so minification filters between levels.
    EXPECT_EQ(GL_LINEAR_MIPMAP_NEAREST, texParameter(full.ptr(), GL_TEXTURE_MIN_FILTER));
    GLFunctions::resetCalls();
    lang::Ptr<Texture> part =
        m_context->createTexture(64, 64, 3, SurfaceFormat::SURFACE_A8B8G8R8, 0);
    // Three levels stop at 8 x 8, so there are still four uploads, but both filters fall back to
    // plain linear.
    EXPECT_EQ(4u, GLFunctions::calls(GLFunctions::CALL_glTexImage2D));  // levels 0 to 3
    EXPECT_EQ(GL_LINEAR, texParameter(part.ptr(), GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(GL_LINEAR, texParameter(part.ptr(), GL_TEXTURE_MAG_FILTER));
}

TEST_F(GLTextureTest, RefusalsNameTheProblem) {
    GL_Context::overrideExtensions("");
    try {
        // With no extensions, a 100 x 100 texture cannot have the mip level it asks for.
        m_context->createTexture(100, 100, 1, SurfaceFormat::SURFACE_A8B8G8R8, 0);
        FAIL() << "no exception";
    } catch (const GraphicsException& e) {
        EXPECT_EQ("Mipmapping is not supported with non power-of-two textures", what(e));
    }
    GL_Context::overrideExtensions(nullptr);

    const int max = GL_Context::maxTextureSize();
    ASSERT_GT(max, 0);
    try {
        // One texel past the maximum width is refused, and the message gives the request and the
        // square maximum.
        m_context->createTexture(max + 1, 4, 0, SurfaceFormat::SURFACE_A8B8G8R8, 0);
        FAIL() << "no exception";
    } catch (const GraphicsException& e) {
        EXPECT_EQ("Texture is too large: " + std::to_string(max + 1) +
                      "x4, maximum supported size: " + std::to_string(max) + "x" +
                      std::to_string(max),
                  what(e));
    }
    try {
        m_context->createTexture(4, 4, 0, SurfaceFormat::SURFACE_DXT1, 0);
        FAIL() << "no exception";
    } catch (const GraphicsException& e) {
        EXPECT_EQ("Unsupported texture format: DXT1", what(e));
    }

    lang::Ptr<Texture> texture =
        m_context->createTexture(4, 4, 0, SurfaceFormat::SURFACE_A8B8G8R8, 0);
    try {
        // A write lock is refused, while the read lock and unlock that follow must succeed.
        texture->lock(ContextObject::LOCK_WRITE);
        FAIL() << "no exception";
    } catch (const lang::Exception& e) {
        EXPECT_EQ("Only LOCK_READ is supported when locking texture", what(e));
    }
    texture->lock(ContextObject::LOCK_READ);
    texture->unlock();
    void* data = nullptr;
    int pitch = 0;
    try {
        texture->getData(&data, &pitch);
        FAIL() << "no exception";
    } catch (const lang::Exception& e) {
        EXPECT_EQ("Texture readback is not supported by OpenGL ES", what(e));
    }
    // An upload the GL refuses comes back in its words.
    uint32_t pixels[16] = {};
    try {
        // A 4 x 4 block placed at 2, 2 runs past the 4 x 4 texture, so the GL rejects
        // glTexSubImage2D and its error becomes the exception text.
        texture->blt(2, 2, pixels, 16, 0, 4, 4, SurfaceFormat::SURFACE_A8B8G8R8);
        FAIL() << "no exception";
    } catch (const GraphicsException& e) {
        EXPECT_EQ("OpenGL error GL_INVALID_VALUE in glTexSubImage2D", what(e));
    }
}

TEST_F(GLTextureTest, IncompleteRenderTargetRaisesAndLeavesTheScreenBound) {
    try {
        // An A8 target leaves the framebuffer incomplete, and only the status prefix is checked
        // because the GL names the reason.
        m_context->createTexture(16, 16, 0, SurfaceFormat::SURFACE_A8, Context::USAGE_RENDERTARGET);
        FAIL() << "no exception";
    } catch (const GraphicsException& e) {
        EXPECT_NE(std::string::npos, what(e).find("Framebuffer is not complete: GL_FRAMEBUFFER_"))
            << what(e);
    }
    // A blue clear landing on the screen shows that the default framebuffer was bound again after
    // the failure.
    m_context->clear(0xFF0000FF, true, false, false);
    EXPECT_TRUE(near(pixel(2, 2), {0, 0, 255, 255}, 0));
}

TEST_F(GLTextureTest, MakingARenderTargetKeepsTheClipping) {
    m_context->clear(0xFF000000, true, false, false);
    // The clip is set before the target is made, and making the target must leave scissoring on
    // for the screen.
    m_context->setClipRect(Rect(0, 0, 8, 8));
    lang::Ptr<Texture> target = m_context->createTexture(16, 16, 0, SurfaceFormat::SURFACE_A8B8G8R8,
                                                         Context::USAGE_RENDERTARGET);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));

    // A green quad over the whole screen drawn straight through a primitive,
    // as no batch would: only the clip rectangle takes it.
    VertexFormat format;
    format.addPosition(VertexFormat::DF_V3_32F);
    format.addDiffuse(VertexFormat::DF_V4_8);
    lang::Ptr<Primitive> quad =
        m_context->createPrimitive(Primitive::PRIM_TRI, format, 6, 0, Context::USAGE_STATIC);
    {
        // Two triangles spanning clip space from -1 to 1 cover the whole screen.
        const math::float3 pos[6] = {{-1, 1, 0},  {1, 1, 0}, {-1, -1, 0},
                                     {-1, -1, 0}, {1, 1, 0}, {1, -1, 0}};
        const math::float4 green(0, 255, 0, 255);
        const math::float4 col[6] = {green, green, green, green, green, green};
        ContextObject::Lock lock(quad.ptr(), ContextObject::LOCK_WRITE);
        quad->setVertexData(VertexFormat::DT_POSITION, 0, pos, VertexFormat::DF_V3_32F, 6);
        quad->setVertexData(VertexFormat::DT_DIFFUSE, 0, col, VertexFormat::DF_V4_32F, 6);
    }
    lang::Ptr<Shader> shader = m_context->createShader("sprite-plain", 0);
    quad->setShader(shader.ptr());
    shader->begin();
    shader->beginPass(0);
    quad->render();
    shader->endPass();
    shader->end();
    const std::vector<uint8_t> pixels = screen();
    // Pixel 4, 4 lies inside the 8 x 8 clip, while 8, 8 is the first pixel outside it and the
    // centre stays black.
    EXPECT_TRUE(near(pixel(pixels, 4, 4), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(pixels, 8, 8), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(pixels, 240, 160), {0, 0, 0, 255}, 0));

    // The target was still cleared whole, whatever the clip.
    m_context->setRenderTarget(target.ptr());
    std::vector<uint8_t> texels(16 * 16 * 4);
    // The target is read while it is bound, and the screen is bound again before the checks.
    glReadPixels(0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    m_context->setRenderTarget(nullptr);
    // Both opposite corners read magenta, although the clip covered only part of the target.
    EXPECT_TRUE(near(pixel(texels, 0, 0, 16), {255, 0, 255, 255}, 0));
    EXPECT_TRUE(near(pixel(texels, 15, 15, 16), {255, 0, 255, 255}, 0));
}

TEST_F(GLTextureTest, RequestsBecomeFormatsTheGLHas) {
    struct Case {
        Type requested;
        const char* extensions;  // null: the GL's own
        Type expected;
    };
    // With "" every extension is gone, so ETC1 falls back to R5G6B5. With the GL's own list ETC1
    // stays, and PVRTC becomes A8B8G8R8 unless the list names the PVRTC extension.
    const Case cases[] = {
        {SurfaceFormat::SURFACE_A8R8G8B8, nullptr, SurfaceFormat::SURFACE_A8B8G8R8},
        {SurfaceFormat::SURFACE_P8, nullptr, SurfaceFormat::SURFACE_A8B8G8R8},
        {SurfaceFormat::SURFACE_P4, nullptr, SurfaceFormat::SURFACE_A8B8G8R8},
        {SurfaceFormat::SURFACE_R8G8B8, nullptr, SurfaceFormat::SURFACE_B8G8R8},
        {SurfaceFormat::SURFACE_L8, nullptr, SurfaceFormat::SURFACE_L8},
        {SurfaceFormat::SURFACE_ETC1_RGB_4BPP, "", SurfaceFormat::SURFACE_R5G6B5},
        {SurfaceFormat::SURFACE_ETC1_RGB_4BPP, nullptr, SurfaceFormat::SURFACE_ETC1_RGB_4BPP},
        {SurfaceFormat::SURFACE_RGBA_PVRTC_GL_4BPP, nullptr, SurfaceFormat::SURFACE_A8B8G8R8},
        {SurfaceFormat::SURFACE_RGB_PVRTC_GL_2BPP, "GL_IMG_texture_compression_pvrtc",
         SurfaceFormat::SURFACE_RGB_PVRTC_GL_2BPP},
    };
    for (const Case& c : cases) {
        GL_Context::overrideExtensions(c.extensions);
        EXPECT_EQ(c.expected, GL_Texture::convertToCompatibleSurfaceFormat(c.requested).type())
            << SurfaceFormat(c.requested).toString();
    }
    GL_Context::overrideExtensions(nullptr);
    // createTexture applies the same conversion, so a P8 request reports A8B8G8R8.
    lang::Ptr<Texture> texture = m_context->createTexture(8, 8, 0, SurfaceFormat::SURFACE_P8, 0);
    EXPECT_EQ(SurfaceFormat::SURFACE_A8B8G8R8, texture->format().type());
}

// Every upload format of the back end, drawn 1:1 over black and compared
// with the same pixels decoded on the CPU: uploaded as they are where the
// GL takes them, converted where it does not.
TEST_F(GLTextureTest, EveryUploadFormatDrawsItsPixels) {
    struct Case {
        Type format;
        const char* extensions;
        std::vector<uint8_t> unit;  // one pixel, or one compressed block, repeated
        int tolerance;
    };
    // ETC1 without extensions is converted on the CPU to R5G6B5, as the previous test shows, and
    // its coarser channels need the wider tolerance of 8.
    const Case cases[] = {
        {SurfaceFormat::SURFACE_R8G8B8, nullptr, {0x20, 0x80, 0xE0}, 2},
        {SurfaceFormat::SURFACE_B8G8R8, nullptr, {0x20, 0x80, 0xE0}, 2},
        {SurfaceFormat::SURFACE_A8R8G8B8, nullptr, {0x20, 0x80, 0xE0, 0xFF}, 2},
        {SurfaceFormat::SURFACE_A8B8G8R8, nullptr, {0x20, 0x80, 0xE0, 0xFF}, 2},
        {SurfaceFormat::SURFACE_R5G6B5, nullptr, {0x1F, 0xF8}, 2},
        {SurfaceFormat::SURFACE_L8, nullptr, {0xC8}, 2},
        {SurfaceFormat::SURFACE_A8L8, nullptr, {0x64, 0xFF}, 2},
        {SurfaceFormat::SURFACE_R4G4B4A4, nullptr, {0x0F, 0xF0}, 2},
        {SurfaceFormat::SURFACE_R5G5B5A1, nullptr, {0xC1, 0x07}, 2},
        {SurfaceFormat::SURFACE_A8, nullptr, {0xFF}, 2},
        {SurfaceFormat::SURFACE_ETC1_RGB_4BPP,
         nullptr,
         {0x5A, 0x3C, 0x96, 0x02, 0, 0, 0xFF, 0xFF},
         2},
        {SurfaceFormat::SURFACE_ETC1_RGB_4BPP, "", {0x5A, 0x3C, 0x96, 0x02, 0, 0, 0xFF, 0xFF}, 8},
        {SurfaceFormat::SURFACE_RGB_PVRTC_GL_2BPP,
         nullptr,
         {0, 0, 0, 0, 0xFE, 0xF0, 0x3E, 0x80},
         2},
        {SurfaceFormat::SURFACE_RGBA_PVRTC_GL_2BPP,
         nullptr,
         {0, 0, 0, 0, 0xFE, 0xF0, 0x3E, 0x80},
         2},
        {SurfaceFormat::SURFACE_RGB_PVRTC_GL_4BPP,
         nullptr,
         {0, 0, 0, 0, 0xFE, 0xF0, 0x3E, 0x80},
         2},
        {SurfaceFormat::SURFACE_RGBA_PVRTC_GL_4BPP,
         nullptr,
         {0, 0, 0, 0, 0xFE, 0xF0, 0x3E, 0x80},
         2},
    };
    const int side = 16;
    const SurfaceFormat rgba(SurfaceFormat::SURFACE_A8B8G8R8);
    for (const Case& c : cases) {
        const SurfaceFormat format(c.format);
        // The 16 x 16 buffer is filled by repeating the unit up to the format's memory size, so
        // compressed formats get whole blocks.
        const size_t bytes = format.getMemoryUsage(side, side);
        std::vector<uint8_t> data(bytes);
        for (size_t i = 0; i < bytes; ++i) data[i] = c.unit[i % c.unit.size()];
        std::vector<uint8_t> expected(side * side * 4);
        // The CPU decodes the same bytes to A8B8G8R8 as the reference, with pitch 0 for compressed
        // formats and one row otherwise, for example 16 * 3 = 48 for R8G8B8.
        rgba.copyPixels(
            expected.data(), side * 4, SurfaceFormat(), nullptr, format, data.data(),
            static_cast<int>(format.isCompressed() ? 0 : format.getMemoryUsage(side, 1)),
            SurfaceFormat(), nullptr, side, side);

        // The override covers only creation, so the texture format follows the case's list while
        // everything after uses the GL's own list.
        GL_Context::overrideExtensions(c.extensions);
        lang::Ptr<Image> image = m_context->createImage(side, side, 0, format, 0);
        GL_Context::overrideExtensions(nullptr);
        image->blt(0, 0, data.data(), 0, 0, side, side, format);
        m_context->clear(0xFF000000, true, true, false);
        image->draw(m_context.ptr(), 0, 0, 0, 0, side, side, side, side);
        const std::vector<uint8_t> s = screen();
        // Four points on the diagonal are checked: both corners and two points between them.
        for (int p : {0, 5, 8, 15}) {
            // Over black a premultiplied texel shows its own colour.
            const uint8_t* e = &expected[(p * side + p) * 4];
            const RGBA want{e[0], e[1], e[2], 255};
            RGBA got = pixel(s, p, p);
            // Alpha is forced to 255 on both sides, so only colour is compared.
            got.a = 255;
            EXPECT_TRUE(near(got, want, c.tolerance))
                << format.toString() << " as " << image->format().toString() << " at " << p;
        }
        // A reference that is black at the centre would match the black clear and test nothing.
        EXPECT_FALSE(expected[8 * side * 4 + 8 * 4] == 0 &&
                     expected[8 * side * 4 + 8 * 4 + 1] == 0 &&
                     expected[8 * side * 4 + 8 * 4 + 2] == 0)
            << format.toString() << " decodes to black: the case shows nothing";
    }
}

// Keeps the log events of the "GL" tag.
class GLLog : public lang::log::Listener {
public:
    std::vector<std::string> messages;
    void onLogEvent(const lang::log::Event& event) override {
        if (event.tag == "GL") messages.push_back(event.message);
    }
};

// Decided from the header: no texture and no pixel buffer is made for it.
TEST_F(GLTextureTest, AnImageOverTheBudgetIsRefusedBeforeItsTextureIsMade) {
    // An 18-byte TGA header of 8192 x 8192 32-bit pixels.
    const uint8_t tga[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0x20, 32, 0x20};
    // mkdtemp replaces the XXXXXX suffix to make a fresh folder that serves as the bundle.
    char folder[] = "/tmp/kb_gl_bundleXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string previous = io::detail::bundlePath();
    io::detail::setBundlePath(folder);
    const std::string path = std::string(folder) + "/big.tga";
    {
        lang::Ptr<io::FileOutputStream> out = new io::FileOutputStream(path);
        out->write(tga, sizeof tga);
    }
    // The statistics are reset so the counts checked below cover only this load.
    m_context->statistics().reset();
    std::string message;
    try {
        lang::Ptr<Image> image = m_context->createImagefromBundle("big.tga");
    } catch (const io::IOException& e) {
        message = what(e);
    }
    // The bundle path and the files are restored before any check runs.
    io::detail::setBundlePath(previous);
    std::remove(path.c_str());
    rmdir(folder);
    // 8192 * 8192 * 4 bytes is 268435456, exactly twice the 134217728-byte budget.
    EXPECT_EQ(message, "Image " + path +
                           " of 8192x8192 pixels takes 268435456 bytes decoded, more than the "
                           "budget of 134217728 bytes");
    // Both counts are zero, so the refusal came before any texture or image was made.
    EXPECT_EQ(0, m_context->statistics().textures);
    EXPECT_EQ(0, m_context->statistics().images);
}

TEST_F(GLTextureTest, FilesLoadThroughTheImageReaders) {
    char folder[] = "/tmp/kb_gl_bundleXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string previous = io::detail::bundlePath();
    io::detail::setBundlePath(folder);
    const std::string path = std::string(folder) + "/sprite.png";
    {
        const uint8_t px[4 * 2 * 4] = {255, 0,   0, 255, 0,   255, 0, 255, 0,   0,  255,
                                       255, 9,   9, 9,   255, 255, 0, 0,   255, 0,  255,
                                       0,   255, 0, 0,   255, 255, 9, 9,   9,   255};
        lang::Ptr<io::FileOutputStream> out = new io::FileOutputStream(path);
        img::ImageWriter::writePNG(*out, px, 4, 2, SurfaceFormat::SURFACE_A8B8G8R8);
    }
    GLLog log;
    // The listener is attached only across the two loads, so exactly their two messages are
    // caught.
    lang::log::addListener(&log);
    m_context->statistics().reset();
    lang::Ptr<Texture> texture = m_context->createTexture("sprite.png");
    lang::Ptr<Image> image = m_context->createImagefromBundle("sprite.png");
    lang::log::removeListener(&log);
    io::detail::setBundlePath(previous);
    std::remove(path.c_str());
    rmdir(folder);

    EXPECT_EQ("sprite.png", texture->getName());
    EXPECT_EQ(4, texture->width());
    EXPECT_EQ("sprite.png", image->getTexture()->getName());
    ASSERT_EQ(2u, log.messages.size());
    const std::string f = texture->format().toString();
    EXPECT_EQ("Loading texture sprite.png: 4x2 " + f + " (as " + f + ") mips: 0", log.messages[0]);
    // The image message also gives the texture size, which stays 4x2 here.
    EXPECT_EQ("Loading image sprite.png: 4x2 " + f + " (as 4x2 " + f + ") mips: 0",
              log.messages[1]);
    EXPECT_EQ(2, m_context->statistics().textures);  // the file's and the image's
    EXPECT_EQ(1, m_context->statistics().images);

    m_context->clear(0xFF000000, true, true, false);
    image->draw(m_context.ptr(), 0, 0, 0, 0, 4, 2, 4, 2);
    std::vector<uint8_t> s = screen();
    // Drawn 1:1, screen pixel 0, 0 is the file's first pixel and 2, 1 is the third pixel of its
    // second row.
    EXPECT_TRUE(near(pixel(s, 0, 0), {255, 0, 0, 255}, 2));
    EXPECT_TRUE(near(pixel(s, 2, 1), {0, 0, 255, 255}, 2));
}

}  // namespace
}  // namespace gles1
}  // namespace gr
