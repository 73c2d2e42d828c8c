/*
 * Collects 2D sprites and lines into one dynamic primitive, so that consecutive draws with the
 * same type, shader, image and state render in one call. render appends vertices and flushes first
 * when the incoming draw breaks the run. begin records the run's settings and the 2D render state
 * at that moment, and reserve grows the primitive by copying what is already batched. flush
 * uploads the vertex range, sets up the shader from the captured state and renders every pass.
 * clearBatch then empties the batch and remembers its size, so the next batch of that kind starts
 * large enough.
 */
#include <gr/Context.h>
#include <gr/RenderBatcher.h>

#include <gr/GraphicsException.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace gr {

namespace {

// Restores the batcher to empty and idle however a flush ends, so a shader
// or primitive that throws does not leave it stuck mid-flush.
class FlushEnd {
public:
    explicit FlushEnd(std::function<void()> end) : m_end(std::move(end)) {}
    // The end action runs from the destructor, so it also runs while an exception unwinds.
    ~FlushEnd() { m_end(); }

private:
    std::function<void()> m_end;
};

}  // namespace

RenderBatcher::RenderBatcher(Context* context)
    : m_type(TYPE_SPRITES),
      m_context(context),
      m_positions(nullptr),
      m_texCoords(nullptr),
      m_colors(nullptr),
      m_count(0),
      m_capacity(0),
      m_hasTexCoords(false),
      m_hasColors(false),
      m_largest{},
      m_idle(true),
      m_sprites(&context->statistics().sprites) {}

RenderBatcher::~RenderBatcher() = default;

void RenderBatcher::render(Type type, Shader* shader, const math::float3* positions,
                           const math::float2* uv, const math::float4* colors, Image* image) {
    // Every sprite call counts in the context's statistics, including one that a failed reserve
    // then drops.
    if (type == TYPE_SPRITES) ++*m_sprites;
    if (m_count > 0 && breaksRun(type, shader, uv, colors, image, m_context->getRenderState2D()))
        flush();
    // A new batch takes the 2D state and the stream layout of its first draw. Later draws join it
    // until breaksRun forces a flush.
    if (m_count == 0) begin(type, shader, image, uv != nullptr, colors != nullptr);
    if (type == TYPE_LINES) {
        // When no primitive can be had the draw is dropped and m_count stays as it was.
        if (!reserve(2)) return;
        m_positions[m_count] = positions[0];
        m_positions[m_count + 1] = positions[1];
        if (uv) {
            m_texCoords[m_count] = uv[0];
            m_texCoords[m_count + 1] = uv[1];
        }
        if (colors) appendColors(colors, 2);
        m_count += 2;
        return;
    }
    if (!reserve(6)) return;
    // Triangles (p0, p1, p2) and (p2, p1, p3).
    appendQuad(m_positions + m_count, positions);
    if (uv) appendQuad(m_texCoords + m_count, uv);
    if (colors) {
        // Colours are first expanded to six vertices on the stack, because appendColors converts
        // whole runs into the stored diffuse format.
        math::float4 six[6];
        appendQuad(six, colors);
        appendColors(six, 6);
    }
    m_count += 6;
}

void RenderBatcher::appendColors(const math::float4* colors, int count) {
    // Colours go through VertexFormat::copyData because the diffuse stream may hold 8-bit
    // components. The write starts at the current vertex's byte offset in that stream.
    const VertexFormat::DataFormat stored =
        m_primitive->vertexFormat().getDataFormat(VertexFormat::DT_DIFFUSE);
    const int size = VertexFormat::getDataSize(stored);
    VertexFormat::copyData(m_colors + static_cast<size_t>(m_count) * size, size, stored, colors,
                           sizeof(math::float4), VertexFormat::DF_V4_32F, count);
}

VertexFormat RenderBatcher::format() const {
    VertexFormat format;
    format.addPosition(VertexFormat::DF_V3_32F);
    if (m_hasTexCoords) format.addTextureCoordinate(VertexFormat::DF_V2_32F);
    // Which diffuse format is used depends on the platform number the context reports.
    if (m_hasColors)
        format.addDiffuse(m_context->platform() == 4 ? VertexFormat::DF_V4_32F
                                                     : VertexFormat::DF_V4_8);
    return format;
}

void RenderBatcher::begin(Type type, Shader* shader, Image* image, bool texCoords, bool colors) {
    m_type = type;
    m_shader = shader;
    m_image = image;
    m_state = m_context->getRenderState2D();
    m_hasTexCoords = texCoords;
    m_hasColors = colors;
}

bool RenderBatcher::reserve(int count) {
    const int needed = m_count + count;
    if (needed <= m_capacity) return true;
    // A batch begins with room for the largest of its kind so far, and grows
    // by doubling.
    const int room = m_primitive ? 2 * m_capacity : m_largest[m_type][m_hasTexCoords][m_hasColors];
    lang::Ptr<Primitive> primitive = m_context->getDynamicPrimitive(
        m_type == TYPE_LINES ? Primitive::PRIM_LINE : Primitive::PRIM_TRI, format(),
        std::max(needed, room), 0);
    if (!primitive) return false;
    unsigned char* streams[3] = {};
    int strides[3] = {};
    const VertexFormat::DataType types[3] = {VertexFormat::DT_POSITION, VertexFormat::DT_TEX0,
                                             VertexFormat::DT_DIFFUSE};
    const bool present[3] = {true, m_hasTexCoords, m_hasColors};
    const unsigned char* old[3] = {reinterpret_cast<unsigned char*>(m_positions),
                                   reinterpret_cast<unsigned char*>(m_texCoords), m_colors};
    for (int i = 0; i < 3; ++i) {
        if (!present[i]) continue;
        primitive->getVertexDataPtr(types[i], &streams[i], &strides[i]);
        const int size =
            VertexFormat::getDataSize(primitive->vertexFormat().getDataFormat(types[i]));
        // The batch's arrays are plain ones inside the primitive's streams.
        if (!streams[i] || strides[i] != size)
            throw GraphicsException(
                lang::Format("A dynamic primitive's vertex streams are not packed"));
        // Vertices already batched are copied over. The old streams are still valid here because
        // m_primitive holds the old primitive until the assignment below.
        if (m_count > 0) std::memcpy(streams[i], old[i], static_cast<size_t>(m_count) * size);
    }
    m_primitive = primitive;
    m_positions = reinterpret_cast<math::float3*>(streams[0]);
    m_texCoords = reinterpret_cast<math::float2*>(streams[1]);
    m_colors = streams[2];
    m_capacity = primitive->vertices();
    return needed <= m_capacity;
}

void RenderBatcher::clearBatch() {
    // The bools index the array as 0 and 1.
    int& largest = m_largest[m_type][m_hasTexCoords][m_hasColors];
    largest = std::max(largest, m_count);
    m_count = 0;
    m_capacity = 0;
    m_positions = nullptr;
    m_texCoords = nullptr;
    m_colors = nullptr;
    m_primitive.reset();
    m_image.reset();
    m_shader.reset();
}

void RenderBatcher::reset() {
    clearBatch();
}

void RenderBatcher::flush() {
    // A flush while another flush runs (m_idle false), or before any begin, does nothing. This is
    // how calls made from inside a flush, such as setClipRect, avoid recursing.
    if (!m_idle || (!m_image && !m_shader)) return;
    // A batch without a shader, or with no vertices, is cleared rather than drawn.
    if (!m_shader || m_count == 0) {
        clearBatch();
        return;
    }
    if (m_type == TYPE_SPRITES) ++m_context->statistics().spriteBatches;
    m_idle = false;
    FlushEnd end([this] {
        clearBatch();
        m_idle = true;
    });

    const int count = m_count;
    lang::Ptr<Primitive> primitive = m_primitive;
    {
        // The vertices are in place; the lock hands them to the GL.
        ContextObject::Lock lock(primitive.ptr(), ContextObject::LOCK_WRITE);
        primitive->setVertexRangeBegin(0);
        primitive->setVertexRangeEnd(count);
    }

    // The batcher is busy, so this does not flush again.
    m_context->setClipRect(m_state.clipRect);

    const int platform = m_context->platform();
    Shader* shader = m_shader.ptr();
    // Every shader setting comes from the state captured at begin, not from the context's current
    // state.
    shader->setFloat("ALPHA_FACTOR", m_state.alphaFactor);
    shader->setFloat("COLOR_SATURATION", m_state.colorSaturation);
    if (m_image) shader->setTexture("BASEMAP", m_image->getTexture());
    primitive->setShader(shader);

    const int passes = shader->begin();
    const math::float4x4 identity(1);
    // The projection is the context projection times the batch's world matrix. Which other
    // matrices are set, and to what, depends on the platform number.
    const math::float4x4 projection = m_context->projectionTransform() * m_state.worldMatrix;
    shader->setMatrix(Shader::PARAM_WORLDTM, identity);
    if (platform == 1 || platform == 3) {
        shader->setMatrix(Shader::PARAM_PROJTM, projection);
    } else if (platform == 4) {
        shader->setMatrix(Shader::PARAM_WORLDTM, m_state.worldMatrix);
        shader->setMatrix(Shader::PARAM_VIEWTM, identity);
        shader->setMatrix(Shader::PARAM_PROJTM, projection);
    } else {
        shader->setMatrix(Shader::PARAM_VIEWTM, identity);
        shader->setMatrix(Shader::PARAM_PROJTM, projection);
    }
    for (int pass = 0; pass < passes; ++pass) {
        shader->beginPass(pass);
        primitive->render();
        shader->endPass();
    }
    shader->end();
}

}  // namespace gr
