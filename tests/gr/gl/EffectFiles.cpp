/*
 * Implements the in-memory effect sources and the compiler that stands in for GLSL. The
 * FakeCompiler constructor saves the GL function table's null state and sets it, and the
 * destructor restores it, so each parse has to run inside one instance's lifetime. Compiled
 * numbers start at 100; deleting a shader or linking it into a program takes it out of alive.
 */
#include "EffectFiles.h"

#include "gles2/GLFunctions.h"
#include "gles2/GL_Shader_Platform.h"

#include <io/IOException.h>
#include <lang/Format.h>

namespace gr {
namespace gles2 {

void MemoryFiles::loadFileContent(const std::string& path, std::vector<char>& text) {
    auto it = files.find(path);
    if (it == files.end()) throw io::IOException(lang::Format("File not found: {0}", path));
    text.assign(it->second.begin(), it->second.end());
    // The trailing zero lets compile read the text as a C string through data().
    text.push_back('\0');
}

FakeCompiler::FakeCompiler() : m_wasNull(GLFunctions::isNull()) {
    GLFunctions::setNull(true);
}

FakeCompiler::~FakeCompiler() {
    GLFunctions::setNull(m_wasNull);
}

unsigned FakeCompiler::compile(const std::vector<char>& text, const std::string& path) {
    const unsigned shader = m_next++;
    // The string ends at the first zero byte, which is the one loadFileContent appended unless the
    // text holds an earlier one.
    compiled.push_back(Source{path, std::string(text.data()), shader});
    alive.insert(shader);
    return shader;
}

unsigned FakeCompiler::compileVertexShader(const std::vector<char>& text, const std::string& path) {
    return compile(text, path);
}

unsigned FakeCompiler::compilePixelShader(const std::vector<char>& text, const std::string& path) {
    return compile(text, path);
}

void FakeCompiler::deleteShader(unsigned shader) {
    deleted.push_back(shader);
    alive.erase(shader);
}

void FakeCompiler::createShaderProgram(GL_Shader_Platform& platform, unsigned vertexShader,
                                       unsigned pixelShader) {
    ++links;
    alive.erase(vertexShader);
    alive.erase(pixelShader);
    // The platform shader owns them now; its GL calls reach the null table.
    platform.setVertexShader(vertexShader);
    platform.setPixelShader(pixelShader);
}

std::string FakeCompiler::textOf(const std::string& path, int n) const {
    for (const Source& source : compiled)
        if (source.path == path && n-- == 0) return source.text;
    return "(not compiled)";
}

}  // namespace gles2
}  // namespace gr
