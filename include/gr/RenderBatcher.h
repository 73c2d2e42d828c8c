#pragma once

#include <gr/Image.h>
#include <gr/Primitive.h>
#include <gr/RenderState2D.h>
#include <gr/Shader.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <math/float2.h>
#include <math/float3.h>
#include <math/float4.h>

#include <cstdint>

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
    // render of a sprite quad without colours, drawn under state, the
    // context's current 2D state. A textured sprite that joins the batch and
    // fits is written inline, as most sprites are.
    [[gnu::always_inline]] void renderSprite(Shader* shader, const math::float3* positions,
                                             const math::float2* uv, Image* image,
                                             const RenderState2D& state) {
        if (!uv || m_count == 0 || m_count + 6 > m_capacity ||
            breaksRun(TYPE_SPRITES, shader, uv, nullptr, image, state)) {
            render(TYPE_SPRITES, shader, positions, uv, nullptr, image);
            return;
        }
        ++*m_sprites;
        appendQuad(m_positions + m_count, positions);
        appendQuad(m_texCoords + m_count, uv);
        m_count += 6;
    }
    // Draws and empties the current batch; does nothing while a flush draws.
    void flush();
    // Empties the current batch without drawing.
    void reset();

    Image* getImage() const { return m_image.ptr(); }
    Shader* getShader() const { return m_shader.ptr(); }
    Type type() const { return m_type; }
    int vertexCount() const { return m_count; }
    bool idle() const { return m_idle; }

private:
    // Triangles (c0, c1, c2) and (c2, c1, c3) of a quad's corners.
    template <class T>
    static void appendQuad(T* out, const T* corners) {
        out[0] = corners[0];
        out[1] = corners[1];
        out[2] = corners[2];
        out[3] = corners[2];
        out[4] = corners[1];
        out[5] = corners[3];
    }

    RenderState2D m_state;
    Type m_type;
    Context* m_context;
    lang::Ptr<Image> m_image;
    lang::Ptr<Shader> m_shader;
    // The batch is written straight into a dynamic primitive of the
    // context's pool, which it keeps until the flush, so a flush copies
    // nothing. Texture coordinates and colours are present for every vertex
    // or for none; colours are held in the primitive's stored format.
    lang::Ptr<Primitive> m_primitive;
    math::float3* m_positions;
    math::float2* m_texCoords;
    uint8_t* m_colors;
    int m_count;
    int m_capacity;
    bool m_hasTexCoords;
    bool m_hasColors;
    // The largest batch so far of each type, with and without texture
    // coordinates and colours, asked for when a batch of that kind begins so
    // that steady frames never grow a batch.
    int m_largest[3][2][2];
    bool m_idle;
    // The context's sprite counter, which renderSprite counts inline.
    int* m_sprites;

    // Whether a shape drawn under current ends the batch. Only what a draw
    // call depends on does; the transform was already applied to the
    // corners. Colours and texture coordinates are each given for every
    // vertex of a batch or for none, so that each array holds as many
    // entries as there are positions.
    bool breaksRun(Type type, const Shader* shader, const math::float2* uv,
                   const math::float4* colors, const Image* image,
                   const RenderState2D& current) const {
        return image != m_image.ptr() || shader != m_shader.ptr() || type != m_type ||
               current.clipRect != m_state.clipRect ||
               !(current.alphaFactor == m_state.alphaFactor) ||
               (colors != nullptr) != m_hasColors || (uv != nullptr) != m_hasTexCoords;
    }

    // Starts a batch with the context's current render state, in a pooled
    // primitive of its kind.
    void begin(Type type, Shader* shader, Image* image, bool texCoords, bool colors);
    // Room for count more vertices, in a larger pooled primitive when the
    // batch's is full; false when the context gives no primitive.
    bool reserve(int count);
    void appendColors(const math::float4* colors, int count);
    VertexFormat format() const;
    void clearBatch();
};

}  // namespace gr
