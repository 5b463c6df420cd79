// How the engine creates Direct3D effects, and the texts of its built-in
// effects (BuiltinEffectTexts.cpp).
//
// Every effect of the engine, a buffer's own or a built-in one, is created
// through CreateEngineEffect, which hands the text to D3DXCreateEffect with
// no defines, no include handler, flags 0, no pool and no error buffer. A
// test may put its own factory in place of D3DXCreateEffect (testing/).
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <string>

typedef HRESULT (*EffectFactory)(IDirect3DDevice9* device, const char* text, UINT length, ID3DXEffect** effect);

// The factory CreateEngineEffect calls in place of D3DXCreateEffect while a
// test has put one there.
extern EffectFactory effectFactory;

// *effect is null unless the result is a success.
HRESULT CreateEngineEffect(IDirect3DDevice9* device, const char* text, UINT length, ID3DXEffect** effect);

// Texts of the built-in effects.
namespace builtin_effects {

// Two-texture effect of slot 0..3 (stage-0 / stage-1 operations
// modulate/modulate, modulate/add, add/modulate, add/add).
const int kTwoTextureSlots = 4;
std::string TwoTexture(int slot);
// Environment-map effect with one light (lights 1) or two (lights 2).
std::string EnvironmentMap(int lights);
// Shadow-volume effect of engine effect slot 7..16.
std::string ShadowVolume(int slot);
// Lightmap bump effect: fixed-function vertex processing (slot 4) or the
// vs.1.1 lighting one (slot 5).
std::string LightmapBump(bool vertexShader);
// Displacement and horizon effect (slot 6): the four texts joined.
std::string Displacement();

}  // namespace builtin_effects
