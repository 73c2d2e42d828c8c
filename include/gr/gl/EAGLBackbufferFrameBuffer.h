#pragma once

// The GL name of the view's framebuffer, written by the view when it makes
// its framebuffer and bound by the GL contexts whenever no render target is
// set. One for the process, shared by both OpenGL ES back ends.
extern unsigned EAGLBackbufferFrameBuffer;
