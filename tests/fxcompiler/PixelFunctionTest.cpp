// Pixel shader statements: the ps.1.4 functions, "phase" and the shader's
// register conventions.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FixtureText.h"

namespace {

using Strings = std::vector<std::string>;

struct Case {
    const char* statements;
    Strings lines;
};

}  // namespace

TEST(PixelFunctions, EachFunctionWritesItsInstruction) {
    // Out is r0, the first new name r1; Diffuse v0, Specular v1, TexN tN;
    // PSCONST k is c0.
    const Case cases[] = {
        {"col=sample(0,Tex0); Out=mul(col,Diffuse);", {"texld r0,t0", "mov r1,r0", "mul r0,r1,v0"}},
        {"Out=sample(1,Tex1);", {"texld r1,t1", "mov r0,r1"}},
        {"c=coord(Tex0); Out=c;", {"texcrd r1.rgb,t0", "mov r0,r1"}},
        {"c.xy=coord(Tex0); Out=c;", {"texcrd r1.xy,t0", "mov r0,r1"}},
        {"Out=mul_x2(Diffuse,Tex0);", {"mul_x2 r0,v0,t0"}},
        {"Out=mul_x4(Diffuse,Tex0);", {"mul_x4 r0,v0,t0"}},
        {"Out=mul_sat(Diffuse,k);", {"mul_sat r0,v0,c0"}},
        {"Out=dot_sat(Diffuse,Tex0);", {"dp3_sat r0,v0,t0"}},
        {"Out=dotbx2(Diffuse,Tex0);", {"dp3_x2 r0,v0_bias,-t0_bias"}},
        {"Out=dotofbx2(Diffuse,Tex0);", {"dp3_x2 r0,v0_bias,-t0_bias"}},
        {"Out=dot(Diffuse,Tex0);", {"dp3 r0,v0,t0"}},
        {"Out=lerp(Diffuse,Tex0,Specular);", {"lrp r0,v0,t0,v1"}},
        {"Out=lerp_sat(Diffuse,Tex0,Specular);", {"lrp_sat r0,v0,t0,v1"}},
        {"Out=mul(Diffuse,Tex0+Specular);", {"add r1,t0,v1", "mul r0,v0,r1"}},
        // "1-" survives as a whole argument; as a whole expression it is a difference.
        {"Out=mul(1-Tex0,Diffuse);", {"mul r0,1-t0,v0"}},
        {"Out=1-Tex0;", {"sub r0,r1,t0"}},
        // The first sample from a temporary opens the second phase, once.
        {"c=coord(Tex0); Out=sample(0,r1); Out=sample(2,r1);",
         {"texcrd r1.rgb,t0", "phase", "texld r0,r1", "texld r2,r1", "mov r0,r2"}},
        {"phase; Out=Diffuse;", {"phase", "mov r0,v0"}},
        {"Out=phase;", {"phase", "mov r0,r1"}},
        // A vertex constant is not visible here: the name is a new temporary.
        {"Out=one;", {"mov r0,r1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PixelLines("PSCONST k=0.5,0.25; CONST one=1;", c.statements), c.lines) << c.statements;
    }
}

TEST(PixelFunctions, ShaderHeaderHoldsTheConstants) {
    std::string text = CompileToText(
        "[DEFINES] PSCONST k=0.5,0.25; PSCONST m=1;\n[TECHNIQUE] t\n[PASS0]\n[SHADER] Out=k;\n[PASS1]\n[END]\n");
    Strings lines = TrimmedLines(text);
    Strings expected = {"PixelShader =",
                        "asm",
                        "{",
                        "ps.1.4",
                        "",
                        "def  c0, 0.5000,0.2500,0.0000,0.0000",
                        "def  c1, 1.0000,0.0000,0.0000,0.0000",
                        "",
                        "mov r0,c0",
                        "};"};
    auto at = std::search(lines.begin(), lines.end(), expected.begin(), expected.end());
    EXPECT_NE(at, lines.end()) << text;
    // Pass 1 does not inherit the pixel shader.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "PixelShader ="), 1) << text;
}
