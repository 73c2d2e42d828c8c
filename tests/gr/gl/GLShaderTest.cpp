/*
 * Tests the fixed-function default shaders of the GLES 1 context. It checks each named template's
 * flags and blend factors, and how a pass sets colour, alpha factor, lighting, depth, culling and
 * matrices in GL state. It also checks that shaders of one name share a sort mode. Shaders are
 * made by name with createShader and cast to GL_Shader_Default. apply runs one begin, pass and
 * end, so the state a pass sets can be read back with glGet calls.
 */
#include "GLTest.h"
#include "GL_Shader_Default.h"

#include <string>

namespace gr {
namespace gles1 {
namespace {

class GLShaderTest : public GLTest {
protected:
    lang::Ptr<GL_Shader_Default> shader(const char* name) {
        lang::Ptr<Shader> s = m_context->createShader(name, 0);
        // dynamic_cast yields null if the context made another Shader type; the template test
        // asserts it is not null.
        return dynamic_cast<GL_Shader_Default*>(s.ptr());
    }

    // Only pass 0 runs and nothing is drawn, so only the state the pass sets is checked.
    void apply(Shader* s) {
        s->begin();
        s->beginPass(0);
        s->endPass();
        s->end();
    }

    math::float4 currentColor() {
        GLfloat c[4];
        // GL_CURRENT_COLOR comes back as floats from 0 to 1, so 0.5 is half intensity.
        glGetFloatv(GL_CURRENT_COLOR, c);
        return math::float4(c[0], c[1], c[2], c[3]);
    }
};

TEST_F(GLShaderTest, TheThirteenTemplates) {
    struct Row {
        const char* name;
        int flags;
        GLenum src, dst;
    };
    // Flags are compared as the given numbers. The blend pairs set the templates apart:
    // sprite-alpha is ONE, ONE_MINUS_SRC_ALPHA, and sprite-straightalpha is SRC_ALPHA,
    // ONE_MINUS_SRC_ALPHA.
    const Row rows[] = {
        {"unlit-plain", 0x1000, GL_ONE, GL_ZERO},
        {"unlit-tex", 0x4000, GL_ONE, GL_ZERO},
        {"unlit-tex-alpha", 0xC000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"diff-plain", 0x3000, GL_ONE, GL_ZERO},
        {"diff-tex", 0x6000, GL_ONE, GL_ZERO},
        {"diff-tex-alpha", 0xB000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"sprite", 0x1C000, GL_ONE, GL_ZERO},
        {"sprite-alpha", 0x1C000, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {"sprite-straightalpha", 0x1C000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"sprite-plain", 0x19000, GL_ONE, GL_ZERO},
        {"sprite-alphaplain", 0x19000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"sprite-alpha-reversed", 0x1C000, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
        {"lines-debug", 0x9000, GL_ONE, GL_ZERO},
    };
    for (const Row& row : rows) {
        lang::Ptr<GL_Shader_Default> s = shader(row.name);
        ASSERT_TRUE(s) << row.name;
        EXPECT_EQ(row.name, s->name());
        EXPECT_EQ(row.flags, s->flags()) << row.name;
        EXPECT_EQ(row.src, s->blendSource()) << row.name;
        EXPECT_EQ(row.dst, s->blendDestination()) << row.name;
        EXPECT_EQ(0, s->priority());
        // Any technique name is accepted, and ALPHA_FACTOR reads 0 until it is set.
        EXPECT_TRUE(s->hasTechnique("anything"));
        EXPECT_EQ(0.f, s->getFloat("ALPHA_FACTOR"));
    }
}

TEST_F(GLShaderTest, AlphaFactorIsPremultipliedForOneOneMinusSourceAlpha) {
    lang::Ptr<GL_Shader_Default> premultiplied = shader("sprite-alpha");
    // With ONE, ONE_MINUS_SRC_ALPHA the factor scales the colour as well as the alpha, so white at
    // 0.5 becomes (0.5, 0.5, 0.5, 0.5).
    premultiplied->setFloat("ALPHA_FACTOR", 0.5f);
    apply(premultiplied.ptr());
    math::float4 c = currentColor();
    EXPECT_FLOAT_EQ(0.5f, c.x);
    EXPECT_FLOAT_EQ(0.5f, c.y);
    EXPECT_FLOAT_EQ(0.5f, c.w);

    lang::Ptr<GL_Shader_Default> straight = shader("sprite-straightalpha");
    // With SRC_ALPHA blending the colour stays 1 and only the alpha takes the 0.5.
    straight->setFloat("ALPHA_FACTOR", 0.5f);
    apply(straight.ptr());
    c = currentColor();
    EXPECT_FLOAT_EQ(1.f, c.x);
    EXPECT_FLOAT_EQ(1.f, c.z);
    EXPECT_FLOAT_EQ(0.5f, c.w);

    lang::Ptr<GL_Shader_Default> colored = shader("unlit-plain");
    // unlit-plain blends ONE, ZERO, so the factor only scales the diffuse alpha, 0.5 x 0.5 = 0.25,
    // and green stays 0.5.
    colored->setVector("DIFFUSEC", math::float4(1, 0.5f, 0.25f, 0.5f));
    colored->setFloat("ALPHA_FACTOR", 0.5f);
    apply(colored.ptr());
    c = currentColor();
    EXPECT_FLOAT_EQ(0.5f, c.y);  // not premultiplied: blending is off
    EXPECT_FLOAT_EQ(0.25f, c.w);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
}

TEST_F(GLShaderTest, SpriteTurnsBlendDepthAndCullingOff) {
    // diff-tex leaves depth test and culling on with depth function LEQUAL, so the sprite pass
    // after it must turn them off itself.
    apply(shader("diff-tex").ptr());
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(GL_LEQUAL, func);
    // sprite blends ONE, ZERO and leaves blending off, along with depth test, depth writes,
    // culling, lighting and dithering.
    apply(shader("sprite").ptr());
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_DITHER));
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(GL_FALSE, depthWrites);
}

TEST_F(GLShaderTest, EveryLightSlotIsTheOneLight) {
    lang::Ptr<GL_Shader_Default> s = shader("diff-plain");
    // Slot 3's position and slot 7's colour both end up on GL_LIGHT0, so the slots combine into
    // the one GL light.
    s->setVector(Shader::PARAM_LIGHTP3, math::float4(1, 2, 3, 1));
    s->setVector(Shader::PARAM_LIGHTC7, math::float4(0.25f, 0.5f, 0.75f, 1));
    s->setVector("AMBIENTC", math::float4(0, 0, 0, 1));
    s->setVector("SPECULARC", math::float4(0, 0, 0, 1));
    s->setVector("DIFFUSEC", math::float4(1, 1, 1, 1));
    apply(s.ptr());
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    GLfloat v[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, v);
    EXPECT_EQ((std::vector<GLfloat>{1, 2, 3, 1}), std::vector<GLfloat>(v, v + 4));
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v);
    EXPECT_EQ((std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1}), std::vector<GLfloat>(v, v + 4));
}

TEST_F(GLShaderTest, TheTypedTimeParameterChangesNothing) {
    // The two floats a template has are the ones a stray parameter could
    // land in: the pass applies the same state with or without it.
    const auto applied = [this](bool withTime) {
        // A fresh lines-debug shader for each run, returning colour, line width and the TIME float
        // so two runs compare as vectors.
        lang::Ptr<GL_Shader_Default> s = shader("lines-debug");
        s->setVector("DIFFUSEC", math::float4(1, 1, 1, 1));
        if (withTime) s->setFloat(Shader::PARAM_TIME, 0.25f);
        apply(s.ptr());
        GLfloat width = 0;
        glGetFloatv(GL_LINE_WIDTH, &width);
        const math::float4 c = currentColor();
        return std::vector<float>{c.x, c.y, c.z, c.w, width, s->getFloat("TIME")};
    };
    EXPECT_EQ(applied(true), applied(false));
    // With PARAM_TIME set, the name TIME still reads 0, and the colour and line width stay white
    // and 1.
    EXPECT_EQ(applied(true), (std::vector<float>{1, 1, 1, 1, 1, 0}));
}

TEST_F(GLShaderTest, ClonesShareTheSortMode) {
    lang::Ptr<Shader> a = m_context->createShader("unlit-tex", 0);
    lang::Ptr<Shader> b = m_context->createShader("unlit-tex", 0);
    // A clone and a second shader of the same name both see setSort on the first, while a shader
    // of another name keeps SORT_NONE.
    lang::Ptr<Shader> c = a->clone();
    a->setSort(Shader::SORT_BACKTOFRONT);
    EXPECT_EQ(Shader::SORT_BACKTOFRONT, b->sort());
    EXPECT_EQ(Shader::SORT_BACKTOFRONT, c->sort());
    lang::Ptr<Shader> other = m_context->createShader("unlit-plain", 0);
    EXPECT_EQ(Shader::SORT_NONE, other->sort());
    // Puts the mode shared by unlit-tex shaders back to SORT_NONE.
    a->setSort(Shader::SORT_NONE);
}

TEST_F(GLShaderTest, ScaleBiasScalesAndMovesTheModelView) {
    lang::Ptr<GL_Shader_Default> s = shader("unlit-tex");
    s->setMatrix(Shader::PARAM_WORLDTM, math::float4x4(1));
    s->setMatrix(Shader::PARAM_VIEWTM, math::float4x4(1));
    // With identity world and view, SCALEBIAS (2, 1, 0, -3) scales x and z by 2 and moves x by 1
    // and z by -3, in column-major elements 0, 10, 12 and 14.
    s->setVector("SCALEBIAS", math::float4(2, 1, 0, -3));
    apply(s.ptr());
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(2.f, m[0]);
    EXPECT_EQ(2.f, m[10]);
    EXPECT_EQ(1.f, m[12]);
    EXPECT_EQ(-3.f, m[14]);
}

TEST_F(GLShaderTest, BatchesLoadTheWorldMatrixWithoutCompounding) {
    math::float4x4 world(1);
    // After three batches the projection holds 0.25 at index 12, not 0.75, so each batch loads the
    // world matrix rather than multiplying it onto the last. The context's own projection keeps 0.
    world[0][3] = 0.25f;
    m_context->getRenderState2D().worldMatrix = world;
    for (int i = 0; i < 3; ++i) {
        m_context->fillRect2D(0xFFFFFFFF, 0, 0, 10, 10);
        m_context->flush();
    }
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_EQ(0.25f, m[12]);
    EXPECT_EQ(0.f, m_context->projectionTransform()[0][3]);
}

}  // namespace
}  // namespace gles1
}  // namespace gr
