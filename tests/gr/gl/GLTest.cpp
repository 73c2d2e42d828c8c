/*
 * Sets up every GL test. SetUp makes a fresh headless EGL view and a GL ES 1 context over it,
 * counting presents, and TearDown releases both. screen flushes batched drawing, then reads the
 * view back as RGBA bytes. pixel indexes such a buffer, and near compares two pixels channel by
 * channel within a tolerance.
 */
#include "GLTest.h"

#include <cstdio>
#include <cstdlib>

namespace gr {
namespace gles1 {

int GLTest::s_presents = 0;

namespace {

void countPresent() {
    ++GLTest::s_presents;
}

}  // namespace

void GLTest::SetUp() {
    s_presents = 0;
    // The override is cleared here and in TearDown, so an extension list set by one test never
    // reaches the next.
    GL_Context::overrideExtensions(nullptr);
    m_view = new EGLView(WIDTH, HEIGHT, 32, true);
    m_context = GL_createContext(WIDTH, HEIGHT, Context::ORIENTATION_PORTRAIT, &countPresent);
}

void GLTest::TearDown() {
    m_context.reset();
    m_view.reset();
    GL_Context::overrideExtensions(nullptr);
}

std::vector<uint8_t> GLTest::screen() {
    m_context->flush();
    std::vector<uint8_t> pixels(static_cast<size_t>(m_view->width()) * m_view->height() * 4);
    m_view->readPixels(pixels.data());
    return pixels;
}

GLTest::RGBA GLTest::pixel(const std::vector<uint8_t>& pixels, int x, int y, int width) const {
    // Each pixel takes four bytes and each row takes width pixels: at x 2, y 1 and width 480, the
    // pixel starts at byte (480 + 2) * 4 = 1928.
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return RGBA{p[0], p[1], p[2], p[3]};
}

GLTest::RGBA GLTest::pixel(int x, int y) {
    return pixel(screen(), x, y);
}

::testing::AssertionResult near(const GLTest::RGBA& a, const GLTest::RGBA& e, int tolerance) {
    // Every channel, alpha included, must lie within the tolerance inclusive, so a tolerance of 0
    // means an exact match.
    if (std::abs(a.r - e.r) <= tolerance && std::abs(a.g - e.g) <= tolerance &&
        std::abs(a.b - e.b) <= tolerance && std::abs(a.a - e.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << a.r << ", " << a.g << ", " << a.b << ", " << a.a << ") is not within "
           << tolerance << " of (" << e.r << ", " << e.g << ", " << e.b << ", " << e.a << ")";
}

}  // namespace gles1
}  // namespace gr
