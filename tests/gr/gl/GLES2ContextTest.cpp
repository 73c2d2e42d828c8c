/*
 * Exercises the OpenGL ES 2 context through the GLES2Test fixture: its platform and starting GL
 * state, loading effects from files and cloning them, image and render-target creation, and
 * drawing primitives, rectangles and sprites. Drawing tests clear, draw, then read pixels back
 * with screen() or capture and compare them with near at zero tolerance, so colours must match
 * exactly. Statistics are reset just before the draws being measured. Some tests also read
 * GL_Shader_Platform::sm_currentPlatformShader, which is usable while a pass is open and null once
 * the shader has ended.
 */
#include "GLES2Test.h"
#include "gles2/GL_Primitive.h"
#include "gles2/GL_Shader.h"
#include "gles2/GL_Shader_Platform.h"
#include "gles2/GL_State.h"

#include <io/ByteArrayOutputStream.h>

#include <cstring>

namespace gr {
namespace gles2 {
namespace {

class GLES2ContextTest : public GLES2Test {
protected:
    // Byte order red, green, blue, alpha in memory, which is how the pixel checks below read it.
    const SurfaceFormat kRGBA{SurfaceFormat::SURFACE_A8B8G8R8};

    static std::string what(const std::exception& e) { return e.what(); }
};

TEST_F(GLES2ContextTest, IsTheOpenGLES2Platform) {
    EXPECT_EQ(Context::PLATFORM_GLES2, m_context->platform());
    EXPECT_STREQ("2d-sprite",
                 Context::get2DShaderName(m_context->platform(), Context::SHADER2D_SPRITE));
    // A new context starts with clockwise front faces and a viewport over the whole WIDTH by
    // HEIGHT screen.
    GLint face = 0;
    glGetIntegerv(GL_FRONT_FACE, &face);
    EXPECT_EQ(GL_CW, face);
    GLint box[4];
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ((std::vector<GLint>{0, 0, WIDTH, HEIGHT}), std::vector<GLint>(box, box + 4));
}

TEST_F(GLES2ContextTest, EffectsAreReadOnceAndClonedAfter) {
    // The first request reads the effect from its path with .fx appended; the second, from another
    // folder and extension, shares the base name and comes back as a separate object named after
    // it.
    lang::Ptr<Shader> first = m_context->createShader("shaders/2d-sprite", 0);
    lang::Ptr<Shader> second = m_context->createShader("elsewhere/2d-sprite.anything", 0);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.ptr(), second.ptr());
    EXPECT_EQ("2d-sprite", second->name());
    GL_Shader* a = dynamic_cast<GL_Shader*>(first.ptr());
    GL_Shader* b = dynamic_cast<GL_Shader*>(second.ptr());
    ASSERT_TRUE(a && b);
    EXPECT_EQ("shaders/2d-sprite.fx", a->filePath());
    // Both objects share the pass's platform object, so the GL program is built once; its name is
    // nonzero once built.
    EXPECT_EQ(a->technique(0)->pass(0)->platform(), b->technique(0)->pass(0)->platform());
    EXPECT_NE(0u, a->technique(0)->pass(0)->platform()->getProgramObject());

    try {
        m_context->createShader("shaders/no-such-effect", 0);
        FAIL() << "no exception";
    } catch (const GraphicsException& e) {
        // find returning 0 means the message starts with the effect path, .fx included, and a
        // blank line; further details may follow.
        EXPECT_EQ(0u, what(e).find("Error in effect: shaders/no-such-effect.fx\n\n")) << what(e);
    }
}

TEST_F(GLES2ContextTest, TheGamesEffectsAllLoad) {
    // Each of the game's effects must be enabled, have a Default technique and run in one pass.
    for (const char* name : {"2d-sprite-alpha-masked", "2d-sprite", "2d-sprite-alpha",
                             "2d-vertexcolor-alpha", "2d-vertexcolor"}) {
        lang::Ptr<Shader> shader = m_context->createShader(std::string("shaders/") + name, 0);
        ASSERT_TRUE(shader) << name;
        EXPECT_TRUE(shader->enabled()) << name;
        EXPECT_TRUE(shader->hasTechnique("Default")) << name;
        EXPECT_EQ(1, shader->begin()) << name;
        // end balances begin so the next effect starts with no pass open.
        shader->end();
    }
}

TEST_F(GLES2ContextTest, ImagesKeepTheirOwnSize) {
    // An empty list rules out any non-power-of-two extension; the texture must still be exactly
    // 100 by 60.
    GL_Context::overrideExtensions("");
    lang::Ptr<Image> image = m_context->createImage(100, 60, 0, kRGBA, 0);
    EXPECT_EQ(100, image->getTexture()->width());
    EXPECT_EQ(60, image->getTexture()->height());
}

TEST_F(GLES2ContextTest, ANewRenderTargetIsTransparentMagentaAndKeepsTheClipping) {
    // A clip rect set before the target is made stays in force: making the target must not turn
    // the scissor test off.
    m_context->setClipRect(Rect(0, 0, 10, 10));
    lang::Ptr<Texture> target =
        m_context->createTexture(16, 8, 0, kRGBA, Context::USAGE_RENDERTARGET);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    m_context->setClipRect(Rect(0, 0, 16, 8));
    m_context->setRenderTarget(target.ptr());
    lang::Ptr<io::ByteArrayOutputStream> raw = new io::ByteArrayOutputStream();
    m_context->capture(*raw, io::FILEFORMAT_RAW);
    // Raw capture is 4 bytes a pixel with no header: 16 * 8 * 4 = 512 bytes.
    ASSERT_EQ(16u * 8 * 4, raw->data().size());
    // Pixel (3, 3) in rows of 16 pixels; a new target reads red 255, green 0, blue 255, alpha 0.
    EXPECT_TRUE(near(gles2::pixel(raw->data(), 3, 3, 16), {255, 0, 255, 0}, 0));
    // Unbinds the target so later drawing goes to the screen again.
    m_context->setRenderTarget(nullptr);
}

TEST_F(GLES2ContextTest, PrimitivesDrawThroughTheProgramsAttributes) {
    m_context->clear(0xFF000000, true, true, false);
    VertexFormat format;
    format.addPosition(VertexFormat::DF_V3_32F);
    format.addDiffuse(VertexFormat::DF_V4_8);
    // Six vertices, two triangles, each with a position and an 8-bit colour.
    lang::Ptr<Primitive> p =
        m_context->createPrimitive(Primitive::PRIM_TRI, format, 6, 0, Context::USAGE_STATIC);
    {
        // With identity world and projection these are clip coordinates: x from -1 to 0 fills the
        // left half of the screen from top to bottom.
        const math::float3 pos[6] = {{-1, 1, 0},  {0, 1, 0}, {-1, -1, 0},
                                     {-1, -1, 0}, {0, 1, 0}, {0, -1, 0}};
        const math::float4 green(0, 255, 0, 255);
        // Colours are given as floats from 0 to 255 in DF_V4_32F and stored in the primitive's
        // DF_V4_8 layout.
        const math::float4 col[6] = {green, green, green, green, green, green};
        // Vertex data is written under a write lock held until this block ends.
        ContextObject::Lock lock(p.ptr(), ContextObject::LOCK_WRITE);
        p->setVertexData(VertexFormat::DT_POSITION, 0, pos, VertexFormat::DF_V3_32F, 6);
        p->setVertexData(VertexFormat::DT_DIFFUSE, 0, col, VertexFormat::DF_V4_32F, 6);
        // Marks all six vertices as the range that render draws.
        p->setVertexRangeEnd(6);
    }
    lang::Ptr<Shader> shader = m_context->createShader("shaders/2d-vertexcolor", 0);
    shader->setMatrix(Shader::PARAM_WORLDTM, math::float4x4(1));
    shader->setMatrix(Shader::PARAM_PROJTM, math::float4x4(1));
    p->setShader(shader.ptr());

    // Outside a pass there is no program: nothing is drawn or counted.
    m_context->statistics().reset();
    p->render();
    EXPECT_EQ(0, m_context->statistics().drawCalls);

    // begin reports one pass; beginPass makes that pass's program current.
    ASSERT_EQ(1, shader->begin());
    shader->beginPass(0);
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(GLint(GL_Shader_Platform::sm_currentPlatformShader->getProgramObject()), program);
    p->render();
    const int position =
        GL_Shader_Platform::sm_currentPlatformShader->attributeLocation(VertexFormat::DT_POSITION);
    shader->endPass();
    shader->end();
    EXPECT_EQ(nullptr, GL_Shader_Platform::sm_currentPlatformShader);
    EXPECT_EQ(1, m_context->statistics().drawCalls);
    EXPECT_EQ(6, m_context->statistics().vertices);
    ASSERT_GE(position, 0);
    GLint enabled = 1;
    glGetVertexAttribiv(GLuint(position), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(0, enabled) << "arrays are disabled after the draw";

    std::vector<uint8_t> s = screen();
    // One pixel in each half of the screen: the drawn half is green, the other keeps the clear's
    // black.
    EXPECT_TRUE(near(gles2::pixel(s, 100, 100, WIDTH), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(near(gles2::pixel(s, 300, 100, WIDTH), {0, 0, 0, 255}, 0));
}

TEST_F(GLES2ContextTest, SpritesAndShapesDrawThroughTheEffects) {
    m_context->clear(0xFF000000, true, true, false);
    // Opaque red rectangle from (10, 10), 20 by 20, so (20, 20) lies inside it.
    m_context->fillRect2D(0xFFFF0000, 10, 10, 20, 20);
    std::vector<uint8_t> px(4 * 4 * 4, 0);
    // Bytes 1 and 3 of each pixel, green and alpha, are 255: an opaque green 4 by 4 block.
    for (int i = 0; i < 16; ++i) px[size_t(i) * 4 + 1] = px[size_t(i) * 4 + 3] = 255;
    lang::Ptr<Image> image = m_context->createImage(4, 4, 0, kRGBA, 0);
    // The row pitch is 16 bytes, four pixels of 4 bytes each.
    image->blt(0, 0, px.data(), 16, 0, 4, 4, kRGBA);
    // Flushing first keeps the rectangle's drawing out of the counts taken below.
    m_context->flush();
    m_context->statistics().reset();
    // Each draw stretches the 4 by 4 source to 16 by 16, at x 100 and then 200, y 50.
    image->draw(m_context.ptr(), 100, 50, 0, 0, 4, 4, 16, 16);
    image->draw(m_context.ptr(), 200, 50, 0, 0, 4, 4, 16, 16);
    m_context->present();
    EXPECT_EQ(2, m_context->statistics().sprites);
    // Two sprites from the same image go into one batch, drawn with a single call at present.
    EXPECT_EQ(1, m_context->statistics().spriteBatches);
    EXPECT_EQ(1, m_context->statistics().drawCalls);
    std::vector<uint8_t> s = screen();
    EXPECT_TRUE(near(gles2::pixel(s, 20, 20, WIDTH), {255, 0, 0, 255}, 0));
    // (108, 58) and (208, 58) lie inside the two sprites; (150, 58) lies between them and keeps
    // the clear colour.
    EXPECT_TRUE(near(gles2::pixel(s, 108, 58, WIDTH), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(near(gles2::pixel(s, 208, 58, WIDTH), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(near(gles2::pixel(s, 150, 58, WIDTH), {0, 0, 0, 255}, 0));
}

}  // namespace
}  // namespace gles2
}  // namespace gr
