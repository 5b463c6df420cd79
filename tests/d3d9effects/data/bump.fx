// Lightmap and dot-product bump mapping in one ps.1.4 pass, or two fixed-function passes.
texture tex;
texture lightmap;
texture vectors;
texture bump;
DWORD transparent;
matrix matWorld;
matrix matViewProj;

technique T0
{
    pass P0
    {
        Texture[0] = <lightmap>;
        Texture[1] = <tex>;
        Texture[2] = <vectors>;
        Texture[3] = <bump>;
        MipFilter[0] = Linear;  MipFilter[1] = None;  MipFilter[2] = None;  MipFilter[3] = Linear;
        AlphaBlendEnable = <transparent>;
        SrcBlend = InvSrcAlpha;
        DestBlend = SrcAlpha;
        TexCoordIndex[0] = 0;
        TexCoordIndex[1] = 1;
        TexCoordIndex[2] = 2;
        TexCoordIndex[3] = 0;
        PixelShader = asm
        {
            ps.1.4
            def c0, 1.0, 1.0, 1.0, 1.0
            texld r0, t0
            texld r1, t1
            texld r2, t2
            texld r3, t0
            dp3_sat r2, r2_bx2, r3_bx2      // bump term
            mul_x2 r0.rgb, r0, r1
            +mul r0.a, 1-r0.a, r2.b
            mul r0.rgb, r0, r2
        };
    }
}

technique T1
{
    pass P0
    {
        Texture[0] = <lightmap>;
        Texture[1] = <tex>;
        ColorOp[0] = SelectArg1;  ColorArg1[0] = Texture;
        ColorOp[1] = Modulate;  ColorArg1[1] = Texture;  ColorArg2[1] = Current;
        TexCoordIndex[0] = 0;  TexCoordIndex[1] = 1;
        AlphaBlendEnable = <transparent>;
        SrcBlend = SrcAlpha;  DestBlend = InvSrcAlpha;
    }
    pass P1
    {
        ZFunc = Equal;
        Texture[0] = <vectors>;
        Texture[1] = <bump>;
        ColorOp[0] = SelectArg1;  ColorArg1[0] = Texture;
        ColorOp[1] = DotProduct3;  ColorArg1[1] = Texture;  ColorArg2[1] = Current;
        TexCoordIndex[0] = 2;  TexCoordIndex[1] = 0;
        SrcBlend = DestColor;  DestBlend = SrcColor;
    }
}
