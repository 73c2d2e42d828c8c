#pragma once

#include "GLFunctions.h"
#include "GL_Context.h"

#include <gr/Context.h>
#include <gr/gl/EGLView.h>
#include <gr/gl/gles1.h>
#include <lang/Ptr.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace gr {
namespace gles1 {

// A headless OpenGL ES 1.1 view of 480 x 320 with depth and a context over
// it, made anew for every test.
class GLTest : public ::testing::Test {
protected:
    enum { WIDTH = 480, HEIGHT = 320 };

public:
    struct RGBA {
        int r, g, b, a;
    };

protected:
    void SetUp() override;
    void TearDown() override;

    // The view's pixels now (the batch is drawn first), top row first.
    std::vector<uint8_t> screen();
    RGBA pixel(const std::vector<uint8_t>& pixels, int x, int y, int width = WIDTH) const;
    RGBA pixel(int x, int y);
    GL_Context* gl() const { return static_cast<GL_Context*>(m_context.ptr()); }

    lang::Ptr<EGLView> m_view;
    lang::Ptr<Context> m_context;

public:
    static int s_presents;
};

::testing::AssertionResult near(const GLTest::RGBA& actual, const GLTest::RGBA& expected,
                                int tolerance);

}  // namespace gles1
}  // namespace gr
