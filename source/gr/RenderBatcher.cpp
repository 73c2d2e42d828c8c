#include <gr/Context.h>
#include <gr/RenderBatcher.h>

#include <functional>
#include <utility>

namespace gr {

namespace {

// Restores the batcher to empty and idle however a flush ends, so a shader
// or primitive that throws does not leave it stuck mid-flush.
class FlushEnd {
public:
    explicit FlushEnd(std::function<void()> end) : m_end(std::move(end)) {}
    ~FlushEnd() { m_end(); }

private:
    std::function<void()> m_end;
};

}  // namespace

RenderBatcher::RenderBatcher(Context* context)
    : m_type(TYPE_SPRITES),
      m_context(context),
      m_idle(true),
      m_sprites(&context->statistics().sprites) {}

RenderBatcher::~RenderBatcher() = default;

void RenderBatcher::render(Type type, Shader* shader, const math::float3* positions,
                           const math::float2* uv, const math::float4* colors, Image* image) {
    if (type == TYPE_SPRITES) ++*m_sprites;
    if (!m_positions.empty() &&
        breaksRun(type, shader, uv, colors, image, m_context->getRenderState2D()))
        flush();
    if (m_positions.empty()) begin(type, shader, image);
    if (type == TYPE_LINES) {
        math::float3* p = m_positions.append(2);
        p[0] = positions[0];
        p[1] = positions[1];
        if (uv) {
            math::float2* t = m_texCoords.append(2);
            t[0] = uv[0];
            t[1] = uv[1];
        }
        if (colors) {
            math::float4* c = m_colors.append(2);
            c[0] = colors[0];
            c[1] = colors[1];
        }
        return;
    }
    // Triangles (p0, p1, p2) and (p2, p1, p3).
    appendQuad(m_positions.append(6), positions);
    if (uv) appendQuad(m_texCoords.append(6), uv);
    if (colors) appendQuad(m_colors.append(6), colors);
}

void RenderBatcher::begin(Type type, Shader* shader, Image* image) {
    m_type = type;
    m_shader = shader;
    m_image = image;
    m_state = m_context->getRenderState2D();
}

void RenderBatcher::clearBatch() {
    m_positions.clear();
    m_texCoords.clear();
    m_colors.clear();
    m_image.reset();
    m_shader.reset();
}

void RenderBatcher::reset() {
    clearBatch();
}

void RenderBatcher::flush() {
    if (!m_idle || (!m_image && !m_shader)) return;
    if (!m_shader || m_positions.empty()) {
        clearBatch();
        return;
    }
    if (m_type == TYPE_SPRITES) ++m_context->statistics().spriteBatches;
    m_idle = false;
    FlushEnd end([this] {
        clearBatch();
        m_idle = true;
    });

    const int platform = m_context->platform();
    const int count = static_cast<int>(m_positions.size());
    VertexFormat format;
    format.addPosition(VertexFormat::DF_V3_32F);
    if (!m_texCoords.empty()) format.addTextureCoordinate(VertexFormat::DF_V2_32F);
    if (!m_colors.empty())
        format.addDiffuse(platform == 4 ? VertexFormat::DF_V4_32F : VertexFormat::DF_V4_8);

    lang::Ptr<Primitive> primitive = m_context->getDynamicPrimitive(
        m_type == TYPE_LINES ? Primitive::PRIM_LINE : Primitive::PRIM_TRI, format, count, 0);
    if (!primitive) return;
    {
        ContextObject::Lock lock(primitive.ptr(), ContextObject::LOCK_WRITE);
        primitive->setVertexData(VertexFormat::DT_POSITION, 0, m_positions.data(),
                                 VertexFormat::DF_V3_32F, count);
        if (!m_texCoords.empty())
            primitive->setVertexData(VertexFormat::DT_TEX0, 0, m_texCoords.data(),
                                     VertexFormat::DF_V2_32F, count);
        if (!m_colors.empty())
            primitive->setVertexData(VertexFormat::DT_DIFFUSE, 0, m_colors.data(),
                                     VertexFormat::DF_V4_32F, count);
        primitive->setVertexRangeBegin(0);
        primitive->setVertexRangeEnd(count);
    }

    // The batcher is busy, so this does not flush again.
    m_context->setClipRect(m_state.clipRect);

    Shader* shader = m_shader.ptr();
    shader->setFloat("ALPHA_FACTOR", m_state.alphaFactor);
    shader->setFloat("COLOR_SATURATION", m_state.colorSaturation);
    if (m_image) shader->setTexture("BASEMAP", m_image->getTexture());
    primitive->setShader(shader);

    const int passes = shader->begin();
    const math::float4x4 identity(1);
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
