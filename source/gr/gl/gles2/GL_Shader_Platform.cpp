/*
 * Compiles one pass's vertex and fragment GLSL, links them into a program and caches its attribute
 * and uniform locations. A compile method runs first for each stage. createShaderProgram then
 * takes ownership of both shader objects and links them; a failed compile or link throws with the
 * GL log. Uniform setters ignore location -1 and keep the last value sent per location, so
 * repeating a value makes no GL call. sm_currentPlatformShader is shared with the primitives and
 * is cleared when the shader it points at is destroyed.
 */
#include "GL_Shader_Platform.h"

#include "GL_State.h"
#include "GL_Texture.h"

#include <gr/GraphicsException.h>

#include <algorithm>
#include <cstring>

namespace gr {
namespace gles2 {

namespace {

// Mesa's GLSL compiler takes "#version" only as the first directive, while
// an effect puts its define lines in front of the file, where its own version
// line may sit too. The first version line moves to the top, line feed and
// all, so the lines after it keep their numbers in the compiler's log.
std::string versionFirst(const std::vector<char>& text) {
    // An empty vector gives an empty source and no move.
    const size_t length = text.empty() ? 0 : text.size() - 1;  // without the zero byte
    std::string source(text.data(), length);
    size_t line = 0;
    while (line < source.size()) {
        size_t start = line;
        while (start < source.size() && (source[start] == ' ' || source[start] == '\t')) ++start;
        size_t end = source.find('\n', line);
        if (end == std::string::npos) end = source.size();
        if (source.compare(start, 8, "#version") == 0) {
            // A version line that is already first is left in place.
            if (line == 0) break;
            std::string directive = source.substr(line, end - line);
            // The line leaves with its line feed; a last line without one leaves alone. "#define A
            // 1\n#version 100\nvoid main" becomes "#version 100\n#define A 1\nvoid main".
            source.erase(line, std::min(end + 1, source.size()) - line);
            return directive + "\n" + source;
        }
        // Past the last line feed, end + 1 exceeds the size and the loop stops.
        line = end + 1;
    }
    return source;
}

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    gl::glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return std::string();
    // The reported length counts the closing zero; one more zeroed byte keeps the buffer
    // zero-terminated whatever the driver writes.
    std::vector<GLchar> log(static_cast<size_t>(length) + 1, 0);
    gl::glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log.data();
}

std::string programLog(GLuint program) {
    GLint length = 0;
    gl::glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return std::string();
    std::vector<GLchar> log(static_cast<size_t>(length) + 1, 0);
    gl::glGetProgramInfoLog(program, length, nullptr, log.data());
    return log.data();
}

unsigned compile(GLenum type, const std::vector<char>& text, const std::string& path) {
    const std::string source = versionFirst(text);
    const GLuint shader = gl::glCreateShader(type);
    const GLchar* data = source.data();
    const GLint length = static_cast<GLint>(source.size());
    gl::glShaderSource(shader, 1, &data, &length);
    gl::glCompileShader(shader);
    GLint compiled = GL_FALSE;
    gl::glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    const std::string log = shaderLog(shader);
    // The shader object is deleted before the throw, and the message carries the path and the GL
    // log.
    GL_Shader_Platform::deleteShader(shader);
    throw GraphicsException(lang::Format(type == GL_VERTEX_SHADER
                                             ? "Failed to compile vertex shader: {0}\n\n{1}"
                                             : "Failed to compile fragment shader: {0}\n\n{1}",
                                         path, log));
}

}  // namespace

GL_Shader_Platform* GL_Shader_Platform::sm_currentPlatformShader = nullptr;

GL_Shader_Platform::GL_Shader_Platform() : m_vertexShader(0), m_pixelShader(0), m_program(0) {
    // Every attribute reads as absent until a program is linked.
    for (int& location : m_attributes) location = -1;
}

GL_Shader_Platform::~GL_Shader_Platform() {
    if (sm_currentPlatformShader == this) sm_currentPlatformShader = nullptr;
    // Each shader is detached from the program, if there is one, before it is deleted.
    for (unsigned shader : {m_vertexShader, m_pixelShader}) {
        if (!shader) continue;
        if (m_program) gl::glDetachShader(m_program, shader);
        deleteShader(shader);
    }
    // Called even when no program was linked, with 0.
    GL_State::deleteProgram(m_program);
}

unsigned GL_Shader_Platform::compileVertexShader(const std::vector<char>& text,
                                                 const std::string& path) {
    return compile(GL_VERTEX_SHADER, text, path);
}

unsigned GL_Shader_Platform::compilePixelShader(const std::vector<char>& text,
                                                const std::string& path) {
    return compile(GL_FRAGMENT_SHADER, text, path);
}

void GL_Shader_Platform::deleteShader(unsigned shader) {
    if (shader) gl::glDeleteShader(shader);
}

void GL_Shader_Platform::setVertexShader(unsigned shader) {
    // Takes ownership of shader. A different shader held before is detached and deleted; setting
    // the same one again keeps it.
    if (m_vertexShader && m_vertexShader != shader) {
        if (m_program) gl::glDetachShader(m_program, m_vertexShader);
        deleteShader(m_vertexShader);
    }
    m_vertexShader = shader;
}

void GL_Shader_Platform::setPixelShader(unsigned shader) {
    if (m_pixelShader && m_pixelShader != shader) {
        if (m_program) gl::glDetachShader(m_program, m_pixelShader);
        deleteShader(m_pixelShader);
    }
    m_pixelShader = shader;
}

void GL_Shader_Platform::createShaderProgram(unsigned vertexShader, unsigned pixelShader) {
    // A program linked before goes with its uniforms and their caches.
    if (m_program) {
        for (unsigned shader : {m_vertexShader, m_pixelShader})
            if (shader) gl::glDetachShader(m_program, shader);
        GL_State::deleteProgram(m_program);
        m_program = 0;
    }
    // A new program's uniforms start at their defaults, so cached values from the old one would
    // wrongly skip needed uploads.
    m_uniforms.clear();
    m_caches.clear();
    for (int& location : m_attributes) location = -1;
    // Ownership moves here, before linking, so these shaders are released with this object even if
    // the link throws.
    setVertexShader(vertexShader);
    setPixelShader(pixelShader);

    const GLuint program = gl::glCreateProgram();
    gl::glAttachShader(program, vertexShader);
    gl::glAttachShader(program, pixelShader);
    gl::glLinkProgram(program);
    GLint linked = GL_FALSE;
    gl::glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        const std::string log = programLog(program);
        // On failure the new program is deleted and m_program stays 0, the state after the
        // clearing above.
        gl::glDetachShader(program, vertexShader);
        gl::glDetachShader(program, pixelShader);
        GL_State::deleteProgram(program);
        throw GraphicsException(lang::Format("Failed to link shader!\n\n{0}", log));
    }
    // Read and not acted on: a program that does not validate in this state
    // may well in the state it is drawn in.
    gl::glValidateProgram(program);
    GLint valid = GL_FALSE;
    gl::glGetProgramiv(program, GL_VALIDATE_STATUS, &valid);

    // One location per data type, looked up under the names in DATATYPE_NAMES. -1 where the
    // program lacks the attribute, which takesStream reads as no stream.
    for (int t = 0; t < VertexFormat::DT_SIZE; ++t)
        m_attributes[t] = gl::glGetAttribLocation(program, DATATYPE_NAMES[t]);

    GLint count = 0;
    gl::glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        GLchar name[32] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl::glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, &length, &size, &type,
                               name);
        // When the driver reports no length, the zero-terminated name's own length is used.
        if (length <= 0) length = static_cast<GLsizei>(std::strlen(name));
        std::string bare(name, static_cast<size_t>(length));
        const size_t bracket = bare.find('[');
        // An array uniform reported as "bones[0]" is stored as "bones", the name setters use, and
        // its location is that of element 0.
        if (bracket != std::string::npos) bare.erase(bracket);
        m_uniforms.push_back(Uniform{gl::glGetUniformLocation(program, bare.c_str()), bare});
    }
    // Stored only after a successful link, so a throw above leaves m_program at 0.
    m_program = program;
}

int GL_Shader_Platform::uniformLocation(const char* name) const {
    // Linear search over the active uniforms. A name the program does not use gives -1, which
    // every setter ignores.
    for (const Uniform& uniform : m_uniforms)
        if (uniform.name == name) return uniform.location;
    return -1;
}

void GL_Shader_Platform::setFloat(int location, float value) {
    if (location == -1) return;
    Cache& c = cache(location);
    // A float equal to the cached one sends nothing. Vectors and matrices also wait for their
    // first send through the Sent flags.
    if (c.value == value) return;
    c.value = value;
    gl::glUniform1f(location, value);
}

void GL_Shader_Platform::setVector(int location, const math::float4& value) {
    if (location == -1) return;
    Cache& c = cache(location);
    const math::float4& v = c.vector;
    if (c.vectorSent && v.x == value.x && v.y == value.y && v.z == value.z && v.w == value.w)
        return;
    c.vectorSent = true;
    c.vector = value;
    gl::glUniform4f(location, value.x, value.y, value.z, value.w);
}

void GL_Shader_Platform::setMatrix(int location, const math::float4x4& value) {
    if (location == -1) return;
    Cache& c = cache(location);
    if (c.matrixSent) {
        bool same = true;
        for (int i = 0; i < 16 && same; ++i)
            same = c.matrix.m[i / 4][i % 4] == value.m[i / 4][i % 4];
        if (same) return;
    }
    c.matrixSent = true;
    c.matrix = value;
    float t[16];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) t[col * 4 + row] = value.m[row][col];
    gl::glUniformMatrix4fv(location, 1, GL_FALSE, t);
}

void GL_Shader_Platform::setTexture(int location, const GL_Texture* texture, int unit) {
    if (location == -1) return;
    // The texture is bound on every call, even when the cached unit matches, since another pass
    // may have bound a different texture to that unit; only the sampler's unit is cached.
    GL_State::setActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    GL_State::bindTexture(texture ? texture->glName() : 0);
    Cache& c = cache(location);
    if (c.unit == unit) return;
    c.unit = unit;
    gl::glUniform1i(location, unit);
}

void GL_Shader_Platform::setMatrixArray(const char* name, const math::float4x4* values, int count) {
    const int location = uniformLocation(name);
    if (location == -1 || count <= 0 || !values) return;
    // The count matrices go in one call, straight from their stored layout, with no transpose and
    // no cache.
    gl::glUniformMatrix4fv(location, count, GL_FALSE, &values[0].m[0][0]);
}

}  // namespace gles2
}  // namespace gr
