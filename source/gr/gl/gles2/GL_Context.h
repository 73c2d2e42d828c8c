#pragma once

#include "GL_State.h"

#include <gr/Context.h>
#include <gr/SortBuffer.h>
#include <lang/Ptr.h>
#include <math/float4.h>
#include <math/float4x4.h>

#include <map>
#include <string>
#include <vector>

namespace gr {
namespace gles2 {

class GL_Primitive;

// The OpenGL ES 2.0 drawing context. Rectangles are turned from the engine's
// top-left pixel coordinates into the GL's bottom-left ones, every GL state
// change goes through the state mirror, frames are shown through the present
// callback. Shaders are effect files with GLSL programs; matrices reach them
// as parameters.
class GL_Context : public Context {
public:
    GL_Context(int width, int height, OrientationType orientation, void (*present)());
    ~GL_Context() override;

    // Whole-word match in GL_EXTENSIONS; false for an empty name or one with
    // a blank.
    static bool isExtensionSupported(const char* name);
    // Tests of the branches Mesa does not take: the text isExtensionSupported
    // reads in place of the GL's, until called with null.
    static void overrideExtensions(const char* extensions);
    // GL_MAX_TEXTURE_SIZE of the GL.
    static int maxTextureSize();

    // Sort inputs of the triangle sort, set by the shaders whose sort mode
    // is not none.
    void setCameraPosition(const math::float4& p) { m_cameraPosition = p; }
    void setSortWorldMatrix(const math::float4x4& m) { m_world = m; }
    void setBoneMatrices(const std::vector<math::float4x4>& bones) { m_bones = bones; }
    const math::float4& cameraPosition() const { return m_cameraPosition; }
    const math::float4x4& sortWorldMatrix() const { return m_world; }
    const std::vector<math::float4x4>& boneMatrices() const { return m_bones; }
    SortBuffer& sortBuffer() { return m_sortBuffer; }

    // The framebuffer drawn into: the render target's, else the view's.
    GLuint currentFramebuffer() const;

    // The effect of the base name of name, read on first use from
    // "<directory of name>/<base name>.fx": the first caller gets the
    // registered effect itself, later ones clones of it.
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

    PlatformType platform() const override { return PLATFORM_GLES2; }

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

private:
    std::vector<math::float4x4> m_bones;
    math::float4x4 m_world;
    math::float4 m_cameraPosition;
    SortBuffer m_sortBuffer;
    std::map<std::string, lang::Ptr<Shader>> m_shaders;
    std::vector<lang::Ptr<GL_Primitive>> m_pool;
    std::map<std::string, GL_State> m_states;
    GLenum m_frontFace;
    void (*m_present)();

    // Height of what is drawn into, for the flip to bottom-left coordinates.
    int targetHeight() const;
    // The pixels of what is drawn into, top row first, A8B8G8R8.
    std::vector<unsigned char> readScreen(int& width, int& height);
};

}  // namespace gles2
}  // namespace gr
