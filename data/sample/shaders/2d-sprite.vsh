#version 100

// Clip-space quads of the 2D batches; with ALPHA_MASK a second set of
// coordinates reads the mask.
attribute vec3 DT_POSITION;
attribute vec2 DT_TEX0;
#ifdef ALPHA_MASK
attribute vec2 DT_TEX1;
varying vec2 maskCoord;
#endif

uniform mat4 WORLDTM;
uniform mat4 PROJTM;

varying vec2 texCoord;

void main() {
    texCoord = DT_TEX0;
#ifdef ALPHA_MASK
    maskCoord = DT_TEX1;
#endif
    gl_Position = PROJTM * (WORLDTM * vec4(DT_POSITION, 1.0));
}
