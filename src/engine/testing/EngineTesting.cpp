// The engine's test controls, compiled into kestrane_engine_testing only, so
// that the game carries none of them.
#include "EngineTesting.h"

#include "EngineEffects.h"
#include "TextureContainer.h"

uint64_t TextureBudget(const TextureContainer* textures) { return textures->budgetBytes; }

void SetTextureBudget(TextureContainer* textures, uint64_t bytes) { textures->budgetBytes = bytes; }

void SetEffectFactoryForTesting(EffectFactory factory) { effectFactory = factory; }
