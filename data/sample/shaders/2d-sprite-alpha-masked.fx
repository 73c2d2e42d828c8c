priority = 0;
sort = none;

technique Default
{
    pass P0
    {
        #define ALPHA_MASK
        #include "2d-pass.fxh"
        EnableBlending = TRUE;
        BlendFuncSrc = SRC_ALPHA;
        BlendFuncDst = ONE_MINUS_SRC_ALPHA;
        VertexShader = 2d-sprite.vsh;
        PixelShader = 2d-sprite.fsh;
    }
}
