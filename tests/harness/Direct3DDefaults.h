// The render states a new Direct3D 9 device starts with, as Direct3D
// documents them: the oracle for every device of ours, written down apart
// from the devices' own tables so that a wrong entry there shows.
#pragma once

#include <d3d9.h>

struct DefaultRenderState {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

inline constexpr DefaultRenderState kDirect3DDefaultRenderStates[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_AMBIENT, 0},
    {D3DRS_STENCILMASK, 0xffffffffu},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_COLORWRITEENABLE, 0xf},
    {D3DRS_FOGEND, 0x3f800000},  // 1.0f
};
