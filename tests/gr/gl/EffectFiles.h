#pragma once

#include "gles2/GL_EffectCompiler.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace gr {
namespace gles2 {

// Effect files held in memory, compiled by the GL.
class MemoryFiles : public GL_EffectCompiler {
public:
    std::map<std::string, std::string> files;

    // Throws io::IOException for a name it does not hold, as the bundle does.
    void loadFileContent(const std::string& path, std::vector<char>& text) override;
};

// Effect files held in memory and compiled by nothing: each compile hands
// out a new number and keeps the text it was given, each link takes the two
// numbers. Needs no GL; the GL table is held null while one is used.
class FakeCompiler : public MemoryFiles {
public:
    struct Source {
        std::string path;
        std::string text;  // without the zero byte
        unsigned shader;
    };

    FakeCompiler();
    ~FakeCompiler() override;

    std::vector<Source> compiled;
    std::set<unsigned> alive;  // compiled, neither deleted nor linked
    std::vector<unsigned> deleted;
    int links = 0;

    unsigned compileVertexShader(const std::vector<char>& text, const std::string& path) override;
    unsigned compilePixelShader(const std::vector<char>& text, const std::string& path) override;
    void deleteShader(unsigned shader) override;
    void createShaderProgram(GL_Shader_Platform& platform, unsigned vertexShader,
                             unsigned pixelShader) override;

    // The text the compile of the n-th shader of that file got.
    std::string textOf(const std::string& path, int n = 0) const;

private:
    unsigned m_next = 100;
    bool m_wasNull;

    unsigned compile(const std::vector<char>& text, const std::string& path);
};

}  // namespace gles2
}  // namespace gr
