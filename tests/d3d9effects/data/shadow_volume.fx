// Shadow-volume extrusion away from a light, counted in the stencil buffer.
matrix matWorld;
matrix matViewProj;
vector Light;
vector Len;

technique T0
{
    pass P0
    {
        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant1[8] = <Light>;
        VertexShaderConstant1[9] = {0.0f, 0.0f, 0.0f, 0.0f};
        VertexShaderConstant1[10] = <Len>;
        VertexShaderConstant1[11] = {1.0f, 1.0f, 1.0f, 1.0f};
        ColorOp[0] = Disable;
        AlphaOp[0] = Disable;
        AlphaBlendEnable = True;
        SrcBlend = Zero;
        DestBlend = One;
        ZWriteEnable = False;
        ShadeMode = Flat;
        ClipPlaneEnable = 0;
        ZFunc = Less;
        StencilEnable = True;
        StencilRef = 0x1;
        StencilMask = 0xffffffff;
        StencilWriteMask = 0xffffffff;
        StencilFunc = Always;
        StencilFail = Keep;
        CullMode = None;
        TwoSidedStencilMode = True;
        StencilPass = Incr;
        StencilZFail = Keep;
        Ccw_StencilPass = Decr;
        Ccw_StencilZFail = Keep;
        Ccw_StencilFunc = Always;
        Ccw_StencilFail = Keep;
        VertexShader = asm
        {
            vs.1.1
            dcl_position v0
            dcl_normal v3
            dcl_texcoord v7
            m4x4 r0, v0, c0
            m3x3 r1.xyz, v3, c0
            mov r1.w, c9.x
            sub r2, r0, c8
            dp3 r3.w, r2, r2
            rsq r3.w, r3.w
            mul r2, r2, r3.w
            dp3 r4, r2, r1
            slt r4, r4, c9
            mul r4, r4, v7.x
            mul r4, r4, c10
            mad r0, r4, r2, r0
            m4x4 oPos, r0, c4
        };
    }
}

technique T1
{
    pass P0
    {
        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant1[8] = <Light>;
        VertexShaderConstant1[10] = <Len>;
        CullMode = Ccw;
        StencilPass = Decr;
        StencilZFail = Keep;
        StencilEnable = True;
        ZWriteEnable = False;
        VertexShader = asm
        {
            vs.1.1
            dcl_position v0
            m4x4 r0, v0, c0
            m4x4 oPos, r0, c4
        };
    }
    pass P1
    {
        CullMode = Cw;
        StencilPass = Incr;
    }
}
