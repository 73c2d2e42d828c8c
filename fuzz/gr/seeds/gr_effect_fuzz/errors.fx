technique A { pass P { VertexShader = v.vsh; VertexShader = v.vsh; PixelShader = p.fsh; DepthFunc = SOMETIMES; } }
#ifdef NOPE
