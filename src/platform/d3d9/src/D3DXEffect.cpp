// Effects: the effect text parser and shader translation are not built yet,
// so creating an effect fails as a malformed effect text would.
#include <d3dx9.h>

HRESULT D3DXCreateEffect(IDirect3DDevice9*, LPCVOID, UINT, const D3DXMACRO*, ID3DXInclude*, DWORD, ID3DXEffectPool*,
                         ID3DXEffect** effect, ID3DXBuffer** compilationErrors) {
    if (effect) *effect = nullptr;
    if (compilationErrors) *compilationErrors = nullptr;
    return E_NOTIMPL;
}
