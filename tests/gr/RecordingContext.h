#pragma once

#include <gr/Context.h>
#include <gr/DIPrimitive.h>
#include <gr/Image.h>
#include <gr/Shader.h>
#include <gr/Texture.h>
#include <lang/Ptr.h>
#include <math/float2.h>
#include <math/float3.h>
#include <math/float4.h>
#include <math/float4x4.h>

#include <map>
#include <string>
#include <vector>

namespace gr {

class RecordingContext;

// A shader that keeps every parameter it is given. begin() flushes the 2D
// batch, as every shader does, and gives one pass.
class RecordingShader : public Shader {
public:
    RecordingShader(RecordingContext* context, const std::string& name);

    Shader* clone() const override;
    void setTechnique(const char* name) override { m_technique = name ? name : ""; }
    bool hasTechnique(const char*) const override { return true; }
    void setTexture(ParamType param, BaseTexture* texture) override;
    void setTexture(const char* name, BaseTexture* texture) override;
    void setMatrix(ParamType param, const math::float4x4& value) override;
    void setMatrix(const char* name, const math::float4x4& value) override;
    void setMatrixArray(ParamType param, math::float4x4** values, int count) override;
    void setVector(ParamType param, const math::float4& value) override;
    void setVector(const char* name, const math::float4& value) override;
    void setFloat(ParamType param, float value) override;
    void setFloat(const char* name, float value) override;
    BaseTexture* getTexture(const char* name) const override;
    math::float4x4 getMatrix(const char* name) const override;
    math::float4 getVector(const char* name) const override;
    float getFloat(const char* name) const override;
    int begin() override;
    void beginPass(int pass) override;
    void endPass() override;
    void end() override;
    void setName(const std::string& name) override { m_name = name; }
    void setSort(SortType sort) override { m_sort = sort; }
    int priority() const override { return 0; }
    SortType sort() const override { return m_sort; }
    bool enabled() const override { return true; }
    const std::string& name() const override { return m_name; }

    bool hasFloat(const char* name) const { return m_floats.count(name) != 0; }
    int begins() const { return m_begins; }
    int pass() const { return m_pass; }
    const std::string& technique() const { return m_technique; }

private:
    RecordingContext* m_context;
    std::string m_name;
    std::string m_technique;
    SortType m_sort;
    std::map<std::string, BaseTexture*> m_textures;
    std::map<std::string, math::float4x4> m_matrices;
    std::map<std::string, math::float4> m_vectors;
    std::map<std::string, float> m_floats;
    int m_begins;
    int m_pass;
};

// A texture in memory: level 0 keeps the bytes of the last upload, rows
// packed.
class RecordingTexture : public Texture {
public:
    RecordingTexture(int width, int height, int mipLevels, const SurfaceFormat& format, int usage);

    int width() const override { return m_width; }
    int height() const override { return m_height; }
    SurfaceFormat format() const override { return m_format; }
    void blt(int x, int y, const void* data, int pitch, int mipLevel, int width, int height,
             const SurfaceFormat& format) override;
    void clear() override {}
    void getData(void** data, int* pitch) override;

    int mipLevels() const { return m_mipLevels; }
    int usage() const { return m_usage; }
    int blts() const { return m_blts; }
    const std::vector<unsigned char>& pixels() const { return m_pixels; }

private:
    int m_width;
    int m_height;
    int m_mipLevels;
    SurfaceFormat m_format;
    int m_usage;
    int m_blts;
    std::vector<unsigned char> m_pixels;
};

class RecordingImage : public Image {
public:
    RecordingImage(Context* context, int width, int height, RecordingTexture* texture);

    void blt(int x, int y, const void* data, int pitch, int mipLevel, int width, int height,
             const SurfaceFormat& format) override;
    SurfaceFormat format() const override { return m_texture->format(); }
    void getData(void** data, int* pitch) override { m_texture->getData(data, pitch); }
    Texture* getTexture() const override { return m_texture.ptr(); }
    RecordingTexture* recordingTexture() const { return m_texture.ptr(); }

private:
    lang::Ptr<RecordingTexture> m_texture;
};

// A primitive whose render() records a draw in its context.
class RecordingPrimitive : public DIPrimitive {
public:
    RecordingPrimitive(RecordingContext* context, PrimType type, const VertexFormat& format,
                       int vertices, int indices, int usage);

    void setShader(Shader* shader) override { m_shader = shader; }
    Shader* shader() const override { return m_shader.ptr(); }
    PrimType type() const override { return m_type; }
    void lock(LockType type) override;
    void unlock() override;
    void render() override;

    int usage() const { return m_usage; }
    int lockType() const { return m_lockType; }
    int locks() const { return m_locks; }

private:
    RecordingContext* m_context;
    PrimType m_type;
    lang::Ptr<Shader> m_shader;
    int m_usage;
    int m_lockType;
    int m_locks;
};

// A drawing context without a GPU for tests: each primitive draw is kept
// with its vertices, shader, texture and state; everything else is done
// simply. Image files are not decoded: a PNG gets the size of its header,
// anything else 1 x 1.
class RecordingContext : public Context {
public:
    // One primitive draw as the GPU would receive it.
    struct Draw {
        Primitive::PrimType type = Primitive::PRIM_TRI;
        std::string shader;            // the shader's name
        lang::Ptr<Texture> texture;    // its "BASEMAP", or null
        float alphaFactor = 1;         // its "ALPHA_FACTOR"
        float colorSaturation = 1;     // its "COLOR_SATURATION"
        math::float4x4 projection{1};  // its PROJTM
        int pass = 0;
        Rect clipRect;                        // the scissor in effect
        RenderState2D renderState;            // the context's state at the draw
        std::vector<math::float3> positions;  // the drawn vertex range
        std::vector<math::float2> texCoords;  // set 0, when present
        std::vector<math::float4> colors;     // 0..255 as the GPU reads them, when present
        std::vector<int> indices;             // the drawn index range, when indexed

        int vertexCount() const { return static_cast<int>(positions.size()); }
    };

    struct Clear {
        unsigned argb;
        bool color;
        bool depth;
        bool stencil;
    };

    explicit RecordingContext(int width = 480, int height = 320,
                              OrientationType orientation = ORIENTATION_PORTRAIT,
                              PlatformType platform = PLATFORM_GLES1);
    ~RecordingContext() override;

    Shader* createShader(const std::string& name, int flags) override;
    Texture* createTexture(const std::string& file) override;
    Texture* createTexture(int width, int height, int mipLevels, const SurfaceFormat& format,
                           int usage) override;
    Image* createImage(io::InputStream& in, const std::string& name) override;
    Image* createImage(int width, int height, int mipLevels, const SurfaceFormat& format,
                       int usage) override;
    Primitive* createPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices,
                               int indices, int usage) override;
    Primitive* getDynamicPrimitive(Primitive::PrimType type, const VertexFormat& format,
                                   int vertices, int indices) override;
    PlatformType platform() const override { return m_platform; }
    void setClipRect(const Rect& rect) override;
    void present() override;
    void clear(unsigned argb, bool color, bool depth, bool stencil) override;
    void capture(const std::string& path) override;
    void capture(io::OutputStream& out, io::FileFormat format) override;
    Image* capture(Image* image) override;

    const std::vector<Draw>& draws() const { return m_draws; }
    // Off: draws keep everything but their vertices and indices (for benchmarks).
    void setRecordVertices(bool record) { m_recordVertices = record; }
    void clearDraws() { m_draws.clear(); }
    const std::vector<Clear>& clears() const { return m_clears; }
    int presents() const { return m_presents; }
    int captures() const { return m_captures; }
    // The shader names asked of createShader, in order.
    const std::vector<std::string>& createdShaders() const { return m_createdShaders; }
    // The file and stream names loaded, in order.
    const std::vector<std::string>& loadedFiles() const { return m_loadedFiles; }
    int dynamicPrimitives() const { return static_cast<int>(m_pool.size()); }
    const Rect& clipRect() const { return m_clipRect; }

    void recordDraw(RecordingPrimitive& primitive);

private:
    PlatformType m_platform;
    Rect m_clipRect;
    std::vector<Draw> m_draws;
    std::vector<Clear> m_clears;
    std::vector<std::string> m_createdShaders;
    std::vector<std::string> m_loadedFiles;
    std::vector<lang::Ptr<RecordingPrimitive>> m_pool;
    int m_presents;
    int m_captures;
    bool m_recordVertices;
};

}  // namespace gr
