/*
 * Implements the headless context, in which each factory method and each capture throws a
 * gr::GraphicsException through the local unavailable helper, naming the call that failed. present
 * and clear do nothing and return, so a frame that only clears and presents runs to its end. The
 * constructor hands the size and orientation to gr::Context and keeps the platform for platform().
 */
#include "Context_DUMMY.h"

#include <gr/GraphicsException.h>
#include <lang/Format.h>

namespace framework {

namespace {

// Being [[noreturn]], this lets the pointer-returning overrides below end on the call with no
// return statement.
[[noreturn]] void unavailable(const char* operation) {
    throw gr::GraphicsException(
        lang::Format("{0} needs a drawing surface; the headless context has none", operation));
}

}  // namespace

DummyContext::DummyContext(PlatformType platform, int width, int height,
                           OrientationType orientation)
    : gr::Context(width, height, orientation), m_platform(platform) {}

gr::Shader* DummyContext::createShader(const std::string&, int) {
    unavailable("createShader");
}

gr::Texture* DummyContext::createTexture(const std::string&) {
    unavailable("createTexture");
}

gr::Texture* DummyContext::createTexture(int, int, int, const gr::SurfaceFormat&, int) {
    unavailable("createTexture");
}

gr::Image* DummyContext::createImage(io::InputStream&, const std::string&) {
    unavailable("createImage");
}

gr::Image* DummyContext::createImage(int, int, int, const gr::SurfaceFormat&, int) {
    unavailable("createImage");
}

gr::Primitive* DummyContext::createPrimitive(gr::Primitive::PrimType, const gr::VertexFormat&, int,
                                             int, int) {
    unavailable("createPrimitive");
}

gr::Primitive* DummyContext::getDynamicPrimitive(gr::Primitive::PrimType, const gr::VertexFormat&,
                                                 int, int) {
    unavailable("getDynamicPrimitive");
}

// Succeeds silently, so a frame that presents without drawing raises no error.
void DummyContext::present() {}

// The colour and the three clear flags are ignored; nothing is drawn, so nothing needs clearing.
void DummyContext::clear(unsigned, bool, bool, bool) {}

void DummyContext::capture(const std::string&) {
    unavailable("capture");
}

void DummyContext::capture(io::OutputStream&, io::FileFormat) {
    unavailable("capture");
}

gr::Image* DummyContext::capture(gr::Image*) {
    unavailable("capture");
}

}  // namespace framework
