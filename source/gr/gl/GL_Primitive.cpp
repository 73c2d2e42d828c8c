/*
 * Feeds a primitive's vertex streams to OpenGL ES 1.1 as client arrays. beginStreams clears the
 * record of which texture-coordinate sets are used. setStream enables the matching client array,
 * points it at the data and notes each texture set. streamsSet loads the texture-coordinate scale
 * and bias into the texture matrix of every noted unit, and endStreams disables the arrays again.
 * Every enable and unit change goes through GL_State, which drops redundant GL calls.
 */
#include "GL_Primitive.h"

#include "GL_State.h"

namespace gr {
namespace gles1 {

bool GL_Primitive::beginStreams() {
    // Clearing the record here matters because m_texSets alone decides which units streamsSet and
    // endStreams touch.
    for (bool& set : m_texSets) set = false;
    return true;
}

void GL_Primitive::setStream(VertexFormat::DataType type, VertexFormat::DataFormat format,
                             GLenum glType, int stride, const void* data) {
    // dim is the component count of the format. glNormalPointer takes none, since normals always
    // have three components.
    const GLint dim = VertexFormat::getDataDim(format);
    switch (type) {
        case VertexFormat::DT_POSITION:
            GL_State::enableClientState(GL_VERTEX_ARRAY);
            gl::glVertexPointer(dim, glType, stride, data);
            break;
        case VertexFormat::DT_NORMAL:
            GL_State::enableClientState(GL_NORMAL_ARRAY);
            gl::glNormalPointer(glType, stride, data);
            break;
        case VertexFormat::DT_DIFFUSE:
            GL_State::enableClientState(GL_COLOR_ARRAY);
            gl::glColorPointer(dim, glType, stride, data);
            break;
        case VertexFormat::DT_TEX0:
        case VertexFormat::DT_TEX1:
        case VertexFormat::DT_TEX2:
        case VertexFormat::DT_TEX3: {
            // This relies on DT_TEX0 to DT_TEX3 being consecutive values. For example, DT_TEX2
            // gives set 2 and unit GL_TEXTURE2.
            const int set = type - VertexFormat::DT_TEX0;
            m_texSets[set] = true;
            // The client-active unit has to be chosen first, because both the array enable and the
            // pointer apply to that unit.
            GL_State::setClientActiveTexture(GL_TEXTURE0 + set);
            GL_State::enableClientState(GL_TEXTURE_COORD_ARRAY);
            gl::glTexCoordPointer(dim, glType, stride, data);
            break;
        }
        // Stream types other than position, normal, colour and the four texture sets are taken but
        // never bound.
        default:
            break;
    }
}

void GL_Primitive::streamsSet() {
    // Texture coordinates are scaled and moved on the GL by texture matrices.
    math::float4x4 texture(1);
    // Only x, y and z are used; w is ignored. With scaleBias (0.5, 0.25, 0.75, 0), coordinate (1,
    // 1) becomes (0.75, 1.25).
    if (!vertexTextureCoordinateScaleBiasIsIdentity()) {
        const math::float4& sb = vertexTextureCoordinateScaleBias();
        texture[0][0] = sb.x;
        texture[1][1] = sb.x;
        texture[0][3] = sb.y;
        texture[1][3] = sb.z;
    }
    for (int set = 0; set < 4; ++set) {
        if (!m_texSets[set]) continue;
        // Texture matrices belong to the server-side active unit, not to the client-active one.
        GL_State::setActiveTexture(GL_TEXTURE0 + set);
        GL_State::setMatrixMode(GL_TEXTURE);
        GL_State::loadMatrixf(&texture.m[0][0]);
    }
}

void GL_Primitive::endStreams() {
    const VertexFormat& format = vertexFormat();
    // Disables only the arrays the vertex format holds. GL_State already skips arrays that were
    // never enabled.
    if (format.hasData(VertexFormat::DT_POSITION)) GL_State::disableClientState(GL_VERTEX_ARRAY);
    if (format.hasData(VertexFormat::DT_NORMAL)) GL_State::disableClientState(GL_NORMAL_ARRAY);
    if (format.hasData(VertexFormat::DT_DIFFUSE)) GL_State::disableClientState(GL_COLOR_ARRAY);
    for (int set = 0; set < 4; ++set) {
        if (!m_texSets[set]) continue;
        GL_State::setClientActiveTexture(GL_TEXTURE0 + set);
        GL_State::disableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

}  // namespace gles1
}  // namespace gr
