// Small helpers shared by the engine's own .cpp files: device state calls that
// do nothing while no device exists, and the colour channel conversion.
#pragma once

#include <cmath>
#include <cstring>

#include <D3D9Defaults.h>

#include "Engine3D.h"

namespace engine_detail {

inline void SetRS(IDirect3DDevice9* device, D3DRENDERSTATETYPE state, DWORD value) {
    if (device) device->SetRenderState(state, value);
}

inline void SetTSS(IDirect3DDevice9* device, DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (device) device->SetTextureStageState(stage, type, value);
}

inline void SetSS(IDirect3DDevice9* device, DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (device) device->SetSamplerState(sampler, type, value);
}

// Render states that take a float are passed the float's bits.
inline DWORD FloatBits(float f) {
    DWORD bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The low 8 bits of the integer part (truncated toward zero) of v: what a
// cast to int followed by & 0xFF gives, without the undefined conversion of
// values outside int's range. NaN and infinities give 0.
inline DWORD LowByteOfIntegerPart(double v) {
    if (!std::isfinite(v)) return 0;
    double wrapped = std::fmod(std::trunc(v), 256.0);
    if (wrapped < 0) wrapped += 256.0;
    return static_cast<DWORD>(wrapped) & 0xFF;
}

// Releases a COM-style object and nulls the pointer.
template <typename T> inline void ReleaseAndNull(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

}  // namespace engine_detail
