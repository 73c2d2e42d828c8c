/*
 * Tests the GLES 1 primitive path: the context's pool of dynamic primitives, drawing from client
 * arrays or indices, the statistics a draw records, and uploads to buffer objects when a write
 * lock is released. The fixture fills a six-vertex coloured quad over the left half of the screen
 * and draws it through the sprite-plain shader's passes. Results are read back as pixels or
 * counted through GLFunctions, and the shared GL_State::sm_current cache shows which buffers are
 * bound.
 */
#include "GLTest.h"
#include "GL_Primitive.h"
#include "GL_State.h"

namespace gr {
namespace gles1 {
namespace {

class GLPrimitiveTest : public GLTest {
protected:
    // Positions as three 32-bit floats plus a four-byte diffuse colour; fill hands colours in as
    // DF_V4_32F, a different format from the stored DF_V4_8.
    VertexFormat colored() const {
        VertexFormat f;
        f.addPosition(VertexFormat::DF_V3_32F);
        f.addDiffuse(VertexFormat::DF_V4_8);
        return f;
    }

    // A quad over the left half of the screen in clip space, as two
    // triangles of the given colour (0 to 255).
    void fill(Primitive* p, const math::float4& color) {
        // Clip-space x from -1 to 0 is the left half, so on a 480-wide screen pixel x 100 is
        // inside and 300 outside.
        const math::float3 pos[6] = {{-1, 1, 0},  {0, 1, 0}, {-1, -1, 0},
                                     {-1, -1, 0}, {0, 1, 0}, {0, -1, 0}};
        const math::float4 col[6] = {color, color, color, color, color, color};
        // Vertex data is written under a write lock, which is released at the end of the scope.
        ContextObject::Lock lock(p, ContextObject::LOCK_WRITE);
        p->setVertexData(VertexFormat::DT_POSITION, 0, pos, VertexFormat::DF_V3_32F, 6);
        p->setVertexData(VertexFormat::DT_DIFFUSE, 0, col, VertexFormat::DF_V4_32F, 6);
    }

    void draw(Primitive* p) {
        lang::Ptr<Shader> shader = m_context->createShader("sprite-plain", 0);
        p->setShader(shader.ptr());
        // begin returns the pass count, and each pass renders the primitive once between beginPass
        // and endPass.
        const int passes = shader->begin();
        for (int i = 0; i < passes; ++i) {
            shader->beginPass(i);
            p->render();
            shader->endPass();
        }
        shader->end();
    }
};

TEST_F(GLPrimitiveTest, PoolRoundsUpToMultiplesOf32AndReuses) {
    const VertexFormat f = colored();
    // Requests round up to a multiple of 32: 40 becomes 64, 60 fits the same 64, and 65 needs 96.
    // Another primitive type gets its own entry.
    Primitive* a = m_context->getDynamicPrimitive(Primitive::PRIM_TRI, f, 40, 0);
    EXPECT_EQ(64, a->vertices());
    EXPECT_EQ(0, a->indices());
    EXPECT_EQ(a, m_context->getDynamicPrimitive(Primitive::PRIM_TRI, f, 60, 0));
    Primitive* b = m_context->getDynamicPrimitive(Primitive::PRIM_TRI, f, 65, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(96, b->vertices());
    EXPECT_NE(a, m_context->getDynamicPrimitive(Primitive::PRIM_LINE, f, 10, 0));
    // Primitives from the pool report dynamic usage.
    EXPECT_EQ(Context::USAGE_DYNAMIC, static_cast<GL_Primitive*>(a)->usage());
}

TEST_F(GLPrimitiveTest, ClientArraysDrawAndCountTheDraw) {
    m_context->clear(0xFF000000, true, true, false);
    lang::Ptr<Primitive> p =
        m_context->createPrimitive(Primitive::PRIM_TRI, colored(), 6, 0, Context::USAGE_STATIC);
    fill(p.ptr(), math::float4(0, 255, 0, 255));
    // Reset after the clear so that only the draw below is counted.
    m_context->statistics().reset();
    draw(p.ptr());
    const Context::Statistics& stats = m_context->statistics();
    EXPECT_EQ(6, stats.vertices);
    EXPECT_EQ(4, stats.triangles);  // the vertex count less two, as counted for lists too
    EXPECT_EQ(1, stats.drawCalls);
    std::vector<uint8_t> s = screen();
    EXPECT_TRUE(near(pixel(s, 100, 100), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(s, 300, 100), {0, 0, 0, 255}, 0));
    // Client arrays are switched off again once the draw is done.
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
}

TEST_F(GLPrimitiveTest, IndexedDrawsCountTrianglesFromIndices) {
    lang::Ptr<Primitive> p =
        m_context->createPrimitive(Primitive::PRIM_TRI, colored(), 6, 6, Context::USAGE_STATIC);
    fill(p.ptr(), math::float4(255, 0, 0, 255));
    {
        // Indices 0 to 5 give two triangles, counted from the six indices rather than from the
        // vertices.
        const int idx[6] = {0, 1, 2, 3, 4, 5};
        ContextObject::Lock lock(p.ptr(), ContextObject::LOCK_WRITE);
        p->setIndices(0, idx, 6);
    }
    m_context->statistics().reset();
    draw(p.ptr());
    EXPECT_EQ(2, m_context->statistics().triangles);
    EXPECT_TRUE(near(pixel(100, 100), {255, 0, 0, 255}, 0));
}

TEST_F(GLPrimitiveTest, BufferObjectsUploadOnWriteUnlocksAndAreForgottenWhenDeleted) {
    // Mesa reports buffer objects only as core functions; the extension
    // text turns the buffer path on.
    GL_Context::overrideExtensions("GL_OES_vertex_buffer_object");
    lang::Ptr<Primitive> p =
        m_context->createPrimitive(Primitive::PRIM_TRI, colored(), 6, 6, Context::USAGE_STATIC);
    ASSERT_EQ(Context::USAGE_STATIC, static_cast<GL_Primitive*>(p.ptr())->usage());
    GLFunctions::resetCalls();
    // A read lock uploads nothing when it is released.
    p->lock(ContextObject::LOCK_READ);
    p->unlock();
    EXPECT_EQ(0u, GLFunctions::calls(GLFunctions::CALL_glBufferData));
    // A write lock that skips indices uploads two buffers on unlock, one per vertex stream.
    p->lock(static_cast<ContextObject::LockType>(ContextObject::LOCK_WRITE |
                                                 ContextObject::LOCK_SKIP_INDICES));
    p->unlock();
    EXPECT_EQ(2u, GLFunctions::calls(GLFunctions::CALL_glBufferData));  // positions, colours
    fill(p.ptr(), math::float4(0, 0, 255, 255));
    {
        const int idx[6] = {0, 1, 2, 3, 4, 5};
        ContextObject::Lock lock(p.ptr(), ContextObject::LOCK_WRITE);
        p->setIndices(0, idx, 6);
    }
    // The two write locks since then, fill's and the index lock, upload three buffers each, taking
    // the count from 2 to 8.
    EXPECT_EQ(8u, GLFunctions::calls(GLFunctions::CALL_glBufferData));  // + 3 + 3
    m_context->clear(0xFF000000, true, true, false);
    draw(p.ptr());
    EXPECT_TRUE(near(pixel(100, 100), {0, 0, 255, 255}, 0));
    EXPECT_NE(0u, GL_State::sm_current.arrayBuffer);
    // Releasing the last reference deletes the buffers, and the cache forgets them, so both
    // bindings read 0.
    p.reset();
    EXPECT_EQ(0u, GL_State::sm_current.arrayBuffer);
    EXPECT_EQ(0u, GL_State::sm_current.elementArrayBuffer);
}

}  // namespace
}  // namespace gles1
}  // namespace gr
