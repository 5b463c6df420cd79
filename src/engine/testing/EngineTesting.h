// Test controls of the engine: the texture budget, lowered so that a test
// reaches it with a few small textures. The game never calls these; tests
// reach them through kestrane_engine_testing.
#pragma once

#include <cstdint>

class TextureContainer;

// The bytes the live textures may hold together (kTextureMemoryBudget unless
// set), and that bound set for the textures' later creations.
uint64_t TextureBudget(const TextureContainer* textures);
void SetTextureBudget(TextureContainer* textures, uint64_t bytes);
