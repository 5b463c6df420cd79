// Test controls of the engine: the texture budget, lowered so that a test
// reaches it with a few small textures, and the effects' factory replaced.
// The game never calls these; tests reach them through
// kestrane_engine_testing.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>

class TextureContainer;

// The bytes the live textures may hold together (kTextureMemoryBudget unless
// set), and that bound set for the textures' later creations.
uint64_t TextureBudget(const TextureContainer* textures);
void SetTextureBudget(TextureContainer* textures, uint64_t bytes);

// Every effect of the engine is created by factory in place of
// D3DXCreateEffect (given the effect's text); nullptr restores
// D3DXCreateEffect.
void SetEffectFactoryForTesting(HRESULT (*factory)(IDirect3DDevice9* device, const char* text, UINT length,
                                                   ID3DXEffect** effect));
