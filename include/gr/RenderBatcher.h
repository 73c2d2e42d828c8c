#pragma once

#include <gr/Image.h>
#include <gr/RenderState2D.h>
#include <gr/Shader.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <math/float2.h>
#include <math/float3.h>
#include <math/float4.h>

#include <cstddef>
#include <memory>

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
    // context's current 2D state. A textured sprite that joins the batch is
    // added inline, as most sprites are.
    void renderSprite(Shader* shader, const math::float3* positions, const math::float2* uv,
                      Image* image, const RenderState2D& state) {
        if (!uv || m_positions.empty() ||
            breaksRun(TYPE_SPRITES, shader, uv, nullptr, image, state)) {
            render(TYPE_SPRITES, shader, positions, uv, nullptr, image);
            return;
        }
        ++*m_sprites;
        appendQuad(m_positions.append(6), positions);
        appendQuad(m_texCoords.append(6), uv);
    }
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
    // A growable array that keeps its capacity when emptied and hands out
    // room for several elements at once.
    template <class T>
    class VertexArray {
    public:
        T* append(size_t count) {
            if (m_size + count > m_capacity) grow(m_size + count);
            T* room = m_data.get() + m_size;
            m_size += count;
            return room;
        }
        void clear() { m_size = 0; }
        bool empty() const { return m_size == 0; }
        size_t size() const { return m_size; }
        const T* data() const { return m_data.get(); }

    private:
        void grow(size_t needed) {
            size_t capacity = m_capacity ? m_capacity * 2 : 1536;
            while (capacity < needed) capacity *= 2;
            std::unique_ptr<T[]> data(new T[capacity]);
            for (size_t i = 0; i < m_size; ++i) data[i] = m_data[i];
            m_data = std::move(data);
            m_capacity = capacity;
        }

        std::unique_ptr<T[]> m_data;
        size_t m_size = 0;
        size_t m_capacity = 0;
    };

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
    VertexArray<math::float3> m_positions;
    VertexArray<math::float2> m_texCoords;
    VertexArray<math::float4> m_colors;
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
               (colors != nullptr) != !m_colors.empty() || (uv != nullptr) != !m_texCoords.empty();
    }

    // Starts a batch with the context's current render state.
    void begin(Type type, Shader* shader, Image* image);
    void clearBatch();
};

}  // namespace gr
