// The vertex function library and the trigonometric expansions.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FixtureText.h"

namespace {

using Strings = std::vector<std::string>;

// One statement and its complete listing, so an added, missing or reordered line fails the row.
struct Case {
    const char* statement;
    Strings lines;
};

}  // namespace

// The destination x is r0 and scratch registers start at r1. For a vector (3,4,0), normalise and
// its relatives take the dot product 25; rsq turns it into 0.2, which inv returns, and norme's rcp
// turns that into the length 5. Floor takes the fraction from expp and subtracts it: 2.75 gives
// 0.75, then 2. In the equation row dp3 fills all of r0 and the mov then replaces xyz, so the
// negated dot product stays in w.
TEST(VertexFunctions, EachFunctionWritesItsLines) {
    const Case cases[] = {
        {"x=rsq(iPos|iNorm);", {"dp3 r0,v0,v3", "rsq r1,r0.w", "mov r0,r1"}},
        {"x=rsq(iPos);", {"rsq r1,v0.w", "mov r0,r1"}},
        {"x=normalise(iNorm);", {"dp3 r1,v3,v3", "rsq r1,r1.w", "mul r0,v3,r1"}},
        {"x=normalise(iPos-iNorm);", {"sub r1,v0,v3", "dp3 r2,r1,r1", "rsq r2,r2.w", "mul r0,r1,r2"}},
        {"x=norme(iNorm);", {"dp3 r1,v3,v3", "rsq r1,r1.w", "rcp r0,r1.w"}},
        {"x=inv(iNorm);", {"dp3 r1,v3,v3", "rsq r0,r1.w"}},
        {"x=rcp(iPos);", {"rcp r0,v0.w"}},
        {"x=rcp(iPos+iNorm);", {"add r1,v0,v3", "rcp r0,r1.w"}},
        {"x=lit(iPos);", {"lit r0,v0"}},
        {"x=lit(iPos*iNorm);", {"mul r0,v0,v3", "lit r0,r0"}},
        {"x=log2(iPos);", {"log r0,v0"}},
        {"x=exp2(iPos);", {"exp r0,v0"}},
        {"x=abs(iPos.x);", {"max r0,v0.x,-v0.x"}},
        {"x=floor(iPos);",
         {"expp r1.y,v0.x", "add r0.x,-r1.y,v0.x", "expp r1.y,v0.y", "add r0.y,-r1.y,v0.y", "expp r1.y,v0.z",
          "add r0.z,-r1.y,v0.z", "expp r1.y,v0.w", "add r0.w,-r1.y,v0.w"}},
        {"x=floor(iPos.x);", {"expp r1.y,v0.x", "add r0.x,-r1.y,v0.x", "mov r0.yzw,r0.x"}},
        {"x.y=floor(iPos.x);", {"expp r1.y,v0.x", "add r0.y,-r1.y,v0.x"}},
        {"x=max(iPos,iNorm);", {"max r0,v0,v3"}},
        {"x=max(iPos,iNorm+iDiffuse);", {"add r1,v3,v5", "max r1,v0,r1", "mov r0,r1"}},
        {"x=min(iPos+iNorm,iDiffuse);", {"add r1,v0,v3", "min r1,r1,v5", "mov r0,r1"}},
        {"x=sge(iPos,iNorm);", {"sge r0,v0,v3"}},
        {"x=slt(iPos+iNorm,iDiffuse);", {"add r0,v0,v3", "slt r0,r0,v5"}},
        {"x=sge(iPos,iNorm+iDiffuse);", {"add r0,v3,v5", "sge r0,v0,r0"}},
        {"x=sge(iPos+iNorm,iDiffuse+iSpecular);", {"add r0,v0,v3", "add r1,v5,v6", "sge r0,r0,r1"}},
        {"x=equation(iNorm,iPos);", {"dp3 r0,v3,-v0", "mov r0.xyz,v3"}},
        {"x=plane(iPos,iNorm);", {"mov r1,v0", "mov r1.w,c12.z", "dp4 r0,r1,v3"}},
        {"x=tgt(iPos,iNorm);", {"dp3 r1,v0,v3", "mad r0,-r1,v3,v0"}},
        {"x=interpolation(iPos,iPos2,iWeights.x,iWeights.y,WORLD);",
         {"mul r1,v0,v1.x", "mad r1,v1,v1.y,r1", "m4x4 r0,r1,c0"}},
        {"x=normal_interpolation(iNorm,iNorm2,iWeights.x,iWeights.y,WORLD);",
         {"mul r1.xyz,v3,v1.x", "mad r1.xyz,v4,v1.y,r1", "m3x3 r0,r1,c0", "mov r0.w,c12.x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(VertexLines(kIntroDefines, c.statement), c.lines) << c.statement;
}

// The angle is shifted by c11.x, scaled, cut to its fraction, scaled back and shifted back. The
// sge and slt results, 1 or 0, then select between values without a branch. Both compare r2.w with
// c12.x, so exactly one of them is 1 and their difference in r2.x is 1 or -1, the sign applied by
// the last mul. Before that, r1 holds the square, cube and fifth power of r2.y, combined as y -
// c13.x*y^3 + c13.y*y^5.
TEST(TrigExpansions, SineFoldsTheAngleIntoTheFirstQuadrant) {
    // T is r1, U is r2; trigo_mod c11, trigo_cst c12, trigo_cst2 c13.
    const Strings sine = {"add r2.x,v0.x,c11.x",
                          "mul r2.x,r2.x,c11.y",
                          "expp r1.y,r2.x",
                          "mad r2.w,r1.y,c11.z,-c11.x",
                          "sge r2.x,r2.w,c12.x",
                          "add r1.y,c12.z,-r2.x",
                          "mul r1.x,r2.w,r2.x",
                          "mad r1.x,-r2.w,r1.y,r1.x",
                          "sge r1.y,r1.x,c12.y",
                          "add r1.z,c12.w,-r1.x",
                          "add r1.w,c12.z,-r1.y",
                          "mul r2.y,r1.x,r1.w",
                          "mad r2.y,r1.z,r1.y,r2.y",
                          "slt r2.z,r2.w,c12.x",
                          "add r2.x,r2.x,-r2.z",
                          "mul r1.x,r2.y,r2.y",
                          "mul r1.y,r1.x,r2.y",
                          "mul r1.z,r1.x,r1.y",
                          "mad r1.x,-r1.y,c13.x,r2.y",
                          "mad r1.x,r1.z,c13.y,r1.x",
                          "mul r0.x,r2.x,r1.x",
                          "mov r0.yzw,r0.x"};
    EXPECT_EQ(VertexLines(kIntroDefines, "x=sin(iPos);"), sine);
    Strings cosine = sine;
    // Cosine is the sine listing with another starting shift. The fourth line still takes away
    // c11.x, so the angle ends up moved on by c11.w - c11.x.
    cosine[0] = "add r2.x,v0.x,c11.w";
    EXPECT_EQ(VertexLines(kIntroDefines, "x=cos(iPos);"), cosine);
}

// The long listings are pinned by their length and their two ends. An unmasked sine takes 22
// lines, a masked one 21 because the final replicating mov goes, and a sum as argument 23 because
// an add comes first.
TEST(TrigExpansions, LineCountsAndRegisters) {
    struct Count {
        const char* statement;
        size_t lines;
        const char* first;
        const char* last;
    } cases[] = {
        {"x=sin(iPos);", 22, "add r2.x,v0.x,c11.x", "mov r0.yzw,r0.x"},
        // A masked destination gets no replication; an argument with a
        // swizzle gets no second one.
        {"x.y=sin(iPos.x);", 21, "add r2.x,v0.x,c11.x", "mul r0.y,r2.x,r1.x"},
        {"x=cos(iPos.z);", 22, "add r2.x,v0.z,c11.w", "mov r0.yzw,r0.x"},
        {"x=atan(iPos);", 9, "mov r1.x,v0.x", "mov r0.yzw,r0.x"},
        {"x.z=atan(iPos);", 8, "mov r1.x,v0.x", "mad r0.z,c15.z,r1.y,r1.x"},
        {"x=asin(iPos);", 9, "mov r1.x,v0.x", "mov r0.yzw,r0.x"},
        {"x=tan(iPos);", 12, "add r1.x,v0.x,c11.x", "mov r0.yzw,r0.x"},
        {"x=acos(iPos);", 10, "mov r1.x,v0.x", "mov r0.yzw,r0.x"},
        {"x.w=acos(iPos);", 9, "mov r1.x,v0.x", "add r0.w,c12.y,-r1.x"},
        // A complex argument is formed in the destination first.
        {"x=sin(iPos+iNorm);", 23, "add r0,v0,v3", "mov r0.yzw,r0.x"},
    };
    for (const Count& c : cases) {
        Strings lines = VertexLines(kIntroDefines, c.statement);
        // The size must hold before the ends are read, since front and back are undefined on an
        // empty list.
        ASSERT_EQ(lines.size(), c.lines) << c.statement;
        EXPECT_EQ(lines.front(), c.first) << c.statement;
        EXPECT_EQ(lines.back(), c.last) << c.statement;
    }
    Strings atan = VertexLines(kIntroDefines, "x=atan(iPos);");
    // The loop has already required nine lines for this statement, and a failed ASSERT there
    // leaves the test, so index 5 exists when this is reached.
    EXPECT_EQ(atan[5], "mad r1.x,c15.x,r1.z,r1.x");
    Strings sin = VertexLines(kIntroDefines, "x=sin(iPos+iNorm);");
    // The sum was formed in r0, so the expansion must read r0.x here and not the input register.
    EXPECT_EQ(sin[1], "add r2.x,r0.x,c11.x");
}
