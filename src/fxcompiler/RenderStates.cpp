/*
 * Translates the render states of a pass from their source words into numeric codes and back out
 * as effect-file state assignments. Two tables, one for keys and one for values, drive both
 * directions: parsing looks up a slot and a code and stores the code in workingRecord_, and
 * writing turns slot and code back into effect names. Writing first replaces workingRecord_ with
 * the record of the requested pass, so parsed states that are still needed must be stored
 * elsewhere before. Two of the keys have no effect state of their own and expand into fixed groups
 * of lines instead.
 */
#include "RenderStates.h"

#include <cstring>

#include "EffectDescription.h"
#include "TextScan.h"

// Six rows for texture stage n. The argument is both turned into text and added to a base, so it
// must be a plain digit: STAGE_KEYS(2) puts COLOROP[2] in slot 12 + 2 = 14. The bases are four
// apart, which lets stages 0 to 3 fill slots 0 to 23 without overlap.
#define STAGE_KEYS(n)                                                                                                  \
    {"COLOROP[" #n "]", 12 + n, "ColorOp[" #n "]"}, {"COLORARG1[" #n "]", 16 + n, "ColorArg1[" #n "]"},                \
        {"COLORARG2[" #n "]", 20 + n, "ColorArg2[" #n "]"}, {"ALPHAOP[" #n "]", n, "AlphaOp[" #n "]"},                 \
        {"ALPHAARG1[" #n "]", 4 + n, "AlphaArg1[" #n "]"}, {                                                           \
        "ALPHAARG2[" #n "]", 8 + n, "AlphaArg2[" #n "]"                                                                \
    }

// Slots 0 to 60 each appear once here, and WriteRenderStates relies on that: it uses the row of a
// slot without testing for null. The row with the empty key ends the scans, so it has to stay
// last.
const RenderStateKey RenderStateKeys[] = {
    {"MAG[0]", 32, "MagFilter[0]"},
    {"MAG[1]", 33, "MagFilter[1]"},
    {"MAG[2]", 34, "MagFilter[2]"},
    {"MAG[3]", 35, "MagFilter[3]"},
    {"MIN[0]", 36, "MinFilter[0]"},
    {"MIN[1]", 37, "MinFilter[1]"},
    {"MIN[2]", 38, "MinFilter[2]"},
    {"MIN[3]", 39, "MinFilter[3]"},
    {"MIP[0]", 28, "MipFilter[0]"},
    {"MIP[1]", 29, "MipFilter[1]"},
    {"MIP[2]", 30, "MipFilter[2]"},
    {"MIP[3]", 31, "MipFilter[3]"},
    {"ADDRESSU[0]", 40, "AddressU[0]"},
    {"ADDRESSV[0]", 44, "AddressV[0]"},
    {"ADDRESSU[1]", 41, "AddressU[1]"},
    {"ADDRESSV[1]", 45, "AddressV[1]"},
    {"ADDRESSU[2]", 42, "AddressU[2]"},
    {"ADDRESSV[2]", 46, "AddressV[2]"},
    {"ADDRESSU[3]", 43, "AddressU[3]"},
    {"ADDRESSV[3]", 47, "AddressV[3]"},
    STAGE_KEYS(0),
    STAGE_KEYS(1),
    STAGE_KEYS(2),
    STAGE_KEYS(3),
    {"TEXTURECOORDINATE[0]", 24, "TexCoordIndex[0]"},
    {"TEXTURECOORDINATE[1]", 25, "TexCoordIndex[1]"},
    {"TEXTURECOORDINATE[2]", 26, "TexCoordIndex[2]"},
    {"TEXTURECOORDINATE[3]", 27, "TexCoordIndex[3]"},
    {"BLEND", 48, "AlphaBlendEnable"},
    {"SRCBLEND", 49, "SrcBlend"},
    {"DSTBLEND", 50, "DestBlend"},
    {"CULL", 60, "CullMode"},
    {"ZBUFFER", 51, "ZEnable"},
    {"ZBUFFERWRITE", 52, "ZWriteEnable"},
    {"RENDERTARGET", kRenderTargetSlot, nullptr},
    {"STENCIL", kStencilSlot, nullptr},
    {"ZBIAS", 53, "Zbias"},
    {"SHADEMODE", 54, "ShadeMode"},
    {"ZFUNC", 55, "ZFunc"},
    {"ALPHATEST", 56, "AlphaTestEnable"},
    {"ALPHAREF", 57, "AlphaRef"},
    {"ALPHAFUNC", 58, "AlphaFunc"},
    {"DITHER", 59, "DitherEnable"},
    {"", 0, nullptr},
};

#undef STAGE_KEYS

// Codes start at 500 to stay clear of the literal bytes 0 to 255, which share the same integer
// field. Each code appears once, so a code leads back to one value text, though different values
// may share a word, such as TEXCOO1 and OFFSET_1. The row with the empty value must stay last.
const RenderStateValue RenderStateValues[] = {
    {"UNDEFINED", 500, ""},
    {"MODULATE", 501, "Modulate"},
    {"BUMPENVMAPPING", 567, "BumpEnvMap"},
    {"ADD", 502, "Add"},
    {"DOT3", 503, "DotProduct3"},
    {"DIFFUSE", 511, "Diffuse"},
    {"SPECULAR", 512, "Specular"},
    {"TEXTURE", 510, "Texture"},
    {"CURRENT", 513, "Current"},
    {"DISABLE", 504, "Disable"},
    {"TRUE", 508, "True"},
    {"FALSE", 509, "False"},
    {"ZERO", 517, "Zero"},
    {"ONE", 518, "One"},
    {"INVSRCALPHA", 520, "InvSrcAlpha"},
    {"SRCALPHA", 519, "SrcAlpha"},
    {"INVDSTALPHA", 524, "InvDestAlpha"},
    {"DSTALPHA", 523, "DestAlpha"},
    {"INVSRCCOLOR", 522, "InvSrcColor"},
    {"SRCCOLOR", 521, "SrcColor"},
    {"INVDSTCOLOR", 526, "invDestColor"},
    {"DSTCOLOR", 525, "DestColor"},
    {"NONE", 514, "None"},
    {"CW", 515, "Cw"},
    {"CCW", 516, "Ccw"},
    {"ADDSIGNED", 505, "AddSigned"},
    {"MODULATE2X", 506, "Modulate2x"},
    {"SUBTRACT", 507, "Subtract"},
    {"TEXCOO0", 527, "0"},
    {"TEXCOO1", 528, "1"},
    {"TEXCOO2", 529, "2"},
    {"STENCIL", 530, ""},
    {"RENDER", 531, ""},
    {"BOTH", 532, ""},
    {"STENCIL_NOZTEST", 533, ""},
    {"ZBUFFER", 534, ""},
    {"INCREMENT", 535, ""},
    {"DECREMENT", 536, ""},
    {"SET_ONE", 537, ""},
    {"EQUAL_ZERO", 538, ""},
    {"EQUAL_ONE", 539, ""},
    {"ALWAYS", 540, "Always"},
    {"NOT_ONE", 541, ""},
    {"NOT_ZERO", 542, ""},
    {"LEQUAL_ONE", 543, ""},
    {"GEQUAL_ONE", 544, ""},
    {"SMOOTH", 547, "Gouraud"},
    {"FLAT", 548, "Flat"},
    {"OFFSET_0", 549, "0"},
    {"OFFSET_1", 550, "1"},
    {"OFFSET_2", 551, "2"},
    {"OFFSET_3", 552, "3"},
    {"OFFSET_4", 553, "4"},
    {"OFFSET_5", 554, "5"},
    {"OFFSET_6", 555, "6"},
    {"OFFSET_7", 556, "7"},
    {"NEVER", 557, "Never"},
    {"LESS", 558, "Less"},
    {"EQUAL", 559, "Equal"},
    {"LEQUAL", 560, "LessEqual"},
    {"GREATER", 561, "Greater"},
    {"NOTEQUAL", 562, "NotEqual"},
    {"GEQUAL", 563, "GreaterEqual"},
    {"SELECTARG1", 564, "SelectArg1"},
    {"SELECTARG2", 565, "SelectArg2"},
    {"CLAMP", 568, "Clamp"},
    {"REPEAT", 569, "Wrap"},
    {"LINEAR", 566, "Linear"},
    {"", 0, nullptr},
};

namespace {

// Line slots without an initializer are null, and WritePreset skips them; the longest preset fills
// eight of the nine.
struct PresetLines {
    const char* value;
    const char* lines[9];
};

// Stencil presets of the "STENCIL" key.
const PresetLines kStencilPresets[] = {
    {"INCREMENT",
     {"StencilRef = 0x1;", "StencilMask = 0xffffffff;", "StencilWriteMask = 0xffffffff;", "StencilPass = Incr;"}},
    {"DECREMENT",
     {"StencilRef = 0x1;", "StencilMask = 0xffffffff;", "StencilWriteMask = 0xffffffff;", "StencilPass = Decr;"}},
    {"SET_ONE",
     {"StencilRef = 0x1;", "StencilMask = 0xffffffff;", "StencilWriteMask = 0xffffffff;", "StencilPass = Replace;"}},
    {"EQUAL_ZERO", {"StencilRef = 0x0;", "StencilFunc = Equal;", "StencilPass = Replace;"}},
    {"EQUAL_ONE", {"StencilRef = 0x1;", "StencilFunc = Equal;", "StencilPass = Replace;"}},
    {"ALWAYS", {"StencilRef = 0x1;", "StencilFunc = Always;", "StencilPass = Replace;"}},
    {"NOT_ONE", {"StencilRef = 0x1;", "StencilFunc = NotEqual;", "StencilPass = Replace;"}},
    {"NOT_ZERO", {"StencilRef = 0x0;", "StencilFunc = NotEqual;", "StencilPass = Replace;"}},
    {"LEQUAL_ONE", {"StencilRef = 0x1;", "StencilFunc = LessEqual;", "StencilPass = Replace;"}},
    {"GEQUAL_ONE", {"StencilRef = 0x1;", "StencilFunc = GreaterEqual;", "StencilPass = Replace;"}},
};

// Blending and stencil presets of the "RENDERTARGET" key.
const PresetLines kRenderTargetPresets[] = {
    {"STENCIL",
     {"AlphaBlendEnable = True;", "SrcBlend = Zero;", "DestBlend = One;", "StencilFunc = Always;",
      "StencilZFail = Keep;", "StencilFail = Keep;", "StencilEnable = True;", "ShadeMode = Flat;"}},
    {"RENDER", {"StencilEnable = False;", "ShadeMode = Gouraud;"}},
    {"BOTH", {"StencilEnable = True;", "StencilZFail = Keep;", "StencilFail = Keep;", "ShadeMode = Gouraud;"}},
    {"STENCIL_NOZTEST",
     {"AlphaBlendEnable = True;", "SrcBlend = Zero;", "DestBlend = One;", "StencilFunc = Always;",
      "StencilZFail = Replace;", "StencilFail = Keep;", "StencilEnable = True;", "ShadeMode = Flat;"}},
    {"ZBUFFER", {"AlphaBlendEnable = True;", "SrcBlend = Zero;", "DestBlend = One;", "ZWriteEnable = True;"}},
};

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

const RenderStateKey* KeyOfSlot(int slot) {
    for (const RenderStateKey* row = RenderStateKeys; row->key[0]; ++row) {
        if (row->slot == slot) return row;
    }
    return nullptr;
}

// Goes from the code back to its value text and compares that with the presets. A code whose text
// is no preset, such as TRUE or a literal byte given to STENCIL, therefore writes nothing.
template <size_t N>
void WritePreset(const PresetLines (&presets)[N], int code, EffectDescription* owner, LineList* lines) {
    std::string value = fx::RenderStateValueName(code);
    for (const PresetLines& preset : presets) {
        if (value != preset.value) continue;
        for (const char* line : preset.lines) {
            if (line) owner->EmitInstruction(lines, line);
        }
    }
}

}  // namespace

namespace fx {

int FindRenderStateKey(const char* key) {
    for (const RenderStateKey* row = RenderStateKeys; row->key[0]; ++row) {
        if (std::strcmp(row->key, key) == 0) return row->slot;
    }
    return -1;
}

const char* RenderStateName(const char* key) {
    for (const RenderStateKey* row = RenderStateKeys; row->key[0]; ++row) {
        if (std::strcmp(row->key, key) == 0) return row->name;
    }
    return nullptr;
}

int FindRenderStateValue(const char* value) {
    for (const RenderStateValue* row = RenderStateValues; row->value[0]; ++row) {
        if (std::strcmp(row->value, value) == 0) return row->code;
    }
    // The text is expected in upper case, so the prefix is tested as 0X. Digits after the second
    // are ignored: 0X1F gives 1 * 16 + 15 = 31, and so does 0X1F7.
    if (value[0] == '0' && value[1] == 'X') {
        // A missing second digit reads as 0, so "0X8" is 0x80.
        int high = HexDigitValue(value[2]);
        // Testing value[2] first keeps the read from going past the terminator of a bare 0X.
        int low = value[2] ? HexDigitValue(value[3]) : 0;
        return high * 16 + low;
    }
    return -1;
}

// 200 splits into 12 and 8 and gives 0xC8. The lower-case x suits the effect text but is not
// accepted by FindRenderStateValue, and a code that is neither a byte nor in the table gives an
// empty string.
std::string RenderStateValueName(int code) {
    if (code >= 0 && code < 256) {
        static const char kDigits[] = "0123456789ABCDEF";
        return std::string("0x") + kDigits[code / 16] + kDigits[code % 16];
    }
    for (const RenderStateValue* row = RenderStateValues; row->value[0]; ++row) {
        if (row->code == code) return row->value;
    }
    return std::string();
}

// Two results need care: null for text outside the table, which includes hexadecimal bytes, and an
// empty word for values that have no effect spelling.
const char* RenderStateValueWord(const char* value) {
    for (const RenderStateValue* row = RenderStateValues; row->value[0]; ++row) {
        if (std::strcmp(row->value, value) == 0) return row->word;
    }
    return nullptr;
}

// Undefined cannot be 0, because 0 is a valid byte value. A fresh record needs this call before it
// is read, since RenderStateRecord does not initialize its values.
void ResetRenderStateValues(RenderStateRecord* record) {
    for (int& value : record->values) value = kRenderStateUndefined;
    for (int i = 0; i < kRenderStateTextures; ++i) {
        record->hasTexture[i] = false;
        record->textures[i].clear();
    }
}

}  // namespace fx

// Reads key and value words from position on and adds them to workingRecord_ without resetting it
// first. An error is recorded and turns the result false, but parsing goes on, so one call can
// report several.
bool EffectDescription::ParseRenderStates(const char* text, int* position) {
    bool result = true;
    std::string key;
    for (;;) {
        int keyStart = *position;
        if (!fx::NextWord(text, position, &key)) break;
        fx::StripBlanks(&key);
        fx::UpperCase(&key);
        // A bracket opens the next section; moving back to the start of the word leaves that
        // header for the caller.
        if (!key.empty() && key[0] == '[') {
            *position = keyStart;
            break;
        }
        if (fx::Contains(key, "TEXTURE[")) {
            int stage = -1;
            for (int n = 0; n < kRenderStateTextures && stage < 0; ++n) {
                if (key == fx::Format("TEXTURE[%d]", n)) stage = n;
            }
            if (stage < 0) {
                result = false;
                AddError(fx::Format("Error: RS:'%s'", key.c_str()));
                continue;
            }
            // The name keeps its case, unlike keys and values, and must equal an entry of
            // textureNames_ exactly.
            std::string name;
            if (!fx::NextWord(text, position, &name)) break;
            fx::StripBlanks(&name);
            const std::string* found = nullptr;
            for (const std::string& texture : textureNames_) {
                if (texture == name) found = &texture;
            }
            workingRecord_.hasTexture[stage] = found != nullptr;
            workingRecord_.textures[stage] = found ? *found : std::string();
            if (!found) {
                result = false;
                AddError(fx::Format("Error: RS:'%s'", name.c_str()));
            }
            continue;
        }
        int slot = fx::FindRenderStateKey(key.c_str());
        if (slot < 0) continue;
        std::string value;
        if (!fx::NextWord(text, position, &value)) break;
        fx::StripBlanks(&value);
        fx::UpperCase(&value);
        int code = fx::FindRenderStateValue(value.c_str());
        // The preset-only values have no effect word: given to an ordinary key
        // they would write "Key = ;", which no effect parser accepts.
        bool presetOnly = code > kRenderStateUndefined && slot < kRenderTargetSlot &&
                          fx::RenderStateValueWord(value.c_str())[0] == '\0';
        // The lower bound on the code lets UNDEFINED through, which unsets a state, and keeps
        // hexadecimal values away from the word lookup, where they would give null.
        if (code < 0 || presetOnly) {
            result = false;
            AddError(fx::Format("Error: RS:'%s'", value.c_str()));
            continue;
        }
        workingRecord_.values[slot] = code;
    }
    return result;
}

// Textures come first, then the ordinary states in slot order, then the stencil preset and the
// render target preset. CULL NONE, for example, is slot 60 with code 514, which leads to NONE,
// then to the word None, and is written as CullMode = None;.
void EffectDescription::WriteRenderStates(int technique, int pass) {
    workingRecord_ = PassRenderStates(technique, pass);
    for (int i = 0; i < kRenderStateTextures; ++i) {
        if (workingRecord_.hasTexture[i]) {
            EmitInstruction(&lines_, fx::Format("Texture[%d] = <%s>;", i, workingRecord_.textures[i].c_str()));
        }
    }
    // Stopping before kRenderTargetSlot leaves out the two preset keys, whose effect name is null
    // and cannot be formatted.
    for (int slot = 0; slot < kRenderTargetSlot; ++slot) {
        int code = workingRecord_.values[slot];
        if (code == kRenderStateUndefined) continue;
        const RenderStateKey* row = KeyOfSlot(slot);
        std::string valueText = fx::RenderStateValueName(code);
        // Below 256 the code is a literal byte and its text is already the output: ALPHAREF 0X80
        // is stored as 128 and written as 0x80.
        if (code >= 256) {
            const char* word = fx::RenderStateValueWord(valueText.c_str());
            valueText = word ? word : "";
        }
        EmitInstruction(&lines_, fx::Format("%s = %s;", row->name, valueText.c_str()));
    }
    // The stencil presets do not switch the stencil test on; StencilEnable comes from the render
    // target presets below.
    if (workingRecord_.values[kStencilSlot] != kRenderStateUndefined) {
        WritePreset(kStencilPresets, workingRecord_.values[kStencilSlot], this, &lines_);
    }
    if (workingRecord_.values[kRenderTargetSlot] != kRenderStateUndefined) {
        WritePreset(kRenderTargetPresets, workingRecord_.values[kRenderTargetSlot], this, &lines_);
    }
    EmitInstruction(&lines_, "");
}
