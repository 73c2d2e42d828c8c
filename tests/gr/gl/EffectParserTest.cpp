#include "../../HostileText.h"
#include "EffectFiles.h"
#include "gles2/GL_EffectParser.h"
#include "gles2/GL_Shader.h"

#include <gr/GraphicsException.h>

#include <gtest/gtest.h>

#include <string>

namespace gr {
namespace gles2 {
namespace {

// Effect files read through a compiler that needs no GL: what the parser
// makes of a text, and what text each GLSL compile receives.
class EffectParserTest : public ::testing::Test {
protected:
    // Each test gets its own compiler, so the GL table is held null for exactly that test.
    FakeCompiler compiler;

    void SetUp() override {
        compiler.files["fx/v.vsh"] = "void main() {}\n";
        compiler.files["fx/p.fsh"] = "void main() {}\n";
    }

    lang::Ptr<GL_Shader> read(const std::string& text) {
        compiler.files["fx/test.fx"] = text;
        // The context is nullptr; the name "test" and flags 7 are checked later through name() and
        // flags().
        return new GL_Shader(nullptr, "test", "fx/test.fx", 7, compiler);
    }

    // The message of the failure, "" when the effect reads.
    std::string failure(const std::string& text) {
        try {
            // The shader is dropped at once; only a throw matters here.
            read(text);
        } catch (const GraphicsException& e) {
            return e.what();
        }
        return "";
    }
};

// The smallest pass that reads: one vertex shader and one pixel shader, both in fx/.
const char* const kPass = "VertexShader = v.vsh; PixelShader = p.fsh;";

std::string technique(const std::string& body) {
    return "technique T { pass P { " + body + " } }";
}

TEST_F(EffectParserTest, FailuresNameTheFileAndTheLine) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string pass = kPass;
    const Case cases[] = {
        {"#", "Line 1: Unexpected EOF while parsing pre-prosessor directive"},
        {"\n\n#define", "Line 3: Unexpected EOF while parsing pre-prosessor directive"},
        {"#ifdef", "Line 1: Unexpected EOF while parsing pre-prosessor directive"},
        {"#undef X", "Line 1: Unsupported pre-prosessor directive undef"},
        {"}", "Line 1: Unexpected '}' encountered"},
        {"technique T", "Line 1: Unexpected EOF while parsing 'technique'"},
        {"technique = {", "Line 1: Malformed or missing name '=' for 'technique'"},
        {"technique T pass", "Line 1: Expected '{' instead of: pass"},
        {"technique T { passes", "Line 1: Unexpected token 'passes', expecting 'pass'"},
        {"technique T { pass P", "Line 1: Unexpected EOF while parsing 'pass'"},
        {"technique T { pass ; {", "Line 1: Malformed or missing name ';' for 'pass'"},
        {"technique T { pass P x", "Line 1: Expected '{' instead of: x"},
        {"priority = 1", "Line 1: Unexpected EOF while parsing property"},
        {"= = 1 ;", "Line 1: Malformed name '=' for property!"},
        {"priority : 1 ;", "Line 1: Malformed property! Expecting '=' instead of :"},
        {"priority = ; ;", "Line 1: Malformed value ';' for property!"},
        {"priority = 1 2 ;", "Line 1: Malformed property! Expecting ';' instead of 2"},
        {"technique T { pass P { DepthFunc = LESS",
         "Line 1: Unexpected EOF while parsing pass property"},
        {"technique T {\n pass P {\n }\n}", "Line 3: Pass missing vertex shader!"},
        {technique("VertexShader = v.vsh;"), "Line 1: Pass missing pixel shader!"},
        {"technique T { pass P { " + pass + " }", "Unexpected EOF while parsing file"},
        {"technique T {", "Unexpected EOF while parsing file"},
        {"sort = sideways;", "Unknown sort mode sideways"},
        {"Colour = red;", "Unknown property for shader: Colour"},
        {technique("DepthFunc = less;"), "Unsupported value \"less\""},
        {technique("EnableBlending = true;"), "Unsupported value \"true\""},
        {technique("Wireframe = TRUE;"), "Unsupported key \"Wireframe\""},
        {technique("VertexShader = missing.vsh;"), "File not found: fx/missing.vsh"},
        // The directive takes one word; the next is the name of a property.
        {"#define FOO 1\ntechnique T {",
         "Line 1: Malformed property! Expecting '=' instead of technique"},
        // No strings: a quoted name with a blank is two tokens.
        {technique("VertexShader = \"my file.vsh\";"),
         "Line 1: Malformed property! Expecting ';' instead of file.vsh\""},
        // Every line feed counts, whatever ends the lines.
        {"priority = 1;\r\nsort = none;\r\n}", "Line 3: Unexpected '}' encountered"},
        // Skipping stops at the bare word too.
        {"#ifdef NOPE\nname = endif;\n#endif", "Line 2: Unexpected EOF while parsing property"},
        // An ifdef without its endif skips to the end of the tokens.
        {"technique T {\n#ifdef NOPE\npass P { }", "Unexpected EOF while parsing file"},
        {"#define A\ntechnique T {\n#ifdef A\n#else\n}", "Unexpected EOF while parsing file"},
        // What such an effect draws would vanish without a word.
        {"", "The effect file is empty"},
        {" \r\n\t\n", "The effect file is empty"},
        {"priority = 1;", "The effect has no technique"},
        {"#ifdef NOPE\n" + technique(pass) + "\n#endif", "The effect has no technique"},
        {"technique T {\n}", "Line 2: Technique 'T' has no pass"},
        {technique(pass) + "\ntechnique U {\n#ifdef NOPE\npass P { " + pass + " }\n#endif\n}",
         "Line 6: Technique 'U' has no pass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Every message starts with the effect's path and a blank line, whatever the case.
        EXPECT_EQ("Error in effect: fx/test.fx\n\n" + c.message, failure(c.text));
        // A parse that fails part-way has to delete every shader it compiled before the failure.
        EXPECT_TRUE(compiler.alive.empty()) << "a compiled shader was left behind";
    }
}

// The tokens of an effect file are quoted as text to read, and a file name
// that could not be is not read.
TEST_F(EffectParserTest, WordsOfTheFileAreShownAsText) {
    // Each word is placed where the parser quotes it: a token, a key, a value, a shader name, an
    // include name and a directive.
    for (const hostile::Word& word : hostile::words(1 << 20)) {
        SCOPED_TRACE(word.what);
        const std::string texts[] = {
            "technique T { " + word.text + " }",
            word.text + " = 1;",
            technique(word.text + " = TRUE;"),
            technique("VertexShader = " + word.text + "; PixelShader = p.fsh;"),
            "#include \"" + word.text + "\"\n" + technique(kPass),
            "#" + word.text,
        };
        for (const std::string& text : texts) {
            const std::string message = failure(text);
            // rfind at position 0 is a starts-with test.
            EXPECT_EQ(message.rfind("Error in effect: fx/test.fx\n\n", 0), 0u);
            EXPECT_TRUE(hostile::showsOnlyText(message, hostile::told(word)));
        }
    }
    // The escape byte is shown as \x1b in the message.
    EXPECT_EQ(
        failure(technique("VertexShader = \033[2J.vsh;")),
        "Error in effect: fx/test.fx\n\nLine 1: Malformed value '\\x1b[2J.vsh' for property!");
    // An include name holding a control byte is rejected before any file is looked up.
    EXPECT_EQ(
        failure("#include \"\033[2J\"\n"),
        "Error in effect: fx/test.fx\n\nFile fx/test.fx: Malformed #include! \"\\x1b[2J\" is not "
        "a file name");
    EXPECT_TRUE(compiler.alive.empty());
}

TEST_F(EffectParserTest, IncludesAreTextAndEachFileComesOnce) {
    // Nested includes resolve against fx/ just as top-level ones do.
    compiler.files["fx/state.fxh"] = "EnableBlending = TRUE;\n#include \"more.fxh\"";
    compiler.files["fx/more.fxh"] = "BlendFuncSrc = SRC_ALPHA;";
    compiler.files["fx/sort.fxh"] = "sort = insideout;";
    // What stands before the directive on its line stays.
    lang::Ptr<GL_Shader> shader = read("priority = 5; #include \"sort.fxh\"\n" +
                                       technique(std::string(kPass) + " #include \"state.fxh\"\n"));
    // "priority = 5;" stands before the include on the same line and still counts.
    EXPECT_EQ(5, shader->priority());
    EXPECT_EQ(Shader::SORT_INSIDEOUT, shader->sort());
    const GL_State& state = shader->technique(0)->pass(0)->getState();
    EXPECT_TRUE(state.blendingEnabled);
    EXPECT_EQ(GLenum(GL_SRC_ALPHA), state.blendSrc);

    struct Case {
        std::map<std::string, std::string> files;
        std::string message;
    };
    const Case cases[] = {
        {{{"fx/test.fx", "#include \"missing.fxh\""}}, "File not found: fx/missing.fxh"},
        {{{"fx/test.fx", "#include state.fxh"}}, "File : Malformed #include!"},
        {{{"fx/test.fx", "#include \"state.fxh"}}, "File : Malformed #include!"},
        {{{"fx/test.fx", "#include \"state.fxh\n\""}}, "File : Malformed #include!"},
        // The name in the text is the one the include before resolved to.
        {{{"fx/test.fx", "#include \"a.fxh\""}, {"fx/a.fxh", "#include \"b.fxh"}},
         "File a.fxh: Malformed #include!"},
        {{{"fx/test.fx", "#include \"test.fx\""}},
         "File fx/test.fx contains cyclic dependencies (test.fx) which are not supported!"},
        {{{"fx/test.fx", "#include \"a.fxh\"\n#include \"b.fxh\""},
          {"fx/a.fxh", ""},
          {"fx/b.fxh", "#include \"a.fxh\""}},
         "File fx/test.fx contains cyclic dependencies (a.fxh) which are not supported!"},
    };
    // The fixture's compiler is shared by all cases, so files added by one case stay in the map
    // for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        for (const auto& file : c.files) compiler.files[file.first] = file.second;
        EXPECT_EQ("Error in effect: fx/test.fx\n\n" + c.message, failure(c.files.at("fx/test.fx")));
    }
}

// Defines given before any technique reach every compile, those in a technique reach its passes,
// and those in a pass reach only the shaders named after them.
TEST_F(EffectParserTest, DefinesReachTheShadersOfTheirScopeNamedAfterThem) {
    compiler.files["fx/v.vsh"] = "#include \"common.glsl\"\nvoid main() {}\n";
    compiler.files["fx/common.glsl"] = "uniform mat4 PROJTM;";
    read(
        "#version 100\n#define WIDE\n"
        "technique A {\n"
        "  #define IN_A\n"
        "  pass P1 { VertexShader = v.vsh; #define IN_P1\n PixelShader = p.fsh; }\n"
        "  pass P2 { #pragma FAST\n VertexShader = v.vsh; PixelShader = p.fsh; }\n"
        "}\n"
        "technique B { pass P3 { " +
        std::string(kPass) + " } }");
    const std::string wide = "#version 100\n#define WIDE\n";
    const std::string glsl = "uniform mat4 PROJTM;\nvoid main() {}\n";
    // P1's vertex shader has IN_A but not IN_P1, which appears after it; common.glsl is pasted in
    // place of its include line.
    EXPECT_EQ(wide + "#define IN_A\n" + glsl, compiler.textOf("fx/v.vsh", 0));
    EXPECT_EQ(wide + "#define IN_A\n#define IN_P1\nvoid main() {}\n",
              compiler.textOf("fx/p.fsh", 0));
    EXPECT_EQ(wide + "#define IN_A\n#pragma FAST\n" + glsl, compiler.textOf("fx/v.vsh", 1));
    // Technique B gets only the defines given before any technique.
    EXPECT_EQ(wide + glsl, compiler.textOf("fx/v.vsh", 2));
    EXPECT_EQ(wide + "void main() {}\n", compiler.textOf("fx/p.fsh", 2));
    // Three passes, three links, with nothing left alive.
    EXPECT_EQ(3, compiler.links);
    EXPECT_TRUE(compiler.alive.empty());
}

TEST_F(EffectParserTest, SkippedSectionsNestAndElseTakesTheOtherSide) {
    // The skipped branch holds unbalanced braces and a nested ifdef; reading only works if
    // skipping counts nesting and ends at the matching else.
    lang::Ptr<GL_Shader> shader = read(
        "#define A\n"
        "#ifdef B\n"
        "  technique Skipped { #ifdef A pass X { } #endif }\n"
        "  #ifdef A } } #else } #endif\n"
        "#else\n"
        "  technique Kept { pass P { " +
        std::string(kPass) +
        " } }\n"
        "#endif\n"
        "#ifdef A\n"
        "  technique AlsoKept { pass P { " +
        kPass +
        " } }\n"
        "#else\n"
        "  technique NotKept {\n"
        "#endif\n"
        // A version line defines nothing.
        "#version 100\n"
        "#ifdef 100 technique NotKept { #endif");
    ASSERT_EQ(2, shader->techniqueCount());
    EXPECT_EQ("Kept", shader->technique(0)->name());
    EXPECT_EQ("AlsoKept", shader->technique(1)->name());
}

TEST_F(EffectParserTest, FileKeysPassKeysAndTechniques) {
    struct Case {
        const char* priority;
        int value;
    };
    // 300 reads as 44 (300 - 256), "  +12abc" as its leading 12 and "x" as 0.
    for (const Case& c : {Case{"-3", -3}, Case{"300", 44}, Case{"  +12abc", 12}, Case{"x", 0}})
        EXPECT_EQ(
            c.value,
            read(std::string("priority = ") + c.priority + ";" + technique(kPass))->priority())
            << c.priority;
    // An upper-case key and a mixed-case value are still recognised.
    EXPECT_EQ(Shader::SORT_FRONTTOBACK, read("SORT = FrontToBack;" + technique(kPass))->sort());

    lang::Ptr<GL_Shader> shader = read(
        "technique Other { pass P { " + std::string(kPass) +
        " } }\n"
        "technique Default { pass P { " +
        kPass +
        " BlendEquation = FUNC_REVERSE_SUBTRACT; DepthFunc = LEQUAL; CullFace = FRONT_AND_BACK;"
        " EnableCulling = FALSE; } pass Q { " +
        kPass + " } }");
    EXPECT_EQ("test", shader->name());
    EXPECT_EQ("fx/test.fx", shader->filePath());
    EXPECT_EQ(7, shader->flags());
    EXPECT_TRUE(shader->enabled());
    // The first technique is current right after reading.
    EXPECT_EQ(0, shader->currentTechnique());
    const GL_State& state = shader->technique(1)->pass(0)->getState();
    EXPECT_EQ(GLenum(GL_FUNC_REVERSE_SUBTRACT), state.blendEquation);
    EXPECT_EQ(GLenum(GL_LEQUAL), state.depthFunc);
    EXPECT_EQ(GLenum(GL_FRONT_AND_BACK), state.cullFaceMode);
    EXPECT_FALSE(state.cullFaceEnabled);
    EXPECT_TRUE(shader->technique(1)->pass(1)->getState().cullFaceEnabled);

    EXPECT_TRUE(shader->hasTechnique("Default"));
    EXPECT_FALSE(shader->hasTechnique(""));
    EXPECT_FALSE(shader->hasTechnique(nullptr));
    // The empty name selects the technique named "Default", here index 1, which has two passes.
    shader->setTechnique("");
    EXPECT_EQ(1, shader->currentTechnique());
    EXPECT_EQ(2, shader->begin());
    // An unknown name disables the shader, and begin then reports no passes.
    shader->setTechnique("Missing");
    EXPECT_FALSE(shader->enabled());
    EXPECT_EQ(0, shader->begin());
    shader->setTechnique("Other");
    EXPECT_TRUE(shader->enabled());
    EXPECT_EQ(1, shader->begin());

    // Without a "Default" the empty name selects nothing.
    lang::Ptr<GL_Shader> plain = read(technique(kPass));
    plain->setTechnique(nullptr);
    EXPECT_FALSE(plain->enabled());
}

// A clone copies the parameter values and sort mode and gets its own technique and pass objects,
// but it shares each pass's platform program.
TEST_F(EffectParserTest, ClonesShareProgramsAndKeepTheirOwnParameters) {
    lang::Ptr<GL_Shader> shader = read(technique(kPass));
    shader->setFloat("ALPHA_FACTOR", 0.5f);
    shader->setSort(Shader::SORT_BACKTOFRONT);
    lang::Ptr<Shader> clone = shader->clone();
    GL_Shader* copy = dynamic_cast<GL_Shader*>(clone.ptr());
    ASSERT_TRUE(copy);
    EXPECT_EQ(0.5f, copy->getFloat("ALPHA_FACTOR"));
    EXPECT_EQ(Shader::SORT_BACKTOFRONT, copy->sort());
    copy->setFloat("ALPHA_FACTOR", 1.f);
    copy->setSort(Shader::SORT_NONE);
    EXPECT_EQ(0.5f, shader->getFloat("ALPHA_FACTOR"));
    EXPECT_EQ(Shader::SORT_BACKTOFRONT, shader->sort());
    EXPECT_NE(shader->technique(0), copy->technique(0));
    EXPECT_NE(shader->technique(0)->pass(0), copy->technique(0)->pass(0));
    EXPECT_EQ(shader->technique(0)->pass(0)->platform(), copy->technique(0)->pass(0)->platform());
    EXPECT_EQ("test", copy->name());
    EXPECT_EQ(7, copy->flags());

    // Names never set read as 0, nullptr, or a matrix whose [3][3] entry is 0.
    EXPECT_EQ(0.f, shader->getFloat("never set"));
    EXPECT_EQ(nullptr, shader->getTexture("never set"));
    EXPECT_EQ(0.f, shader->getMatrix("never set")[3][3]);
}

TEST_F(EffectParserTest, ShadersReplacedOrLeftOverAreDeleted) {
    // The second VertexShader key replaces the first, so the first compile must be deleted and not
    // leaked.
    lang::Ptr<GL_Shader> shader =
        read(technique("VertexShader = v.vsh; VertexShader = v.vsh; PixelShader = p.fsh;"));
    ASSERT_EQ(3u, compiler.compiled.size());
    EXPECT_EQ(std::vector<unsigned>{compiler.compiled[0].shader}, compiler.deleted);
    EXPECT_TRUE(compiler.alive.empty());

    compiler.deleted.clear();
    // The bad value comes after both shaders are compiled, so both must be deleted when the parse
    // fails.
    failure(technique("VertexShader = v.vsh; PixelShader = p.fsh; DepthFunc = SOMETIMES;"));
    EXPECT_EQ(2u, compiler.deleted.size());
    EXPECT_TRUE(compiler.alive.empty());
}

}  // namespace
}  // namespace gles2
}  // namespace gr
