/*
 * Stands in for a graphics context: every factory and capture method returns null and the drawing
 * calls do nothing. ready() reports whatever the test put in readyValue, and setTime counts its
 * calls before forwarding to the base. The destructor appends "~context" to a log owned by the
 * caller, so tests can see when the context is freed relative to the other fakes.
 */
#pragma once

#include <gr/Context.h>

#include <string>
#include <vector>

namespace fakes {

// A context that draws nothing, can say it is not ready, counts setTime and
// writes its destruction into the shared log.
class FakeContext : public gr::Context {
public:
    // Built with zero size and portrait orientation. The log is held by reference, so it must
    // outlive this context.
    explicit FakeContext(std::vector<std::string>& log)
        : gr::Context(0, 0, ORIENTATION_PORTRAIT), m_log(log) {}
    ~FakeContext() override { m_log.push_back("~context"); }

    bool ready() const override { return readyValue; }
    void setTime(float t) override {
        ++setTimeCalls;
        // Forwarding keeps the base's stored time in step, and tests read it back through time().
        gr::Context::setTime(t);
    }

    gr::Shader* createShader(const std::string&, int) override { return nullptr; }
    gr::Texture* createTexture(const std::string&) override { return nullptr; }
    gr::Texture* createTexture(int, int, int, const gr::SurfaceFormat&, int) override {
        return nullptr;
    }
    gr::Image* createImage(io::InputStream&, const std::string&) override { return nullptr; }
    gr::Image* createImage(int, int, int, const gr::SurfaceFormat&, int) override {
        return nullptr;
    }
    gr::Primitive* createPrimitive(gr::Primitive::PrimType, const gr::VertexFormat&, int, int,
                                   int) override {
        return nullptr;
    }
    gr::Primitive* getDynamicPrimitive(gr::Primitive::PrimType, const gr::VertexFormat&, int,
                                       int) override {
        return nullptr;
    }
    PlatformType platform() const override { return PLATFORM_GLES1; }
    void present() override {}
    void clear(unsigned, bool, bool, bool) override {}
    void capture(const std::string&) override {}
    void capture(io::OutputStream&, io::FileFormat) override {}
    gr::Image* capture(gr::Image*) override { return nullptr; }

    // Both are public so a test can flip readiness and read the call count directly.
    bool readyValue = true;
    int setTimeCalls = 0;

private:
    std::vector<std::string>& m_log;
};

}  // namespace fakes
