// The render-state interface against the recording device: every id with its
// value codes, as the device calls it makes in order (and nothing else) and
// the variable it records; which ids draw the queued sprites first.
#include <string>
#include <vector>

#include "EngineLocal.h"
#include "EngineRecordingHarness.h"

namespace {

// These helpers build the same text the recording device logs for a call, so expected and recorded
// calls are compared as strings.
std::string RS(D3DRENDERSTATETYPE state, DWORD value) { return RenderStateCall(state, value); }
std::string TSS(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    return TextureStageStateCall(stage, type, value);
}
std::string SS(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) { return SamplerStateCall(sampler, type, value); }
// One number fills all four channels, alpha included, and ambient follows diffuse. Emissive stays
// zero from the initialiser, so a material that sets it would not match.
std::string Material(float diffuse, float specular, float power) {
    D3DMATERIAL9 material = {};
    material.Diffuse = {diffuse, diffuse, diffuse, diffuse};
    material.Ambient = material.Diffuse;
    material.Specular = {specular, specular, specular, specular};
    material.Power = power;
    return "SetMaterial(" + MaterialText(material) + ")";
}
// Render states take a DWORD, so a float state such as the depth bias is passed as its bit pattern
// and not converted to an integer.
DWORD Bits(float f) { return engine_detail::FloatBits(f); }

const char* const kNoVar = nullptr;
const int kUntouched = -99;         // preset into the row's variable before the call
const int kUnlistedValue = 0x7777;  // a code that no id lists

// One call of SetState and what it must leave behind. A row can check a single variable, so a
// value that touches two has two rows, as 0x1c00 of id 23 has for "c" and "a".
struct StateCase {
    int id;
    int value;
    std::vector<std::string> calls;  // the Set* calls, in order
    const char* var;                 // the variable the id records, or kNoVar
    int varValue;                    // its value afterwards (kUntouched: not written)
};

// The rows are run in this order on one engine, so what an earlier row leaves behind counts.
// Lighting on expects specular to be turned on too, which holds because it comes before the id 15
// row that switches specular off. The rows for ids 9 and 12 hold only while no stencil buffer is
// in use.
std::vector<StateCase> Cases() {
    const std::vector<std::string> depthOff = {RS(D3DRS_ZENABLE, FALSE), RS(D3DRS_ZWRITEENABLE, FALSE)};
    const std::vector<std::string> depthOn = {RS(D3DRS_ZENABLE, TRUE), RS(D3DRS_ZWRITEENABLE, TRUE)};
    // No alpha operation is in the list: these modes set the colour operation and the arguments of
    // both, and leave the alpha operation to whoever set it last.
    auto stage0 = [](D3DTEXTUREOP op) {
        return std::vector<std::string>{TSS(0, D3DTSS_COLOROP, op), TSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
                                        TSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
                                        TSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
                                        TSS(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE)};
    };
    // Switching blending on always comes first, followed by source and destination factor. The row
    // that turns blending off sends no factors.
    auto blend = [](DWORD src, DWORD dest) {
        return std::vector<std::string>{RS(D3DRS_ALPHABLENDENABLE, TRUE), RS(D3DRS_SRCBLEND, src),
                                        RS(D3DRS_DESTBLEND, dest)};
    };
    // Magnification and minification take the same filter, while the mip filter is set to none
    // even for the linear modes.
    auto filter = [](DWORD sampler, DWORD magMin) {
        return std::vector<std::string>{SS(sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE),
                                        SS(sampler, D3DSAMP_MAGFILTER, magMin), SS(sampler, D3DSAMP_MINFILTER, magMin)};
    };
    return {
        // 1 depth: the value always goes to "Q"
        {1, 0, depthOff, "Q", 0},
        {1, 0x109, depthOff, "Q", 0x109},
        {1, 1, depthOn, "Q", 1},
        {1, 0x108, depthOn, "Q", 0x108},
        {1, 0x11, {RS(D3DRS_ZWRITEENABLE, FALSE)}, "Q", 0x11},
        {1, 0x100, {RS(D3DRS_ZFUNC, D3DCMP_LESS)}, "Q", 0x100},
        {1, 0x101, {RS(D3DRS_ZFUNC, D3DCMP_GREATER)}, "Q", 0x101},
        {1, 0x102, {RS(D3DRS_ZFUNC, D3DCMP_ALWAYS)}, "Q", 0x102},
        {1, 0x103, {RS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL)}, "Q", 0x103},
        {1, 0x104, {RS(D3DRS_ZFUNC, D3DCMP_GREATEREQUAL)}, "Q", 0x104},
        {1, 0x105, {RS(D3DRS_ZFUNC, D3DCMP_EQUAL)}, "Q", 0x105},
        {1, 0x106, {RS(D3DRS_ZFUNC, D3DCMP_NOTEQUAL)}, "Q", 0x106},
        {1, 0x10a, {RS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL)}, "Q", 0x10a},
        {1, 0x107, {}, "Q", 0x107},  // NEVER is no depth function
        {1, 7, {}, "Q", 7},
        // 2 and 3 do nothing
        {2, 1, {}, kNoVar, 0},
        {3, 1, {}, kNoVar, 0},
        // 4 cull
        {4, 0, {RS(D3DRS_CULLMODE, D3DCULL_NONE)}, "P", kUntouched},
        {4, 4, {RS(D3DRS_CULLMODE, D3DCULL_CW)}, "P", 0},
        {4, 5, {RS(D3DRS_CULLMODE, D3DCULL_CCW)}, "P", 1},
        {4, 1, {}, "P", kUntouched},
        // 5 texture blend
        {5,
         0,
         {"SetTexture(0, null)", "SetTexture(1, null)", TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
          TSS(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE)},
         kNoVar,
         0},
        {5,
         1,
         {TSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), TSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
          TSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), TSS(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
          TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE), TSS(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE)},
         kNoVar,
         0},
        {5, 6, stage0(D3DTOP_MODULATE), kNoVar, 0},
        {5, 0x51, stage0(D3DTOP_ADD), kNoVar, 0},
        {5, 0x52, {RS(D3DRS_WRAP0, 3), RS(D3DRS_WRAP1, 3)}, kNoVar, 0},
        {5, 0x53, {RS(D3DRS_WRAP0, 0), RS(D3DRS_WRAP1, 0)}, kNoVar, 0},
        {5, 2, {}, kNoVar, 0},
        // 6 blend
        {6, 0, {RS(D3DRS_ALPHABLENDENABLE, FALSE)}, "N", 0},
        {6, 1, blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA), "N", 0},
        {6, 0x12, blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE), "N", 1},
        {6, 0x31, blend(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO), "N", kUntouched},
        {6, 0x3a, blend(D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA), "N", 2},
        {6, 5, {}, "N", kUntouched},
        // 7 texture options: variables only
        {7, 8, {}, "Y", 1},
        {7, 9, {}, "Y", 0},
        {7, 0xb, {}, "Z", 1},
        {7, 0xc, {}, "Z", 0},
        {7, 0xf, {}, "X", 1},
        {7, 0x10, {}, "X", 0},
        {7, 0x42, {}, "W", 0},
        {7, 0x43, {}, "W", 1},
        // 8 render to texture
        {8, 0x24, {}, "M", 1},
        {8, 0x25, {}, "M", 0},
        // 9 pass presets (no stencil buffer)
        {9,
         0x14,
         {RS(D3DRS_SRCBLEND, D3DBLEND_ONE), RS(D3DRS_DESTBLEND, D3DBLEND_ZERO), RS(D3DRS_ZENABLE, TRUE),
          RS(D3DRS_ZWRITEENABLE, TRUE), RS(D3DRS_STENCILENABLE, FALSE), RS(D3DRS_SHADEMODE, D3DSHADE_GOURAUD)},
         "J",
         0x14},
        {9,
         0x23,
         {RS(D3DRS_ALPHABLENDENABLE, TRUE), RS(D3DRS_SRCBLEND, D3DBLEND_ZERO), RS(D3DRS_DESTBLEND, D3DBLEND_ONE),
          RS(D3DRS_ZWRITEENABLE, TRUE)},
         "J",
         0x23},
        {9, 0x13, {}, "J", 0x13},
        {9, 0x22, {}, "J", 0x22},
        {9, 0x15, {}, "J", 0x15},
        {9, 0x0d, {}, "J", 0x0d},
        {9, 0x77, {}, "J", 0x77},
        // 10 lighting
        {10, 1, {RS(D3DRS_LIGHTING, TRUE), Material(1, 1, 20), RS(D3DRS_SPECULARENABLE, TRUE)}, kNoVar, 0},
        {10, 0, {RS(D3DRS_LIGHTING, FALSE), RS(D3DRS_SPECULARENABLE, FALSE)}, kNoVar, 0},
        {10, 3, {RS(D3DRS_LIGHTING, FALSE), RS(D3DRS_SPECULARENABLE, FALSE)}, kNoVar, 0},
        // 11 depth bias: +0.0 for 0, value x -0.5 otherwise
        {11, 0, {RS(D3DRS_DEPTHBIAS, Bits(0.0f)), RS(D3DRS_SLOPESCALEDEPTHBIAS, Bits(0.0f))}, kNoVar, 0},
        {11, 3, {RS(D3DRS_DEPTHBIAS, Bits(0.0f)), RS(D3DRS_SLOPESCALEDEPTHBIAS, Bits(-1.5f))}, kNoVar, 0},
        // 12 stencil: nothing without a stencil buffer
        {12, 0x16, {}, kNoVar, 0},
        {12, 1500, {}, kNoVar, 0},
        // 13 dither
        {13, 1, {RS(D3DRS_DITHERENABLE, TRUE)}, kNoVar, 0},
        {13, 0, {RS(D3DRS_DITHERENABLE, FALSE)}, kNoVar, 0},
        {13, 2, {RS(D3DRS_DITHERENABLE, FALSE)}, kNoVar, 0},
        // 14 stage 1
        {14,
         0,
         {"SetTexture(0, null)", "SetTexture(1, null)", TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE),
          TSS(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE)},
         kNoVar,
         0},
        {14, 1, {TSS(1, D3DTSS_COLORARG1, D3DTA_TEXTURE), TSS(1, D3DTSS_COLORARG2, D3DTA_CURRENT)}, kNoVar, 0},
        {14, 6, {TSS(1, D3DTSS_COLOROP, D3DTOP_MODULATE)}, kNoVar, 0},
        {14, 0x51, {TSS(1, D3DTSS_COLOROP, D3DTOP_ADD)}, kNoVar, 0},
        {14, 2, {}, kNoVar, 0},
        // 15 specular
        {15, 1, {RS(D3DRS_SPECULARENABLE, TRUE)}, kNoVar, 0},
        {15, 0, {RS(D3DRS_SPECULARENABLE, FALSE)}, kNoVar, 0},
        {15,
         0x36,
         {RS(D3DRS_SPECULARENABLE, FALSE), RS(D3DRS_LIGHTING, TRUE), Material(0, 1, 60),
          RS(D3DRS_SPECULARENABLE, TRUE)},
         kNoVar,
         0},
        // 16..19 recorded variables
        {16, 0x33, {}, "K", 1},
        {16, 0x32, {}, "K", 0},
        {16, 1, {}, "K", kUntouched},
        {17, 0x34, {}, "E", 1},
        {17, 0x35, {}, "E", 0},
        {18, 0x35, {}, "d", 0},
        {18, 0x34, {}, "d", 1},
        {18, 0x36, {}, "d", 2},
        {19, 0x37, {}, "e", 1},
        {19, 5, {}, "e", 0},
        // 21 alpha test
        {21, -5, {RS(D3DRS_ALPHAREF, static_cast<DWORD>(-5))}, kNoVar, 0},
        {21, 255, {RS(D3DRS_ALPHAREF, 255)}, kNoVar, 0},
        {21, 0x100, {RS(D3DRS_ALPHAFUNC, D3DCMP_LESS)}, kNoVar, 0},
        {21, 0x103, {RS(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL)}, kNoVar, 0},
        {21, 0x106, {RS(D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL)}, kNoVar, 0},
        {21, 0x107, {RS(D3DRS_ALPHAFUNC, D3DCMP_NEVER)}, kNoVar, 0},
        {21, 0x108, {RS(D3DRS_ALPHATESTENABLE, TRUE)}, kNoVar, 0},
        {21, 0x109, {RS(D3DRS_ALPHATESTENABLE, FALSE)}, kNoVar, 0},
        {21, 0x10a, {}, kNoVar, 0},
        {21, 0x200, {}, kNoVar, 0},
        // 22 vertex shaders
        {22, 1, {}, "R", 1},
        {22, 0, {}, "R", 0},
        {22, 2, {}, "R", kUntouched},
        // 23 bump mode
        {23, 0x3b, {}, "b", 1},
        {23, 0x3e, {}, "b", 0},
        {23, 0x3c, {}, "a", 1},
        {23, 0x46, {}, "a", 2},
        {23, 0x3d, {}, "a", 0},
        {23, 0x1c00, {}, "c", 0},
        {23, 0x1c00, {}, "a", 0},
        {23, 0x3c00, {}, "a", 0},
        {23, 0xc00, {}, "c", 2},
        {23, 0xc00, {}, "a", 0},
        {23, 0x400, {}, "c", 3},
        {23, 0x400, {}, "a", kUntouched},
        {23, 0x4c00, {}, "c", 3},
        {23, 0x4c00, {}, "a", kUntouched},
        {23, 0x43b, {}, "b", 1},
        {23, 0x43b, {}, "c", kUntouched},
        // 24 "F" and "H"
        {24, 0x3f, {}, "F", 1},
        {24, 0x40, {}, "F", 2},
        {24, 0x49, {}, "F", 0},
        {24, 0x4f, {}, "H", 1},
        {24, 0x50, {}, "H", 0},
        // 28 presentation interval
        {28, 0x44, {}, "L", 1},
        {28, 0x45, {}, "L", 0},
        {28, 0x49, {}, "L", 2},
        {28, 0x4a, {}, "L", 3},
        // 29 "V": only 0x47 and 0x48 act
        {29, 0x47, {}, "V", 1},
        {29, 0x48, {}, "V", 0},
        {29, 1, {}, "V", kUntouched},
        {29, 0, {}, "V", kUntouched},
        // 30 stencil replace at the end
        {30, 1, {}, "Stencil : Replace at End", 1},
        {30, 0, {}, "Stencil : Replace at End", 0},
        // 31 clipping, 32 line antialiasing
        {31, 1, {RS(D3DRS_CLIPPING, TRUE)}, kNoVar, 0},
        {31, 0, {RS(D3DRS_CLIPPING, FALSE)}, kNoVar, 0},
        {31, 2, {}, kNoVar, 0},
        {32, 1, {RS(D3DRS_ANTIALIASEDLINEENABLE, TRUE)}, kNoVar, 0},
        {32, 0, {RS(D3DRS_ANTIALIASEDLINEENABLE, FALSE)}, kNoVar, 0},
        // 33 "I"
        {33, 0x4d, {}, "I", 1},
        {33, 0x4e, {}, "I", 0},
        // 34 filters
        {34, 0x54, filter(0, D3DTEXF_LINEAR), kNoVar, 0},
        {34, 0x55, filter(1, D3DTEXF_LINEAR), kNoVar, 0},
        {34, 0x56, filter(0, D3DTEXF_NONE), kNoVar, 0},
        {34, 0x57, filter(1, D3DTEXF_NONE), kNoVar, 0},
        {34, 0x58, {}, kNoVar, 0},
        // 35 "B": 1..15 kept, anything else 1
        {35, 7, {}, "B", 7},
        {35, 15, {}, "B", 15},
        {35, 0, {}, "B", 1},
        {35, 16, {}, "B", 1},
        {35, -3, {}, "B", 1},
        // 36 mip filter option
        {36, 0x108, {}, "PC", 1},
        {36, 0x109, {}, "PC", 0},
        {36, 1, {}, "PC", kUntouched},
        // outside 1..36
        {0, 1, {}, kNoVar, 0},
        {37, 1, {}, kNoVar, 0},
        {-4, 0, {}, kNoVar, 0},
    };
}

using EngineStates = EngineRecordingTest;

// The id is of its own type: a bare number does not compile as one, so no
// call can slip in an unnamed id. The value stays an int (some codes are
// masks).
template <typename Id, typename Value> constexpr bool kSetStateTakes = requires(Engine3D& engine, Id id, Value value) {
    engine.SetState(id, value);
};
// Both integer types are tried, since an implicit conversion from either would let a bare number
// through. The tests therefore cast their loop counters and table ids explicitly.
static_assert(!kSetStateTakes<int, int>);
static_assert(!kSetStateTakes<unsigned, int>);
// The counterpart to the two above: if the expression failed for every type, those would pass
// without proving anything.
static_assert(kSetStateTakes<EngineState, int>);

TEST_F(EngineStates, EveryIdMakesItsCallsAndRecordsItsVariable) {
    OpenWindowed();
    for (const StateCase& c : Cases()) {
        // With -99 in place beforehand, a row can tell a variable that was written from one left
        // alone, even where the value written equals what an earlier row had stored.
        if (c.var) *engine->VarSlot(c.var) = kUntouched;
        // Read after the preset above, so whatever VarSlot does to the count is already in it and
        // only SetState can change it from here.
        const int varCount = engine->vars.count;
        const size_t mark = rec.log.Mark();
        // The cast also lets the table pass ids outside 1..36, such as 0, 37 and -4, which must do
        // nothing.
        engine->SetState(static_cast<EngineState>(c.id), c.value);
        const std::string row = "SetState(" + std::to_string(c.id) + ", " + std::to_string(c.value) + ")";
        // The comparison covers number, order and arguments of the Set calls, so an empty list in
        // a row means that not one may be made.
        EXPECT_EQ(rec.log.SetCallsSince(mark), c.calls) << row << "\n" << rec.log.Dump(mark);
        if (c.var) {
            EXPECT_EQ(engine->GetVar(c.var), c.varValue) << row;
        }
        EXPECT_EQ(engine->vars.count, varCount) << row << " created a variable";
    }
}

// No window is opened here, so there is no device. The variables must still be recorded, and the
// ids that would also make device calls, Blend and Depth, must get through without one.
TEST_F(EngineStates, RecordingIdsWithoutADeviceStillRecord) {
    engine->SetState(EngineState::TextureOptions, TextureOptionsValue::MipChainOn);
    engine->SetState(EngineState::Blend, BlendValue::Additive);
    engine->SetState(EngineState::Depth, StateValue::On);
    EXPECT_EQ(engine->GetVar("X"), 1);
    EXPECT_EQ(engine->GetVar("N"), 1);
    EXPECT_EQ(engine->GetVar("Q"), 1);
}

TEST_F(EngineStates, StageOperationsAndBoundTexturesAreKept) {
    OpenWindowed();
    // Any numbers other than -555 would do; they make it visible that both slots are reset.
    engine->boundTexture[0] = 3;
    engine->boundTexture[1] = 4;
    engine->SetState(EngineState::TextureBlend, StateValue::Off);
    // -555 is what the engine keeps for a stage with no texture. It has to change together with
    // the null SetTexture calls, or the engine would go on believing that the old texture is
    // bound.
    EXPECT_EQ(engine->boundTexture[0], -555);
    EXPECT_EQ(engine->boundTexture[1], -555);
    engine->SetState(EngineState::TextureBlend, TextureBlendValue::Add);
    // The chosen operation is also kept in the engine, separately for each stage, in addition to
    // being sent to the device.
    EXPECT_EQ(engine->stage0ColourOp, D3DTOP_ADD);
    engine->SetState(EngineState::TextureBlend, TextureBlendValue::Modulate);
    EXPECT_EQ(engine->stage0ColourOp, D3DTOP_MODULATE);
    engine->SetState(EngineState::TextureBlendStage1, TextureBlendValue::Add);
    EXPECT_EQ(engine->stage1ColourOp, D3DTOP_ADD);
    engine->SetState(EngineState::TextureBlendStage1, TextureBlendValue::Modulate);
    EXPECT_EQ(engine->stage1ColourOp, D3DTOP_MODULATE);
    engine->boundTexture[0] = 5;
    engine->SetState(EngineState::TextureBlendStage1, StateValue::Off);
    // Turning stage 1 off unbinds the texture of stage 0 as well, just as turning stage 0 off
    // unbinds both.
    EXPECT_EQ(engine->boundTexture[0], -555);

    // TextureBlend Modulate leaves the alpha operation as it was.
    engine->SetState(EngineState::TextureBlend, StateValue::Off);
    // Set on the device directly, past the engine. Off has just left the operation at MODULATE, so
    // without a different value here a stray write of MODULATE would go unnoticed.
    Device()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    engine->SetState(EngineState::TextureBlend, TextureBlendValue::Modulate);
    EXPECT_EQ(Device()->TextureStageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));

    // Three different values, one of them negative, so that a mix-up between the fields or a lost
    // sign shows.
    const int base = -12, base2 = 5, base3 = 6;
    engine->SetState(EngineState::TextureIdBase, base);
    engine->SetState(EngineState::TextureIdBase2, base2);
    engine->SetState(EngineState::TextureIdBase3, base3);
    EXPECT_EQ(engine->textureIdBase, base);
    EXPECT_EQ(engine->textureIdBase2, base2);
    EXPECT_EQ(engine->textureIdBase3, base3);
}

// The wish for specular lives in specularEnabled, and Lighting reads it when it is turned on.
// Lighting off switches specular off on the device but leaves the wish alone, so the next Lighting
// on can restore it.
TEST_F(EngineStates, LightingTurnsSpecularOnOnlyWhenItWasAskedFor) {
    OpenWindowed();
    engine->SetState(EngineState::Specular, StateValue::Off);
    engine->SetState(EngineState::Lighting, StateValue::On);
    // Lighting on follows the stored 0 here, although the table's row for a fresh engine expects
    // it to enable specular.
    EXPECT_EQ(Device()->RenderState(D3DRS_SPECULARENABLE), static_cast<DWORD>(FALSE));
    engine->SetState(EngineState::Lighting, StateValue::Off);
    EXPECT_EQ(engine->specularEnabled, 0);  // lighting off does not forget the choice
    engine->SetState(EngineState::Specular, StateValue::On);
    engine->SetState(EngineState::Lighting, StateValue::On);
    EXPECT_EQ(Device()->RenderState(D3DRS_SPECULARENABLE), static_cast<DWORD>(TRUE));
    engine->SetState(EngineState::Specular, SpecularValue::SpecularOnly);
    // SpecularOnly counts as asking for specular, so a later Lighting on keeps it. It also
    // replaces the material with one that has no diffuse part and a power of 60, where Lighting on
    // sets full diffuse and a power of 20.
    EXPECT_EQ(engine->specularEnabled, 1);
    EXPECT_FLOAT_EQ(Device()->Material().Power, 60.0f);
    EXPECT_FLOAT_EQ(Device()->Material().Diffuse.r, 0.0f);
}

// Works before any window is open, since only fields of the engine change. A count code sets the
// number of targets and turns rendering to texture on in one step.
TEST_F(EngineStates, RenderToTextureChoosesTheTargetCount) {
    engine->SetState(EngineState::RenderToTexture, TargetCountCode(5));
    EXPECT_EQ(engine->targetCount, 5);
    EXPECT_EQ(engine->renderToTexture, 1);
    engine->SetState(EngineState::RenderToTexture, StateValue::Off);
    EXPECT_EQ(engine->renderToTexture, 0);
    // Off keeps the count, so 5 is still there; On does not bring it back but sets the count to 1.
    EXPECT_EQ(engine->targetCount, 5);
    engine->SetState(EngineState::RenderToTexture, StateValue::On);
    EXPECT_EQ(engine->targetCount, 1);
    engine->SetState(EngineState::RenderToTexture, TargetCountCode(10));
    EXPECT_EQ(engine->targetCount, 10);
    engine->SetState(EngineState::RenderToTexture, TargetCountCode(11));
    // Ten is the highest count accepted. The code for eleven is ignored and not clamped, which
    // looks the same here because the count was already 10.
    EXPECT_EQ(engine->targetCount, 10);
}

// A value of the Stencil id with its calls in order. There is no column for a variable, as these
// rows check device calls only.
struct StencilCase {
    int value;
    std::vector<std::string> calls;
};

TEST_F(EngineStates, StencilModesActOnlyWithAStencilBuffer) {
    // Asks for a stencil buffer, so it has to be set before the window opens. The assertion after
    // opening makes sure that it was granted; without one the id makes no calls and the rows below
    // would fail for the wrong reason.
    engine->stencilInUse = 1;
    OpenWindowed();
    ASSERT_EQ(engine->stencilInUse, 1);
    const DWORD all = 0xffffffff;
    // Writes the reference wherever the test passes, with both masks fully open. It sends no
    // compare function, so the one set earlier stays in force.
    auto replace = [&](DWORD ref) {
        return std::vector<std::string>{RS(D3DRS_STENCILREF, ref), RS(D3DRS_STENCILMASK, all),
                                        RS(D3DRS_STENCILWRITEMASK, all), RS(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE),
                                        RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP)};
    };
    // Only compares: pass and fail both keep the stored value. The masks are not sent and stay as
    // an earlier mode left them.
    auto test = [&](DWORD ref, D3DCMPFUNC func) {
        return std::vector<std::string>{RS(D3DRS_STENCILREF, ref), RS(D3DRS_STENCILFUNC, func),
                                        RS(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP),
                                        RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP)};
    };
    // Counts where the stencil and depth tests pass. What happens on a depth failure is not sent;
    // that takes the extra call checked after the loop.
    auto count = [&](D3DSTENCILOP op) {
        return std::vector<std::string>{RS(D3DRS_STENCILREF, 1), RS(D3DRS_STENCILMASK, all),
                                        RS(D3DRS_STENCILWRITEMASK, all), RS(D3DRS_STENCILPASS, op),
                                        RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP)};
    };
    // From 1000 on, the value carries the reference: 1000 gives 0 and 2000 gives 1000. From 2001
    // it counts afresh under another rule: 2001 gives 1 and replaces only where the stored value
    // is equal. 999, just below the range, makes no call.
    const StencilCase cases[] = {
        {1000, replace(0)},
        {2000, replace(1000)},
        {2001,
         {RS(D3DRS_STENCILREF, 1), RS(D3DRS_STENCILFUNC, D3DCMP_EQUAL), RS(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE),
          RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP)}},
        {0x16, count(D3DSTENCILOP_INCR)},
        {0x17, count(D3DSTENCILOP_DECR)},
        {0x18, replace(1)},
        {0x41, replace(0)},
        {0x19, test(0, D3DCMP_EQUAL)},
        {0x1a, test(1, D3DCMP_EQUAL)},
        {0x1c, test(1, D3DCMP_NOTEQUAL)},
        {0x1d, test(0, D3DCMP_NOTEQUAL)},
        {0x1e, test(1, D3DCMP_LESSEQUAL)},
        {0x1f, test(1, D3DCMP_GREATEREQUAL)},
        {0x102, test(1, D3DCMP_ALWAYS)},
        {0x20, count(D3DSTENCILOP_INCRSAT)},
        {0x21, count(D3DSTENCILOP_DECRSAT)},
        {0x4a,
         {RS(D3DRS_STENCILREF, 0), RS(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL), RS(D3DRS_STENCILMASK, all),
          RS(D3DRS_STENCILWRITEMASK, all), RS(D3DRS_STENCILPASS, D3DSTENCILOP_ZERO),
          RS(D3DRS_STENCILFAIL, D3DSTENCILOP_INCR), RS(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCR)}},
        {0x4b,
         {RS(D3DRS_STENCILREF, 0), RS(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL), RS(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE),
          RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP)}},
        {0x4c,
         {RS(D3DRS_STENCILREF, 0), RS(D3DRS_STENCILFUNC, D3DCMP_EQUAL), RS(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE),
          RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP)}},
        {999, {}},
    };
    for (const StencilCase& c : cases) {
        // All rows share one engine, and the mark limits each comparison to the calls of its own
        // row.
        const size_t mark = rec.log.Mark();
        engine->SetState(EngineState::Stencil, c.value);
        EXPECT_EQ(rec.log.SetCallsSince(mark), c.calls) << c.value << "\n" << rec.log.Dump(mark);
    }

    // Counting on depth failure too only after the 0x22 preset.
    engine->SetState(EngineState::RenderTarget, RenderTargetValue::StencilCountZFailPass);
    // The preset leaves its choice in "U", and the counting modes read it later, so the order of
    // preset first and count second matters.
    EXPECT_EQ(engine->GetVar("U"), 1);
    // Marked after the preset, whose own render states would otherwise be part of the comparison.
    size_t mark = rec.log.Mark();
    engine->SetState(EngineState::Stencil, StencilValue::Increment);
    std::vector<std::string> withZFail = count(D3DSTENCILOP_INCR);
    // The depth-failure operation is the same as the one on pass and comes last, after the five
    // usual calls.
    withZFail.push_back(RS(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCR));
    EXPECT_EQ(rec.log.SetCallsSince(mark), withZFail);
    engine->SetState(EngineState::RenderTarget, RenderTargetValue::StencilCountPass);
    // The plain counting preset has to clear "U" again, or later counts would still act on depth
    // failures.
    EXPECT_EQ(engine->GetVar("U"), 0);
    mark = rec.log.Mark();
    engine->SetState(EngineState::Stencil, StencilValue::Increment);
    EXPECT_EQ(rec.log.SetCallsSince(mark), count(D3DSTENCILOP_INCR));
}

// Unlike the table's rows for id 9, which run without a stencil buffer, these presets turn the
// stencil test on.
TEST_F(EngineStates, StencilPassPresetsWithAStencilBuffer) {
    engine->stencilInUse = 1;
    OpenWindowed();
    // The factors ZERO and ONE leave the colours on screen as they are, and depth is tested but
    // not written, so the pass can change the stencil buffer alone. STENCILPASS is missing from
    // the list because the Stencil id chooses that operation.
    const std::vector<std::string> counting = {RS(D3DRS_ALPHABLENDENABLE, TRUE),
                                               RS(D3DRS_SRCBLEND, D3DBLEND_ZERO),
                                               RS(D3DRS_DESTBLEND, D3DBLEND_ONE),
                                               RS(D3DRS_STENCILFUNC, D3DCMP_ALWAYS),
                                               RS(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP),
                                               RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP),
                                               RS(D3DRS_ZENABLE, TRUE),
                                               RS(D3DRS_ZWRITEENABLE, FALSE),
                                               RS(D3DRS_STENCILENABLE, TRUE),
                                               RS(D3DRS_SHADEMODE, D3DSHADE_FLAT)};
    size_t mark = rec.log.Mark();
    engine->SetState(EngineState::RenderTarget, RenderTargetValue::StencilCountPass);
    EXPECT_EQ(rec.log.SetCallsSince(mark), counting);
    mark = rec.log.Mark();
    // Goes back to writing depth and to smooth shading with the stencil test still on. It sends no
    // blend states, so the ZERO and ONE factors of the counting pass stay until something else
    // sets them.
    engine->SetState(EngineState::RenderTarget, RenderTargetValue::StencilTestDepthPass);
    EXPECT_EQ(
        rec.log.SetCallsSince(mark),
        (std::vector<std::string>{RS(D3DRS_ZENABLE, TRUE), RS(D3DRS_ZWRITEENABLE, TRUE), RS(D3DRS_STENCILENABLE, TRUE),
                                  RS(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP), RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP),
                                  RS(D3DRS_SHADEMODE, D3DSHADE_GOURAUD)}));
}

// Queued sprites are drawn before a state that changes how they look:
// ids 4, 5, 6, 9, 10 and 21 flush, 12 only with a stencil buffer, no other.
TEST_F(EngineStates, OnlyTheIdsThatAffectSpritesFlushTheBatch) {
    OpenWindowed();
    engine->SetState(EngineState::SpriteBatch, StateValue::On);
    for (int id = 1; id <= 36; ++id) {
        // The batch's own id is left out, as it drops the queue instead of drawing it; the end of
        // the case covers that.
        if (id == static_cast<int>(EngineState::SpriteBatch)) continue;
        // One quad, two queued triangles: the count afterwards is 0 if the id flushed them and 2
        // if it did not.
        engine->DrawSprite(0, 0, 8, 8, 0, 0, 1, 1, 1, 1, 1);
        const size_t mark = rec.log.Mark();
        // With a value no id lists, a flush can only come from the id itself. It happens before
        // the value is looked at, even if the value then turns out to do nothing.
        engine->SetState(static_cast<EngineState>(id), kUnlistedValue);
        // No stencil buffer was asked for here, so id 12 belongs with those that do not flush; the
        // next case covers the other half.
        const bool flushes = id == 4 || id == 5 || id == 6 || id == 9 || id == 10 || id == 21;
        EXPECT_EQ(rec.log.CountMethod("DrawPrimitiveUP", mark), flushes ? 1u : 0u) << "id " << id;
        EXPECT_EQ(engine->spriteBatch.triangleCount, flushes ? 0 : 2) << "id " << id;
        // Empties the queue after ids that left it alone. Otherwise the next round would start
        // with two triangles and count four.
        engine->FlushSprites();
    }
    // A sprite batch state change drops the queue undrawn.
    engine->DrawSprite(0, 0, 8, 8, 0, 0, 1, 1, 1, 1, 1);
    const size_t mark = rec.log.Mark();
    engine->SetState(EngineState::SpriteBatch, StateValue::On);
    EXPECT_EQ(engine->spriteBatch.triangleCount, 0);
    EXPECT_EQ(rec.log.CountMethod("DrawPrimitiveUP", mark), 0u);
}

TEST_F(EngineStates, StencilIdFlushesWithAStencilBuffer) {
    // Must come before the window opens, as in the other stencil cases.
    engine->stencilInUse = 1;
    OpenWindowed();
    engine->SetState(EngineState::SpriteBatch, StateValue::On);
    engine->DrawSprite(0, 0, 8, 8, 0, 0, 1, 1, 1, 1, 1);
    const size_t mark = rec.log.Mark();
    // The value selects no stencil mode, yet the queued quad is still drawn, because the flush
    // depends on the id and on the stencil buffer being in use.
    engine->SetState(EngineState::Stencil, kUnlistedValue);
    EXPECT_EQ(rec.log.CountMethod("DrawPrimitiveUP", mark), 1u);
}

TEST_F(EngineStates, RenderTargetSwitchSavesTheBackBufferOnce) {
    // The display has to offer the very mode asked for below.
    rec.profile.modes = {D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8}};
    // The targets are asked for before the video starts. Two are needed, as the case switches from
    // one straight to the other.
    engine->SetState(EngineState::RenderToTexture, TargetCountCode(2));
    ASSERT_TRUE(engine->InitVideoFullscreen(1024, 768, 3));
    ASSERT_EQ(engine->renderToTexture, 1);
    // The surface's name is kept, so that the return to the back buffer can be checked against
    // what was bound at the start.
    const std::string backBuffer = Device()->State().renderTargets[0];
    engine->SetState(EngineState::RenderTarget, StateValue::FirstTarget);
    // Leaving the back buffer stores its surface here, and the pointer stays set for as long as
    // drawing goes to a texture.
    IDirect3DSurface9* saved = engine->savedColourSurface;
    ASSERT_NE(saved, nullptr);
    engine->SetState(EngineState::RenderTarget, StateValue::FirstTarget + 1);
    // Saving again at this point would store the first target as if it were the back buffer, and
    // the return would then bind the wrong surface.
    EXPECT_EQ(engine->savedColourSurface, saved);  // target to target saves nothing
    // renderTarget holds the code that was passed and not an index: 0x27 is FirstTarget + 1 and
    // stands for targetSurface[1].
    EXPECT_EQ(engine->renderTarget, 0x27);
    EXPECT_EQ(Device()->State().renderTargets[0], static_cast<RecordingSurface*>(engine->targetSurface[1])->Name());
    const size_t mark = rec.log.Mark();
    engine->SetState(EngineState::RenderTarget, StateValue::BackBuffer);
    EXPECT_EQ(Device()->State().renderTargets[0], backBuffer);
    EXPECT_EQ(engine->savedColourSurface, nullptr);
    // The return gives back exactly two references, and the null pointer above shows that no back
    // buffer is being held any more.
    EXPECT_EQ(rec.log.CountMethod("Release", mark), 2u) << rec.log.Dump(mark);
    EXPECT_EQ(engine->GetVar("J"), 0x0d);
    // Already on the back buffer: only the viewport is read back.
    const size_t again = rec.log.Mark();
    // A second return has nothing saved to restore, so it must neither bind nor release anything;
    // the single call in the log is the viewport query.
    engine->SetState(EngineState::RenderTarget, StateValue::BackBuffer);
    EXPECT_EQ(rec.log.Texts(again).size(), 1u);
    EXPECT_EQ(rec.log.CountMethod("GetViewport", again), 1u);
}

}  // namespace
