#pragma once

#include "GLFunctions.h"

#include <gr/VertexFormat.h>
#include <lang/Object.h>
#include <math/float4.h>
#include <math/float4x4.h>

#include <map>
#include <string>
#include <vector>

namespace gr {
namespace gles2 {

class GL_Texture;

// The linked GLSL program of one effect pass: its shader objects, where its
// vertex attributes and uniforms are, and the uniform values last sent to
// each location, so an unchanged value is not sent again. Shared by a pass
// and its clones; deletes its GL objects with itself.
class GL_Shader_Platform : public lang::Object {
public:
    struct Uniform {
        int location;
        std::string name;  // array uniforms under their bare name
    };

    GL_Shader_Platform();
    ~GL_Shader_Platform() override;
    GL_Shader_Platform(const GL_Shader_Platform&) = delete;
    GL_Shader_Platform& operator=(const GL_Shader_Platform&) = delete;

    // Compile the zero-terminated text; path names the file in the error,
    // "Failed to compile vertex shader: {0}\n\n{1}" (or fragment) with the
    // GL's log, thrown as gr::GraphicsException once the shader object is
    // deleted again.
    static unsigned compileVertexShader(const std::vector<char>& text, const std::string& path);
    static unsigned compilePixelShader(const std::vector<char>& text, const std::string& path);
    static void deleteShader(unsigned shader);

    // Keep the shader objects; one kept before is deleted.
    void setVertexShader(unsigned shader);
    void setPixelShader(unsigned shader);
    // Keeps the two shaders, links them into the program and collects its
    // attribute locations and uniforms. A failed link deletes the program and throws
    // "Failed to link shader!\n\n{0}" with the GL's log.
    void createShaderProgram(unsigned vertexShader, unsigned pixelShader);
    unsigned getProgramObject() const { return m_program; }

    // -1 when the program lacks the attribute.
    int attributeLocation(VertexFormat::DataType type) const { return m_attributes[type]; }
    const std::vector<Uniform>& uniforms() const { return m_uniforms; }
    // The first uniform of that exact name, -1 for none.
    int uniformLocation(const char* name) const;

    // The platform shader of the pass being drawn.
    void begin() { sm_currentPlatformShader = this; }
    void end() { sm_currentPlatformShader = nullptr; }

    // Each sends only when the value differs from the last one sent to the
    // location; location -1 does nothing.
    void setFloat(int location, float value);
    void setFloat(const char* name, float value) { setFloat(uniformLocation(name), value); }
    void setVector(int location, const math::float4& value);
    void setVector(const char* name, const math::float4& value) {
        setVector(uniformLocation(name), value);
    }
    // Row-major engine matrices reach the program transposed.
    void setMatrix(int location, const math::float4x4& value);
    void setMatrix(const char* name, const math::float4x4& value) {
        setMatrix(uniformLocation(name), value);
    }
    // Binds the texture (null: none) on unit and points the sampler there.
    void setTexture(int location, const GL_Texture* texture, int unit);
    void setTexture(const char* name, const GL_Texture* texture, int unit) {
        setTexture(uniformLocation(name), texture, unit);
    }
    // Sent as stored, not transposed and not cached.
    void setMatrixArray(const char* name, const math::float4x4* values, int count);

    static GL_Shader_Platform* sm_currentPlatformShader;

private:
    struct Cache {
        float value = 0;  // a program's uniforms start at zero
        bool vectorSent = false;
        math::float4 vector = math::float4(0, 0, 0, 0);
        bool matrixSent = false;
        math::float4x4 matrix = math::float4x4(0);
        int unit = 0;
    };

    int m_attributes[VertexFormat::DT_SIZE];
    unsigned m_vertexShader;
    unsigned m_pixelShader;
    unsigned m_program;
    std::vector<Uniform> m_uniforms;
    std::map<int, Cache> m_caches;

    Cache& cache(int location) { return m_caches[location]; }
};

}  // namespace gles2
}  // namespace gr
