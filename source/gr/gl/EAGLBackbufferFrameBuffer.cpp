/*
 * Defines one global unsigned value, zero at program start.
 */
#include <gr/gl/EAGLBackbufferFrameBuffer.h>

unsigned EAGLBackbufferFrameBuffer = 0;
