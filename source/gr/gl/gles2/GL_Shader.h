#pragma once

#include "GL_EffectCompiler.h"
#include "GL_Technique.h"

#include <gr/BaseTexture.h>
#include <gr/Shader.h>
#include <lang/Ptr.h>
#include <math/float4.h>
#include <math/float4x4.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gr {
namespace gles2 {

class GL_Context;

// An effect read from an effect file: techniques of passes, a sort mode and
// a priority, and parameters kept by name that each pass sends to its
// program when it begins. Clones share the programs and keep parameters of
// their own.
class GL_Shader : public Shader {
public:
    // Reads the effect file at filePath (through compiler's files and GL);
    // throws gr::GraphicsException "Error in effect: {0}\n\n{1}" when it
    // cannot. Enabled, with technique 0 current. context may be null where no
    // GL context is (the 2D batch is then not flushed).
    GL_Shader(GL_Context* context, const std::string& name, const std::string& filePath, int flags,
              GL_EffectCompiler& compiler = GL_EffectCompiler::standard());
    GL_Shader(const GL_Shader& other);
    GL_Shader& operator=(const GL_Shader&) = delete;
    ~GL_Shader() override;

    Shader* clone() const override { return new GL_Shader(*this); }
    // Null or empty selects "Default"; an unknown name disables the shader.
    void setTechnique(const char* name) override;
    bool hasTechnique(const char* name) const override;
    void setTexture(ParamType param, BaseTexture* texture) override;
    void setTexture(const char* name, BaseTexture* texture) override;
    void setMatrix(ParamType param, const math::float4x4& value) override;
    void setMatrix(const char* name, const math::float4x4& value) override;
    // values points at the first of count matrices, which are copied.
    void setMatrixArray(ParamType param, math::float4x4** values, int count) override;
    void setMatrixArray(const char* name, math::float4x4** values, int count);
    void setVector(ParamType param, const math::float4& value) override;
    void setVector(const char* name, const math::float4& value) override;
    void setFloat(ParamType param, float value) override;
    void setFloat(const char* name, float value) override;
    // Zero (or null) for a name never set.
    BaseTexture* getTexture(const char* name) const override;
    math::float4x4 getMatrix(const char* name) const override;
    math::float4 getVector(const char* name) const override;
    float getFloat(const char* name) const override;
    // 0 when disabled; else flushes the 2D batch and gives the pass count.
    int begin() override;
    void beginPass(int pass) override;
    void endPass() override;
    void end() override {}
    void setName(const std::string& name) override { m_name = name; }
    void setSort(SortType sort) override { m_sort = sort; }
    int priority() const override { return m_priority; }
    SortType sort() const override { return m_sort; }
    bool enabled() const override { return m_enabled; }
    const std::string& name() const override { return m_name; }
    void lock(LockType) override {}
    void unlock() override {}

    // No techniques, disabled.
    void reset();
    void addTechnique(GL_Technique* technique) { m_techniques.push_back(technique); }
    // A file-level key of the effect file: "priority" or "sort".
    void addProperty(const std::string& name, const std::string& value);
    void setFilePath(const std::string& path) { m_filePath = path; }
    const std::string& filePath() const { return m_filePath; }
    int flags() const { return m_flags; }
    int techniqueCount() const { return static_cast<int>(m_techniques.size()); }
    GL_Technique* technique(int index) const { return m_techniques[size_t(index)].ptr(); }
    // The current technique's index, -1 for none.
    int currentTechnique() const { return m_technique; }

private:
    template <class T>
    using Table = std::vector<std::pair<std::string, T>>;

    GL_Context* m_context;
    std::vector<lang::Ptr<GL_Technique>> m_techniques;
    std::string m_name;
    std::string m_filePath;
    int m_flags;
    SortType m_sort;
    int8_t m_priority;
    int m_technique;
    GL_Pass* m_pass;
    bool m_enabled;
    Table<float> m_floats;
    Table<math::float4> m_vectors;
    Table<math::float4x4> m_matrices;
    Table<std::vector<math::float4x4>> m_matrixArrays;
    // Counted, so a texture released by its owner is never bound by name.
    Table<lang::Ptr<BaseTexture>> m_textures;
};

}  // namespace gles2
}  // namespace gr
