priority = 0;
sort = none;

technique Default
{
    pass P0
    {
        #include "2d-pass.fxh"
        EnableBlending = FALSE;
        VertexShader = 2d-sprite.vsh;
        PixelShader = 2d-sprite.fsh;
    }
}
