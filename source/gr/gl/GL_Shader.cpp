/*
 * Routes the typed texture, vector and float setters to the name-based ones, naming each parameter
 * with toString.
 */
#include "GL_Shader.h"

namespace gr {
namespace gles1 {

void GL_Shader::setTexture(ParamType param, BaseTexture* texture) {
    setTexture(toString(param), texture);
}

void GL_Shader::setVector(ParamType param, const math::float4& value) {
    setVector(toString(param), value);
}

void GL_Shader::setFloat(ParamType param, float value) {
    setFloat(toString(param), value);
}

}  // namespace gles1
}  // namespace gr
