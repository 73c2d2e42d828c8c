#pragma once

#include <gr/Context.h>

namespace gr {
namespace gles1 {

// An OpenGL ES 1.1 drawing context over the GL context that is current (the
// view's, see gr::EGLView), drawing into the framebuffer named by
// EAGLBackbufferFrameBuffer unless a render target is set. width and height
// are swapped for the landscape orientations; present is called after each
// finished frame to show it. Registers the fixed-function shader templates.
Context* GL_createContext(int width, int height, Context::OrientationType orientation,
                          void (*present)());

}  // namespace gles1
}  // namespace gr
