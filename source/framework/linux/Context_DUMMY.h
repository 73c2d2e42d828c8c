/*
 * Declares a gr::Context subclass whose overrides stand in for a renderer. The platform given at
 * construction is kept in m_platform and returned by platform(), while the sizes and orientation
 * belong to the base class. The other overrides are defined in Context_DUMMY.cpp, where the
 * creation and capture calls throw and present and clear do nothing.
 */
#pragma once

#include <gr/Context.h>

#include <string>

namespace framework {

// A drawing context without a GPU for headless runs: frames and the clock
// work, and anything that would need a surface fails with a clear error.
class DummyContext : public gr::Context {
public:
    // The width, height and orientation go to gr::Context, and the platform is only stored.
    DummyContext(PlatformType platform, int width, int height, OrientationType orientation);

    gr::Shader* createShader(const std::string& name, int flags) override;
    gr::Texture* createTexture(const std::string& file) override;
    gr::Texture* createTexture(int width, int height, int mipLevels,
                               const gr::SurfaceFormat& format, int usage) override;
    gr::Image* createImage(io::InputStream& in, const std::string& name) override;
    gr::Image* createImage(int width, int height, int mipLevels, const gr::SurfaceFormat& format,
                           int usage) override;
    gr::Primitive* createPrimitive(gr::Primitive::PrimType type, const gr::VertexFormat& format,
                                   int vertices, int indices, int usage) override;
    gr::Primitive* getDynamicPrimitive(gr::Primitive::PrimType type, const gr::VertexFormat& format,
                                       int vertices, int indices) override;
    // Reports back whatever renderer the shell's createContext passed in; no back end checks it.
    PlatformType platform() const override { return m_platform; }
    void present() override;
    void clear(unsigned argb, bool color, bool depth, bool stencil) override;
    void capture(const std::string& path) override;
    void capture(io::OutputStream& out, io::FileFormat format) override;
    gr::Image* capture(gr::Image* image) override;

private:
    // Set once in the constructor and never changed after.
    PlatformType m_platform;
};

}  // namespace framework
