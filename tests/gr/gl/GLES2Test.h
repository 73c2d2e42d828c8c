#pragma once

#include "gles2/GLFunctions.h"
#include "gles2/GL_Context.h"

#include <gr/Context.h>
#include <gr/gl/EGLView.h>
#include <lang/Ptr.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gr {
namespace gles2 {

struct RGBA {
    int r, g, b, a;
};

::testing::AssertionResult near(const RGBA& actual, const RGBA& expected, int tolerance);
RGBA pixel(const std::vector<uint8_t>& pixels, int x, int y, int width);

// The sample game's effect files: the bundle is its data folder.
std::string sampleDataFolder();

// A headless OpenGL ES 2.0 view of 480 x 320 with depth and a context over
// it, made anew for every test, its shaders from the sample game's folder.
class GLES2Test : public ::testing::Test {
protected:
    enum { WIDTH = 480, HEIGHT = 320 };

    void SetUp() override;
    void TearDown() override;

    // The view's pixels now (the batch is drawn first), top row first.
    std::vector<uint8_t> screen();
    RGBA pixel(int x, int y);
    GL_Context* gl() const { return static_cast<GL_Context*>(m_context.ptr()); }

    lang::Ptr<EGLView> m_view;
    lang::Ptr<Context> m_context;
};

}  // namespace gles2
}  // namespace gr
