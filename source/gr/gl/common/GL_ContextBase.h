#pragma once

#include "GLCallTable.h"

#include <gr/Context.h>
#include <gr/SortBuffer.h>
#include <lang/Ptr.h>
#include <math/float4.h>
#include <math/float4x4.h>

#include <map>
#include <string>
#include <vector>

namespace gr {

// The drawing context over a GL of either back end (B::GL_Context derives
// from this and makes the shaders). Rectangles are turned from the engine's
// top-left pixel coordinates into the GL's bottom-left ones, every GL state
// change goes through the state mirror, frames are shown through the present
// callback.
template <class B>
class GL_ContextBase : public Context {
public:
    typedef typename B::GL_State GL_State;

    ~GL_ContextBase() override;

    // Whole-word match in GL_EXTENSIONS; false for an empty name or one with
    // a blank.
    static bool isExtensionSupported(const char* name);
    // Tests of the branches Mesa does not take: the text isExtensionSupported
    // reads in place of the GL's, until called with null.
    static void overrideExtensions(const char* extensions);
    // GL_MAX_TEXTURE_SIZE of the GL.
    static int maxTextureSize();

    // Sort inputs of the triangle sort.
    void setCameraPosition(const math::float4& p) { m_cameraPosition = p; }
    const math::float4& cameraPosition() const { return m_cameraPosition; }
    const math::float4x4& sortWorldMatrix() const { return m_world; }
    const std::vector<math::float4x4>& boneMatrices() const { return m_bones; }
    SortBuffer& sortBuffer() { return m_sortBuffer; }

    // The framebuffer drawn into: the render target's, else the view's.
    GLuint currentFramebuffer() const;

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

    PlatformType platform() const override { return B::PLATFORM; }

    void setViewport(const Rect& rect) override;
    void setClipRect(const Rect& rect) override;
    void setRenderTarget(Texture* target) override;
    void flipWindingOrder() override;
    void present() override;
    void clear(unsigned argb, bool color, bool depth, bool stencil) override;
    void capture(const std::string& path) override;
    void capture(io::OutputStream& out, io::FileFormat format) override;
    Image* capture(Image* image) override;
    void saveCachedState(const std::string& name) override;
    void restoreCachedState(const std::string& name) override;
    void resetCachedState() override;

    // Called by a render-target texture that goes away while it is the target.
    void forgetRenderTarget(Texture* target);

protected:
    // Loads the GL table and brings the GL and its mirror to the context's
    // defaults.
    GL_ContextBase(int width, int height, OrientationType orientation, void (*present)());

    std::vector<math::float4x4> m_bones;
    math::float4x4 m_world;
    math::float4 m_cameraPosition;
    // The shaders by name.
    std::map<std::string, lang::Ptr<Shader>> m_shaders;

private:
    typedef typename B::gl gl;

    // What the GL of the back end reports, and the text tests put in place
    // of its extensions.
    struct Limits {
        std::string extensions;
        std::string override;
        bool overridden = false;
        int maxTextureSize = 0;
    };
    static Limits& limits();

    SortBuffer m_sortBuffer;
    std::vector<lang::Ptr<typename B::GL_Primitive>> m_pool;
    std::map<std::string, GL_State> m_states;
    GLenum m_frontFace;
    void (*m_present)();

    typename B::GL_Context* self();
    // Height of what is drawn into, for the flip to bottom-left coordinates.
    int targetHeight() const;
    // The pixels of what is drawn into, top row first, A8B8G8R8.
    std::vector<unsigned char> readScreen(int& width, int& height);
};

}  // namespace gr
