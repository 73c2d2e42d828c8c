#pragma once

#include "GLFunctions.h"

#include <gr/Context.h>
#include <gr/DIPrimitive.h>
#include <gr/Shader.h>
#include <lang/Ptr.h>

namespace gr {
namespace gles2 {

class GL_Context;

// A memory-side primitive drawn through the vertex attributes of the current
// program, from client memory or from buffer objects where the GL reports
// them.
class GL_Primitive : public DIPrimitive {
public:
    GL_Primitive(GL_Context* context, PrimType type, const VertexFormat& format, int vertices,
                 int indices, int usage);
    ~GL_Primitive() override;

    // Whether primitives use buffer objects, from the extension text; every
    // construction refreshes it.
    static bool bufferObjectsSupported() { return s_bufferObjects; }

    void setShader(Shader* shader) override { m_shader = shader; }
    Shader* shader() const override { return m_shader.ptr(); }
    PrimType type() const override { return m_type; }
    void lock(LockType type) override { m_lockType = type; }
    void unlock() override;
    // Draws inside a shader pass; outside one there is no program to draw with.
    void render() override;

    void allocate(const VertexFormat& format, int vertices, int indices) override;
    void deallocate() override;

    int usage() const { return m_usage; }

private:
    GL_Context* m_context;
    lang::Ptr<Shader> m_shader;
    GLuint m_indexBuffer;
    GLuint m_vertexBuffers[VertexFormat::DT_SIZE];
    PrimType m_type;
    int m_lockType;
    int m_usage;

    static bool s_bufferObjects;

    void deleteBuffers();
};

}  // namespace gles2
}  // namespace gr
