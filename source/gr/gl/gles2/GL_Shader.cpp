/*
 * Keeps an effect's techniques together with parameters stored by name in small tables, and hands
 * those parameters to a pass's program when the pass begins. Setters only fill the tables,
 * replacing by name, and make no GL call. beginPass ends any open pass, begins the chosen one and
 * sends floats, vectors, matrices, textures and matrix arrays in that order. With a sort mode set,
 * the world matrix, camera position and bone matrices are also passed to the context.
 */
#include "GL_Shader.h"

#include "GL_Context.h"
#include "GL_EffectParser.h"
#include "GL_Texture.h"

#include <gr/GraphicsException.h>
#include <lang/string.h>

#include <cstring>

namespace gr {
namespace gles2 {

namespace {

// Linear search by name. put replaces instead of appending, so each name has one entry and the
// first match is the only one.
template <class T>
T* find(std::vector<std::pair<std::string, T>>& table, const char* name) {
    for (auto& entry : table)
        if (entry.first == name) return &entry.second;
    return nullptr;
}

// Const twin of the search above, used by the getters.
template <class T>
const T* find(const std::vector<std::pair<std::string, T>>& table, const char* name) {
    for (const auto& entry : table)
        if (entry.first == name) return &entry.second;
    return nullptr;
}

// Replaces the value of the entry of that name, or appends one: the order of
// first setting stays, and with it the texture units.
template <class T, class V>
void put(std::vector<std::pair<std::string, T>>& table, const char* name, V&& value) {
    if (!name) return;
    if (T* slot = find(table, name))
        *slot = std::forward<V>(value);
    else
        table.emplace_back(name, std::forward<V>(value));
}

// The number at the start of text as the decimal integer reading takes it
// (blanks and a sign first, digits up to the first other character), kept in
// its low 8 bits: 300 gives 44.
int8_t lowByteOf(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    unsigned value = 0;  // arithmetic modulo 2^32 keeps the low byte exact
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<unsigned>(text[i] - '0');
    // Negating modulo 2^32 keeps the low byte of the signed result: "-200" gives 56, and "-1"
    // gives 0xFFFFFFFF, whose low byte reads back as -1.
    if (negative) value = 0u - value;
    return static_cast<int8_t>(static_cast<uint8_t>(value & 0xFFu));
}

}  // namespace

GL_Shader::GL_Shader(GL_Context* context, const std::string& name, const std::string& filePath,
                     int flags, GL_EffectCompiler& compiler)
    : m_context(context),
      m_flags(flags),
      m_sort(SORT_NONE),
      m_priority(0),
      m_technique(0),
      m_pass(nullptr),
      m_enabled(false) {
    GL_EffectParser(compiler).readEffect(context, name, filePath, this);
    // readEffect throws on any failure, so reaching here means the effect was read; technique 0 is
    // made current whatever the reading left.
    m_enabled = true;
    m_technique = 0;
}

// The parameter tables are copied by value; for textures that copies the counted pointers, so the
// textures themselves are shared. Each technique is cloned, and the copy starts with no pass open.
GL_Shader::GL_Shader(const GL_Shader& other)
    : Shader(other),
      m_context(other.m_context),
      m_name(other.m_name),
      m_filePath(other.m_filePath),
      m_flags(other.m_flags),
      m_sort(other.m_sort),
      m_priority(other.m_priority),
      m_technique(other.m_technique),
      m_pass(nullptr),
      m_enabled(other.m_enabled),
      m_floats(other.m_floats),
      m_vectors(other.m_vectors),
      m_matrices(other.m_matrices),
      m_matrixArrays(other.m_matrixArrays),
      m_textures(other.m_textures) {
    for (const lang::Ptr<GL_Technique>& technique : other.m_techniques)
        m_techniques.push_back(technique->clone());
}

GL_Shader::~GL_Shader() {
    // A pass still open when the shader dies is ended here, as endPass was never called.
    if (m_pass) m_pass->end();
}

void GL_Shader::reset() {
    // The open pass comes from one of the techniques, so it is ended before they are released.
    if (m_pass) endPass();
    m_enabled = false;
    m_techniques.clear();
    m_technique = 0;
}

void GL_Shader::setTechnique(const char* name) {
    if (!name || !*name) name = "Default";
    for (size_t i = 0; i < m_techniques.size(); ++i) {
        if (m_techniques[i]->name() == name) {
            m_technique = static_cast<int>(i);
            m_enabled = true;
            return;
        }
    }
    // A miss leaves m_technique at -1, which begin and beginPass treat as nothing to draw.
    m_technique = -1;
    m_enabled = false;
}

bool GL_Shader::hasTechnique(const char* name) const {
    // Unlike setTechnique, null or empty is not read as "Default" here; it gives false.
    if (!name || !*name) return false;
    for (const lang::Ptr<GL_Technique>& technique : m_techniques)
        if (technique->name() == name) return true;
    return false;
}

void GL_Shader::setTexture(ParamType param, BaseTexture* texture) {
    setTexture(toString(param), texture);
}

void GL_Shader::setTexture(const char* name, BaseTexture* texture) {
    put(m_textures, name, lang::Ptr<BaseTexture>(texture));
}

void GL_Shader::setMatrix(ParamType param, const math::float4x4& value) {
    // The world matrix also goes to the context only while a sort mode is set; it is stored by
    // name either way.
    if (param == PARAM_WORLDTM && m_sort != SORT_NONE && m_context)
        m_context->setSortWorldMatrix(value);
    setMatrix(toString(param), value);
}

void GL_Shader::setMatrix(const char* name, const math::float4x4& value) {
    put(m_matrices, name, value);
}

void GL_Shader::setMatrixArray(ParamType param, math::float4x4** values, int count) {
    // Bone matrices go to the context only for sort modes other than none and inside-out. A null
    // pointer or a count of 0 or less passes an empty list.
    if (param == PARAM_BONEWORLDTM && m_sort != SORT_NONE && m_sort != SORT_INSIDEOUT &&
        m_context) {
        std::vector<math::float4x4> bones;
        if (values && *values && count > 0) bones.assign(*values, *values + count);
        m_context->setBoneMatrices(bones);
    }
    setMatrixArray(toString(param), values, count);
}

void GL_Shader::setMatrixArray(const char* name, math::float4x4** values, int count) {
    std::vector<math::float4x4> copies;
    // A null pointer or a count of 0 or less stores an empty array, which the platform's
    // setMatrixArray then skips.
    if (values && *values && count > 0) copies.assign(*values, *values + count);
    put(m_matrixArrays, name, std::move(copies));
}

void GL_Shader::setVector(ParamType param, const math::float4& value) {
    if (param == PARAM_CAMERAP && m_sort != SORT_NONE && m_context)
        m_context->setCameraPosition(value);
    setVector(toString(param), value);
}

void GL_Shader::setVector(const char* name, const math::float4& value) {
    put(m_vectors, name, value);
}

void GL_Shader::setFloat(ParamType param, float value) {
    setFloat(toString(param), value);
}

void GL_Shader::setFloat(const char* name, float value) {
    put(m_floats, name, value);
}

BaseTexture* GL_Shader::getTexture(const char* name) const {
    // A null name and an unknown name both give null, just as the other getters give zero.
    const lang::Ptr<BaseTexture>* texture = name ? find(m_textures, name) : nullptr;
    return texture ? texture->ptr() : nullptr;
}

math::float4x4 GL_Shader::getMatrix(const char* name) const {
    const math::float4x4* matrix = name ? find(m_matrices, name) : nullptr;
    return matrix ? *matrix : math::float4x4(0);
}

math::float4 GL_Shader::getVector(const char* name) const {
    const math::float4* vector = name ? find(m_vectors, name) : nullptr;
    return vector ? *vector : math::float4(0, 0, 0, 0);
}

float GL_Shader::getFloat(const char* name) const {
    const float* value = name ? find(m_floats, name) : nullptr;
    return value ? *value : 0.f;
}

int GL_Shader::begin() {
    if (!m_enabled || m_technique < 0 || m_technique >= techniqueCount()) return 0;
    // Queued 2D drawing is flushed here, before any pass changes program or state.
    if (m_context) m_context->flush();
    return m_techniques[size_t(m_technique)]->passCount();
}

void GL_Shader::beginPass(int index) {
    if (!m_enabled || m_technique < 0 || m_technique >= techniqueCount()) return;
    GL_Technique* technique = m_techniques[size_t(m_technique)].ptr();
    // A disabled shader or an out-of-range index returns early and leaves any open pass untouched.
    if (index < 0 || index >= technique->passCount()) return;
    // Ending the previous pass first keeps at most one pass open per shader.
    if (m_pass) endPass();
    m_pass = technique->pass(index);
    m_pass->begin();
    GL_Shader_Platform* platform = m_pass->platform();
    // Every stored parameter is sent by name to the new pass's platform shader, whether set before
    // or after other passes ran.
    for (const auto& entry : m_floats) platform->setFloat(entry.first.c_str(), entry.second);
    for (const auto& entry : m_vectors) platform->setVector(entry.first.c_str(), entry.second);
    for (const auto& entry : m_matrices) platform->setMatrix(entry.first.c_str(), entry.second);
    // Units follow table order: the texture name set first gets unit 0, the next unit 1, so a
    // texture keeps its unit in every pass.
    int unit = 0;
    for (const auto& entry : m_textures)
        platform->setTexture(entry.first.c_str(), dynamic_cast<GL_Texture*>(entry.second.ptr()),
                             unit++);
    for (const auto& entry : m_matrixArrays)
        platform->setMatrixArray(entry.first.c_str(), entry.second.data(),
                                 static_cast<int>(entry.second.size()));
}

void GL_Shader::endPass() {
    // With no pass open, this only clears the pointer.
    if (m_pass) m_pass->end();
    m_pass = nullptr;
}

void GL_Shader::addProperty(const std::string& name, const std::string& value) {
    // Keys are matched without regard to case, and sort values too. A value's index in kModes is
    // its SortType, so "BackToFront" gives 1.
    const std::string key = lang::string::tolower(name);
    if (key == "priority") {
        // Priorities wrap into a signed byte: "130" gives -126.
        m_priority = lowByteOf(value);
    } else if (key == "sort") {
        static const char* const kModes[] = {"none", "backtofront", "fronttoback", "insideout",
                                             "outsidein"};
        const std::string mode = lang::string::tolower(value);
        for (int i = 0; i < 5; ++i) {
            if (mode == kModes[i]) {
                m_sort = static_cast<SortType>(i);
                return;
            }
        }
        // The unknown value is shown as given, not lowercased.
        throw GraphicsException(lang::Format("Unknown sort mode {0}", lang::string::shown(value)));
    } else {
        throw GraphicsException(
            lang::Format("Unknown property for shader: {0}", lang::string::shown(name)));
    }
}

}  // namespace gles2
}  // namespace gr
