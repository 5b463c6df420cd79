// The effect description compiler as its callers see it: one description of
// the engine's effect language compiled into Direct3D 9 effect text for a set
// of device capabilities. The compiler itself (EffectDescription.h) stays the
// subsystem's own; callers hold a description through a pointer and reach it
// through these functions only.
//
// Life cycle: create, reset, one compile, one text, free, destroy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class EffectDescription;

// Flags of CompileEffectDescription: the output mode and the capabilities the
// device grants.
enum EffectCompileFlags : uint32_t {
    kCompileArbProgram = 0x1,
    kCompileEffectText = 0x2,
    kCompileMultiTexture = 0x800,
    kCompileDot3 = 0x1000,
    kCompilePixelShaders = 0x2000,
    kCompileEvaluator = 0x4000,
    kCompileDeclareInShader = 0x10000,
};

// Vertex inputs that a compile may be given beside its flags.
enum VertexInputFlags : uint32_t {
    kInputXyz = 0x4,
    kInputNormal = 0x8,
    kInputDiffuse = 0x10,
    kInputSpecular = 0x20,
    kInputTex0 = 0x40,
    kInputTex1 = 0x80,
    kInputTex2 = 0x100,
    kInputBlend = 0x8000,
    kInputMorph = 0x20000,
};

// A new, empty description; released with DestroyEffectDescription.
EffectDescription* CreateEffectDescription();
void DestroyEffectDescription(EffectDescription* description);

void ResetEffectDescription(EffectDescription* description);
// False when a render-state line was bad or a statement could not be compiled
// into valid shader text; every message is in EffectDescriptionErrorLines.
bool CompileEffectDescription(EffectDescription* description, const char* text, uint32_t flags);
// The messages of the last compile, one per refused line, in the order met.
const std::vector<std::string>& EffectDescriptionErrorLines(const EffectDescription* description);
// The compiled effect text, allocated with malloc; the caller frees it.
char* GetEffectDescriptionText(EffectDescription* description);
// Releases what the compile built; the description may be reset again.
void FreeEffectDescription(EffectDescription* description);
