#pragma once

#include "GL_Shader_Platform.h"
#include "GL_State.h"

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <string>

namespace gr {
namespace gles2 {

// One pass of an effect technique: the render state its keys set, with its
// program, and the platform shader that holds the program.
class GL_Pass : public lang::Object {
public:
    // With an empty platform shader of its own.
    explicit GL_Pass(const std::string& name);
    // The render state and name copied, the platform shader shared.
    GL_Pass(const GL_Pass& other);
    GL_Pass& operator=(const GL_Pass&) = delete;

    GL_Pass* clone() const { return new GL_Pass(*this); }
    GL_State& getState() { return m_state; }
    const GL_State& getState() const { return m_state; }
    const std::string& name() const { return m_name; }
    GL_Shader_Platform* platform() const { return m_platform.ptr(); }

    // A pass key of an effect file into the render state.
    void addProperty(const std::string& name, const std::string& value) {
        m_state.parse(name, value);
    }
    // Makes the platform shader current and applies the render state, which
    // selects the program.
    void begin();
    void end();

private:
    GL_State m_state;
    std::string m_name;
    lang::Ptr<GL_Shader_Platform> m_platform;
};

}  // namespace gles2
}  // namespace gr
