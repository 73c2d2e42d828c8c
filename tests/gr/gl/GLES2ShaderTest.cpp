/*
 * Builds GL_Shader effects from effect, vertex and fragment sources held in memory and checks how
 * they drive the GL: which uniforms, texture binds and program switches each pass issues, how
 * array uniforms and attributes are looked up, what a failed compile or link reports and frees,
 * how effect defines reach versioned sources, when shared programs are deleted, how long a set
 * texture lives, what state a pass applies, and which values a sorting effect hands to the
 * context. The helpers write the three files under fixed names, build an effect from them, and run
 * one full pass with the counters cleared first, so each count read after pass covers exactly that
 * pass.
 */
#include "EffectFiles.h"
#include "GLES2Test.h"
#include "gles2/GL_Shader.h"
#include "gles2/GL_Shader_Platform.h"
#include "gles2/GL_Texture.h"

#include <gr/GraphicsException.h>

#include <string>

namespace gr {
namespace gles2 {
namespace {

// GLSL effect programs on Mesa; the effect files come from memory.
class GLES2ShaderTest : public GLES2Test {
protected:
    // Path-to-text map that effects read from; every effect call overwrites the same three
    // entries.
    MemoryFiles files;

    lang::Ptr<GL_Shader> effect(const std::string& fx, const std::string& vsh,
                                const std::string& fsh) {
        files.files["fx/e.fx"] = fx;
        files.files["fx/e.vsh"] = vsh;
        files.files["fx/e.fsh"] = fsh;
        // The effect is named e, reads fx/e.fx, and finds its pass sources beside it in fx/, as
        // the error messages below show.
        return new GL_Shader(gl(), "e", "fx/e.fx", 0, files);
    }

    // Returns the GraphicsException's message, or an empty string when f does not throw; other
    // exceptions pass through.
    static std::string failure(const std::function<void()>& f) {
        try {
            f();
        } catch (const GraphicsException& e) {
            return e.what();
        }
        return "";
    }

    static unsigned calls(GLFunctions::Call call) { return GLFunctions::calls(call); }

    // Counters are cleared first, so counts read after this cover one begin, beginPass, endPass
    // and end.
    void pass(Shader* shader) {
        GLFunctions::resetCalls();
        ASSERT_EQ(1, shader->begin());
        shader->beginPass(0);
        shader->endPass();
        shader->end();
    }
};

// One technique with one pass, naming the two sources relative to the effect's folder.
const char* const kPasses =
    "technique Default { pass P { VertexShader = e.vsh; PixelShader = e.fsh; } }";

// Uses PROJTM, element 1 of BONEWORLDTM and TEX0_OFFSET, so each stays an active uniform of the
// linked program.
const char* const kVertex =
    "attribute vec3 DT_POSITION;\n"
    "uniform mat4 PROJTM;\n"
    "uniform mat4 BONEWORLDTM[32];\n"
    "uniform vec4 TEX0_OFFSET;\n"
    "void main() {\n"
    "    gl_Position = PROJTM * BONEWORLDTM[1] * vec4(DT_POSITION + TEX0_OFFSET.xyz, 1.0);\n"
    "}\n";

// Two samplers, so the program needs two texture units; TIME and TINT supply a float and a vector
// uniform.
const char* const kPixel =
    "precision mediump float;\n"
    "uniform float TIME;\n"
    "uniform vec4 TINT;\n"
    "uniform sampler2D BASEMAP;\n"
    "uniform sampler2D BASEMAP1;\n"
    "void main() {\n"
    "    gl_FragColor = TINT * TIME + texture2D(BASEMAP, vec2(0.5)) +\n"
    "                   texture2D(BASEMAP1, vec2(0.5));\n"
    "}\n";

TEST_F(GLES2ShaderTest, UniformsAreSentOnlyWhenTheyChange) {
    lang::Ptr<GL_Shader> shader =
        effect(std::string("#define ENABLE_MOVEUV\n") + kPasses, kVertex, kPixel);
    // ENABLE_MOVEUV sets TEX0_OFFSET, and a first vector is always sent.
    pass(shader.ptr());
    // The first pass sends only TEX0_OFFSET as a vector and makes the program current once.
    EXPECT_EQ(1u, calls(GLFunctions::CALL_glUniform4f));
    EXPECT_EQ(1u, calls(GLFunctions::CALL_glUseProgram));
    pass(shader.ptr());
    // A second pass with nothing changed makes no GL call besides glGetIntegerv queries.
    EXPECT_EQ(0u, GLFunctions::totalCalls() - calls(GLFunctions::CALL_glGetIntegerv));

    // A first float of 0 is what the program holds already.
    shader->setFloat(Shader::PARAM_TIME, 0.f);
    pass(shader.ptr());
    EXPECT_EQ(0u, calls(GLFunctions::CALL_glUniform1f));
    // Setting by name reaches the same uniform as PARAM_TIME; the new value 1 is sent once.
    shader->setFloat("TIME", 1.f);
    pass(shader.ptr());
    EXPECT_EQ(1u, calls(GLFunctions::CALL_glUniform1f));
    pass(shader.ptr());
    EXPECT_EQ(0u, calls(GLFunctions::CALL_glUniform1f));

    shader->setVector("TINT", math::float4(0, 0, 0, 0));
    pass(shader.ptr());
    EXPECT_EQ(1u, calls(GLFunctions::CALL_glUniform4f));
    pass(shader.ptr());
    EXPECT_EQ(0u, calls(GLFunctions::CALL_glUniform4f));

    math::float4x4 projection(1);
    projection[0][3] = 5;  // a move in x, row-major
    shader->setMatrix(Shader::PARAM_PROJTM, projection);
    pass(shader.ptr());
    EXPECT_EQ(1u, calls(GLFunctions::CALL_glUniformMatrix4fv));
    pass(shader.ptr());
    EXPECT_EQ(0u, calls(GLFunctions::CALL_glUniformMatrix4fv));
    GL_Shader_Platform* platform = shader->technique(0)->pass(0)->platform();
    const GLuint program = platform->getProgramObject();
    GLfloat m[16];
    // In the column-major read-back the move sits at index 12, where the row-major source had it
    // at flat index 3; index 3 reads 0.
    glGetUniformfv(program, platform->uniformLocation("PROJTM"), m);
    EXPECT_EQ(5.f, m[12]) << "the program receives the transpose";
    EXPECT_EQ(0.f, m[3]);

    // Units follow the order of first setting; a first unit 0 is not sent.
    const SurfaceFormat rgba(SurfaceFormat::SURFACE_A8B8G8R8);
    lang::Ptr<Texture> first = m_context->createTexture(4, 4, 0, rgba, 0);
    lang::Ptr<Texture> second = m_context->createTexture(4, 4, 0, rgba, 0);
    // BASEMAP is set first and takes unit 0, BASEMAP1 takes unit 1.
    shader->setTexture("BASEMAP", first.ptr());
    shader->setTexture("BASEMAP1", second.ptr());
    pass(shader.ptr());
    // Unit 0 matches the sampler's starting value, so only BASEMAP1's unit is sent; each texture
    // is bound once.
    EXPECT_EQ(1u, calls(GLFunctions::CALL_glUniform1i));
    EXPECT_EQ(2u, calls(GLFunctions::CALL_glBindTexture));
    GLint unit = -1;
    glGetUniformiv(program, platform->uniformLocation("BASEMAP1"), &unit);
    EXPECT_EQ(1, unit);
    pass(shader.ptr());
    // Unchanged units and bindings are not sent again.
    EXPECT_EQ(0u, calls(GLFunctions::CALL_glUniform1i));
    EXPECT_EQ(0u, calls(GLFunctions::CALL_glBindTexture));
    EXPECT_EQ(2u, calls(GLFunctions::CALL_glActiveTexture)) << "unit 0, then unit 1 again";

    // Matrix arrays go every pass, as they are.
    std::vector<math::float4x4> bones(32, math::float4x4(1));
    bones[1][3][0] = 7;  // the translation in the fourth row, as the program takes it
    math::float4x4* data = bones.data();
    // Takes a pointer to the array's data pointer and a count of 32 matrices.
    shader->setMatrixArray(Shader::PARAM_BONEWORLDTM, &data, 32);
    bones[1][3][0] = 8;  // the shader keeps a copy
    pass(shader.ptr());
    // Sent in both passes although unchanged, unlike single matrices.
    EXPECT_EQ(1u, calls(GLFunctions::CALL_glUniformMatrix4fv));
    pass(shader.ptr());
    EXPECT_EQ(1u, calls(GLFunctions::CALL_glUniformMatrix4fv));
    // An element of a GLSL array has its own location under its indexed name.
    const GLint second_bone = glGetUniformLocation(program, "BONEWORLDTM[1]");
    glGetUniformfv(program, second_bone, m);
    // Index 12 of the read-back holds the translation, as with PROJTM.
    EXPECT_EQ(7.f, m[12]);
}

TEST_F(GLES2ShaderTest, AnArrayUniformGoesUnderItsBareName) {
    lang::Ptr<GL_Shader> shader = effect(kPasses, kVertex, kPixel);
    GL_Shader_Platform* platform = shader->technique(0)->pass(0)->platform();
    // The array is found only by its bare name; the indexed name of element 0 is not accepted.
    EXPECT_GE(platform->uniformLocation("BONEWORLDTM"), 0);
    EXPECT_EQ(-1, platform->uniformLocation("BONEWORLDTM[0]"));
    // Attributes are looked up by vertex data type: kVertex declares DT_POSITION but not
    // DT_DIFFUSE, which gives -1.
    EXPECT_GE(platform->attributeLocation(VertexFormat::DT_POSITION), 0);
    EXPECT_EQ(-1, platform->attributeLocation(VertexFormat::DT_DIFFUSE));
}

TEST_F(GLES2ShaderTest, CompileAndLinkFailuresGiveTheGLsLogAndLeaveNoObjects) {
    // Each case gives the two sources, the start of the expected message and how many programs
    // should be made and deleted.
    struct Case {
        const char* vertex;
        const char* pixel;
        const char* message;
        unsigned programs;
    };
    // A compile failure stops before any program is made; a link failure makes one program and
    // deletes it.
    const Case cases[] = {
        {"void main() { this is not GLSL; }", kPixel,
         "Error in effect: fx/e.fx\n\nFailed to compile vertex shader: fx/e.vsh\n\n", 0},
        {kVertex, "void main() { gl_FragColor = missing; }",
         "Error in effect: fx/e.fx\n\nFailed to compile fragment shader: fx/e.fsh\n\n", 0},
        // The pixel shader reads a varying the vertex shader does not have.
        {kVertex,
         "precision mediump float; varying vec4 lost; void main() { gl_FragColor = lost; }",
         "Error in effect: fx/e.fx\n\nFailed to link shader!\n\n", 1},
    };
    for (const Case& c : cases) {
        // Tags any failed check with the case's message.
        SCOPED_TRACE(c.message);
        GLFunctions::resetCalls();
        // Construction is expected to throw, so no effect is kept.
        const std::string message = failure([&] { effect(kPasses, c.vertex, c.pixel); });
        EXPECT_EQ(0u, message.find(c.message)) << message;
        EXPECT_NE(std::string::npos, message.find("error")) << "the GL's log: " << message;
        // Every shader object created is deleted again, whichever step failed.
        EXPECT_EQ(calls(GLFunctions::CALL_glCreateShader), calls(GLFunctions::CALL_glDeleteShader));
        EXPECT_EQ(c.programs, calls(GLFunctions::CALL_glCreateProgram));
        EXPECT_EQ(c.programs, calls(GLFunctions::CALL_glDeleteProgram));
    }
}

// Mesa takes "#version" only as the first line of a source, where an
// effect's define lines go in front of the file.
TEST_F(GLES2ShaderTest, DefinesGoInFrontOfAVersionedSourceAndTakeEffect) {
    // The pixel source starts with its version line; under TINTED it gains a uniform used only by
    // a function nothing calls.
    const std::string pixel = std::string("#version 100\n") + kPixel +
                              "#ifdef TINTED\nuniform vec4 EXTRA;\n"
                              "void unused() { gl_FragColor = EXTRA; }\n#endif\n";
    // Without TINTED the vertex main is a stub that uses no uniform; with it, kVertex's main uses
    // PROJTM.
    const std::string vertex = std::string("#version 100\n#ifdef TINTED\n") + kVertex +
                               "#else\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n";
    lang::Ptr<GL_Shader> plain = effect(kPasses, vertex, pixel);
    // No define: the stub main leaves PROJTM inactive, so its location is -1.
    EXPECT_EQ(-1, plain->technique(0)->pass(0)->platform()->uniformLocation("PROJTM"));
    // A #define in the effect file reaches the sources and selects the full vertex main.
    lang::Ptr<GL_Shader> tinted = effect(std::string("#define TINTED\n") + kPasses, vertex, pixel);
    EXPECT_GE(tinted->technique(0)->pass(0)->platform()->uniformLocation("PROJTM"), 0);
}

// The version line moves to the top without moving the lines after it, so
// the GL's log names the line an error is on.
TEST_F(GLES2ShaderTest, CompileErrorsNameTheirLineAfterAVersionLineThatIsNotFirst) {
    // Line 1 is the effect's define, line 3 the version line, line 6 the error.
    const std::string vertex =
        "// comes first\n"
        "#version 100\n"
        "attribute vec3 DT_POSITION;\n"
        "void main() {\n"
        "    gl_Position = missing;\n"
        "}\n";
    const std::string message =
        failure([&] { effect(std::string("#define FOO\n") + kPasses, vertex, kPixel); });
    EXPECT_EQ(0u, message.find("Error in effect: fx/e.fx\n\nFailed to compile vertex shader"))
        << message;
    EXPECT_NE(std::string::npos, message.find("0:6(")) << message;
}

TEST_F(GLES2ShaderTest, ProgramsGoWithTheLastPassThatSharesThem) {
    lang::Ptr<GL_Shader> shader = effect(kPasses, kVertex, kPixel);
    // The clone shares the pass's program and shader objects with the original.
    lang::Ptr<Shader> clone = shader->clone();
    GLFunctions::resetCalls();
    shader.reset();
    // Releasing the original deletes no program while the clone still uses it.
    EXPECT_EQ(0u, calls(GLFunctions::CALL_glDeleteProgram));
    clone.reset();
    // The last holder deletes the one program and its two shader objects, vertex and fragment.
    EXPECT_EQ(1u, calls(GLFunctions::CALL_glDeleteProgram));
    EXPECT_EQ(2u, calls(GLFunctions::CALL_glDeleteShader));
}

TEST_F(GLES2ShaderTest, ATextureSetOnAShaderLivesWhileTheShaderHoldsIt) {
    lang::Ptr<GL_Shader> shader = effect(kPasses, kVertex, kPixel);
    lang::Ptr<Texture> texture =
        m_context->createTexture(4, 4, 0, SurfaceFormat::SURFACE_A8B8G8R8, 0);
    const GLuint name = static_cast<GL_Texture*>(texture.ptr())->glName();
    shader->setTexture("BASEMAP", texture.ptr());
    // The shader's reference keeps the texture alive, so its GL name survives the test's release
    // and the pass binds it.
    texture.reset();
    pass(shader.ptr());
    EXPECT_TRUE(glIsTexture(name));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLint(name), bound);
    // Clearing the slot drops the last reference, and the GL texture is deleted.
    shader->setTexture("BASEMAP", nullptr);
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(GLES2ShaderTest, PassesApplyTheirStateAndProgram) {
    lang::Ptr<Shader> alpha = m_context->createShader("shaders/2d-sprite-alpha", 0);
    lang::Ptr<Shader> color = m_context->createShader("shaders/2d-vertexcolor", 0);
    // The alpha pass turns blending on with GL_ONE and GL_ONE_MINUS_SRC_ALPHA, and depth test and
    // culling off.
    alpha->begin();
    alpha->beginPass(0);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLint src = 0, dst = 0, program = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(GL_ONE, src);
    EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, dst);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    const GLint alphaProgram = program;
    alpha->endPass();
    color->begin();
    // Another effect's pass switches program and turns blending back off.
    color->beginPass(0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_NE(alphaProgram, program);
    color->endPass();
    // Only a repeat of the pass just run is counted: with program and states already in place,
    // none of them is issued again.
    GLFunctions::resetCalls();
    color->beginPass(0);
    color->endPass();
    EXPECT_EQ(0u, calls(GLFunctions::CALL_glUseProgram));
    EXPECT_EQ(0u, calls(GLFunctions::CALL_glEnable) + calls(GLFunctions::CALL_glDisable));
}

TEST_F(GLES2ShaderTest, SortingShadersHandTheirEyeTransformAndBonesToTheContext) {
    std::vector<math::float4x4> bones(3, math::float4x4(1));
    math::float4x4* data = bones.data();
    math::float4x4 world(1);
    world[0][3] = 4;
    // Each sort mode, whether it hands the eye position and world matrix to the context, and
    // whether it hands over the bones.
    struct Case {
        const char* sort;
        bool eyeAndWorld, bones;
    };
    for (const Case& c : {Case{"none", false, false}, Case{"insideout", true, false},
                          Case{"backtofront", true, true}}) {
        SCOPED_TRACE(c.sort);
        // Context values are cleared before each case so a value left by the previous case cannot
        // satisfy the checks.
        gl()->setCameraPosition(math::float4(0, 0, 0, 1));
        gl()->setSortWorldMatrix(math::float4x4(1));
        gl()->setBoneMatrices({});
        lang::Ptr<GL_Shader> shader =
            effect(std::string("sort = ") + c.sort + ";\n" + kPasses, kVertex, kPixel);
        // Camera y of 2, world move of 4 and three bones are the values looked for in the context.
        shader->setVector(Shader::PARAM_CAMERAP, math::float4(1, 2, 3, 1));
        shader->setMatrix(Shader::PARAM_WORLDTM, world);
        shader->setMatrixArray(Shader::PARAM_BONEWORLDTM, &data, 3);
        // The values reach the context while the parameters are set, without any pass being run.
        EXPECT_EQ(c.eyeAndWorld ? 2.f : 0.f, gl()->cameraPosition().y);
        EXPECT_EQ(c.eyeAndWorld ? 4.f : 0.f, gl()->sortWorldMatrix()[0][3]);
        EXPECT_EQ(c.bones ? 3u : 0u, gl()->boneMatrices().size());
    }
}

}  // namespace
}  // namespace gles2
}  // namespace gr
