// Two textures combined in one pass where the device allows it, else in two.
texture tex1;
texture tex2;
DWORD coord0;
DWORD coord1;

technique T0
{
    pass P0
    {
        Texture[0] = <tex1>;
        Texture[1] = <tex2>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        TexCoordIndex[0] = <coord0>;
        TexCoordIndex[1] = <coord1>;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        ColorOp[1] = AddSigned;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = Modulate;
        AlphaArg1[1] = Texture;
        AlphaArg2[1] = Current;
    }
}

technique T1
{
    pass P0
    {
        Texture[0] = <tex1>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        TexCoordIndex[0] = <coord0>;
    }
    pass P1
    {
        Texture[0] = <tex2>;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Texture;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        TexCoordIndex[0] = <coord1>;
    }
}
