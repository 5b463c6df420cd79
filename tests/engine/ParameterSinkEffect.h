// The parameter side of a stand-in effect: the setters accept every value
// and keep none, for tests that look only at techniques and passes.
#pragma once

#include "Engine3D.h"

class ParameterSinkEffect : public ID3DXEffect {
public:
    D3DXHANDLE GetParameterByName(D3DXHANDLE, LPCSTR) override { return nullptr; }
    HRESULT SetBool(D3DXHANDLE, BOOL) override { return D3D_OK; }
    HRESULT SetInt(D3DXHANDLE, INT) override { return D3D_OK; }
    HRESULT SetFloat(D3DXHANDLE, FLOAT) override { return D3D_OK; }
    HRESULT SetVector(D3DXHANDLE, const D3DXVECTOR4*) override { return D3D_OK; }
    HRESULT SetMatrix(D3DXHANDLE, const D3DXMATRIX*) override { return D3D_OK; }
    HRESULT SetTexture(D3DXHANDLE, IDirect3DBaseTexture9*) override { return D3D_OK; }
};
