/*
 * Provides the factory that makes a GLES2 context, and the context's shader creation, which keeps
 * one loaded effect per base name and hands out clones of it.
 */
#include "GL_Context.h"

#include "GL_Shader.h"

#include <gr/gl/gles2.h>
#include <io/PathName.h>

namespace gr {
namespace gles2 {

Context* GL_createContext(int width, int height, Context::OrientationType orientation,
                          void (*present)()) {
    return new GL_Context(width, height, orientation, present);
}

// The lookup and the file are both keyed on the base name alone, so two names that share a base
// name in different folders get the first one's effect. The effect is read from ".fx" in the
// folder of the first such name.
Shader* GL_Context::createShader(const std::string& name, int flags) {
    const io::PathName path(name);
    const std::string base = path.basename();
    auto it = m_shaders.find(base);
    if (it != m_shaders.end()) return it->second->clone();
    const std::string file = io::PathName(path.parent().path(), base + ".fx").path();
    GL_Shader* shader = new GL_Shader(this, base, file, flags);
    // The map keeps the same pointer that the first caller receives.
    m_shaders[base] = shader;
    return shader;
}

}  // namespace gles2
}  // namespace gr
