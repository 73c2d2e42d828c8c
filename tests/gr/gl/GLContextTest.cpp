/*
 * Exercises the OpenGL ES 1 context through the GLTest fixture, which supplies m_context, m_view,
 * the pixel helpers and the present counter s_presents used below. Each test drives the context,
 * then reads GL state back with glGet calls or counts calls through GLFunctions, so the checks
 * cover what reaches the GL and not only the context's getters. Call counters are cleared with
 * GLFunctions::resetCalls just before the step being measured, so setup calls do not leak into the
 * numbers.
 */
#include "GLTest.h"
#include "GL_Shader_Default.h"

#include <gr/gl/EAGLBackbufferFrameBuffer.h>
#include <img/ImageReader.h>
#include <io/FileInputStream.h>

#include <unistd.h>
#include <cstdio>
#include <string>

namespace gr {
namespace gles1 {
namespace {

class GLContextTest : public GLTest {
protected:
    // Copies the message into a std::string so EXPECT_EQ compares text rather than two char
    // pointers.
    static std::string what(const std::exception& e) { return e.what(); }
};

// Passed as the last argument of GL_createContext; it has no body, so calling it does nothing.
void noPresent() {}

TEST_F(GLContextTest, LandscapeSwapsTheSizeAndResetToTheSameSizeDoesNothing) {
    // Drops the fixture's context before a landscape one replaces it.
    m_context.reset();
    // In landscape the 320 by 480 request comes out as width 480, height 320.
    m_context = GL_createContext(320, 480, Context::ORIENTATION_LANDSCAPE_HOME_RIGHT, &noPresent);
    EXPECT_EQ(480, m_context->width());
    EXPECT_EQ(320, m_context->height());
    GLFunctions::resetCalls();
    // Resetting to the size already in use keeps width 480 and issues no glViewport, so an
    // unchanged size costs no GL work.
    m_context->reset(320, 480);
    EXPECT_EQ(480, m_context->width());
    EXPECT_EQ(0u, GLFunctions::calls(GLFunctions::CALL_glViewport));
    // Sizes given to reset are swapped too: 480 by 320 becomes width 320, height 480.
    m_context->reset(480, 320);
    EXPECT_EQ(320, m_context->width());
    EXPECT_EQ(480, m_context->height());
}

TEST_F(GLContextTest, ViewportIsFlippedAndIssuedOnlyOnChange) {
    // The rect is given as corners with y pointing down; the GL box has y up, so on a 320 high
    // surface y becomes 320 - 100 = 220 while the size stays 100 by 100.
    m_context->setViewport(Rect(0, 0, 100, 100));
    GLint box[4];
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ((std::vector<GLint>{0, 220, 100, 100}), std::vector<GLint>(box, box + 4));
    GLFunctions::resetCalls();
    m_context->setViewport(Rect(0, 0, 480, 320));
    // The first change reaches the GL once; the identical second call adds no glViewport.
    EXPECT_EQ(1u, GLFunctions::calls(GLFunctions::CALL_glViewport));
    m_context->setViewport(Rect(0, 0, 480, 320));
    EXPECT_EQ(1u, GLFunctions::calls(GLFunctions::CALL_glViewport));
    EXPECT_EQ(Rect(0, 0, 480, 320), m_context->viewport());
}

TEST_F(GLContextTest, ClipRectangleBecomesTheScissorBox) {
    // Read as corners, left 10 and right 5 give width 0, top 20 and bottom 30 give height 10, and
    // flipping puts the box's y at 320 - 30 = 290. Clipping also turns on the scissor test.
    m_context->setClipRect(Rect(10, 20, 5, 30));
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ((std::vector<GLint>{10, 290, 0, 10}), std::vector<GLint>(box, box + 4));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
}

// The context starts with clockwise front faces; each flip swaps between GL_CW and GL_CCW.
TEST_F(GLContextTest, FlipWindingOrderTwiceRestoresClockwise) {
    GLint face = 0;
    glGetIntegerv(GL_FRONT_FACE, &face);
    EXPECT_EQ(GL_CW, face);
    m_context->flipWindingOrder();
    glGetIntegerv(GL_FRONT_FACE, &face);
    EXPECT_EQ(GL_CCW, face);
    m_context->flipWindingOrder();
    glGetIntegerv(GL_FRONT_FACE, &face);
    EXPECT_EQ(GL_CW, face);
}

TEST_F(GLContextTest, ShadersAreClonesOfTemplatesByBaseName) {
    // The shader's name is the file's base name with folder and extension removed.
    lang::Ptr<Shader> shader = m_context->createShader("data/shaders/sprite-alpha.fx", 0);
    ASSERT_TRUE(shader);
    EXPECT_EQ("sprite-alpha", shader->name());
    // Asking by the bare name finds the same template but returns a separate object.
    lang::Ptr<Shader> other = m_context->createShader("sprite-alpha", 0);
    EXPECT_NE(shader.ptr(), other.ptr());
    try {
        // An unknown template throws, and the message names the path as it was given.
        m_context->createShader("data/shaders/glow.fx", 0);
        FAIL() << "no exception";
    } catch (const GraphicsException& e) {
        EXPECT_EQ("Shader template data/shaders/glow.fx not found", what(e));
    }
}

// Names match only as whole space-separated words: a prefix, a tail, an empty string or several
// names at once are all rejected.
TEST_F(GLContextTest, ExtensionsMatchWholeWordsOnly) {
    // Mesa's own list has the non-power-of-two extension.
    EXPECT_TRUE(GL_Context::isExtensionSupported("GL_OES_texture_npot"));
    EXPECT_FALSE(GL_Context::isExtensionSupported("GL_OES_texture"));
    // Replaces the list that isExtensionSupported checks; the last word, with no space after it,
    // must still match.
    GL_Context::overrideExtensions("GL_OES_texture_npot GL_EXT_last");
    EXPECT_TRUE(GL_Context::isExtensionSupported("GL_OES_texture_npot"));
    EXPECT_TRUE(GL_Context::isExtensionSupported("GL_EXT_last"));
    EXPECT_FALSE(GL_Context::isExtensionSupported("GL_EXT_las"));
    EXPECT_FALSE(GL_Context::isExtensionSupported("npot"));
    EXPECT_FALSE(GL_Context::isExtensionSupported(""));
    EXPECT_FALSE(GL_Context::isExtensionSupported("GL_OES_texture_npot GL_EXT_last"));
}

TEST_F(GLContextTest, GLErrorsRaiseWithTheGLsWords) {
    // The invalid enum leaves GL_INVALID_ENUM pending for present to find.
    gl::glEnable(0x80AB);  // not a capability
    try {
        // present checks the GL error state and throws before presenting, so s_presents stays 0.
        m_context->present();
        FAIL() << "no exception";
    } catch (const GraphicsException& e) {
        EXPECT_EQ("OpenGL error GL_INVALID_ENUM in the frame", what(e));
    }
    EXPECT_EQ(0, s_presents);
    m_context->present();  // the error was reported once
    EXPECT_EQ(1, s_presents);
}

TEST_F(GLContextTest, ObjectsAreCountedInTheStatistics) {
    // Counters are zeroed so only the two objects made below are counted.
    m_context->statistics().reset();
    lang::Ptr<Texture> texture =
        m_context->createTexture(64, 32, 0, SurfaceFormat::SURFACE_R5G6B5, 0);
    lang::Ptr<Image> image = m_context->createImage(10, 10, 0, SurfaceFormat::SURFACE_A8R8G8B8, 0);
    const Context::Statistics& stats = m_context->statistics();
    EXPECT_EQ(2, stats.textures);  // the image's texture too
    // R5G6B5 takes 2 bytes a pixel and A8R8G8B8 takes 4: 64*32*2 = 4096 plus 10*10*4 = 400.
    EXPECT_EQ(64 * 32 * 2 + 10 * 10 * 4, stats.textureBytes);
    EXPECT_EQ(1, stats.images);
    EXPECT_EQ(10 * 10 * 4, stats.imageBytes);
}

TEST_F(GLContextTest, RenderTargetsMustBeMadeAsSuchAndGoingAwayLeavesTheScreen) {
    lang::Ptr<Texture> plain =
        m_context->createTexture(16, 16, 0, SurfaceFormat::SURFACE_A8B8G8R8, 0);
    // A texture made without USAGE_RENDERTARGET is refused as a target.
    EXPECT_THROW(m_context->setRenderTarget(plain.ptr()), GraphicsException);

    lang::Ptr<Texture> target = m_context->createTexture(16, 16, 0, SurfaceFormat::SURFACE_A8B8G8R8,
                                                         Context::USAGE_RENDERTARGET);
    m_context->setRenderTarget(target.ptr());
    // Releasing the test's only pointer to the bound target makes the context fall back to the
    // screen: renderTarget is null and the backbuffer framebuffer is bound again.
    target.reset();
    EXPECT_EQ(nullptr, m_context->renderTarget());
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(static_cast<GLint>(EAGLBackbufferFrameBuffer), bound);
    EXPECT_EQ(m_view->framebuffer(), EAGLBackbufferFrameBuffer);
    // Clearing to opaque green must then land on the screen's pixels.
    m_context->clear(0xFF00FF00, true, false, false);
    EXPECT_TRUE(near(pixel(1, 1), {0, 255, 0, 255}, 0));
}

TEST_F(GLContextTest, CaptureToAFileWritesAWholeImageOrNothing) {
    // mkdtemp fills in the X's in place, so folder holds the new directory's path afterwards.
    char folder[] = "/tmp/kb_gl_captureXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string png = std::string(folder) + "/shot.png";
    const std::string bad = std::string(folder) + "/shot.gif";

    m_context->clear(0xFFFF8000, true, false, false);
    m_context->capture(png);
    lang::Ptr<io::InputStream> in = new io::FileInputStream(png);
    lang::Ptr<img::ImageReader> reader = new img::ImageReader(in, io::FILEFORMAT_PNG);
    EXPECT_EQ(WIDTH, reader->surfaceWidth());
    EXPECT_EQ(HEIGHT, reader->surfaceHeight());
    // Both readers are released before the file is removed.
    in.reset();
    reader.reset();

    // A kind the writer does not make fails before any file is made.
    EXPECT_ANY_THROW(m_context->capture(bad));
    // access fails for a path that does not exist, so a nonzero result shows no partial file was
    // left.
    EXPECT_NE(0, access(bad.c_str(), F_OK));
    std::remove(png.c_str());
    rmdir(folder);
}

}  // namespace
}  // namespace gles1
}  // namespace gr
