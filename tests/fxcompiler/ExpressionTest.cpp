// The expression grammar: splitting at operators, grouping, scratch
// registers and the lines of each operator.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FixtureText.h"

namespace {

using Strings = std::vector<std::string>;

struct Case {
    const char* statement;
    Strings lines;
};

void ExpectLines(const Case* cases, size_t count, const char* defines = kIntroDefines) {
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(VertexLines(defines, cases[i].statement), cases[i].lines) << cases[i].statement;
    }
}

}  // namespace

TEST(Expressions, SumsGroupFromTheLeft) {
    const Case cases[] = {
        {"x=iPos-iNorm;", {"sub r0,v0,v3"}},
        {"x=iPos-iNorm-iDiffuse;", {"mov r0,v0", "sub r0,r0,v3", "sub r0,r0,v5"}},
        {"x=iPos-iNorm+iDiffuse-one;", {"mov r0,v0", "sub r0,r0,v3", "add r0,r0,v5", "sub r0,r0,c9"}},
        {"x=x+iPos;", {"add r0,r0,v0"}},
        // The destination is read in the expression: the sum is formed aside.
        {"x=iPos+iNorm*x;", {"mov r2,v0", "mul r1,v3,r0", "add r2,r2,r1", "mov r0,r2"}},
        // A sign survives where a plain operand is handed over whole.
        {"x=iPos+-iNorm;", {"add r0,v0,-v3"}},
        {"x=iPos-1-iNorm;", {"sub r0,v0,1-v3"}},
        // Terms of a long sum reuse the same scratch register.
        {"x=iPos+iNorm*one+iDiffuse*half;",
         {"mov r0,v0", "mul r1,v3,c9", "add r0,r0,r1", "mul r1,v5,c10", "add r0,r0,r1"}},
        {"oPos=iPos;", {"mov oPos,v0"}},
        {"oDiffuse=one;", {"mov oD0,c9"}},
    };
    ExpectLines(cases, std::size(cases));
}

TEST(Expressions, ProductsGroupFromTheRight) {
    const Case cases[] = {
        {"x=iPos*iNorm;", {"mul r0,v0,v3"}},
        // a*b/c is a*(b/c), and a/b*c is a/(b*c); division uses the divisor's w.
        {"x=iPos*iNorm/iDiffuse;", {"rcp r2,v5.w", "mul r1,v3,r2", "mul r0,v0,r1"}},
        {"x=iPos/iNorm*iDiffuse;", {"mul r1,v3,v5", "rcp r2,r1.w", "mul r0,v0,r2"}},
        {"x=(iPos+iNorm)*iDiffuse;", {"add r1,v0,v3", "mul r0,r1,v5"}},
        {"x=iPos|iNorm;", {"dp3 r0,v0,v3"}},
        {"x=iPos^iNorm;", {"mul r1,v0.yzxw,v3.zxyw", "mad r0,-v0.zxyw,v3.yzxw,r1"}},
        {"x=iPos^x;", {"mul r2,v0.yzxw,r0.zxyw", "mad r1,-v0.zxyw,r0.yzxw,r2", "mov r0,r1"}},
        {"x=iPos*4WORLD;", {"m4x4 r0,v0,c0"}},
        {"x=x*4WORLD;", {"m4x4 r1,r0,c0", "mov r0,r1"}},
        {"x=iNorm*3WORLD;", {"m3x3 r0,v3,c0", "mov r0.w,c12.x"}},
        {"x=(iPos+iNorm)*4WORLD;", {"add r1,v0,v3", "m4x4 r0,r1,c0"}},
        // "*3" is always a matrix product, here with an empty matrix name.
        {"x=iPos*3;", {"m3x3 r0,v0,r1", "mov r0.w,c12.x"}},
        {"x=iPos*2;", {"mul r0,v0,r1"}},
        {"x=maxValue*iPos;", {"mul r0,r1,v0"}},
    };
    ExpectLines(cases, std::size(cases));
}

TEST(Expressions, ParenthesesUnwrapOneLevel) {
    const Case cases[] = {
        {"x=(iPos+iNorm);", {"add r0,v0,v3"}},
        {"x=((iPos+iNorm));", {"mov r0,r1"}},
    };
    ExpectLines(cases, std::size(cases));
}

TEST(Expressions, DigitLiteralsReadTheMultipliers) {
    const Case cases[] = {
        {"x=2;", {"mov r0,c0.x"}},
        {"x=5;", {"mov r0,c0.w"}},
        {"x=9;", {"mov r0,c1.w"}},
        {"x=iPos*7;", {"mul r0,v0,r1"}},
    };
    ExpectLines(cases, std::size(cases), "CONST multipliers1=2,3,4,5; CONST multipliers2=6,7,8,9;");
}

TEST(Expressions, ARelativeIndexIsComputedFirst) {
    const Case cases[] = {
        {"x=BONES[iWIndices.x];", {"mov a0.x,v2.x", "mov r0,c[0+a0.x]"}},
        {"x=iPos*4BONES[iWIndices.x];", {"mov a0.x,v2.x", "m4x4 r0,v0,c[0+a0.x]"}},
        {"x=LIGHTS[iNorm.x+iNorm.y].y;", {"add r1,v3.x,v3.y", "mov a0.x,r1", "mov r0,c[8+a0.x].y"}},
    };
    ExpectLines(cases, std::size(cases), "MATRIX BONES[2]; VECTOR LIGHTS[4];");
}

TEST(Expressions, TwoRelativeOperandsEachKeepTheirIndex) {
    // a0.x holds one index at a time: the first relative operand is copied
    // out before the second index is loaded.
    const Case cases[] = {
        {"x=LIGHTS[iWIndices.x]+LIGHTS[iWIndices.y];",
         {"mov a0.x,v2.x", "mov r2,c[0+a0.x]", "mov a0.x,v2.y", "mov r4,c[0+a0.x]", "add r0,r2,r4"}},
    };
    ExpectLines(cases, std::size(cases), "VECTOR LIGHTS[4];");
}

TEST(Expressions, DestinationsAreNamedBeforeAnyStatementCompiles) {
    const Case cases[] = {
        {"a=iPos; b=a;", {"mov r0,v0", "mov r1,r0"}},
        {"b=a; a=iPos;", {"mov r0,r1", "mov r1,v0"}},
    };
    ExpectLines(cases, std::size(cases));
}
