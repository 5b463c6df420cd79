// Render states of a pass: the key and value vocabulary of "[RENDER_STATE]"
// sub-sections and the record that keeps one pass's states.
#pragma once

#include <string>

constexpr int kRenderStateSlots = 63;
constexpr int kRenderStateTextures = 16;
constexpr int kRenderStateUndefined = 500;
constexpr int kRenderTargetSlot = 61;
constexpr int kStencilSlot = 62;

// 63 value slots and 16 texture names, kept as separate typed fields.
struct RenderStateRecord {
    int values[kRenderStateSlots];
    bool hasTexture[kRenderStateTextures];
    std::string textures[kRenderStateTextures];
};

struct RenderStateKey {
    const char* key;  // upper case
    int slot;
    const char* name;  // effect state name; null for the preset keys
};

struct RenderStateValue {
    const char* value;  // upper case
    int code;
    const char* word;  // effect word; "" for the preset-only values
};

extern const RenderStateKey RenderStateKeys[];
extern const RenderStateValue RenderStateValues[];

namespace fx {

// Slot of the key (upper case), or -1.
int FindRenderStateKey(const char* key);
// Effect state name of the key; null for "RENDERTARGET", "STENCIL" and unknown keys.
const char* RenderStateName(const char* key);
// Code of the value (upper case), a byte for "0X" and two hexadecimal
// digits, or -1.
int FindRenderStateValue(const char* value);
// "0x" and two upper-case digits for a byte; else the value of the first
// row with the code, or null.
std::string RenderStateValueName(int code);
// Effect word of the first row whose value equals the text, or null.
const char* RenderStateValueWord(const char* value);
void ResetRenderStateValues(RenderStateRecord* record);

}  // namespace fx
