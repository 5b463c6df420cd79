// The compile driver: sections, declarations, technique choice, pass
// inheritance and the layout of the effect text.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EffectDescription.h"
#include "FixtureText.h"

namespace {

using Strings = std::vector<std::string>;

// Compares whole lines, so callers strip the indentation with TrimmedLines first.
int Count(const Strings& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

bool Has(const Strings& lines, const std::string& line) { return Count(lines, line) > 0; }

}  // namespace

// The technique asks for multitexture, so it is written only when 0x800 is among the flags. "one"
// is the first declaration and therefore lands in c0. The unknown header after [end] must not
// disturb what was compiled before it.
TEST(CompileDriver, HeadersAndKeywordsIgnoreLetterCase) {
    Strings lines = TrimmedLines(CompileToText(
        "[vertexformat] xyz\n[defines] const one=1;\n[technique] t multitexture\n[pass0]\n[diffuse] oDiffuse=one;\n"
        "[end]\n[unknown]\n",
        0x10002 | 0x800));
    EXPECT_TRUE(Has(lines, "TECHNIQUE T0"));
    EXPECT_TRUE(Has(lines, "dcl_position v0"));
    EXPECT_TRUE(Has(lines, "mov oD0,c0"));
    // Without the multi-texture capability the technique is not written.
    EXPECT_FALSE(Has(TrimmedLines(CompileToText("[technique] t multitexture\n[pass0]\n", 0x10002)), "TECHNIQUE T0"));
}

// "[DIFFUSE]oDiffuse" has no white space after the bracket, so it opens no sub-section and its
// copy into oD0 is not written, while the pass around it still is.
TEST(CompileDriver, AGluedHeaderIsNotAHeader) {
    Strings lines = TrimmedLines(CompileToText("[TECHNIQUE] t\n[PASS0]\n[DIFFUSE]oDiffuse=iDiffuse;\n[END]\n"));
    EXPECT_FALSE(Has(lines, "mov oD0,v5"));
    EXPECT_TRUE(Has(lines, "PASS P0"));
}

// Registers are handed out in declaration order: a matrix takes four, a vector, DWORD or constant
// one, textures and the FLOAT none. M[3] fills 0 to 11, V takes 12, D 13, the four constants 14 to
// 17 and L[2] 18 and 19.
TEST(CompileDriver, DeclarationsTakeConsecutiveRegisters) {
    std::string text = CompileToText(
        "[DEFINES] MATRIX M[3]; VECTOR V; DWORD D; CONST zero; CONST empty=; CONST half=0.5; CONST k=1,2,3,4,5;"
        " TEXTURE t0; TEXTURE t1; FLOAT skipped; VECTOR L[2];\n[TECHNIQUE] t\n[PASS0]\n[END]\n");
    Strings lines = TrimmedLines(text);
    // Textures are written first although they stand in the middle of the description; the rest
    // keeps its order. Constants and the FLOAT get no declaration line.
    Strings declarations(lines.begin(), lines.begin() + 9);
    EXPECT_EQ(declarations, (Strings{"TEXTURE t0;", "TEXTURE t1;", "MATRIX M0;", "MATRIX M1;", "MATRIX M2;",
                                     "VECTOR V;", "DWORD D;", "VECTOR L0;", "VECTOR L1;"}));
    Strings constants;
    for (const std::string& line : lines) {
        if (line.rfind("VertexShaderConstant", 0) == 0) constants.push_back(line);
    }
    // Each matrix is bound with four registers, so M1 starts at 4 and M2 at 8. Values a constant
    // leaves out become zero, the fifth value of k is dropped, and five more constants follow the
    // last declared register, here at 20 to 24.
    EXPECT_EQ(constants, (Strings{
                             "VertexShaderConstant4[0] = <M0>;",
                             "VertexShaderConstant4[4] = <M1>;",
                             "VertexShaderConstant4[8] = <M2>;",
                             "VertexShaderConstant1[12] = <V>;",
                             "VertexShaderConstant1[13] = <D>;",
                             "VertexShaderConstant1[14] = { 0.0000f,0.0000f,0.0000f,0.0000f };",
                             "VertexShaderConstant1[15] = { 0.0000f,0.0000f,0.0000f,0.0000f };",
                             "VertexShaderConstant1[16] = { 0.5000f,0.0000f,0.0000f,0.0000f };",
                             "VertexShaderConstant1[17] = { 1.0000f,2.0000f,3.0000f,4.0000f };",
                             "VertexShaderConstant1[18] = <L0>;",
                             "VertexShaderConstant1[19] = <L1>;",
                             "VertexShaderConstant1[20] = { 3.1416f,0.1592f,6.2832f,4.7124f };",
                             "VertexShaderConstant1[21] = { 0.0000f,1.5708f,1.0000f,3.1416f };",
                             "VertexShaderConstant1[22] = { 0.1667f,0.0083f,0.0002f,0.5000f };",
                             "VertexShaderConstant1[23] = { 0.3333f,0.1333f,0.0540f,0.1000f };",
                             "VertexShaderConstant1[24] = { -0.3333f,0.2000f,-0.1429f,0.2500f };",
                         }));
}

// big starts at register 0, so its element number equals its register: big95 is still bound, big96
// is not, and big99 keeps its declaration.
TEST(CompileDriver, RegistersFrom96OnAreDeclaredButNotBound) {
    Strings lines = TrimmedLines(CompileToText("[DEFINES] VECTOR big[100];\n[TECHNIQUE] t\n[PASS0]\n"));
    EXPECT_TRUE(Has(lines, "VECTOR big99;"));
    EXPECT_TRUE(Has(lines, "VertexShaderConstant1[95] = <big95>;"));
    EXPECT_FALSE(Has(lines, "VertexShaderConstant1[96] = <big96>;"));
}

// Techniques are tried in the order written and the first whose needs are all met by the flags
// wins, so one without needs serves as the fallback.
TEST(CompileDriver, TheFirstTechniqueTheDeviceRunsIsWritten) {
    const char* description = "[TECHNIQUE] shaders SHADERS\n[PASS0] [DIFFUSE] oDiffuse=iDiffuse;\n"
                              "[TECHNIQUE] cards MULTITEXTURE DOT3\n[PASS0] [DIFFUSE] oDiffuse=iSpecular;\n"
                              "[TECHNIQUE] any\n[PASS0] [DIFFUSE] oDiffuse=iPos;\n";
    // 0x2000 is enough for SHADERS. The middle technique needs both 0x800 and 0x1000, so either
    // flag by itself falls through to index 2.
    struct Case {
        unsigned caps;
        int technique;
        bool pixelShader;
    } cases[] = {
        {0x800 | 0x1000, 1, false}, {0x800 | 0x1000 | 0x2000, 0, true}, {0, 2, false},
        {0x800, 2, false},          {0x1000 | 0x2000, 0, true},         {0x1000, 2, false},
    };
    // Each technique copies a different input to oD0, so the copy found in the text tells which
    // one was written. The array index is the technique's number.
    const char* copies[] = {"mov oD0,v5", "mov oD0,v6", "mov oD0,v0"};
    for (const Case& c : cases) {
        EffectDescription effect;
        effect.Reset();
        effect.Compile(description, 0x10002 | c.caps);
        EXPECT_EQ(effect.ChosenTechnique(), c.technique) << c.caps;
        EXPECT_EQ(effect.UsesPixelShader(), c.pixelShader) << c.caps;
        char* text = effect.GetEffectText();
        Strings lines = TrimmedLines(text);
        std::free(text);
        EXPECT_EQ(Count(lines, "TECHNIQUE T0"), 1) << c.caps;
        for (int t = 0; t < 3; ++t) EXPECT_EQ(Has(lines, copies[t]), t == c.technique) << c.caps;
    }
}

// SHADERS needs 0x2000, which these flags lack. In the second description no technique is open, so
// the pass and its statement leave no trace.
TEST(CompileDriver, WithoutARunnableTechniqueOnlyDeclarationsAreWritten) {
    EXPECT_EQ(CompileToText("[DEFINES] MATRIX W; TEXTURE t;\n[TECHNIQUE] x SHADERS\n[PASS0]\n", 0x10002),
              "TEXTURE t;\nMATRIX W;\n\n");
    EXPECT_EQ(CompileToText("[DEFINES] VECTOR v;\n[PASS0] [DIFFUSE] oDiffuse=v;\n", 0x10002), "VECTOR v;\n\n");
}

// Inheritance runs from pass to pass: pass 1 takes the diffuse code of pass 0 and adds a position,
// pass 2 takes that position and replaces the diffuse code. The pixel shader and the render state
// stay in pass 0, hence their count of one.
TEST(CompileDriver, PassesInheritVertexSubSectionsOnly) {
    std::string text = CompileToText(
        "[TECHNIQUE] t\n[PASS0]\n[DIFFUSE] oDiffuse=iDiffuse;\n[SHADER] Out=Diffuse;\n[RENDER_STATE] Cull Cw\n"
        "[PASS1]\n[POSITION] oPos=iPos;\n[PASS2]\n[DIFFUSE] oDiffuse=iSpecular;\n[END]\n");
    Strings lines = TrimmedLines(text);
    EXPECT_EQ(Count(lines, "mov oD0,v5"), 2);   // passes 0 and 1
    EXPECT_EQ(Count(lines, "mov oD0,v6"), 1);   // pass 2's own
    EXPECT_EQ(Count(lines, "mov oPos,v0"), 2);  // passes 1 and 2
    EXPECT_EQ(Count(lines, "PixelShader ="), 1);
    EXPECT_EQ(Count(lines, "CullMode = Cw;"), 1);
    EXPECT_EQ(Count(lines, "PASS P2"), 1);
}

// The flags rule out technique a with its three passes. A pass count carried over from it would
// show as "PASS P1" in the text of b.
TEST(CompileDriver, ASecondTechniqueCountsItsOwnPasses) {
    Strings lines = TrimmedLines(
        CompileToText("[TECHNIQUE] a SHADERS\n[PASS0]\n[PASS1]\n[PASS2]\n[TECHNIQUE] b\n[PASS0]\n[END]\n", 0x10002));
    EXPECT_TRUE(Has(lines, "PASS P0"));
    EXPECT_FALSE(Has(lines, "PASS P1"));
}

// Flag 0x10000 decides the place: without it the inputs fill the decl block, with it that block is
// empty and dcl_ lines follow vs.1.1. An input keeps its register whatever else is listed: TEX0 is
// v7 even when alone.
TEST(CompileDriver, InputsAreDeclaredAsStreamsOrInTheShader) {
    struct Case {
        const char* format;
        unsigned flags;
        Strings lines;  // from "decl" to "vs.1.1" and its declarations
    } cases[] = {
        {"XYZ NORMAL DIFFUSE SPECULAR TEX0 TEX1 TEX2 BLEND",
         0x2,
         {"decl", "{", "float v0[3];", "float v1[4];", "ubyte v2[4];", "float v3[3];", "d3dcolor v5[1];",
          "d3dcolor v6[1];", "float v7[2];", "float v8[2];", "float v9[2];", "}", "asm", "{", "vs.1.1"}},
        {"MORPH XYZ",
         0x2,
         {"decl", "{", "stream 0;", "float v0[3];", "float v3[3];", "float v7[2];", "stream 1;", "float v1[3];",
          "float v4[3];", "float v8[2];", "}", "asm", "{", "vs.1.1"}},
        {"XYZ NORMAL DIFFUSE SPECULAR TEX0 TEX1 TEX2 BLEND",
         0x10002,
         {"decl", "{", "}", "asm", "{", "vs.1.1", "dcl_position v0", "dcl_blendweight v1", "dcl_blendindices v2",
          "dcl_normal v3", "dcl_color0 v5", "dcl_color1 v6", "dcl_texcoord0 v7", "dcl_texcoord1 v8",
          "dcl_texcoord2 v9"}},
        {"MORPH",
         0x10002,
         {"decl", "{", "}", "asm", "{", "vs.1.1", "dcl_position0 v0", "dcl_position1 v1", "dcl_normal0 v3",
          "dcl_normal1 v4", "dcl_texcoord v7"}},
        // A later "[VERTEXFORMAT]" starts a new set.
        {"XYZ [VERTEXFORMAT] TEX0", 0x10002, {"decl", "{", "}", "asm", "{", "vs.1.1", "dcl_texcoord0 v7"}},
    };
    for (const Case& c : cases) {
        std::string description = std::string("[VERTEXFORMAT] ") + c.format + "\n[TECHNIQUE] t\n[PASS0]\n[END]\n";
        Strings lines = TrimmedLines(CompileToText(description, c.flags));
        auto decl = std::find(lines.begin(), lines.end(), "decl");
        ASSERT_NE(decl, lines.end()) << c.format;
        // The pass is empty, so the asm block closes right after its declarations. It ends with
        // "};" while the decl block ends with a plain "}", so the search does not stop early.
        auto end = std::find(decl, lines.end(), "};");
        EXPECT_EQ(Strings(decl, end), c.lines) << c.format;
    }
}

// With flag 0x4000 the effect text is an empty string, not null, and still has to be freed by the
// caller.
TEST(CompileDriver, EvaluatorModeWritesNoTextAndBuildsOneEvaluatorPerPass) {
    EffectDescription effect;
    effect.Reset();
    EXPECT_TRUE(effect.Compile(ReadFixture("intro_ray.fxd").c_str(), 0x4000 | 0x10002));
    EXPECT_EQ(effect.Mode(), 2);
    char* text = effect.GetEffectText();
    EXPECT_STREQ(text, "");
    std::free(text);
    ASSERT_NE(effect.PassEvaluator(0), nullptr);
    ASSERT_NE(effect.PassEvaluator(1), nullptr);
    EXPECT_EQ(effect.PassEvaluator(2), nullptr);
    EXPECT_EQ(effect.PassOutputMask(1), 0x4u | 0x10u | 0x40u);
    // One record per operation: m4x4, m3x3, sub, dp3, sge, mov, dp3, rsq,
    // three mul, add, m4x4, sub, mov.
    EXPECT_EQ(effect.PassEvaluator(0)->count, 15);
    // Free drops the evaluators, so they have to be examined before it.
    effect.Free();
    EXPECT_EQ(effect.PassEvaluator(0), nullptr);
}

TEST(CompileDriver, ArbProgramsAreNotWritten) {
    EffectDescription effect;
    effect.Reset();
    EXPECT_FALSE(effect.Compile("[TECHNIQUE] t\n[PASS0]\n", 0x1));
    EXPECT_EQ(CompileToText("[TECHNIQUE] t\n[PASS0]\n", 0x1), "");
}

// The second compile adds texture b behind a, and macro f is still counted although the second
// description defines none. It takes Free to empty the texture list.
TEST(CompileDriver, ResetKeepsTexturesAndMacrosAcrossCompiles) {
    EffectDescription effect;
    effect.Reset();
    effect.Compile("[DEFINES] TEXTURE a;\n[MACROS]\nf(x){x}\n", 0x10002);
    effect.Reset();
    effect.Compile("[DEFINES] TEXTURE b;\n", 0x10002);
    EXPECT_EQ(effect.TextureNames(), (Strings{"a", "b"}));
    EXPECT_EQ(effect.Macros().Count(), 1);
    effect.Free();
    EXPECT_TRUE(effect.TextureNames().empty());
}

// A refused statement makes Compile return false without ending the work: the diffuse copy,
// written after the bad mapping, still becomes a record. The error text quotes the statement
// without its semicolon.
TEST(CompileDriver, EvaluatorRefusesRegistersItDoesNotHold) {
    EffectDescription effect;
    effect.Reset();
    EXPECT_FALSE(effect.Compile("[TECHNIQUE] t\n[PASS0]\n[MAPPING3] oTexture3=iPos;\n[DIFFUSE] oDiffuse=iPos;\n",
                                0x4000 | 0x10002));
    EXPECT_EQ(effect.ErrorText(), "Error: FX:'oTexture3=iPos'");
    ASSERT_NE(effect.PassEvaluator(0), nullptr);
    EXPECT_EQ(effect.PassEvaluator(0)->count, 1);  // the diffuse copy only
}
