#pragma once

#include <gr/Context.h>

namespace gr {
namespace gles2 {

// An OpenGL ES 2.0 drawing context over the GL context that is current (the
// view's, see gr::EGLView made with renderer 1), drawing into the framebuffer
// named by EAGLBackbufferFrameBuffer unless a render target is set. width
// and height are swapped for the landscape orientations; present is called
// after each finished frame to show it. Its shaders are effect files read
// from the bundle: createShader("<folder>/<name>", flags) reads
// "<folder>/<name>.fx" once and hands out clones after the first.
Context* GL_createContext(int width, int height, Context::OrientationType orientation,
                          void (*present)());

}  // namespace gles2
}  // namespace gr
