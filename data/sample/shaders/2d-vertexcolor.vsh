#version 100

// Coloured clip-space quads of the 2D batches.
attribute vec3 DT_POSITION;
attribute vec4 DT_DIFFUSE;

uniform mat4 WORLDTM;
uniform mat4 PROJTM;

varying vec4 color;

void main() {
    color = DT_DIFFUSE;
    gl_Position = PROJTM * (WORLDTM * vec4(DT_POSITION, 1.0));
}
