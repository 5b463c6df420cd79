// Render-state sub-sections: keys, values, presets and their failures.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EffectDescription.h"
#include "FixtureText.h"
#include "RenderStates.h"

namespace {

using Strings = std::vector<std::string>;

// The state lines of pass `pass` of a one-technique description.
Strings StateLines(const std::string& passes, int pass = 0, bool* ok = nullptr, std::string* error = nullptr) {
    // Both textures are declared so that texture pairs have names to refer to. The passes come
    // with their own headers, which lets a test spread states over several passes.
    std::string description = "[DEFINES] TEXTURE tex; TEXTURE other;\n[TECHNIQUE] t\n" + passes + "\n[END]\n";
    EffectDescription effect;
    effect.Reset();
    bool result = effect.Compile(description.c_str(), 0x13802);
    if (ok) *ok = result;
    if (error) *error = effect.ErrorText();
    // The text is fetched even when Compile fails, so the tests can see which states survive a bad
    // pair.
    char* text = effect.GetEffectText();
    Strings lines = TrimmedLines(text);
    std::free(text);
    std::string header = "PASS P" + std::to_string(pass);
    size_t i = 0;
    while (i < lines.size() && lines[i] != header) ++i;
    Strings out;
    // Skips the header and the line after it, then collects up to the empty line that closes the
    // states. If the pass is not found, the index is past the end and the list is empty.
    for (i += 2; i < lines.size() && !lines[i].empty(); ++i) out.push_back(lines[i]);
    return out;
}

// Drops the result of Compile, so a pair that is passed over shows only as a missing line.
Strings States(const std::string& pairs) { return StateLines("[PASS0] [RENDER_STATE]\n" + pairs); }

}  // namespace

// State lines come out in a fixed order, not in the order of the pairs, and a key given twice
// keeps its last value. Keys and values are read without regard to case. A single hexadecimal
// digit fills the high place, so 0x8 is written as 0x80, and Undefined writes no line.
TEST(RenderStates, PairsWriteTheirEffectStates) {
    struct Case {
        const char* pairs;
        Strings lines;
    } cases[] = {
        {"ShadeMode Smooth", {"ShadeMode = Gouraud;"}},
        {"Cull None", {"CullMode = None;"}},
        {"TextureCoordinate[1] TexCoo1", {"TexCoordIndex[1] = 1;"}},
        {"AlphaRef 0x80", {"AlphaRef = 0x80;"}},
        {"AlphaRef 0x8", {"AlphaRef = 0x80;"}},
        {"alpharef 0xff", {"AlphaRef = 0xFF;"}},
        {"Cull Undefined", {}},
        {"ColorOp[0] Modulate ColorOp[0] Add", {"ColorOp[0] = Add;"}},
        {"DstBlend InvDstColor ZBias Offset_3", {"DestBlend = invDestColor;", "Zbias = 3;"}},
        {"Mag[2] Linear Min[3] Linear Mip[0] None AddressU[1] Clamp AddressV[3] Repeat",
         {"MipFilter[0] = None;", "MagFilter[2] = Linear;", "MinFilter[3] = Linear;", "AddressU[1] = Clamp;",
          "AddressV[3] = Wrap;"}},
        {"ZFunc LEqual AlphaTest True AlphaFunc Greater Dither False ColorArg1[3] Current AlphaArg1[2] Specular",
         {"AlphaArg1[2] = Specular;", "ColorArg1[3] = Current;", "ZFunc = LessEqual;", "AlphaTestEnable = True;",
          "AlphaFunc = Greater;", "DitherEnable = False;"}},
        {"Unknown Value Cull Cw", {"CullMode = Cw;"}},
        // Texture lines come before every other state line.
        {"Cull Ccw Texture[1] other Texture[0] tex",
         {"Texture[0] = <tex>;", "Texture[1] = <other>;", "CullMode = Ccw;"}},
        // Presets: stencil after the generic states, render target last.
        {"RenderTarget Stencil ShadeMode Smooth Stencil Increment",
         {"ShadeMode = Gouraud;", "StencilRef = 0x1;", "StencilMask = 0xffffffff;", "StencilWriteMask = 0xffffffff;",
          "StencilPass = Incr;", "AlphaBlendEnable = True;", "SrcBlend = Zero;", "DestBlend = One;",
          "StencilFunc = Always;", "StencilZFail = Keep;", "StencilFail = Keep;", "StencilEnable = True;",
          "ShadeMode = Flat;"}},
        {"Stencil Not_Zero", {"StencilRef = 0x0;", "StencilFunc = NotEqual;", "StencilPass = Replace;"}},
        {"Stencil Always", {"StencilRef = 0x1;", "StencilFunc = Always;", "StencilPass = Replace;"}},
        {"Stencil Modulate", {}},
        {"RenderTarget Render", {"StencilEnable = False;", "ShadeMode = Gouraud;"}},
        {"RenderTarget ZBuffer",
         {"AlphaBlendEnable = True;", "SrcBlend = Zero;", "DestBlend = One;", "ZWriteEnable = True;"}},
        {"RenderTarget Both",
         {"StencilEnable = True;", "StencilZFail = Keep;", "StencilFail = Keep;", "ShadeMode = Gouraud;"}},
        {"Cull", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(States(c.pairs), c.lines) << c.pairs;
}

// The message shows an ordinary value in capitals, as it is looked up, but a texture name as
// written: "Tex" is refused because only "tex" is declared. The pairs around a bad one still write
// their lines.
TEST(RenderStates, BadPairsFailAndKeepTheGoodOnes) {
    struct Case {
        const char* pairs;
        const char* error;
        Strings lines;
    } cases[] = {
        {"Cull Ccw Blend Maybe ZBuffer True", "Error: RS:'MAYBE'", {"ZEnable = True;", "CullMode = Ccw;"}},
        {"Texture[0] Tex Cull Cw", "Error: RS:'Tex'", {"CullMode = Cw;"}},
        // The word after an unmatched texture key is read as the next key.
        {"Texture[16] tex Cull Cw", "Error: RS:'TEXTURE[16]'", {"CullMode = Cw;"}},
        // A preset word given to an ordinary key has no effect word to write.
        {"Cull Stencil ZBuffer True", "Error: RS:'STENCIL'", {"ZEnable = True;"}},
    };
    for (const Case& c : cases) {
        // Starts as true, so the false expected below can only come from the compile.
        bool ok = true;
        std::string error;
        Strings lines = StateLines("[PASS0] [RENDER_STATE]\n" + std::string(c.pairs), 0, &ok, &error);
        EXPECT_FALSE(ok) << c.pairs;
        EXPECT_EQ(error, c.error) << c.pairs;
        EXPECT_EQ(lines, c.lines) << c.pairs;
    }
}

TEST(RenderStates, ABadLineLosesNoLaterSubSection) {
    bool ok = true;
    std::string error;
    std::string passes = "[PASS0] [RENDER_STATE] Cull Sideways\n[PASS1] [RENDER_STATE] Cull Cw\n";
    // Reads pass 1, which comes after the failure in pass 0. The compile as a whole still reports
    // false and keeps the message.
    EXPECT_EQ(StateLines(passes, 1, &ok, &error), (Strings{"CullMode = Cw;"}));
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "Error: RS:'SIDEWAYS'");
}

TEST(RenderStates, AKeyBeforeAHeaderTakesTheHeaderAsItsValue) {
    bool ok = true;
    std::string error;
    // "[PASS1]" is consumed as Cull's value, so the states after it stay in pass 0.
    Strings lines = StateLines("[PASS0] [RENDER_STATE] ZBuffer True Cull\n[PASS1]\nBlend True", 0, &ok, &error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "Error: RS:'[PASS1]'");
    // Blend is given last but written first, by the fixed order of the states.
    EXPECT_EQ(lines, (Strings{"AlphaBlendEnable = True;", "ZEnable = True;"}));
}

TEST(RenderStates, APassWithoutStatesWritesOnlyAnEmptyLine) {
    // The line after the opening of the pass is already the empty one, so nothing is collected.
    EXPECT_EQ(StateLines("[PASS0] [DIFFUSE] oDiffuse=iDiffuse;"), Strings{});
}

// The lookups expect capitals: "CULL" is found and "Cull" is not, so names have to be converted
// first. Not found is -1, since 0 is a valid value.
TEST(RenderStates, LookupFunctions) {
    EXPECT_EQ(fx::FindRenderStateKey("CULL"), 60);
    EXPECT_EQ(fx::FindRenderStateKey("ALPHAOP[3]"), 3);
    EXPECT_EQ(fx::FindRenderStateKey("Cull"), -1);
    EXPECT_STREQ(fx::RenderStateName("ZBIAS"), "Zbias");
    // A preset key exists but has no effect state of its own, so it gives null just like an
    // unknown name.
    EXPECT_EQ(fx::RenderStateName("STENCIL"), nullptr);
    EXPECT_EQ(fx::RenderStateName("NOPE"), nullptr);
    EXPECT_EQ(fx::FindRenderStateValue("0X"), 0);
    // At most two digits are read and a character that is no digit counts as 0: "G1" is 0*16+1,
    // and "1234" stops after "12".
    EXPECT_EQ(fx::FindRenderStateValue("0XG1"), 1);
    EXPECT_EQ(fx::FindRenderStateValue("0X1234"), 0x12);
    EXPECT_EQ(fx::FindRenderStateValue("SIDEWAYS"), -1);
    // Two-digit numbers stand for themselves and are written back as hexadecimal text, while 569
    // lies above 0xFF and names a word.
    EXPECT_EQ(fx::RenderStateValueName(0x0A), "0x0A");
    EXPECT_EQ(fx::RenderStateValueName(569), "REPEAT");
    EXPECT_STREQ(fx::RenderStateValueWord("REPEAT"), "Wrap");
    // Every slot below the presets has exactly one key, and the tables end with empty rows.
    int keys = 0;
    // The loop stops at a row with an empty key, so that row must stay last in the table. Adding
    // or removing a row changes the counts expected below.
    for (const RenderStateKey* row = RenderStateKeys; row->key[0]; ++row) ++keys;
    int values = 0;
    for (const RenderStateValue* row = RenderStateValues; row->value[0]; ++row) ++values;
    EXPECT_EQ(keys, 63);
    EXPECT_EQ(values, 68);
}
