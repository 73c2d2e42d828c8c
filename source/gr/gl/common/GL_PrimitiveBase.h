#pragma once

#include "GLCallTable.h"

#include <gr/DIPrimitive.h>
#include <gr/Shader.h>
#include <lang/Ptr.h>

namespace gr {

// A memory-side primitive drawn from client memory, or from buffer objects
// where the GL reports them. How its streams reach the GL is the back end's
// (B::GL_Primitive): the hooks below.
template <class B>
class GL_PrimitiveBase : public DIPrimitive {
public:
    typedef typename B::GL_Context GL_Context;

    GL_PrimitiveBase(GL_Context* context, PrimType type, const VertexFormat& format, int vertices,
                     int indices, int usage);
    ~GL_PrimitiveBase() override;

    // Whether primitives use buffer objects, from the extension text; every
    // construction refreshes it.
    static bool bufferObjectsSupported() { return s_bufferObjects; }

    void setShader(Shader* shader) override { m_shader = shader; }
    Shader* shader() const override { return m_shader.ptr(); }
    PrimType type() const override { return m_type; }
    void lock(LockType type) override { m_lockType = type; }
    void unlock() override;
    // Draws inside a shader pass.
    void render() override;

    void allocate(const VertexFormat& format, int vertices, int indices) override;
    void deallocate() override;

    int usage() const { return m_usage; }

protected:
    typedef typename B::gl gl;
    typedef typename B::GL_State GL_State;

    // First of all in render: false when nothing can be drawn now.
    virtual bool beginStreams() = 0;
    // Whether the stream of a type is drawn with.
    virtual bool takesStream(VertexFormat::DataType type) = 0;
    // Points the GL at one stream: data is its client memory, or its offset
    // in the buffer bound to GL_ARRAY_BUFFER.
    virtual void setStream(VertexFormat::DataType type, VertexFormat::DataFormat format,
                           GLenum glType, int stride, const void* data) = 0;
    // After the last stream, before the draw.
    virtual void streamsSet() = 0;
    // After the draw.
    virtual void endStreams() = 0;

private:
    GL_Context* m_context;
    lang::Ptr<Shader> m_shader;
    GLuint m_indexBuffer;
    GLuint m_vertexBuffers[VertexFormat::DT_SIZE];
    PrimType m_type;
    int m_lockType;
    int m_usage;

    static inline bool s_bufferObjects = false;

    void deleteBuffers();
    void sortTriangles();
};

}  // namespace gr
