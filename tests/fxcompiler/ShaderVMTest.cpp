// The software shader evaluator: register parsing, records and handlers,
// and the compiled intro shaders run on vertices against the same
// computation done directly here.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EffectDescription.h"
#include "FixtureText.h"
#include "ShaderVM.h"

namespace {

using Strings = std::vector<std::string>;
// Loads vertex shaders into ShaderVM, as instruction text or as compiled records, runs them, and
// compares the registers left behind with values computed here on plain four-float vectors.
// LoadPass feeds one pass of an effect text to the evaluator, and LoadStatements first wraps a
// statement list in a small description and compiles it. The tests then follow one order: load,
// set matrices and constants, set the inputs with Set, call Run, and read results with Get and
// ExpectNear. Constants come after loading because LoadPass itself writes literals, and zeros for
// vector parameters, into the same registers.
struct Vec {
    float v[4];
};

// Row vector times a Direct3D-order matrix (element 4 x row + column).
Vec Transform(const Vec& a, const float m[16], int size = 4) {
    // The sums accumulate, so r must start at zero. With size 3 the loops skip the translation row
    // and never reach the fourth component, so r.v[3] stays 0 whatever a.v[3] holds.
    Vec r{{0, 0, 0, 0}};
    for (int j = 0; j < size; ++j) {
        // Row i of the matrix is weighted by component i. The point (0,0,0,1) therefore picks out
        // row 3, and kWorld turns it into (1.5, -2, 3, 1).
        for (int i = 0; i < size; ++i) r.v[j] += a.v[i] * m[4 * i + j];
    }
    return r;
}

float Dot3(const Vec& a, const Vec& b) { return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2]; }

// Loads pass `pass` of a compiled effect text into `vm`: the literal
// constants and the vertex shader's instruction lines.
bool LoadPass(const std::string& text, int pass, ShaderVM* vm) {
    Strings lines = TrimmedLines(text);
    std::string header = "PASS P" + std::to_string(pass);
    size_t i = 0;
    while (i < lines.size() && lines[i] != header) ++i;
    // Constants stand between the pass header and the version line. If the header was not found, i
    // is already at the end and this loop does nothing.
    for (; i < lines.size() && lines[i] != "vs.1.1"; ++i) {
        int reg = 0;
        float a, b, c, d;
        // sscanf returns the number of conversions, so 5 means that the index and all four
        // components were read. The second f of each "%ff" matches the literal suffix in the text.
        if (std::sscanf(lines[i].c_str(), "VertexShaderConstant1[%d] = { %ff,%ff,%ff,%ff };", &reg, &a, &b, &c, &d) ==
            5) {
            const float value[4] = {a, b, c, d};
            vm->SetConstant(reg, value);
        } else if (std::sscanf(lines[i].c_str(), "VertexShaderConstant1[%d] = <", &reg) == 1) {
            // A vector parameter: zero until the caller sets it.
            const float zero[4] = {0, 0, 0, 0};
            vm->SetConstant(reg, zero);
        }
    }
    // One check covers two failures: no such pass, or a pass with no vs.1.1 line after its header.
    if (i == lines.size()) return false;
    // i still points at the vs.1.1 line, so AddAssemblyLine is handed the version line too and has
    // to accept it, or no pass would load.
    for (; i < lines.size() && lines[i] != "};"; ++i) {
        if (!vm->AddAssemblyLine(lines[i].c_str())) {
            // The failure names the rejected line without ending the test; the false result lets
            // the caller's ASSERT_TRUE do that.
            ADD_FAILURE() << "not understood: " << lines[i];
            return false;
        }
    }
    return true;
}

// One [POSITION] statement list compiled to text and loaded.
bool LoadStatements(const std::string& defines, const std::string& statements, ShaderVM* vm) {
    std::string description =
        "[DEFINES] " + defines + "\n[TECHNIQUE] t\n[PASS0]\n[POSITION] " + statements + "\n[END]\n";
    // The description built above has a single pass, hence pass 0. If the compiled text lacks its
    // header or version line, LoadPass returns false.
    return LoadPass(CompileToText(description), 0, vm);
}

// ASSERT_TRUE cannot be used in a function that returns a value, so an unknown register name is
// recorded as a failure and the test carries on with r.
Vec Get(ShaderVM& vm, const char* name) {
    Vec r{};
    EXPECT_TRUE(vm.GetRegister(name, r.v)) << name;
    return r;
}

// ASSERT_TRUE returns from this helper only. The calling test continues after a refused register,
// with the failure already recorded.
void Set(ShaderVM& vm, const char* name, const Vec& value) { ASSERT_TRUE(vm.SetRegister(name, value.v)) << name; }

// The allowance grows with the expected value: tolerance 1e-6 permits 1e-6 around 0 but about 1000
// around -1e9. Tolerance 0 demands equal values, and a NaN result fails at any tolerance.
void ExpectNear(const Vec& actual, const Vec& expected, float tolerance, const std::string& what) {
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(actual.v[c], expected.v[c], tolerance * (1.0f + std::fabs(expected.v[c])))
            << what << " [" << c << "]";
    }
}

// A rotation about y by 30 degrees followed by a translation, and a
// projection-like matrix with every element set.
const float kWorld[16] = {0.8660254f, 0, -0.5f, 0, 0, 1, 0, 0, 0.5f, 0, 0.8660254f, 0, 1.5f, -2.0f, 3.0f, 1};
// No element is zero and the matrix is not symmetric (0.1 against -0.2 across the diagonal), so
// exchanging rows with columns or dropping an element shows in the product.
const float kViewProj[16] = {1.2f, 0.1f,   -0.3f, 0.05f, -0.2f, 1.7f, 0.4f,  -0.1f,
                             0.3f, -0.25f, 1.1f,  1.0f,  0.7f,  0.9f, -4.0f, 6.0f};

// Positions carry w = 1 so that the translation row applies. Normals carry w = 1 too, but are
// transformed with size 3, which ignores it.
struct Vertex {
    Vec position, normal, texture;
};

// The normals have unit length, for example 0.48² + 0.6² + 0.64² = 1. The ray test needs some of
// these vertices to face its light and others to face away, so check its pushed count when
// changing them.
const Vertex kVertices[] = {
    {{{0, 0, 0, 1}}, {{0, 0, 1, 1}}, {{0.25f, 0.75f, 0, 1}}},
    {{{1, 2, 3, 1}}, {{0.6f, 0.8f, 0, 1}}, {{1, 0, 0, 1}}},
    {{{-2.5f, 0.5f, 4, 1}}, {{-0.48f, 0.6f, -0.64f, 1}}, {{0.5f, 0.5f, 0, 1}}},
    {{{3, -1, -2, 1}}, {{0, -1, 0, 1}}, {{0, 1, 0, 1}}},
};

// The vertex in the input registers the effects read it from.
void SetVertex(ShaderVM& vm, const Vertex& vertex) {
    Set(vm, "v0", vertex.position);
    Set(vm, "v3", vertex.normal);
    Set(vm, "v7", vertex.texture);
}

}  // namespace

// The mask adds 1, 2, 4 and 8 for x, y, z and w, in any order: ".xz" is 5, and both no selection
// and ".wzyx" are 15. Letters outside xyzw add nothing, so ".rgb" gives 0. A leading minus negates
// the type, type 0 marks a name that is not recognised, and a relative constant reports index 0.
TEST(ShaderVM, RegistersParseToTypeIndexAndMask) {
    struct Case {
        const char* text;
        int type, index, mask;
    } cases[] = {
        {"r3.xz", 1, 3, 5},  {"-oD0", -12, 0, 15}, {"c[5+a0.x].w", 2, 0, 8}, {"c17.yx", 2, 17, 3}, {"v0", 3, 0, 15},
        {"v1", 17, 0, 15},   {"v2.x", 18, 0, 1},   {"v3", 4, 0, 15},         {"v4", 20, 0, 15},    {"v9", 9, 0, 15},
        {"v10", 0, 0, 15},   {"oPos", 10, 0, 15},  {"oT2.xy", 16, 0, 3},     {"oT3", 0, 0, 15},    {"a0.x", 19, 0, 1},
        {"r0.rgb", 1, 0, 0}, {"t0", 0, 0, 15},     {"r11.wzyx", 1, 11, 15},
    };
    // One evaluator parses every case, so each parse must replace all of the previous results:
    // after "c17.yx", "v0" has to report index 0 and mask 15 again.
    ShaderVM vm;
    for (const Case& c : cases) {
        EXPECT_EQ(vm.ParseRegister(c.text), c.type) << c.text;
        EXPECT_EQ(vm.ParsedIndex(), c.index) << c.text;
        EXPECT_EQ(vm.ParsedMask(), c.mask) << c.text;
    }
    vm.ParseRegister("r12");
    // RegisterAddress refers to the operand parsed last. The temporaries are r0 to r11, so r12 has
    // no storage to point to.
    EXPECT_EQ(vm.RegisterAddress(), nullptr);
    vm.ParseRegister("-r1");
    // A negated operand has no address either, since its value is not what the register holds.
    EXPECT_EQ(vm.RegisterAddress(), nullptr);
    vm.ParseRegister("c4");
    EXPECT_EQ(vm.RegisterAddress(), nullptr);  // a matrix until a value is set
}

TEST(ShaderVM, RecordsOutsideTheArraysAreRefused) {
    ShaderVM vm;
    const float one[4] = {1, 1, 1, 1};
    // A constant counts as a matrix until it is given a value, so c3 must be set before a mov may
    // read it. c4 stays unset on purpose: the m4x4 case uses it as a matrix.
    vm.SetConstant(3, one);
    // The refused cases cover indices past the arrays, destinations that are constants or negated,
    // an add without its second source, an opcode outside the table, and two relative operands in
    // one record.
    struct Case {
        int opcode;
        const char* dest;
        const char* src1;
        const char* src2;
        bool accepted;
    } cases[] = {
        {kOpMov, "r0", "c3", nullptr, true},
        {kOpMov, "r12", "c3", nullptr, false},
        {kOpMov, "r0", "c128", nullptr, false},
        {kOpMov, "oT3", "c3", nullptr, false},
        {kOpMov, "r0", "v10", nullptr, false},
        {kOpMov, "c3", "r0", nullptr, false},
        {kOpMov, "-r0", "r1", nullptr, false},
        {kOpAdd, "r0", "r1", nullptr, false},
        {28 + 3, "r0", "r1", "r2", false},
        {kOpMov, "r0", "c[200+a0.x]", nullptr, false},
        {kOpAdd, "r0", "c[1+a0.x]", "c[2+a0.x]", false},
        {kOpM4x4, "oPos", "v0", "c4", true},
        {kOpMov, "r0", "-r1.x", nullptr, true},
        {kOpSin, "r0.x", "v0.y", nullptr, true},
    };
    for (const Case& c : cases) {
        int before = vm.count;
        EXPECT_EQ(vm.AddInstruction(c.opcode, c.dest, c.src1, c.src2), c.accepted) << c.dest << " " << c.src1;
        // A refused record must leave count alone, otherwise Run would reach a half-filled entry.
        EXPECT_EQ(vm.count, before + (c.accepted ? 1 : 0));
    }
    while (vm.count < ShaderVM::kMaxInstructions) ASSERT_TRUE(vm.AddInstruction(kOpMov, "r0", "r1", nullptr));
    // The loop above has filled the array, so one more valid record must be refused and must not
    // move count past the limit.
    EXPECT_FALSE(vm.AddInstruction(kOpMov, "r0", "r1", nullptr));
    EXPECT_EQ(vm.count, ShaderVM::kMaxInstructions);
}

TEST(ShaderVM, HandlersComputeTheirOperations) {
    const float sinHalf = 0.47942554f;    // sin(0.5)
    const float quarterPi = 0.78539816f;  // atan(1)
    // Each case runs one record with a in r1, b in r2 and before in r0, then compares all of r0,
    // so components outside the destination mask are checked as well. For example, mov r0.xz from
    // (1,2,3,4) over four nines gives (1,9,3,9).
    struct Case {
        int opcode;
        const char* dest;
        const char* src1;
        const char* src2;
        // Scalar operations pick one component: rcp, rsq, exp2 and log2 of a plain r1 read w, so
        // rcp of (7,7,7,4) is 0.25, while sin of a plain r1 reads x. The cos case selects ".xz"
        // and uses z, giving cos(2) = -0.416.
        Vec a, b;
        Vec before;  // r0 before the record runs
        // Edge values are fixed here: rsq and log2 take the absolute value, so -4 gives 0.5 and -8
        // gives 3, and log2 of 0 is -1e9, not infinity. This floor record cuts towards zero, -1.5
        // to -1. Plane is a three-component dot product plus b.w, 3 - 1 = 2, and equation keeps
        // a.xyz and stores the negated dot product in w.
        Vec expected;
    } cases[] = {
        // A single selection letter repeats its component; two letters read all four.
        {kOpMov, "r0", "r1.y", nullptr, {{1, 2, 3, 4}}, {}, {}, {{2, 2, 2, 2}}},
        {kOpMov, "r0", "r1.yz", nullptr, {{1, 2, 3, 4}}, {}, {}, {{1, 2, 3, 4}}},
        {kOpMov, "r0.xz", "r1", nullptr, {{1, 2, 3, 4}}, {}, {{9, 9, 9, 9}}, {{1, 9, 3, 9}}},
        {kOpMov, "r0", "-r1", nullptr, {{1, -2, 3, 4}}, {}, {}, {{-1, 2, -3, -4}}},
        {kOpAdd, "r0", "r1", "r2.x", {{1, 2, 3, 4}}, {{10, 20, 30, 40}}, {}, {{11, 12, 13, 14}}},
        {kOpSub, "r0", "r1", "r2", {{1, 2, 3, 4}}, {{4, 3, 2, 1}}, {}, {{-3, -1, 1, 3}}},
        {kOpMul, "r0.w", "r1", "r2", {{1, 2, 3, 4}}, {{4, 3, 2, 1}}, {}, {{0, 0, 0, 4}}},
        {kOpRcp, "r0", "r1", nullptr, {{7, 7, 7, 4}}, {}, {}, {{0.25f, 0.25f, 0.25f, 0.25f}}},
        {kOpRsq, "r0", "r1", nullptr, {{4, 4, 4, 0.25f}}, {}, {}, {{2, 2, 2, 2}}},
        {kOpRsq, "r0", "r1", nullptr, {{0, 0, 0, -4}}, {}, {}, {{0.5f, 0.5f, 0.5f, 0.5f}}},
        {kOpSge, "r0", "r1", "r2", {{1, 2, 3, 4}}, {{2, 2, 2, 2}}, {}, {{0, 1, 1, 1}}},
        {kOpSlt, "r0", "r1", "r2", {{1, 2, 3, 4}}, {{2, 2, 2, 2}}, {}, {{1, 0, 0, 0}}},
        {kOpCross, "r0", "r1", "r2", {{1, 0, 0, 5}}, {{0, 1, 0, 5}}, {}, {{0, 0, 1, 0}}},
        {kOpMax, "r0", "r1", "r2", {{1, 5, -3, 4}}, {{2, 2, 2, 4}}, {}, {{2, 5, 2, 4}}},
        {kOpMin, "r0", "r1", "r2", {{1, 5, -3, 4}}, {{2, 2, 2, 4}}, {}, {{1, 2, -3, 4}}},
        {kOpDp3, "r0", "r1", "r2", {{1, 2, 3, 100}}, {{4, 5, 6, 100}}, {}, {{32, 32, 32, 32}}},
        {kOpSin, "r0", "r1", nullptr, {{0.5f, 1, 2, 3}}, {}, {}, {{sinHalf, sinHalf, sinHalf, sinHalf}}},
        {kOpCos, "r0.y", "r1.xz", nullptr, {{0.5f, 1, 2, 3}}, {}, {}, {{0, -0.41614684f, 0, 0}}},
        {kOpAtan, "r0", "r1.w", nullptr, {{0, 0, 0, 1}}, {}, {}, {{quarterPi, quarterPi, quarterPi, quarterPi}}},
        {kOpExp2, "r0.x", "r1", nullptr, {{0, 0, 0, 3}}, {}, {}, {{8, 0, 0, 0}}},
        {kOpLog2, "r0", "r1", nullptr, {{0, 0, 0, -8}}, {}, {}, {{3, 3, 3, 3}}},
        {kOpLog2, "r0", "r1", nullptr, {{1, 1, 1, 0}}, {}, {}, {{-1e9f, -1e9f, -1e9f, -1e9f}}},
        {kOpTgt, "r0", "r1", "r2", {{1, 1, 0, 7}}, {{0, 1, 0, 0}}, {}, {{1, 0, 0, 0}}},
        {kOpFloor, "r0", "r1", nullptr, {{-1.5f, 2.7f, -0.2f, 3}}, {}, {}, {{-1, 2, 0, 3}}},
        {kOpLit, "r0", "r1", nullptr, {{0.5f, 0.5f, 0, 2}}, {}, {}, {{1, 0.5f, 0.25f, 1}}},
        {kOpLit, "r0", "r1", nullptr, {{-1, 0.5f, 0, 2}}, {}, {}, {{1, 0, 0, 1}}},
        {kOpPlane, "r0", "r1", "r2", {{1, 2, 3, 9}}, {{0, 0, 1, -1}}, {}, {{2, 2, 2, 2}}},
        {kOpEquation, "r0", "r1", "r2", {{0, 0, 1, 9}}, {{5, 5, 2, 0}}, {}, {{0, 0, 1, -2}}},
        {kOpAbs, "r0", "r1", nullptr, {{-1, 2, -3, 0}}, {}, {}, {{1, 2, 3, 0}}},
    };
    for (const Case& c : cases) {
        // Records accumulate in an evaluator and Run executes them all, so every case needs a
        // fresh one.
        ShaderVM vm;
        Set(vm, "r1", c.a);
        Set(vm, "r2", c.b);
        Set(vm, "r0", c.before);
        ASSERT_TRUE(vm.AddInstruction(c.opcode, c.dest, c.src1, c.src2)) << c.opcode;
        ASSERT_TRUE(vm.Run());
        ExpectNear(Get(vm, "r0"), c.expected, 1e-6f, "opcode " + std::to_string(c.opcode));
    }
}

TEST(ShaderVM, MatrixProductsReadMatrixSlotsOrConstantRows) {
    ShaderVM vm;
    // The matrix set at index 4 is the one that the operand "c4" names in both products below.
    ASSERT_TRUE(vm.SetMatrix(4, kViewProj));
    Vec p{{1, 2, 3, 1}};
    Set(vm, "v0", p);
    ASSERT_TRUE(vm.AddInstruction(kOpM4x4, "oPos", "v0", "c4"));
    ASSERT_TRUE(vm.AddInstruction(kOpM3x3, "r0", "v0", "c4"));
    ASSERT_TRUE(vm.Run());
    ExpectNear(Get(vm, "oPos"), Transform(p, kViewProj), 1e-6f, "m4x4");
    // The 3x3 product drops the translation row and leaves w at 0, although p.w is 1.
    Vec expected3 = Transform(p, kViewProj, 3);
    expected3.v[3] = 0;
    ExpectNear(Get(vm, "r0"), expected3, 1e-6f, "m3x3");
}

TEST(ShaderVM, RunsTheEnvironmentEffectLikeItsComputation) {
    EffectDescription records;
    records.Reset();
    ASSERT_TRUE(records.Compile(ReadFixture("intro_env.fxd").c_str(), 0x4000 | 0x10002));
    ShaderVM* recordVm = records.PassEvaluator(0);
    ASSERT_NE(recordVm, nullptr);
    ShaderVM textVm;
    ASSERT_TRUE(LoadPass(ReadFixture("intro_env.fx"), 0, &textVm));
    // The same vertices go through the binary records and the text, and the label in what tells
    // which route failed.
    for (ShaderVM* vm : {recordVm, &textVm}) {
        // A 4x4 matrix spans four constant registers, so the world matrix occupies 0 to 3 and the
        // next one starts at 4.
        vm->SetMatrix(0, kWorld);
        vm->SetMatrix(4, kViewProj);
        for (const Vertex& vertex : kVertices) {
            SetVertex(*vm, vertex);
            ASSERT_TRUE(vm->Run());
            Vec tPos = Transform(vertex.position, kWorld);
            // Size 3 keeps the translation out of the normal; with size 4 its w of 1 would add
            // (1.5, -2, 3).
            Vec tNorm = Transform(vertex.normal, kWorld, 3);
            std::string what = vm == recordVm ? "records" : "text";
            ExpectNear(Get(*vm, "oPos"), Transform(tPos, kViewProj), 1e-5f, what + " oPos");
            ExpectNear(Get(*vm, "oD0"), Vec{{1, 1, 1, 1}}, 0, what + " oD0");
            Vec t = Get(*vm, "oT0");
            // Texture coordinates map the normal's x and y from -1..1 to 0..1. The first vertex's
            // normal (0,0,1) turns into (0.5, 0, 0.866), which gives (0.75, 0.5).
            EXPECT_NEAR(t.v[0], 0.5f + 0.5f * tNorm.v[0], 1e-6f) << what;
            EXPECT_NEAR(t.v[1], 0.5f + 0.5f * tNorm.v[1], 1e-6f) << what;
        }
    }
}

TEST(ShaderVM, RunsTheRayEffectLikeItsComputation) {
    // The fourth component is 0 so that the push below leaves the position's w at 1.
    const Vec longueur{{2.5f, 2.5f, 2.5f, 0}};
    const Vec light{{0.5f, 4.0f, -6.0f, 0}};
    EffectDescription records;
    records.Reset();
    ASSERT_TRUE(records.Compile(ReadFixture("intro_ray.fxd").c_str(), 0x4000 | 0x10002));
    std::string text = ReadFixture("intro_ray.fx");
    for (int pass = 0; pass < 2; ++pass) {
        ShaderVM textVm;
        ASSERT_TRUE(LoadPass(text, pass, &textVm));
        ShaderVM* recordVm = records.PassEvaluator(pass);
        ASSERT_NE(recordVm, nullptr);
        int pushed = 0;
        for (ShaderVM* vm : {recordVm, &textVm}) {
            vm->SetMatrix(0, kWorld);
            vm->SetMatrix(4, kViewProj);
            // These must follow LoadPass, which writes zero to vector parameters. Registers 8 and
            // 9 come right after the two matrices.
            vm->SetConstant(8, longueur.v);
            vm->SetConstant(9, light.v);
            for (const Vertex& vertex : kVertices) {
                SetVertex(*vm, vertex);
                ASSERT_TRUE(vm->Run());
                Vec tPos = Transform(vertex.position, kWorld);
                Vec tNorm = Transform(vertex.normal, kWorld, 3);
                Vec u, u1;
                for (int c = 0; c < 4; ++c) u.v[c] = tPos.v[c] - light.v[c];
                // The comparison includes equality, as the evaluator's sge does. For the first
                // vertex u is (1, -6, 9) and the turned normal (0.5, 0, 0.866), so the product is
                // about 8.29 and s is 1.
                float s = Dot3(u, tNorm) >= 0 ? 1.0f : 0.0f;
                pushed += static_cast<int>(s);
                // The absolute value mirrors the rsq handler, and the root is taken in double
                // before narrowing to float.
                float inverseLength = static_cast<float>(1.0 / std::sqrt(std::fabs(static_cast<double>(Dot3(u, u)))));
                // A selected vertex moves 2.5 units along the direction from the light. The first
                // one, at (1.5, -2, 3) with |u| = √118 or about 10.86, goes to about (1.73, -3.38,
                // 5.07). With s = 0 the position is unchanged.
                for (int c = 0; c < 4; ++c) u1.v[c] = tPos.v[c] + longueur.v[c] * (s * (u.v[c] * inverseLength));
                std::string what = (vm == recordVm ? "records pass " : "text pass ") + std::to_string(pass);
                ExpectNear(Get(*vm, "oPos"), Transform(u1, kViewProj), 1e-5f, what + " oPos");
                // The colour is -0.5 or 0.5, both exact in float, so no tolerance is needed. The
                // negative value also shows that the output register is not clamped.
                ExpectNear(Get(*vm, "oD0"), Vec{{0.5f - s, 0.5f - s, 0.5f - s, 0.5f - s}}, 0, what + " oD0");
                ExpectNear(Get(*vm, "oT0"), vertex.texture, 0, what + " oT0");
            }
        }
        // Both kinds of vertex occur: pushed away from the light and left in place.
        EXPECT_GT(pushed, 0);
        // Two evaluators times four vertices is the most that could be pushed. The first and last
        // vertices are pushed in both evaluators, so each pass counts 4.
        EXPECT_LT(pushed, 2 * 4);
    }
}

TEST(ShaderVM, TrigonometricSeriesStayWithinTheirErrors) {
    // Each series' truncation error, plus, for the wrapped angles, what the
    // constants' four decimals in the effect text add: 1/(2 pi) written as
    // 0.1592 shifts the wrapped angle by about 2.8e-4 per radian from -pi.
    struct Case {
        const char* function;
        double (*reference)(double);
        float from, to;
        float series;
        // Multiplied by |x| + 3.1416, the distance from -pi at its largest. For sin at x = 10 the
        // allowance is 0.0046 + 0.0003 × 13.14, about 0.0085.
        float perRadian;
    } cases[] = {
        {"sin", [](double x) { return std::sin(x); }, -10, 10, 0.0046f, 0.0003f},
        {"cos", [](double x) { return std::cos(x); }, -10, 10, 0.0046f, 0.0003f},
        {"tan", [](double x) { return std::tan(x); }, -0.6f, 0.6f, 0.0003f, 0.0005f},
        {"atan", [](double x) { return std::atan(x); }, -0.5f, 0.5f, 0.0003f, 0},
        // The asin series is x + x^3/6 + x^5/120 + x^7/5040: that of sinh.
        {"asin", [](double x) { return std::sinh(x); }, -0.5f, 0.5f, 1e-4f, 0},
        {"acos", [](double x) { return 1.5707963267948966 - std::sinh(x); }, -0.5f, 0.5f, 1e-4f, 0},
    };
    for (const Case& c : cases) {
        ShaderVM vm;
        ASSERT_TRUE(LoadStatements("", std::string("oPos=") + c.function + "(iPos.x);", &vm)) << c.function;
        // The interval is walked in 257 steps, about 0.078 apart for sin and cos. The shader is
        // compiled once and only v0 changes between runs.
        for (float x = c.from; x <= c.to; x += (c.to - c.from) / 257) {
            Set(vm, "v0", Vec{{x, 0, 0, 1}});
            ASSERT_TRUE(vm.Run());
            Vec out = Get(vm, "oPos");
            // The scalar result must be repeated in all four components of oPos.
            for (int k = 0; k < 4; ++k) {
                float tolerance = c.series + c.perRadian * (std::fabs(x) + 3.1416f);
                ASSERT_NEAR(out.v[k], c.reference(x), tolerance) << c.function << "(" << x << ")";
            }
        }
    }
    // At 0, cos folds to y = pi/2 and gives y - y^3/6 + y^5/120, about 1.0045,
    // and acos gives pi/2: exactly so with the built-ins' float values, and
    // as the four decimals of the effect text make it otherwise.
    const float exactConstants[5][4] = {{3.1415927f, 0.15915494f, 6.2831855f, 4.712389f},
                                        {0.0f, 1.5707964f, 1.0f, 3.1415927f},
                                        {1.0f / 6, 1.0f / 120, 1.0f / 5040, 0.5f},
                                        {1.0f / 3, 2.0f / 15, 17.0f / 315, 0.1f},
                                        {-1.0f / 3, 0.2f, -1.0f / 7, 0.25f}};
    struct AtZero {
        const char* statement;
        bool exact;
        float expected;
        // Zero works for acos because at x = 0 every term of the series vanishes and only the
        // constant pi/2 is left.
        float tolerance;
    } atZero[] = {
        {"oPos=cos(iPos.x);", true, 1.0045249f, 2e-6f},
        {"oPos=cos(iPos.x);", false, 1.0040510f, 2e-6f},
        {"oPos=acos(iPos.x);", true, 1.5707964f, 0},
        {"oPos=acos(iPos.x);", false, 1.5708f, 0},
    };
    for (const AtZero& c : atZero) {
        ShaderVM vm;
        ASSERT_TRUE(LoadStatements("", c.statement, &vm));
        if (c.exact) {
            // This has to follow LoadStatements, which has just stored the four-decimal values
            // from the text in the same five registers.
            for (int i = 0; i < 5; ++i) vm.SetConstant(i, exactConstants[i]);
        }
        Set(vm, "v0", Vec{{0, 0, 0, 1}});
        ASSERT_TRUE(vm.Run());
        EXPECT_NEAR(Get(vm, "oPos").v[0], c.expected, c.tolerance) << c.statement << (c.exact ? " exact" : " text");
    }
}

TEST(ShaderVM, RelativeOperandsReadTheIndexedRegisters) {
    // Each light fills a different component, so the sum shows which registers were read: indices
    // 2 and 3 give (0,0,3,0) + (0,0,0,4).
    const Vec lights[4] = {{{1, 0, 0, 0}}, {{0, 2, 0, 0}}, {{0, 0, 3, 0}}, {{0, 0, 0, 4}}};
    ShaderVM vm;
    // A single record with two relative sources is refused by AddInstruction, yet a sum of two
    // indexed operands must still compile, load and give the right result.
    ASSERT_TRUE(LoadStatements("VECTOR LIGHTS[4];", "oPos=LIGHTS[iWIndices.x]+LIGHTS[iWIndices.y];", &vm));
    for (int i = 0; i < 4; ++i) vm.SetConstant(i, lights[i].v);
    Set(vm, "v2", Vec{{2, 3, 0, 0}});
    ASSERT_TRUE(vm.Run());
    ExpectNear(Get(vm, "oPos"), Vec{{0, 0, 3, 4}}, 0, "two relative operands");
    // An index outside the constants fails the run instead of reading past them.
    Set(vm, "v2", Vec{{200, -5, 0, 0}});
    EXPECT_FALSE(vm.Run());

    ShaderVM palette;
    ASSERT_TRUE(LoadStatements("MATRIX BONES[2];", "oPos=iPos*4BONES[iWIndices.x];", &palette));
    palette.SetMatrix(0, kViewProj);
    // The index counts registers, not matrices, so the second bone is reached with 4, where this
    // matrix is stored.
    palette.SetMatrix(4, kWorld);
    Vec p{{1, 2, 3, 1}};
    Set(palette, "v0", p);
    Set(palette, "v2", Vec{{4.7f, 0, 0, 0}});  // rounded down to 4: the second bone
    ASSERT_TRUE(palette.Run());
    ExpectNear(Get(palette, "oPos"), Transform(p, kWorld), 1e-6f, "palette");
}

TEST(ShaderVM, CompiledStatementsComputeWhatTheyDescribe) {
    // Components left out of a CONST are zero, so one is (1,0,0,0). That is why the conditionals
    // below expect 1 in x only.
    const char* const zeroAndOne = "CONST zero; CONST one=1;";
    const char* const ifElse = "if(iPos.x>iNorm.x){x=one;}else{x=zero;}; oPos=x;";
    // LoadStatements puts this string right after "[DEFINES] ", so text that opens another section
    // has to end by opening [DEFINES] again.
    const char* const twice = "[MACROS]\ntwice(a){b=a+a;b}\n[DEFINES]";
    struct Case {
        const char* defines;
        const char* statements;
        Vec position, normal;
        // For two expansions of twice, y is (2+2) × (3+3) = 24; a temporary shared between them
        // would spoil one factor. Division uses the divisor's w, so (1,2,3,4) over w = 2 gives
        // (0.5, 1, 1.5, 2). Normalise scales w by the xyz length as well, so (3,0,4,9) over 5 ends
        // in 1.8.
        Vec expected;
    } cases[] = {
        // The conditional takes the then-values on equality.
        {zeroAndOne, ifElse, {{2, 0, 0, 0}}, {{2, 5, 5, 5}}, {{1, 0, 0, 0}}},
        {zeroAndOne, ifElse, {{1, 0, 0, 0}}, {{2, 5, 5, 5}}, {{0, 0, 0, 0}}},
        {zeroAndOne, "if(iPos.x<iNorm.x){x=one;}; oPos=x;", {{2, 0, 0, 0}}, {{2, 5, 5, 5}}, {{1, 0, 0, 0}}},
        // Two expansions of one macro in one expression.
        {twice, "x=twice(iPos)*twice(iNorm); oPos=x;", {{1, 2, 3, 4}}, {{2, 3, 4, 5}}, {{8, 24, 48, 80}}},
        {"[MACROS]\ntwice(a){b=a+a;b}\nfour(v){w=twice(twice(v));w}\n[DEFINES]",
         "oPos=four(iPos)+iNorm;",
         {{1, 2, 3, 4}},
         {{1, 1, 1, 1}},
         {{5, 9, 13, 17}}},
        // floor into a masked destination (the shader's floor rounds down,
        // through expp's fraction), and an equation of a computed normal.
        {"CONST zero;",
         "x=iNorm; x.xy=floor(iPos); oPos=x;",
         {{-1.5f, 2.5f, 7.5f, 1}},
         {{9, 9, 9, 9}},
         {{-2, 2, 9, 9}}},
        {"", "oPos=equation(iNorm+iNorm,iPos);", {{1, 2, 3, 1}}, {{0, 0, 0.5f, 0}}, {{0, 0, 1, -3}}},
        {"", "oPos=iPos^iNorm;", {{1, 0, 0, 0}}, {{0, 1, 0, 0}}, {{0, 0, 1, 0}}},
        {"", "oPos=iPos/iNorm;", {{1, 2, 3, 4}}, {{9, 9, 9, 2}}, {{0.5f, 1, 1.5f, 2}}},
        {"", "oPos=normalise(iNorm);", {{0, 0, 0, 0}}, {{3, 0, 4, 9}}, {{0.6f, 0, 0.8f, 1.8f}}},
        {"", "oPos=plane(iPos,iNorm);", {{1, 2, 3, 7}}, {{0, 0, 1, -1}}, {{2, 2, 2, 2}}},
        {"", "oPos=tgt(iPos,iNorm);", {{1, 1, 0, 0}}, {{0, 1, 0, 0}}, {{1, 0, 0, 0}}},
        {"", "oPos=abs(iPos);", {{-1, 2, -3, 0}}, {{0, 0, 0, 0}}, {{1, 2, 3, 0}}},
    };
    for (const Case& c : cases) {
        ShaderVM vm;
        ASSERT_TRUE(LoadStatements(c.defines, c.statements, &vm)) << c.statements;
        Set(vm, "v0", c.position);
        Set(vm, "v3", c.normal);
        ASSERT_TRUE(vm.Run());
        ExpectNear(Get(vm, "oPos"), c.expected, 1e-6f, c.statements);
    }
}

namespace {

// Macros with conditionals in their bodies: written over several lines, on
// the header's line, and one macro's conditional calling another's.
const char kConditionalMacros[] = "[MACROS]\n"
                                  "  sign(a)\n"
                                  "  {\n"
                                  "    if(a.x>zero.x)\n"
                                  "    {\n"
                                  "      b=one;\n"
                                  "    }\n"
                                  "    else\n"
                                  "    {\n"
                                  "      b=-one;\n"
                                  "    }\n"
                                  "    b\n"
                                  "  }\n"
                                  "  low(a) { if(a.y<zero.y){b=a+a;}else{b=zero;} b }\n"
                                  "  both(a)\n"
                                  "  {\n"
                                  "    if(a.y>zero.y){c=sign(a);}else{c=two;}\n"
                                  "    c\n"
                                  "  }\n"
                                  "[DEFINES] CONST zero; CONST one=1,1,1,1; CONST two=2,2,2,2;";

// Runs oPos's statements with every temporary unwritten (NaN), so a value
// read from a register that nothing wrote shows in the result.
Vec RunPosition(const std::string& defines, const std::string& statements, const Vec& position) {
    ShaderVM vm;
    EXPECT_TRUE(LoadStatements(defines, statements, &vm)) << statements;
    // The fill comes after loading and before Run. NaN carries through sums and products, and
    // ExpectNear rejects it.
    for (auto& temporary : vm.temporaries) {
        for (float& component : temporary) component = std::nanf("");
    }
    Set(vm, "v0", position);
    EXPECT_TRUE(vm.Run());
    return Get(vm, "oPos");
}

}  // namespace

TEST(ShaderVM, ConditionalsInsideMacrosComputeWhatTheyDescribe) {
    struct Case {
        const char* statements;
        Vec position;
        // For low, y = -2 is below zero, so the result is a + a = (2,-4,6,8). For both, (-1,1)
        // passes the outer test on y and then fails the inner one on x, giving -1, while a
        // negative y skips sign and gives two.
        Vec expected;
    } cases[] = {
        {"oPos=sign(iPos);", {{3, 0, 0, 0}}, {{1, 1, 1, 1}}},
        {"oPos=sign(iPos);", {{-3, 0, 0, 0}}, {{-1, -1, -1, -1}}},
        {"oPos=sign(iPos);", {{0, 0, 0, 0}}, {{1, 1, 1, 1}}},  // both comparisons are inclusive
        {"oPos=low(iPos);", {{1, -2, 3, 4}}, {{2, -4, 6, 8}}},
        {"oPos=low(iPos);", {{1, 2, 3, 4}}, {{0, 0, 0, 0}}},
        // The outer macro's selection survives the inner macro's conditional.
        {"oPos=both(iPos);", {{1, 1, 0, 0}}, {{1, 1, 1, 1}}},
        {"oPos=both(iPos);", {{-1, 1, 0, 0}}, {{-1, -1, -1, -1}}},
        {"oPos=both(iPos);", {{1, -1, 0, 0}}, {{2, 2, 2, 2}}},
        {"oPos=both(iPos);", {{-1, -1, 0, 0}}, {{2, 2, 2, 2}}},
        // A conditional of the sub-section whose values call such macros.
        {"if(iPos.z>zero.z){x=two;}else{x=sign(iPos);}; oPos=x;", {{-1, 0, 1, 0}}, {{2, 2, 2, 2}}},
        {"if(iPos.z>zero.z){x=two;}else{x=sign(iPos);}; oPos=x;", {{-1, 0, -1, 0}}, {{-1, -1, -1, -1}}},
    };
    for (const Case& c : cases) {
        std::string what = std::string(c.statements) + " at x " + std::to_string(c.position.v[0]) + " y " +
                           std::to_string(c.position.v[1]);
        ExpectNear(RunPosition(kConditionalMacros, c.statements, c.position), c.expected, 1e-6f, what);
    }
}

TEST(ShaderVM, SumTermsReuseTheirScratchRegisterSoundly) {
    // Each term's scratch register is set back after the term: a long sum
    // fits the twelve temporaries, and no term's own scratch registers
    // overwrite the accumulator or the term before it is added.
    std::string sum = "oPos=iPos";
    // The terms alternate, and each pair adds p(p+1) - (p+2)(p-1) = 2 whatever p is. Sixteen terms
    // therefore add 16 to every component: (1, -2, 0.5, 3) becomes (17, 14, 16.5, 19).
    for (int i = 0; i < 16; ++i) sum += i % 2 ? "-(iPos+two)*(iPos-one)" : "+iPos*(iPos+one)";
    sum += ";";
    const Vec position{{1, -2, 0.5f, 3}};
    Vec expected = position;
    for (int c = 0; c < 4; ++c) {
        float p = position.v[c];
        for (int i = 0; i < 16; ++i) expected.v[c] += i % 2 ? -(p + 2) * (p - 1) : p * (p + 1);
    }
    ExpectNear(RunPosition(kConditionalMacros, sum, position), expected, 1e-5f, sum);
    // The same chain as a scalar, formed in ".x" scratch registers.
    std::string scalar = "x=iPos; x.y=iPos.y+iPos.y*(iPos.y+one.y)-(iPos.y+two.y)*(iPos.y-one.y)+iPos.y; oPos=x;";
    float y = position.v[1];
    Vec expectedScalar = position;
    // With y = -2 this is -2 + 2 - 0 - 2 = -2. The other components must keep the values copied
    // from iPos, because only x.y is assigned.
    expectedScalar.v[1] = y + y * (y + 1) - (y + 2) * (y - 1) + y;
    ExpectNear(RunPosition(kConditionalMacros, scalar, position), expectedScalar, 1e-5f, scalar);
}
