/*
 * Checks the GLES 2 state record. parse maps effect-file key and value text onto GL_State fields.
 * An unknown key or value throws a GraphicsException and leaves the record as it was. begin pushes
 * a record to the GL through the shared cache GL_State::sm_current. The GL tests run on the
 * GLES2Test fixture and count calls through GLFunctions, so each count starts after resetCalls. A
 * forced begin issues each setter once but no enable or disable, while enable, disable and
 * setBlendFunc skip any value the cache already holds.
 */
#include "GLES2Test.h"
#include "gles2/GL_State.h"

#include <gr/GraphicsException.h>

namespace gr {
namespace gles2 {
namespace {

TEST(GLES2StateParseTest, PassKeysSetTheirFieldsByExactName) {
    struct Case {
        const char* key;
        const char* value;
        // Pointer to the member the pair should set, read back as state.*c.field, so one loop
        // checks fields of different names.
        GLenum GL_State::*field;
        GLenum expected;
    };
    const Case cases[] = {
        {"CullFace", "FRONT_AND_BACK", &GL_State::cullFaceMode, GL_FRONT_AND_BACK},
        {"DepthFunc", "LEQUAL", &GL_State::depthFunc, GL_LEQUAL},
        {"DepthFunc", "NOTEQUAL", &GL_State::depthFunc, GL_NOTEQUAL},
        {"BlendEquation", "FUNC_REVERSE_SUBTRACT", &GL_State::blendEquation,
         GL_FUNC_REVERSE_SUBTRACT},
        {"BlendFuncSrc", "SRC_ALPHA_SATURATE", &GL_State::blendSrc, GL_SRC_ALPHA_SATURATE},
        {"BlendFuncSrc", "ONE_MINUS_DST_COLOR", &GL_State::blendSrc, GL_ONE_MINUS_DST_COLOR},
        {"BlendFuncDst", "ONE_MINUS_SRC_COLOR", &GL_State::blendDst, GL_ONE_MINUS_SRC_COLOR},
        {"BlendFuncDst", "DST_ALPHA", &GL_State::blendDst, GL_DST_ALPHA},
    };
    for (const Case& c : cases) {
        // A fresh record per case, so a value set by an earlier case cannot hide a later pair that
        // was not parsed.
        GL_State state;
        state.parse(c.key, c.value);
        EXPECT_EQ(c.expected, state.*c.field) << c.key << " " << c.value;
    }
    // Values are the exact upper-case words FALSE and TRUE; the lower-case "true" is rejected in
    // the next test.
    GL_State state;
    for (const char* key : {"EnableCulling", "EnableDepthTest", "EnableDepthMask"})
        state.parse(key, "FALSE");
    state.parse("EnableBlending", "TRUE");
    EXPECT_FALSE(state.cullFaceEnabled);
    EXPECT_FALSE(state.depthTestEnabled);
    EXPECT_FALSE(state.depthWrite);
    EXPECT_TRUE(state.blendingEnabled);
}

// Field-by-field equality over the nine values the parse keys set, used to show a rejected pair
// changed nothing.
bool sameKeys(const GL_State& a, const GL_State& b) {
    return a.cullFaceEnabled == b.cullFaceEnabled && a.cullFaceMode == b.cullFaceMode &&
           a.depthTestEnabled == b.depthTestEnabled && a.depthWrite == b.depthWrite &&
           a.depthFunc == b.depthFunc && a.blendingEnabled == b.blendingEnabled &&
           a.blendEquation == b.blendEquation && a.blendSrc == b.blendSrc &&
           a.blendDst == b.blendDst;
}

TEST(GLES2StateParseTest, UnknownKeysAndValuesLeaveTheRecordAsItWas) {
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    };
    // A bad value's message quotes the value and an unknown key's quotes the key; keys match by
    // case, so "depthfunc" is unknown.
    const Case cases[] = {
        {"EnableBlending", "true", "Unsupported value \"true\""},
        {"DepthFunc", "less", "Unsupported value \"less\""},
        // Each key has its own list: SRC_COLOR is a destination only.
        {"BlendFuncSrc", "SRC_COLOR", "Unsupported value \"SRC_COLOR\""},
        {"BlendFuncDst", "SRC_ALPHA_SATURATE", "Unsupported value \"SRC_ALPHA_SATURATE\""},
        {"depthfunc", "LESS", "Unsupported key \"depthfunc\""},
        {"VertexShader", "a.vsh", "Unsupported key \"VertexShader\""},
    };
    for (const Case& c : cases) {
        GL_State state;
        // Four fields are set before the copy, so a rejected parse that touched any of them, for
        // example DepthFunc leaving GREATER, would differ from before.
        state.parse("EnableBlending", "TRUE");
        state.parse("DepthFunc", "GREATER");
        state.parse("BlendFuncSrc", "DST_ALPHA");
        state.parse("BlendFuncDst", "ONE");
        const GL_State before = state;
        try {
            state.parse(c.key, c.value);
            // Reached only when parse returns normally, and every case here must throw.
            ADD_FAILURE() << c.key << " " << c.value << " was taken";
        } catch (const GraphicsException& e) {
            EXPECT_STREQ(c.message, e.what());
        }
        // Checked after the catch, so it holds whether or not the call threw.
        EXPECT_TRUE(sameKeys(before, state)) << c.key;
    }
}

class GLES2StateTest : public GLES2Test {};

TEST_F(GLES2StateTest, ForcedBeginIssuesEverySetterAndProgramButNoEnables) {
    const GL_State defaults;
    // An unforced begin first brings the shared cache to the defaults, so the forced begin after
    // resetCalls is measured from a known state.
    defaults.begin(false);
    GLFunctions::resetCalls();
    // With force set, each setter and glUseProgram is issued once even though the cache already
    // matches, and no glEnable or glDisable is issued.
    defaults.begin(true);
    for (GLFunctions::Call call :
         {GLFunctions::CALL_glCullFace, GLFunctions::CALL_glDepthMask,
          GLFunctions::CALL_glDepthFunc, GLFunctions::CALL_glBlendFunc,
          GLFunctions::CALL_glUseProgram, GLFunctions::CALL_glBlendEquation})
        EXPECT_EQ(1u, GLFunctions::calls(call)) << GLFunctions::name(call);
    EXPECT_EQ(0u, GLFunctions::calls(GLFunctions::CALL_glEnable));
    EXPECT_EQ(0u, GLFunctions::calls(GLFunctions::CALL_glDisable));

    GL_State subtract;
    subtract.parse("BlendEquation", "FUNC_SUBTRACT");
    GLFunctions::resetCalls();
    // The first begin sends only the changed blend equation and the second matches the cache,
    // giving 1 call in all.
    subtract.begin(false);
    subtract.begin(false);
    EXPECT_EQ(1u, GLFunctions::totalCalls());
    GLint equation = 0;
    // Reads the value back from the GL, so the counted call did reach the context.
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
    EXPECT_EQ(GL_FUNC_SUBTRACT, equation);
}

TEST_F(GLES2StateTest, RepeatedStateReachesTheGLOnceAndDitheringStartsOn) {
    // Dithering is on in a new GL context, and the cache starts out agreeing with it.
    ASSERT_TRUE(glIsEnabled(GL_DITHER));
    EXPECT_TRUE(GL_State::sm_current.isEnabled(GL_DITHER));
    // Disabling first gives the first enable below a change to send, so the two counted calls are
    // one glEnable and one glBlendFunc.
    GL_State::disable(GL_BLEND);
    GLFunctions::resetCalls();
    GL_State::enable(GL_BLEND);
    GL_State::enable(GL_BLEND);
    GL_State::setBlendFunc(GL_SRC_ALPHA, GL_ONE);
    GL_State::setBlendFunc(GL_SRC_ALPHA, GL_ONE);
    EXPECT_EQ(2u, GLFunctions::totalCalls());
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GL_State::disable(GL_DITHER);
    EXPECT_FALSE(glIsEnabled(GL_DITHER));

    // Named copies come back without GL calls; an unknown name changes nothing.
    m_context->saveCachedState("blended");
    GL_State::disable(GL_BLEND);
    GLFunctions::resetCalls();
    // Saving and restoring only copy the cache: the unknown name leaves the disabled flag alone,
    // and "blended" marks GL_BLEND enabled again with zero GL calls.
    m_context->restoreCachedState("never saved");
    EXPECT_FALSE(GL_State::sm_current.isEnabled(GL_BLEND));
    m_context->restoreCachedState("blended");
    EXPECT_TRUE(GL_State::sm_current.isEnabled(GL_BLEND));
    EXPECT_EQ(0u, GLFunctions::totalCalls());
}

}  // namespace
}  // namespace gles2
}  // namespace gr
