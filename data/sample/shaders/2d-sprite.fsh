#version 100

// Textured 2D quads under the alpha factor, as the fixed-function templates
// draw them: premultiplied images fade as a whole, straight ones in alpha;
// a masked image takes its alpha from the mask as well.
precision mediump float;

uniform sampler2D BASEMAP;
uniform float ALPHA_FACTOR;
#ifdef ALPHA_MASK
uniform sampler2D BASEMAP1;
varying vec2 maskCoord;
#endif

varying vec2 texCoord;

void main() {
    vec4 color = texture2D(BASEMAP, texCoord);
#if defined(ALPHA_MASK)
    gl_FragColor = vec4(color.rgb, color.a * texture2D(BASEMAP1, maskCoord).a * ALPHA_FACTOR);
#elif defined(PREMULTIPLIED_ALPHA)
    gl_FragColor = color * ALPHA_FACTOR;
#else
    gl_FragColor = vec4(color.rgb, color.a * ALPHA_FACTOR);
#endif
}
