#pragma once

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <vector>

namespace gr {

// The drawing surface of the OpenGL ES back ends on Linux, in the place of
// the view and its EAGL context: an EGL context on Mesa's surfaceless
// platform, current without any window or display, and a framebuffer object
// that stands for the view's framebuffer. Its name is published as
// EAGLBackbufferFrameBuffer. A windowed shell shows the frame by blitting or
// reading back the same framebuffer.
class EGLView : public lang::Object {
public:
    class Impl;

    // The renderers (gr::Context::PlatformType: 0 OpenGL ES 1.1, 1 OpenGL ES
    // 2.0) are tried in order and the first whose context can be made wins;
    // none gives gr::GraphicsException "No renderer was chosen". A colour
    // buffer of RGBA8 for 32 bits, else RGB565; a 16-bit depth buffer when
    // useDepth. Other failures throw gr::GraphicsException with EGL's or
    // GL's words.
    EGLView(int width, int height, int bits, bool useDepth,
            const std::vector<int>& renderers = std::vector<int>(1, 0));
    ~EGLView() override;
    EGLView(const EGLView&) = delete;
    EGLView& operator=(const EGLView&) = delete;

    int selectedRenderer() const;
    // The framebuffer's size in pixels.
    int width() const;
    int height() const;
    // The GL name of the view's framebuffer.
    unsigned framebuffer() const;

    void makeCurrent();
    // Makes the framebuffer anew at another size (a resized window).
    void resize(int width, int height);
    // Hands the finished frame on: headless, the GL finishes its work.
    void present();
    // Copies the framebuffer into rgba: width() x height() pixels, bytes
    // red, green, blue, alpha, top row first.
    void readPixels(void* rgba) const;

private:
    lang::Ptr<Impl> m_impl;
};

}  // namespace gr
