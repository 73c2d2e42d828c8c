#pragma once

#include <gr/Shader.h>

namespace gr {
namespace gles1 {

// The generic part of the fixed-function shaders: typed parameters go to the
// named ones, which this base ignores, and every getter answers zero.
class GL_Shader : public Shader {
public:
    void setTechnique(const char*) override {}
    bool hasTechnique(const char*) const override { return true; }
    void setTexture(ParamType param, BaseTexture* texture) override;
    void setTexture(const char*, BaseTexture*) override {}
    void setMatrix(ParamType, const math::float4x4&) override {}
    void setMatrix(const char*, const math::float4x4&) override {}
    void setMatrixArray(ParamType, math::float4x4**, int) override {}
    void setVector(ParamType param, const math::float4& value) override;
    void setVector(const char*, const math::float4&) override {}
    void setFloat(ParamType param, float value) override;
    void setFloat(const char*, float) override {}
    BaseTexture* getTexture(const char*) const override { return nullptr; }
    math::float4x4 getMatrix(const char*) const override { return math::float4x4(0); }
    math::float4 getVector(const char*) const override { return math::float4(0, 0, 0, 0); }
    float getFloat(const char*) const override { return 0; }
    bool enabled() const override { return true; }
    void lock(LockType) override {}
    void unlock() override {}
};

}  // namespace gles1
}  // namespace gr
