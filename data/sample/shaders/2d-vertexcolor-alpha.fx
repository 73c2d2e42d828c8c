priority = 0;
sort = none;

technique Default
{
    pass P0
    {
        #include "2d-pass.fxh"
        EnableBlending = TRUE;
        BlendFuncSrc = SRC_ALPHA;
        BlendFuncDst = ONE_MINUS_SRC_ALPHA;
        VertexShader = 2d-vertexcolor.vsh;
        PixelShader = 2d-vertexcolor.fsh;
    }
}
