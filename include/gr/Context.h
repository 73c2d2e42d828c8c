#pragma once

#include <gr/GraphicsException.h>
#include <gr/Image.h>
#include <gr/Primitive.h>
#include <gr/Rect.h>
#include <gr/RenderBatcher.h>
#include <gr/RenderState2D.h>
#include <gr/Shader.h>
#include <gr/SurfaceFormat.h>
#include <gr/Texture.h>
#include <gr/VertexFormat.h>
#include <io/FileFormat.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <math/float2.h>
#include <math/float3x4.h>
#include <math/float4x4.h>

#include <cstdint>
#include <string>

namespace io {
class InputStream;
class OutputStream;
}  // namespace io

namespace gr {

// The drawing device. Back ends supply the GPU side (objects, clear, present,
// capture); the 2D drawing, the render state and the stored settings that
// both back ends share live here. A back end overrides a setter only to add
// its GL call and calls the base one too (setViewport, setClipRect and
// setRenderTarget flush the 2D batch there); its destructor calls release2D
// before it lets go of its GL objects.
class Context : public lang::Object {
public:
    // 1 and 3 are landscape: a requested width and height are swapped.
    enum OrientationType : int {
        ORIENTATION_PORTRAIT = 0,
        ORIENTATION_LANDSCAPE_HOME_RIGHT = 1,
        ORIENTATION_PORTRAIT_UPSIDE_DOWN = 2,
        ORIENTATION_LANDSCAPE_HOME_LEFT = 3
    };

    enum PlatformType : int { PLATFORM_GLES1 = 0, PLATFORM_GLES2 = 1 };

    // Bits.
    enum UsageFlags : int {
        USAGE_STATIC = 2,   // files, captures, images made by the context
        USAGE_DYNAMIC = 4,  // kept in client memory
        USAGE_RENDERTARGET = 0x08,
        USAGE_RENDERTARGET_ALT = 0x10  // also a render target
    };

    // Frame counters, zeroed by the game each update.
    struct Statistics {
        int reserved0 = 0;  // kept for the record's shape; no back end changes them
        int reserved1 = 0;
        int vertices = 0;
        int triangles = 0;
        int drawCalls = 0;
        int sprites = 0;
        int spriteBatches = 0;
        int64_t textureBytes = 0;
        int textures = 0;
        int64_t imageBytes = 0;
        int images = 0;

        void reset() { *this = Statistics(); }
    };

    // Brackets a drawn frame: beginScene when made, endScene when it ends.
    class RenderScene {
    public:
        explicit RenderScene(Context* context);
        ~RenderScene();
        RenderScene(const RenderScene&) = delete;
        RenderScene& operator=(const RenderScene&) = delete;

    private:
        lang::Ptr<Context> m_context;
    };

    // The four 2D shaders, made on first use.
    enum Shader2D : int {
        SHADER2D_PLAIN,
        SHADER2D_PLAINALPHA,
        SHADER2D_SPRITE,
        SHADER2D_SPRITEALPHA
    };

    // The size as given, swapped for the landscape orientations.
    Context(int width, int height, OrientationType orientation);
    ~Context() override;

    virtual Shader* createShader(const std::string& name, int flags) = 0;
    virtual Texture* createTexture(const std::string& file) = 0;
    virtual Texture* createTexture(int width, int height, int mipLevels,
                                   const SurfaceFormat& format, int usage) = 0;
    // Throws GraphicsException "Cube textures not supported".
    virtual Texture* createCubeTexture(const std::string& file);
    virtual Image* createImage(io::InputStream& in, const std::string& name) = 0;
    virtual Image* createImage(int width, int height, int mipLevels, const SurfaceFormat& format,
                               int usage) = 0;
    virtual Primitive* createPrimitive(Primitive::PrimType type, const VertexFormat& format,
                                       int vertices, int indices, int usage) = 0;
    // A pooled primitive of this type and format with room for the counts.
    virtual Primitive* getDynamicPrimitive(Primitive::PrimType type, const VertexFormat& format,
                                           int vertices, int indices) = 0;

    virtual void begin2D() {}
    virtual void end2D() {}
    // Colours are 0xAARRGGBB; coordinates in pixels under the 2D render state.
    virtual void drawLine2D(unsigned argb, int x0, int y0, int x1, int y1, int width);
    virtual void drawLine2D(unsigned, int*, int, int) {}
    virtual void drawCircle2D(unsigned, int, int, int, int) {}
    virtual void fillTriangle2D(unsigned, int, int, int, int, int, int) {}
    virtual void fillRect2D(unsigned argb, int x, int y, int width, int height);
    virtual void fillCircle2D(unsigned argb, int x, int y, int radius);
    virtual void texturizeTriangle2D(Image*, const math::float4&, int, int, int, int, int, int) {}
    virtual void texturizeRect2D(Image*, const math::float4&, int, int, int, int) {}
    virtual void texturizeCircle2D(Image*, const math::float4&, int, int, int) {}

    RenderState2D& getRenderState2D() { return m_renderState; }
    virtual const Rect& viewport() const { return m_viewport; }
    virtual SurfaceFormat surfaceFormat() const { return SurfaceFormat::SURFACE_B8G8R8; }
    // The surface size after the orientation swap.
    virtual int width() const { return m_width; }
    virtual int height() const { return m_height; }
    virtual float time() const { return m_time; }
    virtual const math::float3x4& customModelTransform() const { return m_customModelTransform; }
    virtual bool customModelTransformEnabled() const { return m_customModelTransformEnabled; }
    virtual const math::float4x4& projectionTransform() const { return m_projection; }
    virtual const math::float2& getFovScaleBias() const { return m_fovScaleBias; }
    virtual PlatformType platform() const = 0;
    virtual OrientationType orientation() const { return m_orientation; }
    virtual bool ready() const { return true; }
    virtual const std::string& shaderPath() const { return m_shaderPath; }

    virtual void setRenderState2D(const RenderState2D& state) { m_renderState = state; }
    // Flushes and stores; back ends add the GL viewport.
    virtual void setViewport(const Rect& rect);
    // Flushes; back ends add the scissor.
    virtual void setClipRect(const Rect& rect);
    // Flushes and stores the target (null: the screen); back ends bind it.
    virtual void setRenderTarget(Texture* target);
    virtual void setWireframeEnabled(bool) {}
    // Stored; the size follows only through reset.
    virtual void setOrientation(OrientationType orientation) { m_orientation = orientation; }
    virtual void setFovScaleBias(const math::float2& v) { m_fovScaleBias = v; }
    virtual void setCustomModelTransform(const math::float3x4& m) { m_customModelTransform = m; }
    virtual void setCustomModelTransformEnabled(bool e) { m_customModelTransformEnabled = e; }
    virtual void setPerspectiveProjection(float fov, float zNear, float zFar, float aspect);
    virtual void setOrthographicProjection();
    virtual void setProjection(const math::float4x4& m) { m_projection = m; }
    virtual void setTime(float t) { m_time = t; }
    virtual void setShaderPath(const std::string& path) { m_shaderPath = path; }
    // A new size, swapped in landscape; when it changed, a full-size viewport.
    virtual void reset(int width, int height);
    virtual void beginScene() {}
    virtual void endScene() {}
    virtual void reloadShaders() {}
    // Flush, then show the frame.
    virtual void present() = 0;
    virtual void clear(unsigned argb, bool color, bool depth, bool stencil) = 0;
    virtual void capture(const std::string& path) = 0;
    virtual void capture(io::OutputStream& out, io::FileFormat format) = 0;
    // Copies the screen into image (made when null) and returns it.
    virtual Image* capture(Image* image) = 0;
    // Flushes; back ends swap the front face.
    virtual void flipWindingOrder();
    virtual void flush();
    virtual void hibernateContext() {}
    virtual void resumeContext() {}
    virtual void saveCachedState(const std::string&) {}
    virtual void restoreCachedState(const std::string&) {}
    virtual void resetCachedState() {}

    // createImage of the bundle file name.
    Image* createImagefromBundle(const std::string& name);
    bool isTextureShadowingEnabled() const { return m_textureShadowing; }

    Statistics& statistics() { return m_statistics; }
    const Statistics& statistics() const { return m_statistics; }
    RenderBatcher* renderBatcher() const { return m_batcher.ptr(); }
    // The current render target, null for the screen.
    Texture* renderTarget() const { return m_renderTarget; }

    // The 2D shader of a role: made on first use with createShader of the
    // shader path joined with its name, which depends on platform().
    Shader* get2DShader(Shader2D role) {
        Shader* shader = m_shaders2D[role].ptr();
        return shader ? shader : create2DShader(role);
    }
    static const char* get2DShaderName(PlatformType platform, Shader2D role);

    // The 2D transform of the render state: local point q of a shape whose
    // origin is o, to clip space. Without rotate the rotation and the pivot
    // are skipped.
    math::float2 transform2D(const math::float2& origin, const math::float2& local,
                             bool rotate) const {
        return transform2D(origin, local, rotate, static_cast<float>(width()),
                           static_cast<float>(height()));
    }
    // The same on a screen of width x height, for callers that map several
    // points.
    math::float2 transform2D(const math::float2& origin, const math::float2& local, bool rotate,
                             float width, float height) const {
        const RenderState2D& s = m_renderState;
        float rx = local.x - s.pivot.x;
        float ry = local.y - s.pivot.y;
        if (rotate) {
            const float ux = rx, uy = ry;
            rx = s.rotation.m00 * ux + s.rotation.m10 * uy;
            ry = s.rotation.m01 * ux + s.rotation.m11 * uy;
        }
        const float sx = s.scale.x * (s.translation.x + origin.x + s.pivot.x + rx);
        const float sy = s.scale.y * (s.translation.y + origin.y + s.pivot.y + ry);
        return math::float2(2.f * sx / width - 1.f, 1.f - 2.f * sy / height);
    }
    // transform2D without rotate of the corners (0, 0) and (width, height) of
    // a rectangle: the left and right x, then the top and bottom y. Inline and
    // on the stored size, as every sprite comes this way.
    void transformRect2D(const math::float2& origin, float width, float height, float* x,
                         float* y) const {
        const RenderState2D& s = m_renderState;
        const float baseX = s.translation.x + origin.x + s.pivot.x;
        const float baseY = s.translation.y + origin.y + s.pivot.y;
        // The four divisions of transform2D at once; each quotient is the same.
        typedef float Float4 __attribute__((vector_size(16)));
        const Float4 doubled = {2.f * (s.scale.x * (baseX + (0.f - s.pivot.x))),
                                2.f * (s.scale.x * (baseX + (width - s.pivot.x))),
                                2.f * (s.scale.y * (baseY + (0.f - s.pivot.y))),
                                2.f * (s.scale.y * (baseY + (height - s.pivot.y)))};
        const float w = static_cast<float>(m_width);
        const float h = static_cast<float>(m_height);
        const Float4 size = {w, w, h, h};
        const Float4 q = doubled / size;
        x[0] = q[0] - 1.f;
        x[1] = q[1] - 1.f;
        y[0] = 1.f - q[2];
        y[1] = 1.f - q[3];
    }
    // True when the clip-space box of the points lies wholly outside the screen.
    static bool isCulled(const math::float3* points, int count);
    // 0xAARRGGBB to r, g, b, a from 0 to 255.
    static math::float4 toColor255(unsigned argb);

protected:
    // Empties the batch without drawing and drops the 2D shaders; back-end
    // destructors call it before they release their GL objects.
    void release2D();

private:
    Shader* create2DShader(Shader2D role);

    Statistics m_statistics;
    lang::Ptr<RenderBatcher> m_batcher;
    bool m_textureShadowing;
    RenderState2D m_renderState;
    math::float4x4 m_projection;
    math::float3x4 m_customModelTransform;
    bool m_customModelTransformEnabled;
    Rect m_viewport;
    int m_width;
    int m_height;
    OrientationType m_orientation;
    Texture* m_renderTarget;
    float m_time;
    math::float2 m_fovScaleBias;
    std::string m_shaderPath;
    lang::Ptr<Shader> m_shaders2D[4];
};

}  // namespace gr
