#pragma once

#include <gr/Image.h>
#include <gr/RenderState2D.h>
#include <gr/Shader.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <math/float2.h>
#include <math/float3.h>
#include <math/float4.h>

#include <vector>

namespace gr {

class Context;

// Collects 2D quads and lines in clip space and draws each run of like ones
// (same image, shader, type, clip rectangle, alpha factor, and use of
// colours and of texture coordinates) as one dynamic primitive.
class RenderBatcher : public lang::Object {
public:
    enum Type : int { TYPE_LINES = 0, TYPE_QUADS = 1, TYPE_SPRITES = 2 };

    explicit RenderBatcher(Context* context);
    ~RenderBatcher() override;

    // Quads take four of each (top-left, top-right, bottom-left,
    // bottom-right), lines two; uv, colors and image may be null.
    void render(Type type, Shader* shader, const math::float3* positions, const math::float2* uv,
                const math::float4* colors, Image* image);
    // Draws and empties the current batch; does nothing while a flush draws.
    void flush();
    // Empties the current batch without drawing.
    void reset();

    Image* getImage() const { return m_image.ptr(); }
    Shader* getShader() const { return m_shader.ptr(); }
    Type type() const { return m_type; }
    int vertexCount() const { return static_cast<int>(m_positions.size()); }
    bool idle() const { return m_idle; }

private:
    RenderState2D m_state;
    Type m_type;
    Context* m_context;
    lang::Ptr<Image> m_image;
    lang::Ptr<Shader> m_shader;
    std::vector<math::float3> m_positions;
    std::vector<math::float2> m_texCoords;
    std::vector<math::float4> m_colors;
    bool m_idle;

    void add(Type type, Shader* shader, const math::float3* positions, const math::float2* uv,
             const math::float4* colors, Image* image);
    void clearBatch();
};

}  // namespace gr
