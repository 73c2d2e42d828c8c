// An effect file as it comes from a data folder: read it, with includes and
// shader files served from memory and a compiler that needs no GL, then
// select its techniques and walk its passes. Whatever the text, no shader
// object may be left behind by a failed read.
#include "gles2/GLFunctions.h"
#include "gles2/GL_EffectCompiler.h"
#include "gles2/GL_Shader.h"
#include "gles2/GL_Shader_Platform.h"

#include <gr/GraphicsException.h>
#include <lang/Exception.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using gr::gles2::GL_Shader;
using gr::gles2::GL_Shader_Platform;

// Long texts only make each include search slower.
const size_t MAX_INPUT = 1 << 16;

const char* const kEffect = "fx/fuzz.fx";

class Compiler : public gr::gles2::GL_EffectCompiler {
public:
    std::string effect;
    std::set<unsigned> alive;

    void loadFileContent(const std::string& path, std::vector<char>& text) override {
        std::string content;
        if (path == kEffect)
            content = effect;
        else if (path == "fx/state.fxh")
            content = "EnableBlending = TRUE;\n#include \"blend.fxh\"\n";
        else if (path == "fx/blend.fxh")
            content = "BlendFuncSrc = SRC_ALPHA; BlendFuncDst = ONE_MINUS_SRC_ALPHA;\n";
        else if (path.size() > 4 && path.compare(path.size() - 4, 4, ".fxh") == 0)
            content = "EnableCulling = FALSE;\nEnableDepthTest = FALSE;\n";
        else
            content = "void main() {}\n";
        text.assign(content.begin(), content.end());
        text.push_back('\0');
    }

    unsigned compileVertexShader(const std::vector<char>& text, const std::string& path) override {
        return compile(text, path);
    }

    unsigned compilePixelShader(const std::vector<char>& text, const std::string& path) override {
        return compile(text, path);
    }

    void deleteShader(unsigned shader) override {
        if (!alive.erase(shader)) std::abort();  // deleted twice, or never made
    }

    void createShaderProgram(GL_Shader_Platform& platform, unsigned vertexShader,
                             unsigned pixelShader) override {
        if (!alive.erase(vertexShader) || !alive.erase(pixelShader)) std::abort();
        platform.setVertexShader(vertexShader);
        platform.setPixelShader(pixelShader);
    }

private:
    unsigned m_next = 1;

    unsigned compile(const std::vector<char>& text, const std::string& path) {
        // A define in front of the source can make the compile fail.
        if (std::string(text.data()).find("#define FAIL") != std::string::npos)
            throw gr::GraphicsException(
                lang::Format("Failed to compile vertex shader: {0}\n\n{1}", path, "FAIL"));
        alive.insert(m_next);
        return m_next++;
    }
};

void walk(gr::Shader& shader) {
    const int passes = shader.begin();
    for (int i = 0; i < passes; ++i) {
        shader.beginPass(i);
        shader.endPass();
    }
    shader.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > MAX_INPUT) return 0;
    gr::gles2::GLFunctions::setNull(true);
    Compiler compiler;
    compiler.effect.assign(reinterpret_cast<const char*>(data), size);
    try {
        lang::Ptr<GL_Shader> shader = new GL_Shader(nullptr, "fuzz", kEffect, 0, compiler);
        shader->setFloat("ALPHA_FACTOR", 0.5f);
        walk(*shader);
        lang::Ptr<gr::Shader> clone = shader->clone();
        for (int i = 0; i < shader->techniqueCount(); ++i) {
            clone->setTechnique(shader->technique(i)->name().c_str());
            walk(*clone);
        }
        clone->setTechnique("");
        walk(*clone);
    } catch (const lang::Exception&) {
    }
    if (!compiler.alive.empty()) std::abort();
    return 0;
}
