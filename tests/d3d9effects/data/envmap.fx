// A base texture plus an environment map from the vertex normal, one light.
texture texMap;
texture texEnvMap;
matrix matWorld;
matrix matViewProj;
matrix matLight;
vector vecLight;
vector posCamera;

technique T0
{
    pass P00
    {
        VertexShaderConstant4[0] = <matWorld>;
        VertexShaderConstant4[4] = <matViewProj>;
        VertexShaderConstant4[8] = <matLight>;
        VertexShaderConstant1[12] = {1.0f, 0.0f, 0.0f, 0.0f};
        VertexShaderConstant1[13] = {0.5f, 0.75f, 0.0f, 0.5f};
        VertexShaderConstant1[14] = <posCamera>;
        VertexShaderConstant1[15] = {1.0f, 1.0f, 1.0f, 1.0f};
        VertexShaderConstant1[16] = <vecLight>;
        Texture[0] = <texEnvMap>;
        Texture[1] = <texMap>;
        AddressU[0] = Wrap;  AddressV[0] = Wrap;  MinFilter[0] = Linear;  MagFilter[0] = Linear;
        AddressU[1] = Wrap;  AddressV[1] = Wrap;  MinFilter[1] = Linear;  MagFilter[1] = Linear;
        ColorOp[0] = Modulate;  ColorArg1[0] = Texture;  ColorArg2[0] = Diffuse;
        AlphaOp[0] = SelectArg1;  AlphaArg1[0] = Diffuse;
        ColorOp[1] = Add;  ColorArg1[1] = Texture;  ColorArg2[1] = Current;
        AlphaOp[1] = SelectArg1;  AlphaArg1[1] = Current;
        VertexShader = asm
        {
            vs_1_1
            dcl_position v0
            dcl_normal v3
            dcl_texcoord0 v7
            m4x4 r0, v0, c0          // world position
            m3x3 r1.xyz, v3, c0      // world normal
            mov r1.w, c12.y
            m4x4 oPos, r0, c4
            m3x3 r2.xyz, -r1, c8     // normal seen from the light
            mad oT0.xy, -r2.xy, c13.x, c13.x
            mov oT1.xy, v7
            dp3 r3, -r1, c16
            max oD0, r3, c12.y
        };
    }
}
