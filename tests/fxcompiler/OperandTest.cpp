// Operand resolution: language names to the registers of the assembly.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EffectDescription.h"
#include "FixtureText.h"

namespace {

using Strings = std::vector<std::string>;

// A compiled description without a technique: its symbols are declared and
// the name maps filled, and nothing is cached yet.
class OperandResolution : public ::testing::Test {
protected:
    void SetUp() override {
        effect.Reset();
        effect.Compile("[DEFINES] MATRIX BONES[2]; MATRIX WORLD; VECTOR LIGHTS[3]; CONST half=0.5;", 0x10002);
    }
    EffectDescription effect;
};

}  // namespace

TEST_F(OperandResolution, NamesResolveToTheirRegisters) {
    // BONES0 c0, BONES1 c4, WORLD c8, LIGHTS0..2 c12..c14, half c15,
    // trigo_mod c16, trigo_cst c17, trigo_cst2 c18, trigo_cst3 c19, trigo_cst4 c20.
    struct Case {
        const char* operand;
        const char* text;
    } cases[] = {
        {"iNorm", "v3"},
        {"-iPos", "-v0"},
        {"1-iDiffuse.x", "1-v5.x"},
        {"oTexture0.x", "oT0.x"},
        {"oPos", "oPos"},
        {"Address", "a0.x"},
        {"half.x", "c15.x"},
        {"-half", "-c15"},
        {"BONES[1]", "c4"},
        {"BONES[1].x", "c4.x"},
        {"LIGHTS[2].yz", "c14.yz"},
        {"WORLD", "c8"},
        {"SCALAR_ZERO", "c17.x"},
        {"SCALAR_ONE", "c17.z"},
        {"SCALAR_PI", "c17.w"},
        {"SCALAR_HALF", "c18.w"},
        {"SCALAR_1DIV3", "c19.x"},
        {"SCALAR_1DIV4", "c20.w"},
        {"SCALAR_1DIV5", "c20.y"},
        {"SCALAR_1DIV10", "c19.w"},
        {"-SCALAR_ONE", "-c17.z"},
        {"ifelse.x", "r11.x"},
        // Direct temporaries bypass the cache; only two digits are read.
        {"r7.w", "r7.w"},
        {"r12", "r1"},
        {"r10.x", "r10.x"},
        {"-r3.xy", "-r3.xy"},
        {"1-r2", "1 - r2"},
        // New names become the next named temporaries, in order.
        {"tNorm", "r0"},
        {"tNorm.y", "r0.y"},
        {"-tNorm", "-r0"},
        {"Half", "r1"},
        {"0.5", "r2.5"},
        {"ray", "r3"},
    };
    for (const Case& c : cases) EXPECT_EQ(effect.CompileOperand(c.operand), c.text) << c.operand;
    EXPECT_TRUE(effect.IsOutputRegister("1-oDiffuse.x"));
    EXPECT_TRUE(effect.IsOutputRegister("-oTexture0"));
    EXPECT_FALSE(effect.IsOutputRegister("iPos"));
}

TEST_F(OperandResolution, RelativeIndexLoadsTheAddressRegister) {
    int before = effect.Lines().Count();
    EXPECT_EQ(effect.CompileOperand("BONES[iWIndices.x]"), "c[0+a0.x]");
    EXPECT_EQ(effect.CompileOperand("LIGHTS[iWIndices.y].w"), "c[12+a0.x].w");
    ASSERT_EQ(effect.Lines().Count(), before + 2);
    EXPECT_EQ(effect.Lines().Line(before), "mov a0.x,v2.x");
    EXPECT_EQ(effect.Lines().Line(before + 1), "mov a0.x,v2.y");
}

TEST(OperandNames, ShareRegistersAcrossTheSubSectionsOfAPass) {
    std::string description =
        "[DEFINES] CONST one=1;\n[TECHNIQUE] t\n[PASS0]\n[POSITION] oPos=iPos; k=iNorm;\n"
        "[MAPPING0] oTexture0=k;\n[PASS1]\n[POSITION] q=iPos; oPos=q;\n[MAPPING0] oTexture0=k;\n[END]\n";
    Strings lines = TrimmedLines(CompileToText(description));
    auto count = [&](const char* line) { return std::count(lines.begin(), lines.end(), line); };
    // Pass 0: k is r0 in both sub-sections; pass 1 numbers its own names afresh.
    EXPECT_EQ(count("mov r0,v3"), 1);
    EXPECT_EQ(count("mov oT0,r0"), 1);
    EXPECT_EQ(count("mov r0,v0"), 1);
    EXPECT_EQ(count("mov oT0,r1"), 1);
}
