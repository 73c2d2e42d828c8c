/*
 * Draws vertex and index arrays kept in memory, either from client pointers or from buffer objects
 * filled from those arrays on unlock. Construction picks the path: buffer objects are used only
 * where the extension is reported and the usage is not dynamic. A write lock followed by unlock
 * moves edited data into the buffers. render sorts triangles where the shader asks, then calls the
 * back end's hooks in the order beginStreams, setStream per stream, streamsSet, draw, endStreams,
 * and adds to the context's statistics.
 */
#include "GL_PrimitiveBase.h"

#include "../GL_Context.h"
#include "../GL_Primitive.h"
#include "../GL_State.h"
#include "../gles2/GL_Context.h"
#include "../gles2/GL_Primitive.h"
#include "../gles2/GL_State.h"

#include <algorithm>
#include <cstdint>

namespace gr {

namespace {

// Primitive types outside the five listed are drawn as points.
GLenum glMode(Primitive::PrimType type) {
    switch (type) {
        case Primitive::PRIM_LINE:
            return GL_LINES;
        case Primitive::PRIM_LINESTRIP:
            return GL_LINE_STRIP;
        case Primitive::PRIM_TRI:
            return GL_TRIANGLES;
        case Primitive::PRIM_TRISTRIP:
            return GL_TRIANGLE_STRIP;
        case Primitive::PRIM_TRIFAN:
            return GL_TRIANGLE_FAN;
        default:
            return GL_POINTS;
    }
}

// Component type of a stored format: only colour bytes are unsigned.
GLenum componentType(VertexFormat::DataType type, VertexFormat::DataFormat format) {
    // The bytes per component pick the GL type: 3 components in 12 bytes give 4 and GL_FLOAT, 4
    // components in 4 bytes give 1 and a byte type; a dimension of 0 falls through to the byte
    // types.
    const int dim = VertexFormat::getDataDim(format);
    const int size = dim > 0 ? VertexFormat::getDataSize(format) / dim : 0;
    if (size == 4) return GL_FLOAT;
    if (size == 2) return GL_SHORT;
    return type == VertexFormat::DT_DIFFUSE ? GL_UNSIGNED_BYTE : GL_BYTE;
}

}  // namespace

template <class B>
GL_PrimitiveBase<B>::GL_PrimitiveBase(GL_Context* context, PrimType type,
                                      const VertexFormat& format, int vertices, int indices,
                                      int usage)
    : m_context(context),
      m_indexBuffer(0),
      m_vertexBuffers{},
      m_type(type),
      m_lockType(0),
      m_usage(usage) {
    // The flag is static, so the latest construction decides it for every primitive of this back
    // end.
    s_bufferObjects = B::GL_Context::isExtensionSupported("GL_ARB_vertex_buffer_object") ||
                      B::GL_Context::isExtensionSupported("GL_OES_vertex_buffer_object");
    // Without buffer objects every primitive keeps its data in client memory, and allocate, unlock
    // and render then skip all buffer work.
    if (!s_bufferObjects) m_usage = Context::USAGE_DYNAMIC;
    VertexFormat aligned = format;
    aligned.setAlignEach(4);
    setFormat(aligned, vertices, indices);
}

template <class B>
GL_PrimitiveBase<B>::~GL_PrimitiveBase() {
    deleteBuffers();
}

template <class B>
void GL_PrimitiveBase<B>::allocate(const VertexFormat& format, int vertices, int indices) {
    DIPrimitive::allocate(format, vertices, indices);
    if (m_usage == Context::USAGE_DYNAMIC) return;
    // Only names are made here; their storage is filled on the first unlock after a write lock.
    if (indices > 0) gl::glGenBuffers(1, &m_indexBuffer);
    for (int t = 0; t < VertexFormat::DT_SIZE; ++t)
        if (format.hasData(static_cast<VertexFormat::DataType>(t)))
            gl::glGenBuffers(1, &m_vertexBuffers[t]);
}

template <class B>
void GL_PrimitiveBase<B>::deallocate() {
    DIPrimitive::deallocate();
    deleteBuffers();
}

template <class B>
void GL_PrimitiveBase<B>::deleteBuffers() {
    // Room for the index buffer plus one buffer per data type, the most allocate can make.
    GLuint names[1 + VertexFormat::DT_SIZE];
    int n = 0;
    if (m_indexBuffer) names[n++] = m_indexBuffer;
    for (GLuint& buffer : m_vertexBuffers)
        if (buffer) names[n++] = buffer;
    // Going through GL_State lets the mirror forget bindings of the deleted names.
    if (n > 0) GL_State::deleteBuffers(n, names);
    m_indexBuffer = 0;
    for (GLuint& buffer : m_vertexBuffers) buffer = 0;
}

template <class B>
void GL_PrimitiveBase<B>::unlock() {
    if (m_usage != Context::USAGE_DYNAMIC && (m_lockType & LOCK_WRITE)) {
        // LOCK_SKIP_INDICES lets a write lock leave the index buffer as it was.
        if (!(m_lockType & LOCK_SKIP_INDICES) && m_indexBuffer) {
            unsigned short* data = nullptr;
            getIndexDataPtr(&data, nullptr);
            GL_State::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
            // Indices are 16-bit, so 300 indices upload 600 bytes.
            gl::glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices() * 2, data, GL_STATIC_DRAW);
            GL_State::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        }
        for (int t = 0; t < VertexFormat::DT_SIZE; ++t) {
            if (!m_vertexBuffers[t]) continue;
            unsigned char* data = nullptr;
            int stride = 0;
            getVertexDataPtr(static_cast<VertexFormat::DataType>(t), &data, &stride);
            GL_State::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffers[t]);
            // The whole array is uploaded each time: 100 vertices at stride 16 send 1600 bytes.
            gl::glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices()) * stride, data,
                             GL_STATIC_DRAW);
            // Unbinding keeps later client-memory draws from having their pointers read as buffer
            // offsets.
            GL_State::bindBuffer(GL_ARRAY_BUFFER, 0);
        }
    }
    m_lockType = 0;
}

template <class B>
void GL_PrimitiveBase<B>::sortTriangles() {
    Shader* shader = m_shader.ptr();
    // Non-indexed primitives sort their vertices, so the vertex count is the one tested.
    const int elements = indices() > 0 ? indices() : vertices();
    if (!shader || shader->sort() == Shader::SORT_NONE || m_type != PRIM_TRI || elements <= 2)
        return;
    // The read-write lock makes the closing unlock upload the sorted arrays into any buffer
    // objects.
    lock(LOCK_READWRITE);
    const std::vector<math::float4x4>& bones = m_context->boneMatrices();
    const math::float4x4* boneData = bones.empty() ? nullptr : bones.data();
    const int boneCount = static_cast<int>(bones.size());
    const math::float3 eye = m_context->cameraPosition().xyz();
    SortBuffer& buffer = m_context->sortBuffer();
    switch (shader->sort()) {
        case Shader::SORT_BACKTOFRONT:
            sortBackToFront(eye, m_context->sortWorldMatrix(), boneData, boneCount, buffer);
            break;
        case Shader::SORT_FRONTTOBACK:
            sortFrontToBack(eye, m_context->sortWorldMatrix(), boneData, boneCount, buffer);
            break;
        case Shader::SORT_INSIDEOUT:
            sortInsideOut(buffer);
            break;
        case Shader::SORT_OUTSIDEIN:
            sortOutsideIn(buffer);
            break;
        default:
            break;
    }
    unlock();
}

template <class B>
void GL_PrimitiveBase<B>::render() {
    if (!beginStreams()) return;
    // Sorting runs before the streams are set, so the draw reads the re-sorted data.
    sortTriangles();

    const bool buffers = s_bufferObjects && m_usage != Context::USAGE_DYNAMIC;
    // A dynamic primitive draws from client pointers, which the GL reads as addresses only while
    // no array buffer is bound.
    if (s_bufferObjects && !buffers) GL_State::bindBuffer(GL_ARRAY_BUFFER, 0);

    const VertexFormat& format = vertexFormat();
    for (int t = 0; t < VertexFormat::DT_SIZE; ++t) {
        const VertexFormat::DataType type = static_cast<VertexFormat::DataType>(t);
        const VertexFormat::DataFormat df = format.getDataFormat(type);
        if (df == VertexFormat::DF_NONE || !takesStream(type)) continue;
        unsigned char* data = nullptr;
        int stride = 0;
        getVertexDataPtr(type, &data, &stride);
        const void* pointer = data;
        if (buffers) {
            GL_State::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffers[t]);
            // With a buffer bound the pointer is an offset, and each stream starts at offset 0 of
            // its own buffer.
            pointer = nullptr;
        }
        setStream(type, df, componentType(type, df), stride, pointer);
    }
    streamsSet();

    // Ranges beyond the allocated counts would make the GL read past the
    // client arrays.
    const int vBegin = std::max(0, vertexRangeBegin());
    // Example: a range of -5 to 200 over 120 vertices gives begin 0 and count 120.
    const int vCount = std::max(0, std::min(vertexRangeEnd(), vertices()) - vBegin);
    const GLenum mode = glMode(m_type);
    Context::Statistics& stats = m_context->statistics();
    if (indices() > 0) {
        const int iBegin = std::max(0, indexRangeBegin());
        const int iCount = std::max(0, std::min(indexRangeEnd(), indices()) - iBegin);
        const void* pointer;
        // For a dynamic primitive m_indexBuffer is 0, so this binding clears the element buffer
        // and the client pointer below is read as an address.
        if (s_bufferObjects) GL_State::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
        if (buffers) {
            // Byte offset into the index buffer: index 30 starts at byte 60.
            pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(2 * iBegin));
        } else {
            unsigned short* data = nullptr;
            getIndexDataPtr(&data, nullptr);
            pointer = data + iBegin;
        }
        if (iCount > 0) gl::glDrawElements(mode, iCount, GL_UNSIGNED_SHORT, pointer);
        // The triangle count divides the index count by 3 whatever the draw mode.
        stats.triangles += iCount / 3;
    } else {
        if (s_bufferObjects) GL_State::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        if (vCount > 0) gl::glDrawArrays(mode, vBegin, vCount);
        stats.triangles += vCount - 2;
    }
    stats.vertices += vCount;
    stats.drawCalls += 1;

    endStreams();
}

// Both back ends get their code compiled here, which is why the template is defined in this file.
template class GL_PrimitiveBase<gles1::BackEnd>;
template class GL_PrimitiveBase<gles2::BackEnd>;

}  // namespace gr
