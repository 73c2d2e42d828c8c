#version 100

// The vertex colour as it is: like the fixed-function templates, coloured
// shapes leave the alpha factor aside.
precision mediump float;

varying vec4 color;

void main() {
    gl_FragColor = color;
}
