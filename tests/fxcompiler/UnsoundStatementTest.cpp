// Statements whose text as written would not assemble: compiled another
// way where that gives the intended value, refused with a message otherwise.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FixtureText.h"

namespace {

using Strings = std::vector<std::string>;

}  // namespace

// Only the last lines of each listing are compared, because what comes before them is not the
// point; the scan over all lines then checks the general rule. In the sine row with a masked
// output, for example, the last mul writes oT0.x straight from two scratch registers, so no copy
// is needed there.
TEST(UnsoundStatements, OutputsAreNeverReadBack) {
    // Arguments and replicated scalars go through scratch registers, which
    // the statement then copies into the output.
    struct Case {
        const char* statement;
        Strings tail;
    } cases[] = {
        {"oPos=rsq(iPos|iNorm);", {"dp3 r0,v0,v3", "rsq r1,r0.w", "mov oPos,r1"}},
        {"oDiffuse=lit(iPos*iNorm);", {"mul r0,v0,v3", "lit oD0,r0"}},
        {"oDiffuse=lit(iPos);", {"lit oD0,v0"}},
        {"oDiffuse=sge(iPos+iNorm,zero);", {"add r0,v0,v3", "sge oD0,r0,c8"}},
        {"oPos=sin(iPos);", {"mov r0.yzw,r0.x", "mov oPos,r0"}},
        {"oTexture0.x=sin(iPos);", {"mad r0.x,r0.z,c13.y,r0.x", "mul oT0.x,r1.x,r0.x"}},
        {"oTexture0.x=floor(iPos.y);", {"expp r0.y,v0.y", "add oT0.x,-r0.y,v0.y"}},
        {"oPos=floor(iPos.y);", {"expp r1.y,v0.y", "add r0.x,-r1.y,v0.y", "mov r0.yzw,r0.x", "mov oPos,r0"}},
        {"oPos=atan(iPos);", {"mov r0.yzw,r0.x", "mov oPos,r0"}},
        {"Address=iPos.x+iNorm.x;", {"add r0.x,v0.x,v3.x", "mov a0.x,r0.x"}},
        {"Address=iPos.x;", {"mov a0.x,v0.x"}},
    };
    for (const auto& c : cases) {
        Strings lines = VertexLines(kIntroDefines, c.statement);
        // The subtraction on the next line would step before the start of the list if fewer lines
        // came back, so a short listing has to end the test here.
        ASSERT_GE(lines.size(), c.tail.size()) << c.statement;
        Strings tail(lines.end() - static_cast<long>(c.tail.size()), lines.end());
        EXPECT_EQ(tail, c.tail) << c.statement;
        for (const std::string& line : lines) {
            size_t comma = line.find(',');
            // The destination ends at the first comma, so "mov a0.x,v0.x" leaves ",v0.x" and
            // writing a0 is allowed. Keeping the comma lets the searches for ",o" and ",-o" match
            // the first source as well as later ones.
            std::string sources = comma == std::string::npos ? "" : line.substr(comma);
            EXPECT_EQ(sources.find(",o"), std::string::npos) << c.statement << ": " << line;
            EXPECT_EQ(sources.find(",-o"), std::string::npos) << c.statement << ": " << line;
            EXPECT_EQ(sources.find("a0"), std::string::npos) << c.statement << ": " << line;
        }
    }
}

// Whole listings are compared here. In the floor row all four components are built in r2, and the
// masked mov then changes r0.xy alone, so r0.zw keep their old values. In the equation rows dp3
// writes a register other than the one holding the first argument, since the next mov still has to
// read that argument's xyz.
TEST(UnsoundStatements, WrongResultsAreComputedAnotherWay) {
    struct Case {
        const char* statement;
        Strings lines;
    } cases[] = {
        // floor into a masked destination of an unmasked argument.
        {"x.xy=floor(iPos);",
         {"expp r1.y,v0.x", "add r2.x,-r1.y,v0.x", "expp r1.y,v0.y", "add r2.y,-r1.y,v0.y", "expp r1.y,v0.z",
          "add r2.z,-r1.y,v0.z", "expp r1.y,v0.w", "add r2.w,-r1.y,v0.w", "mov r0.xy,r2"}},
        // equation's dp3 would overwrite its first argument before the copy.
        {"x=equation(iNorm+iPos,iPos);", {"add r1,v3,v0", "dp3 r2,r1,-v0", "mov r2.xyz,r1", "mov r0,r2"}},
        {"x=equation(x,iPos);", {"dp3 r1,r0,-v0", "mov r1.xyz,r0", "mov r0,r1"}},
    };
    for (const auto& c : cases) EXPECT_EQ(VertexLines(kIntroDefines, c.statement), c.lines) << c.statement;
}

// A refused statement adds no line, while the statements around it still compile in their order.
// The message quotes the statement without its semicolon. In the last two rows the named
// temporaries take r0 upwards: a11 would take r11 and leave nothing for the product, and a12 finds
// all twelve registers taken.
TEST(UnsoundStatements, RefusedStatementsWriteNothingAndReport) {
    struct Case {
        const char* statements;
        Strings lines;
        const char* error;
    } cases[] = {
        {"x=; oPos=iPos;", {"mov oPos,v0"}, "Error: FX:'x='"},
        {"x=interpolation(iPos,iPos2,iWeights.x,WORLD); oPos=iPos;",
         {"mov oPos,v0"},
         "Error: FX:'x=interpolation(iPos,iPos2,iWeights.x,WORLD)'"},
        // Twelve named temporaries leave no scratch register for the product.
        {"a0=iPos;a1=iPos;a2=iPos;a3=iPos;a4=iPos;a5=iPos;a6=iPos;a7=iPos;a8=iPos;a9=iPos;a10=iPos;"
         "a11=a0+a1*a2;",
         {"mov r0,v0", "mov r1,v0", "mov r2,v0", "mov r3,v0", "mov r4,v0", "mov r5,v0", "mov r6,v0", "mov r7,v0",
          "mov r8,v0", "mov r9,v0", "mov r10,v0"},
         "Error: FX:'a11=a0+a1*a2'"},
        {"a0=iPos;a1=iPos;a2=iPos;a3=iPos;a4=iPos;a5=iPos;a6=iPos;a7=iPos;a8=iPos;a9=iPos;a10=iPos;a11=iPos;"
         "a12=iPos;",
         {"mov r0,v0", "mov r1,v0", "mov r2,v0", "mov r3,v0", "mov r4,v0", "mov r5,v0", "mov r6,v0", "mov r7,v0",
          "mov r8,v0", "mov r9,v0", "mov r10,v0", "mov r11,v0"},
         "Error: FX:'a12=iPos'"},
    };
    for (const auto& c : cases) {
        // A fresh string for each row keeps a message from one row out of the next comparison.
        std::string error;
        EXPECT_EQ(VertexLines(kIntroDefines, c.statements, &error), c.lines) << c.statements;
        EXPECT_EQ(error, c.error) << c.statements;
    }
    // The pixel side follows the same rule: the sample statement leaves no line and the one after
    // it still gives its mov. No error string is passed, so only the lines are checked.
    EXPECT_EQ(PixelLines("", "Out=sample(7,Tex0); c=Diffuse;"), (Strings{"mov r1,v0"}));
}

TEST(UnsoundStatements, ARefusalMakesTheCompileFail) {
    EffectDescription effect;
    effect.Reset();
    EXPECT_FALSE(effect.Compile("[TECHNIQUE] t\n[PASS0]\n[POSITION] oPos=;\n", 0x10002));
    // The same object compiles again with no Reset in between, so an earlier refusal must not make
    // a good text fail.
    EXPECT_TRUE(effect.Compile("[TECHNIQUE] t\n[PASS0]\n[POSITION] oPos=iPos;\n", 0x10002));
}

TEST(UnsoundStatements, EveryMessageIsKeptInTheOrderMet) {
    // Two bad pairs in one render-state sub-section, one in a later pass, and
    // two refused statements: no message hides another.
    EffectDescription effect;
    effect.Reset();
    EXPECT_FALSE(effect.Compile("[DEFINES] TEXTURE tex;\n[TECHNIQUE] t\n[PASS0]\n[POSITION] x=; oPos=iPos; y=;\n"
                                "[RENDER_STATE] Cull Sideways Texture[0] nothing Blend True\n"
                                "[PASS1] [RENDER_STATE] ZBuffer Maybe\n",
                                0x10002));
    // Render-state messages come first, although [POSITION] stands before them in the text, and
    // the two refused statements are each reported twice, as x, y, x, y. A change to the order of
    // the compile steps shows up here.
    EXPECT_EQ(effect.ErrorLines(), (Strings{"Error: RS:'SIDEWAYS'", "Error: RS:'nothing'", "Error: RS:'MAYBE'",
                                            "Error: FX:'x='", "Error: FX:'y='", "Error: FX:'x='", "Error: FX:'y='"}));
    // The text joins them, one a line.
    EXPECT_EQ(effect.ErrorText().rfind("Error: RS:'SIDEWAYS'\nError: RS:'nothing'\nError: RS:'MAYBE'\n", 0), 0u);
}

TEST(UnsoundStatements, EndlessNestingIsRefusedNotFollowed) {
    std::string deep = "x=";
    for (int i = 0; i < 2000; ++i) deep += "iPos+(";
    // The 2000 closing brackets must match the loop count above, so that the depth is what gets
    // refused and not a missing bracket.
    deep += "iPos" + std::string(2000, ')') + "; oPos=iPos;";
    std::string error;
    EXPECT_EQ(VertexLines(kIntroDefines, deep, &error), (Strings{"mov oPos,v0"}));
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // beginning of a very long message.
    EXPECT_EQ(error.rfind("Error: FX:'x=iPos+(", 0), 0u);
    // The macro's body calls itself, so expanding it has no natural end; the compile must still
    // return and go on to the next statement.
    std::string recursive =
        "[MACROS]\nloop(a){b=loop(a);b}\n[TECHNIQUE] t\n[PASS0]\n[POSITION] x=loop(iPos); oPos=iPos;\n";
    Strings lines = TrimmedLines(CompileToText(recursive));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "mov oPos,v0"), lines.end());
}
