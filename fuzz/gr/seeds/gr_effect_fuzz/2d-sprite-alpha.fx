priority = 0;
sort = none;

technique Default
{
    pass P0
    {
        #define PREMULTIPLIED_ALPHA
        #include "2d-pass.fxh"
        EnableBlending = TRUE;
        BlendFuncSrc = ONE;
        BlendFuncDst = ONE_MINUS_SRC_ALPHA;
        VertexShader = 2d-sprite.vsh;
        PixelShader = 2d-sprite.fsh;
    }
}
