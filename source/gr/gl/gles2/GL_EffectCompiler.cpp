/*
 * Connects the effect reader to the real sources: file text comes from the bundle as effect files,
 * and shader compiling, deletion and program linking go to GL_Shader_Platform.
 */
#include "GL_EffectCompiler.h"

#include "GL_Shader_Platform.h"

#include <io/BundleInputStream.h>

namespace gr {
namespace gles2 {

GL_EffectCompiler::~GL_EffectCompiler() = default;

void GL_EffectCompiler::loadFileContent(const std::string& path, std::vector<char>& text) {
    // Effect files and the files they include are text of one kind.
    io::BundleInputStream in(path, io::EFFECT_FILE);
    text.clear();
    // The whole stream is read in 4096-byte chunks until read returns zero or less.
    char buffer[4096];
    for (int n; (n = in.read(buffer, sizeof buffer)) > 0;)
        text.insert(text.end(), buffer, buffer + n);
    // The terminator lets callers treat text.data() as a C string. The tokenizer and the include
    // search stop at the first zero byte.
    text.push_back('\0');
}

unsigned GL_EffectCompiler::compileVertexShader(const std::vector<char>& text,
                                                const std::string& path) {
    return GL_Shader_Platform::compileVertexShader(text, path);
}

unsigned GL_EffectCompiler::compilePixelShader(const std::vector<char>& text,
                                               const std::string& path) {
    return GL_Shader_Platform::compilePixelShader(text, path);
}

void GL_EffectCompiler::deleteShader(unsigned shader) {
    GL_Shader_Platform::deleteShader(shader);
}

void GL_EffectCompiler::createShaderProgram(GL_Shader_Platform& platform, unsigned vertexShader,
                                            unsigned pixelShader) {
    platform.createShaderProgram(vertexShader, pixelShader);
}

GL_EffectCompiler& GL_EffectCompiler::standard() {
    // A single instance, constructed on the first call and shared by every caller after that.
    static GL_EffectCompiler compiler;
    return compiler;
}

}  // namespace gles2
}  // namespace gr
