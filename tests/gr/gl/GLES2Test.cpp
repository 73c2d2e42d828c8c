/*
 * Shared setup and pixel helpers for the GLES 2 tests. SetUp clears any extension override, turns
 * real GL calls on and points the bundle at the sample data before it builds a 480 x 320 EGL view
 * and a context over it. TearDown releases the context before the view and restores those globals.
 */
#include "GLES2Test.h"

#include <gr/gl/gles2.h>
#include <io/detail.h>

#include <cstdlib>

namespace gr {
namespace gles2 {

namespace {

// Present callback for the context; it does nothing, as frames are read back with readPixels.
void noPresent() {}

}  // namespace

::testing::AssertionResult near(const RGBA& a, const RGBA& e, int tolerance) {
    // Each channel is compared on its own, so a tolerance of 2 accepts (128, 0, 0, 191) against
    // (128, 0, 0, 193).
    if (std::abs(a.r - e.r) <= tolerance && std::abs(a.g - e.g) <= tolerance &&
        std::abs(a.b - e.b) <= tolerance && std::abs(a.a - e.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << a.r << ", " << a.g << ", " << a.b << ", " << a.a << ") is not within "
           << tolerance << " of (" << e.r << ", " << e.g << ", " << e.b << ", " << e.a << ")";
}

RGBA pixel(const std::vector<uint8_t>& pixels, int x, int y, int width) {
    // Row-major, four bytes a pixel: (2, 1) in rows of width 480 starts at byte (1 * 480 + 2) * 4
    // = 1928.
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return RGBA{p[0], p[1], p[2], p[3]};
}

std::string sampleDataFolder() {
    return std::string(KB_SOURCE_DIR) + "/data/sample";
}

void GLES2Test::SetUp() {
    GL_Context::overrideExtensions(nullptr);
    GLFunctions::setNull(false);
    io::detail::setBundlePath(sampleDataFolder());
    m_view = new EGLView(WIDTH, HEIGHT, 32, true, std::vector<int>(1, 1));
    // Ends the test if the view did not pick renderer 1, the one choice passed to it.
    ASSERT_EQ(1, m_view->selectedRenderer());
    m_context = GL_createContext(WIDTH, HEIGHT, Context::ORIENTATION_PORTRAIT, &noPresent);
    m_context->setShaderPath("shaders/");
}

void GLES2Test::TearDown() {
    // The context goes first, while the view it draws into still exists.
    m_context.reset();
    m_view.reset();
    GL_Context::overrideExtensions(nullptr);
    io::detail::setBundlePath(".");
}

std::vector<uint8_t> GLES2Test::screen() {
    m_context->flush();
    std::vector<uint8_t> pixels(static_cast<size_t>(m_view->width()) * m_view->height() * 4);
    m_view->readPixels(pixels.data());
    return pixels;
}

RGBA GLES2Test::pixel(int x, int y) {
    return gles2::pixel(screen(), x, y, WIDTH);
}

}  // namespace gles2
}  // namespace gr
