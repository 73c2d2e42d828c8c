#pragma once

#include "GL_Pass.h"

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <string>
#include <vector>

namespace gr {
namespace gles2 {

// A named list of passes, drawn in file order.
class GL_Technique : public lang::Object {
public:
    explicit GL_Technique(const std::string& name) : m_name(name) {}
    // The name copied, every pass cloned.
    GL_Technique(const GL_Technique& other);
    GL_Technique& operator=(const GL_Technique&) = delete;

    GL_Technique* clone() const { return new GL_Technique(*this); }
    void addPass(GL_Pass* pass) { m_passes.push_back(pass); }
    const std::string& name() const { return m_name; }
    int passCount() const { return static_cast<int>(m_passes.size()); }
    GL_Pass* pass(int index) const { return m_passes[static_cast<size_t>(index)].ptr(); }

private:
    std::string m_name;
    std::vector<lang::Ptr<GL_Pass>> m_passes;
};

}  // namespace gles2
}  // namespace gr
