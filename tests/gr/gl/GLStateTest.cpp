/*
 * Tests GL_State, the fixed-function state cache, against a live GL ES 1.1 context. GLFunctions
 * counts every GL entry point that gets called, so each test resets the counters after its setup
 * and then checks that only real changes reach the GL. The static setters compare each request
 * with the cached copy in sm_current before they call the GL. A GL_State value is applied with
 * begin, and the context keeps named copies of the cache. glIsEnabled or glGet confirms that the
 * GL agrees with the cache.
 */
#include "GLTest.h"
#include "GL_State.h"

namespace gr {
namespace gles1 {
namespace {

// The mirror on a live GL: calls are counted by the GL table.
class GLStateTest : public GLTest {};

TEST_F(GLStateTest, RepeatedEnableReachesTheGLOnce) {
    // Disabling first puts blend in a known off state, so the first enable below is a real change
    // and exactly one glEnable is expected.
    GL_State::disable(GL_BLEND);
    GLFunctions::resetCalls();
    GL_State::enable(GL_BLEND);
    // This enable matches the cached flag and is filtered out, so the count stays at 1; the two
    // disables behave the same way.
    GL_State::enable(GL_BLEND);
    EXPECT_EQ(1u, GLFunctions::calls(GLFunctions::CALL_glEnable));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GL_State::disable(GL_BLEND);
    GL_State::disable(GL_BLEND);
    EXPECT_EQ(1u, GLFunctions::calls(GLFunctions::CALL_glDisable));
}

TEST_F(GLStateTest, Texture2DIsKeptPerUnit) {
    // GL_TEXTURE_2D is enabled per texture unit, so the cache keeps one flag per unit and unit 0
    // stays off.
    GL_State::setActiveTexture(GL_TEXTURE1);
    GL_State::enable(GL_TEXTURE_2D);
    EXPECT_TRUE(GL_State::sm_current.isEnabled(GL_TEXTURE_2D));
    GL_State::setActiveTexture(GL_TEXTURE0);
    EXPECT_FALSE(GL_State::sm_current.isEnabled(GL_TEXTURE_2D));
    GLFunctions::resetCalls();
    // Unit 0's cached flag is off, so this enable reaches the GL even though unit 1 already has
    // it.
    GL_State::enable(GL_TEXTURE_2D);
    EXPECT_EQ(1u, GLFunctions::calls(GLFunctions::CALL_glEnable));
}

TEST_F(GLStateTest, ForcedBeginIssuesTheSettersButNoEnables) {
    const GL_State defaults;
    // The unforced begin brings the cache to the defaults, so the forced begin below differs from
    // the cache in nothing.
    defaults.begin(false);
    GLFunctions::resetCalls();
    defaults.begin(true);
    for (GLFunctions::Call call : {GLFunctions::CALL_glCullFace, GLFunctions::CALL_glDepthMask,
                                   GLFunctions::CALL_glDepthFunc, GLFunctions::CALL_glBlendFunc})
        EXPECT_EQ(1u, GLFunctions::calls(call)) << GLFunctions::name(call);
    EXPECT_EQ(0u, GLFunctions::calls(GLFunctions::CALL_glEnable));
    EXPECT_EQ(0u, GLFunctions::calls(GLFunctions::CALL_glDisable));
    GLFunctions::resetCalls();
    // The cache already equals the defaults, so nothing is issued at all.
    defaults.begin(false);
    EXPECT_EQ(0u, GLFunctions::totalCalls());
}

TEST_F(GLStateTest, MatrixCacheSkipsRepeatsAndSwitchesModeLazily) {
    math::float4x4 m(1);
    m[0][3] = 5;  // a translation in x, row-major
    GL_State::setMatrixMode(GL_MODELVIEW);
    const math::float4x4 identity(1);
    GL_State::loadMatrixf(&identity.m[0][0]);
    GLFunctions::resetCalls();
    GL_State::setMatrixMode(GL_PROJECTION);
    // The mode switch waits until a load needs it, so the switch and the two loads cost one
    // glMatrixMode and one glLoadMatrixf, because the repeated matrix is skipped.
    GL_State::loadMatrixf(&m.m[0][0]);
    GL_State::loadMatrixf(&m.m[0][0]);
    EXPECT_EQ(1u, GLFunctions::calls(GLFunctions::CALL_glLoadMatrixf));
    EXPECT_EQ(1u, GLFunctions::calls(GLFunctions::CALL_glMatrixMode));
    // The GL holds it column-major.
    GLfloat gl[16];
    glGetFloatv(GL_PROJECTION_MATRIX, gl);
    // The row-major x translation at m[0][3] lands in element 12 of the column-major array, and
    // element 3 stays 0.
    EXPECT_EQ(5.f, gl[12]);
    EXPECT_EQ(0.f, gl[3]);

    GL_State::setMatrixMode(GL_MODELVIEW);
    // Modelview still caches identity, so loading m there is a change: one more switch and one
    // more load, which makes 2 and 2.
    GL_State::loadMatrixf(&m.m[0][0]);
    EXPECT_EQ(2u, GLFunctions::calls(GLFunctions::CALL_glMatrixMode));
    EXPECT_EQ(2u, GLFunctions::calls(GLFunctions::CALL_glLoadMatrixf));
}

TEST_F(GLStateTest, NamedStatesComeBackWithoutGLCalls) {
    GL_State::setLineWidth(3);
    m_context->saveCachedState("menu");
    GL_State::setLineWidth(5);
    GLFunctions::resetCalls();
    m_context->restoreCachedState("never saved");
    EXPECT_EQ(5.f, GL_State::sm_current.lineWidth);
    m_context->restoreCachedState("menu");
    EXPECT_EQ(3.f, GL_State::sm_current.lineWidth);
    // Restoring only rewrites the cache, so neither restore issues a GL call.
    EXPECT_EQ(0u, GLFunctions::totalCalls());
    m_context->resetCachedState();
    EXPECT_EQ(1.f, GL_State::sm_current.lineWidth);
    EXPECT_TRUE(GL_State::sm_current.isEnabled(GL_DITHER));
}

TEST_F(GLStateTest, DeletedBufferIsForgottenSoItsNameBindsAgain) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    GL_State::bindBuffer(GL_ARRAY_BUFFER, name);
    // Deleting the bound buffer zeroes the cached binding. The GL may return the freed name from
    // glGenBuffers, and a stale entry would then filter out the bind below.
    GL_State::deleteBuffers(1, &name);
    EXPECT_EQ(0u, GL_State::sm_current.arrayBuffer);
    GLuint again = 0;
    glGenBuffers(1, &again);
    GLFunctions::resetCalls();
    GL_State::bindBuffer(GL_ARRAY_BUFFER, again);
    EXPECT_EQ(1u, GLFunctions::calls(GLFunctions::CALL_glBindBuffer));
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLint>(again), bound);
    GL_State::deleteBuffers(1, &again);
}

TEST_F(GLStateTest, DitherDisableReachesTheGL) {
    ASSERT_TRUE(glIsEnabled(GL_DITHER));
    GL_State::disable(GL_DITHER);
    EXPECT_FALSE(glIsEnabled(GL_DITHER));
}

}  // namespace
}  // namespace gles1
}  // namespace gr
