#pragma once

#include <string>
#include <vector>

namespace gr {
namespace gles2 {

class GL_Shader_Platform;

// Where effect files are read from and how their GLSL becomes programs: the
// bundle and the GL. Tests and the fuzzer put a stand-in of their own here,
// so an effect can be read without any GL.
class GL_EffectCompiler {
public:
    virtual ~GL_EffectCompiler();

    // The whole file from the bundle with one zero byte appended.
    virtual void loadFileContent(const std::string& path, std::vector<char>& text);
    // A shader object from the zero-terminated text of the file at path.
    virtual unsigned compileVertexShader(const std::vector<char>& text, const std::string& path);
    virtual unsigned compilePixelShader(const std::vector<char>& text, const std::string& path);
    // A compiled shader nothing took over.
    virtual void deleteShader(unsigned shader);
    // Hands both shaders to the platform shader and links its program.
    virtual void createShaderProgram(GL_Shader_Platform& platform, unsigned vertexShader,
                                     unsigned pixelShader);

    // The bundle and the GL.
    static GL_EffectCompiler& standard();
};

}  // namespace gles2
}  // namespace gr
