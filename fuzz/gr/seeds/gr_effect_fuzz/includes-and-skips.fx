#include "state.fxh"
priority = -3;
sort = FrontToBack;
#define ENABLE_MOVEUV
technique Default
{
    #ifdef ENABLE_MOVEUV
    pass P0 { VertexShader = v.vsh; PixelShader = p.fsh; #include "state.fxh"
 }
    #else
    pass Never { }
    #endif
    pass P1 { #define FAIL
 VertexShader = v.vsh; PixelShader = p.fsh; }
}
