// Translated shaders drawn and read back: vertex shader instructions through
// the colour they compute, a transformed quad against the same transform
// done here, and ps.1.4 arithmetic with its modifiers, ranges and phases.
#include "EffectGlFixture.h"
#include "EffectTestFiles.h"
#include "ShaderCases.h"
#include "ShaderVM.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// Formats a register as an effect file literal: {0.5f, 0.25f, 0, 1} becomes "{0.5, 0.25, 0, 1}".
// The stream's default six significant digits are ample for results compared as 8-bit colours.
std::string Vec(const float v[4]) {
    std::ostringstream s;
    s << "{" << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << "}";
    return s.str();
}

// Stage 0 lets the interpolated diffuse colour through unchanged.
const char* const kDiffuseStages =
    "ColorOp[0] = SelectArg1; ColorArg1[0] = Diffuse; AlphaOp[0] = SelectArg1; AlphaArg1[0] = Diffuse;\n"
    "ColorOp[1] = Disable; AlphaOp[1] = Disable;\n";

// One shader run whose result is visible as a flat colour. The body has to write all of oD0, since
// that is the only output the stages above pass on.
struct VertexCase {
    const char* name;
    // Values for c0 to c5. Rows and components left out of an initializer are zero.
    float c[6][4];
    const char* body;  // writes oD0
    Rgba expected;
};

// Expected bytes are the computed values times 255. For "rcp", 1/4 times (1, 2, 0, 4) is (0.25,
// 0.5, 0, 1), giving 64, 128, 0, 255. "rsq of a negative" uses the magnitude: 1/sqrt(16) is 0.25.
// In the rounding case 1.6 becomes 2, so c[2+1] is c3; truncation would read c2 and show pure red.
// The relative read reaches c98, past the last register c95. For "expp", x is 2^1, y the fraction
// 0.25, z 2^1.25 or about 2.378, and w 1, before the scaling by c1.
const VertexCase kVertexCases[] = {
    {"rcp", {{4, 8, 0, 0}, {1, 2, 0, 4}}, "rcp r0, c0.x\nmul oD0, r0, c1", {64, 128, 0, 255}},
    {"rsq of a negative", {{0, -16, 0, 0}}, "rsq r0, c0.y\nmov oD0, r0", {64, 64, 64, 64}},
    {"address rounds to nearest",
     {{1.6f, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 1}, {0.5f, 0.25f, 0, 1}},
     "mov a0.x, c0.x\nmov oD0, c[a0.x+1]",
     {128, 64, 0, 255}},
    {"relative reads past the constants give zero",
     {{3, 0, 0, 0}},
     "mov a0.x, c0.x\nmov oD0, c[a0.x+95]",
     {0, 0, 0, 0}},
    {"dp3 and dp4",
     {{0.25f, 0.25f, 0.25f, 0.5f}, {1, 1, 0, 1}},
     "dp3 r0, c0, c1\ndp4 r1, c0, c1\nmov oD0.xy, r0\n"
     "mov oD0.zw, r1",
     {128, 128, 255, 255}},
    {"sge and slt", {{1, 0, 0, 1}, {1, 1, 0, 0}}, "sge oD0.xy, c0, c1\nslt oD0.zw, c0, c1", {255, 0, 0, 0}},
    {"lit", {{0.5f, 0.5f, 0, 2}}, "lit oD0, c0", {255, 128, 64, 255}},
    {"expp", {{1.25f, 0, 0, 0}, {0.25f, 1, 0.25f, 1}}, "expp r0, c0.x\nmul oD0, r0, c1", {128, 64, 152, 255}},
    {"frc",
     {{1.25f, -0.25f, 0, 0}, {0, 0, 0.5f, 1}},
     "frc r0.xy, c0\nmov oD0.xy, r0\nmov oD0.zw, c1",
     {64, 191, 128, 255}},
    {"m3x3 ignores w",
     {{1, 0.5f, 0.25f, 9}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 2, 1}, {0, 0, 0, 1}},
     "m3x3 r0, c0, c1\nmov r0.w, c4.w\nmov oD0, r0",
     {255, 128, 128, 255}},
    {"max and min",
     {{0.25f, 0.75f, -1, 2}, {0.5f, 0.5f, 0.5f, 0.5f}, {1, 0.6f, 1, 1}},
     "max r0, c0, c1\nmin oD0, r0, c2",
     {128, 153, 128, 255}},
    {"colour outputs clamp", {{2, -1, 0.5f, 1}}, "mov oD0, c0", {255, 0, 128, 255}},
    {"log and exp",
     {{4, -1, 0, 0}, {0.25f, 1, 1, 1}},
     "log r0, c0.x\nexp r1, c0.y\nmul oD0.x, r0, c1\nmov oD0.yzw, r1",
     {128, 128, 128, 128}},
    {"dst", {{9, 0.5f, 0.25f, 9}, {9, 0.5f, 9, 0.5f}}, "dst oD0, c0, c1", {255, 64, 64, 128}},
    {"negate and swizzle",
     {{0.1f, 0.2f, 0.3f, 0.4f}, {0.9f, 0.8f, 0.7f, 0.6f}},
     "add oD0, -c0.wzyx, c1",
     {128, 128, 128, 128}},
    {"def wins over the effect's constant",
     {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}},
     "def c5, 0.25, 0.5, 0.75, 1\nmov oD0, c5",
     {64, 128, 191, 255}},
};

// Adds nothing to the fixture; the separate type gives the vertex tests a suite name of their own.
class VertexShaderGlTest : public EffectGlFixture {};

// Builds one effect per case around the case's body. The position passes through untransformed and
// only v0 is declared, so the drawn colour depends on the constants and the instructions under
// test, not on other vertex data.
TEST_F(VertexShaderGlTest, InstructionsComputeTheColour) {
    for (const VertexCase& c : kVertexCases) {
        SCOPED_TRACE(c.name);
        std::string text = "technique T0 { pass P0 {\n";
        text += kDiffuseStages;
        // All six registers are written, zeros included, so nothing set by an earlier case can
        // remain in c0 to c5.
        for (int i = 0; i < 6; ++i) text += "VertexShaderConstant1[" + std::to_string(i) + "] = " + Vec(c.c[i]) + ";\n";
        // The shared position move comes before the body, so the def case also shows a def that
        // follows an instruction.
        text += "VertexShader = asm {\nvs.1.1\ndcl_position v0\nmov oPos, v0\n";
        text += c.body;
        text += "\n};\n} }\n";
        ID3DXEffect* effect = Create(text);
        // A null effect ends the whole test, so the remaining cases do not run; the trace set
        // above names the case that stopped it.
        ASSERT_NE(effect, nullptr);
        ExpectColourAndAlpha(effect, c.expected, 0xffffffff, 0.5f, 0.5f);
    }
}

// Row vector times matrix, as Direct3D multiplies.
void Transform(const D3DXMATRIX& m, const float in[4], float out[4]) {
    // Component j is the dot product of the vector with column j, so the translation in row 3
    // counts only when in[3] is not zero. The two arrays must not overlap, because out[j] is
    // cleared before the input has been fully read.
    for (int j = 0; j < 4; ++j) {
        out[j] = 0;
        for (int i = 0; i < 4; ++i) out[j] += in[i] * m(i, j);
    }
}

// Works backwards from chosen screen edges to a world matrix, sends the product through the
// shader, then compares the drawn pixels with those edges. The wanted rectangle is known
// beforehand, so the arithmetic and the rendering can be checked separately.
TEST_F(VertexShaderGlTest, QuadLandsWhereTheTransformSays) {
    // The matrix fills c0 to c3, which puts the tint at c4. m4x4 takes the dot product of v0 with
    // each of those registers, so they must hold the matrix's columns for the result to equal a
    // row vector times the matrix.
    ID3DXEffect* effect = Create(std::string("matrix WVP;\nvector tint;\n"
                                             "technique T0 { pass P0 {\n") +
                                 kDiffuseStages +
                                 "VertexShaderConstant4[0] = <WVP>;\n"
                                 "VertexShaderConstant1[4] = <tint>;\n"
                                 "VertexShader = asm {\nvs.1.1\ndcl_position v0\ndcl_color v5\n"
                                 "m4x4 oPos, v0, c0\nmul oD0, v5, c4\n};\n} }\n");
    ASSERT_NE(effect, nullptr);
    // A perspective view of a quad lying across the view at depth 4, placed
    // so that its edges fall a quarter of a pixel beside pixel centres.
    D3DXMATRIX projection;
    // With a 60 degree field of view and aspect 1, both scale terms are cot(30 degrees), about
    // 1.732. The depth of 4 used below lies between the planes at 1 and 10.
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 3.0f, 1.0f, 1.0f, 10.0f);
    // Covered pixels are therefore columns 11 to 41 and rows 7 to 50. No centre falls on an edge,
    // so the result does not hang on the fill rule for ties.
    const float left = 10.25f, right = 41.75f, top = 6.25f, bottom = 50.75f;  // screen pixels
    // Maps pixels to the -1 to 1 range; 32 is half of a 64 pixel side. The vertical pair is
    // flipped because screen y grows downwards while clip y grows upwards.
    const float ndc[4] = {left / 32.0f - 1.0f, right / 32.0f - 1.0f, 1.0f - top / 32.0f, 1.0f - bottom / 32.0f};
    const float depth = 4.0f;
    // Undoes the projection, which multiplies x by projection(0, 0) and divides by w, here equal
    // to the depth. The left edge is -0.6797 in normalized coordinates, so x0 is -0.6797 x 4 /
    // 1.732, about -1.57.
    const float x0 = ndc[0] * depth / projection(0, 0), x1 = ndc[1] * depth / projection(0, 0);
    const float y0 = ndc[2] * depth / projection(1, 1), y1 = ndc[3] * depth / projection(1, 1);
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    // Half the extent as scale and the midpoint as translation carry the model corners -1 and 1
    // onto x0 and x1. For y the upper edge y0 is the larger value, so the scale stays positive.
    world(0, 0) = (x1 - x0) / 2.0f;
    world(1, 1) = (y0 - y1) / 2.0f;
    world(3, 0) = (x0 + x1) / 2.0f;
    world(3, 1) = (y0 + y1) / 2.0f;
    world(3, 2) = depth;
    D3DXMATRIX wvp;
    // With row vectors the transform applied first stands on the left. No view matrix is needed,
    // as the world translation already places the quad in front of the eye.
    D3DXMatrixMultiply(&wvp, &world, &projection);
    ASSERT_EQ(effect->SetMatrix("WVP", &wvp), D3D_OK);
    // Factors above 1 show that the constant reaches the shader unclamped: clamped to 1, they
    // would leave red at 128 and blue at 32 instead of 192 and 64.
    const D3DXVECTOR4 tint = {1.5f, 1.0f, 2.0f, 1.0f};
    ASSERT_EQ(effect->SetVector("tint", &tint), D3D_OK);

    // Where the corners land, computed here.
    float screen[4][2];
    // Same order as the vertices drawn below: lower left, upper left, upper right, lower right.
    // The w of 1 lets the translation row take effect.
    const float corners[4][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 1}, {1, 1, 0, 1}, {1, -1, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        float clip[4];
        Transform(wvp, corners[i], clip);
        // Perspective divide, then the viewport mapping with y flipped. No half pixel is added, in
        // keeping with pixel centres on whole coordinates.
        screen[i][0] = (clip[0] / clip[3] + 1.0f) * 0.5f * kWidth;
        screen[i][1] = (1.0f - clip[1] / clip[3]) * 0.5f * kHeight;
    }
    // Checks the construction before any pixel is read, so a mistake in the matrices shows up here
    // and not only as a rendering difference. Corner 0 supplies left and bottom, corner 2 right
    // and corner 1 top.
    EXPECT_NEAR(screen[0][0], left, 1e-3);
    EXPECT_NEAR(screen[2][0], right, 1e-3);
    EXPECT_NEAR(screen[1][1], top, 1e-3);
    EXPECT_NEAR(screen[0][1], bottom, 1e-3);

    Clear(0xff000000);
    const ModelVertex quad[4] = {{-1, -1, 0, 0xff804020, 0, 0},
                                 {-1, 1, 0, 0xff804020, 0, 0},
                                 {1, 1, 0, 0xff804020, 0, 0},
                                 {1, -1, 0, 0xff804020, 0, 0}};
    DrawQuad(effect, quad);
    // Pixel centres sit on whole coordinates: a pixel is covered when its
    // centre lies inside the quad.
    const Rgba inside = {192, 64, 64, 255};  // (0x80 x 1.5, 0x40, 0x20 x 2)
    const Rgba outside = {0, 0, 0, 255};
    // Row 30 and column 25 both run through the quad's interior, so each sweep crosses two
    // opposite edges, and together they test all four.
    for (int x = 0; x < kWidth; ++x) {
        const bool covered = x > left && x < right;
        EXPECT_TRUE(Near(Pixel(x, 30), covered ? inside : outside)) << "column " << x;
    }
    for (int y = 0; y < kHeight; ++y) {
        const bool covered = y > top && y < bottom;
        EXPECT_TRUE(Near(Pixel(25, y), covered ? inside : outside)) << "row " << y;
    }
}

// The reference evaluator runs a pass's vertex shader as the effect text
// writes it: its literal constants and the two matrices, then the lines
// between "asm {" and "};".
bool LoadReferencePass(const std::string& text, int pass, const D3DXMATRIX& world, const D3DXMATRIX& viewProj,
                       ShaderVM* vm) {
    static const float kZero[4] = {0, 0, 0, 0};
    size_t at = 0;
    // Steps to the start of the requested pass, counting from zero. Moving one character past each
    // match makes the next search find the following pass. Constants of earlier passes lie before
    // this point and are not picked up.
    for (int p = 0; p <= pass; ++p) {
        at = text.find("PASS P", at);
        if (at == std::string::npos) return false;
        ++at;
    }
    // The search for the closing "};" starts at "asm", as constant lines ahead of it can end in
    // the same two characters.
    const size_t end = text.find("};", text.find("asm", at));
    std::istringstream lines(text.substr(at, end - at));
    std::string line;
    bool inAsm = false;
    while (std::getline(lines, line)) {
        int reg;
        float v[4];
        // Each %f is followed by a literal f, so the form read is "0.5f,0.25f,...". A result of 5
        // means the register number and all four values were converted; anything less leaves v
        // partly unset, so it is not used.
        if (std::sscanf(line.c_str(), " VertexShaderConstant1[%d] = { %ff,%ff,%ff,%ff", &reg, &v[0], &v[1], &v[2],
                        &v[3]) == 5)
            vm->SetConstant(reg, v);
        else if (std::sscanf(line.c_str(), " VertexShaderConstant1[%d] = <", &reg) == 1)
            vm->SetConstant(reg, kZero);  // a vector parameter: set by the caller
        // State lines ahead of the assembly block are skipped because the flag is still false.
        // Blank lines and lines with braces never count as instructions, which keeps "asm {"
        // itself from being handed over.
        if (line.find("asm") != std::string::npos) inAsm = true;
        const bool instruction = line.find_first_not_of(" \t\r") != std::string::npos &&
                                 line.find_first_of("{}") == std::string::npos && line.find("asm") == std::string::npos;
        // One line the evaluator refuses fails the whole load, so a shader is never run with an
        // instruction missing.
        if (inAsm && instruction && !vm->AddAssemblyLine(line.c_str())) return false;
    }
    // The parsing above handles only single-register constants, so the matrices are placed by
    // hand: world from register 0 and the view-projection from register 4.
    vm->SetMatrix(0, world);
    vm->SetMatrix(4, viewProj);
    return true;
}

// Runs the same effect text in two ways, through the renderer and through the software evaluator.
// The evaluator's positions give a screen rectangle, and pixels just inside and outside it are
// then read from the rendered image.
TEST_F(VertexShaderGlTest, CompilerRayEffectDrawsWhereTheReferenceEvaluatorPutsIt) {
    const std::string text = ReadTextFile(std::string(KESTRANE_TEST_DATA_DIR) + "/fxcompiler/intro_ray.fx");
    ID3DXEffect* effect = Create(text);
    ASSERT_NE(effect, nullptr);
    D3DXMATRIX world, projection, view, viewProj;
    D3DXMatrixIdentity(&world);
    // Unequal scales and offsets of opposite sign make the rectangle lopsided, so swapped axes or
    // a flipped sign would move its edges.
    world(0, 0) = 1.5f;
    world(1, 1) = 0.75f;
    world(3, 0) = 0.4f;
    world(3, 1) = -0.3f;
    D3DXMatrixIdentity(&view);
    // Moves the scene 5 units along +z, between the near plane at 1 and the far plane at 50.
    view(3, 2) = 5.0f;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 3.0f, 1.0f, 1.0f, 50.0f);
    D3DXMatrixMultiply(&viewProj, &view, &projection);
    // Both sides take their inputs from these same vectors, the effect by name and the evaluator
    // by register number, so a change here reaches both.
    const D3DXVECTOR4 light = {0, 0, 25, 0}, longueur = {3, 3, 3, 0}, decal = {0.2f, 0.2f, 0.2f, 0};
    ASSERT_EQ(effect->SetMatrix("WORLD", &world), D3D_OK);
    ASSERT_EQ(effect->SetMatrix("VIEWPROJ", &viewProj), D3D_OK);
    ASSERT_EQ(effect->SetVector("Light", &light), D3D_OK);
    ASSERT_EQ(effect->SetVector("longueur", &longueur), D3D_OK);
    ASSERT_EQ(effect->SetVector("Decal", &decal), D3D_OK);
    // A single white texel makes the texture factor 1 wherever it is sampled, leaving the
    // brightness to the diffuse colour and alpha.
    ASSERT_EQ(effect->SetTexture("tex", MakeTexture(1, 1, {0xffffffff})), D3D_OK);

    // A quad facing the light: no vertex is pushed, so it stays a rectangle.
    struct Vertex {
        // Member order has to match the vertex format set before drawing: position, normal, then
        // one coordinate pair, tightly packed as eight floats.
        float position[3], normal[3], uv[2];
    };
    const Vertex quad[4] = {{{-1, -1, 0}, {0, 0, 1}, {0, 0}},
                            {{-1, 1, 0}, {0, 0, 1}, {0, 1}},
                            {{1, 1, 0}, {0, 0, 1}, {1, 1}},
                            {{1, -1, 0}, {0, 0, 1}, {1, 0}}};
    // The extremes start inverted so that the first vertex replaces all four.
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    // Both passes widen one common rectangle. The edge checks below therefore rely on the two
    // passes placing the quad alike, whichever of them survives culling.
    for (int pass = 0; pass < 2; ++pass) {
        // A new evaluator for each pass keeps constants and instructions of the first out of the
        // second.
        ShaderVM vm;
        ASSERT_TRUE(LoadReferencePass(text, pass, world, viewProj, &vm));
        // These must come after the load, which writes zero into registers that the text fills
        // from a vector parameter.
        vm.SetConstant(8, &longueur.x);
        vm.SetConstant(9, &light.x);
        vm.SetConstant(10, &decal.x);
        for (const Vertex& v : quad) {
            const float position[4] = {v.position[0], v.position[1], v.position[2], 1};
            const float normal[4] = {v.normal[0], v.normal[1], v.normal[2], 0};
            const float uv[4] = {v.uv[0], v.uv[1], 0, 1};
            vm.SetRegister("v0", position);
            vm.SetRegister("v3", normal);
            vm.SetRegister("v7", uv);
            ASSERT_TRUE(vm.Run());
            float pos[4], diffuse[4];
            vm.GetRegister("oPos", pos);
            vm.GetRegister("oD0", diffuse);
            // The expected colour below is built on this 0.5, so the evaluator has to confirm it
            // first.
            EXPECT_FLOAT_EQ(diffuse[0], 0.5f);
            const float x = (pos[0] / pos[3] + 1.0f) * 0.5f * kWidth;
            const float y = (1.0f - pos[1] / pos[3]) * 0.5f * kHeight;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // Guards the pixel checks: they step up to two pixels in from each edge, which says little
    // about a rectangle only a few pixels across.
    ASSERT_GT(right - left, 8.0f);
    ASSERT_GT(bottom - top, 8.0f);
    Clear(0xff000000);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    device->BeginScene();
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(passes, 2u);
    for (UINT p = 0; p < passes; ++p) {
        effect->BeginPass(p);
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex));
        effect->EndPass();
    }
    effect->End();
    device->EndScene();
    // White texture times diffuse 0.5, added with its alpha 0.5; the culling
    // of the two passes lets exactly one of them draw the quad.
    const Rgba lit = {64, 64, 64, 255}, dark = {0, 0, 0, 255};
    const int cx = static_cast<int>((left + right) / 2), cy = static_cast<int>((top + bottom) / 2);
    EXPECT_TRUE(Near(Pixel(cx, cy), lit));
    // Rounding away from the edge after a one pixel step leaves at least a full pixel of
    // tolerance. With left at 10.3, for example, pixel 12 must be lit and pixel 9 dark.
    EXPECT_TRUE(Near(Pixel(static_cast<int>(std::ceil(left + 1)), cy), lit));
    EXPECT_TRUE(Near(Pixel(static_cast<int>(std::floor(right - 1)), cy), lit));
    EXPECT_TRUE(Near(Pixel(cx, static_cast<int>(std::ceil(top + 1))), lit));
    EXPECT_TRUE(Near(Pixel(cx, static_cast<int>(std::floor(bottom - 1))), lit));
    EXPECT_TRUE(Near(Pixel(static_cast<int>(std::floor(left - 1)), cy), dark));
    EXPECT_TRUE(Near(Pixel(static_cast<int>(std::ceil(right + 1)), cy), dark));
    EXPECT_TRUE(Near(Pixel(cx, static_cast<int>(std::floor(top - 1))), dark));
    EXPECT_TRUE(Near(Pixel(cx, static_cast<int>(std::ceil(bottom + 1))), dark));
}

// ---- pixel shaders -------------------------------------------------------------------

struct PixelCase {
    const char* name;
    // Values for the pixel shader's c0 to c5; an empty initializer means all zeros.
    float c[6][4];
    const char* body;
    Rgba expected;
};

const PixelCase kPixelCases[] = {
    {"texld", {}, "texld r0, t0", {255, 0, 0, 255}},
    {"texld at another set", {}, "texld r0, t1", {0, 255, 0, 255}},
    {"second stage", {}, "texld r1, t0\nmov r0, r1", {128, 128, 128, 255}},
    {"mul by diffuse", {}, "texld r0, t0\nmul r0, r0, v0", {128, 0, 0, 255}},
    {"specular input", {}, "mov r0, v1", {64, 128, 191, 255}},
    {"add", {{0.25f, 0.5f, 0, 1}, {0.5f, 0.25f, 0.25f, 0}}, "add r0, c0, c1", {191, 191, 64, 255}},
    {"mad",
     {{0.5f, 0.5f, 1, 1}, {0.5f, 1, 0.25f, 1}, {0.25f, 0, 0.25f, 0}},
     "mad r0, c0, c1, c2",
     {128, 128, 128, 255}},
    {"dp3 of _bx2 sources",
     {{1, 0.5f, 0.5f, 0}, {0.75f, 0.5f, 0.5f, 0}},
     "dp3 r0, c0_bx2, c1_bx2",
     {128, 128, 128, 128}},
    {"dp3_x2 of _bias sources",
     {{1, 0.5f, 0.5f, 0}, {0, 0.5f, 0.5f, 0}},
     "dp3_x2 r0, c0_bias, -c1_bias",
     {128, 128, 128, 128}},
    {"lrp", {{0.25f, 0.5f, 0.75f, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}}, "lrp r0, c0, c1, c2", {64, 128, 191, 255}},
    {"cnd",
     {{0.6f, 0.4f, 0.51f, 0.5f}, {1, 1, 1, 1}, {0.25f, 0.25f, 0.25f, 0.25f}},
     "cnd r0, c0, c1, c2",
     {255, 64, 255, 64}},
    {"cmp",
     {{-0.5f, 0, 0.5f, -1}, {1, 1, 1, 1}, {0.25f, 0.25f, 0.25f, 0.25f}},
     "cmp r0, c0, c1, c2",
     {64, 255, 255, 64}},
    {"_x2", {{0.25f, 0.5f, 0.125f, 0.5f}, {1, 1, 1, 1}}, "mul_x2 r0, c0, c1", {128, 255, 64, 255}},
    {"_x4", {{0.125f, 0.0625f, 0.25f, 1}, {1, 1, 1, 1}}, "mul_x4 r0, c0, c1", {128, 64, 255, 255}},
    {"_d2", {{1, 1, 1, 1}, {1, 0.5f, 0.25f, 1}}, "mul_d2 r0, c0, c1", {128, 64, 32, 128}},
    {"_sat before the next add",
     {{0.25f, 0.5f, 0, 0}, {0.5f, 0, 0, 0}, {0.25f, 0, 0, 1}},
     "sub_sat r0, c0, c1\nadd r0, r0, c2",
     {64, 128, 0, 255}},
    {"temporaries hold -8..8",
     {{1, 1, 1, 1}, {0.1f, 0.05f, 0.2f, 1}},
     "mul_x4 r1, c0, c0\nmul_x4 r1, r1, r1\nmul r0, r1, c1",
     {204, 102, 255, 255}},
    {"constants hold -1..1",
     {{0}, {0}, {0}, {0}, {0.5f, 0.5f, 0.5f, 1}, {0, 0.75f, 0, 0}},
     "def c3, 2.0, -2.0, 0.5, 1.0\nmul r0, c3, c4\nadd r0, r0, c5",
     {128, 64, 64, 255}},
    {"invert and negate", {{0.25f, 0.5f, 0.75f, 0}, {0.25f, 0, 0.25f, 0}}, "add r0, 1-c0, -c1", {128, 128, 0, 255}},
    {"_bias source", {{1, 0.75f, 0.5f, 1}}, "mov r0, c0_bias", {128, 64, 0, 128}},
    {"_x2 source", {{0.25f, 0.125f, 0.5f, 0.5f}}, "mov r0, c0_x2", {128, 64, 255, 255}},
    {"replicated component", {{0, 0.25f, 0.5f, 1}}, "mov r0, c0.b", {128, 128, 128, 128}},
    {"co-issue reads before writing",
     {{0.25f, 0, 0, 0}, {0.75f, 0.5f, 0.5f, 1}},
     "mov r1, c0\nmov r1.rgb, c1\n+mov r1.a, r1.r\nmov r0, r1",
     {191, 128, 128, 64}},
    {"texcrd", {{0, 0, 0, 1}}, "texcrd r0.rgb, t1\nmov r0.a, c0.a", {191, 64, 128, 255}},
    {"texcrd of x, y and w", {{0, 0, 0, 1}}, "texcrd r0.rgb, t1.xyw\nmov r0.a, c0.a", {191, 64, 255, 255}},
    {"dependent read after phase", {}, "texcrd r1.rgb, t1\nphase\ntexld r0, r1", {0, 255, 0, 255}},
    // texld r2 samples stage 2, which holds no texture: opaque white.
    {"the destination names the stage", {}, "texld r0, t0\ntexld r2, t1\nadd_d2 r0, r0, r2", {255, 128, 128, 255}},
};

class PixelShaderGlTest : public EffectGlFixture {};

// Wraps each body in the same vertex shader and textures, so a case varies only in its pixel
// instructions and constants. The two textures are made once and set on every effect.
TEST_F(PixelShaderGlTest, ArithmeticMatchesExpectedPixels) {
    // Stage 0: red, green / blue, half-transparent white; stage 1 grey.
    IDirect3DTexture9* quarters = MakeTexture(2, 2, {0xffff0000, 0xff00ff00, 0xff0000ff, 0x80ffffff});
    // A uniform grey gives 128 at any coordinate, so a result of 128 from a texld into r1
    // identifies stage 1.
    IDirect3DTexture9* grey = MakeTexture(1, 1, {0xff808080});
    for (const PixelCase& c : kPixelCases) {
        SCOPED_TRACE(c.name);
        // These two constants supply the second colour and the second coordinate set. v1 is then
        // (0.25, 0.5, 0.75, 1), and t1 is (0.75, 0.25, 0.5, 1), which lands on the green texel of
        // stage 0.
        std::string text = "texture tex0;\ntexture tex1;\n"
                           "technique T0 { pass P0 {\n"
                           "Texture[0] = <tex0>; Texture[1] = <tex1>;\n"
                           "VertexShaderConstant1[0] = {0.25, 0.5, 0.75, 1};\n"
                           "VertexShaderConstant1[1] = {0.75, 0.25, 0.5, 1};\n";
        for (int i = 0; i < 6; ++i) text += "PixelShaderConstant1[" + std::to_string(i) + "] = " + Vec(c.c[i]) + ";\n";
        text += "VertexShader = asm {\nvs.1.1\ndcl_position v0\ndcl_color v5\ndcl_texcoord v7\n"
                "mov oPos, v0\nmov oD0, v5\nmov oD1, c0\nmov oT0, v7\nmov oT1, c1\n};\n"
                "PixelShader = asm {\nps.1.4\n";
        text += c.body;
        text += "\n};\n} }\n";
        ID3DXEffect* effect = Create(text);
        ASSERT_NE(effect, nullptr);
        ASSERT_EQ(effect->SetTexture("tex0", quarters), D3D_OK);
        ASSERT_EQ(effect->SetTexture("tex1", grey), D3D_OK);
        // The diffuse colour is (0.5, 0.25, 1, 1) after rounding, and coordinates of 0.25 fall on
        // the red texel, which is why "mul by diffuse" expects 128, 0, 0.
        ExpectColourAndAlpha(effect, c.expected, 0xff8040ff, 0.25f, 0.25f);
    }
}

TEST_F(PixelShaderGlTest, FixedFunctionVerticesFeedThePixelShader) {
    // No vertex shader: the stage's coordinate set reaches t1 although stage 1
    // does no fixed-function blending.
    IDirect3DTexture9* quarters = MakeTexture(2, 2, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff});
    // The shader's texld writes r1, so it samples stage 1, and the texture is bound there.
    ID3DXEffect* effect = Create("texture tex;\n"
                                 "technique T0 { pass P0 {\n"
                                 "Texture[1] = <tex>; TexCoordIndex[1] = 1; ColorOp[1] = Disable;\n"
                                 "PixelShader = asm {\nps.1.4\ntexld r1, t1\nmul r0, r1, v0\n};\n} }\n");
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->SetTexture("tex", quarters), D3D_OK);
    struct Vertex {
        // Position with rhw marks the vertices as already transformed, in pixels. The order of
        // position, colour and two coordinate pairs must match the vertex format set below.
        float x, y, z, rhw;
        D3DCOLOR color;
        float u0, v0, u1, v1;
    };
    // Starting at -0.5 and ending at 63.5 encloses the pixel centres 0 to 63. The two sets pick
    // different texels: set 0 would give red, set 1 blue. Both are constant over the quad, so one
    // pixel is enough to tell them apart.
    const Vertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xffffff80, 0.25f, 0.25f, 0.25f, 0.75f},
                            {63.5f, -0.5f, 0.5f, 1, 0xffffff80, 0.25f, 0.25f, 0.25f, 0.75f},
                            {63.5f, 63.5f, 0.5f, 1, 0xffffff80, 0.25f, 0.25f, 0.25f, 0.75f},
                            {-0.5f, 63.5f, 0.5f, 1, 0xffffff80, 0.25f, 0.25f, 0.25f, 0.75f}};
    Clear(0xff000000);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
    device->BeginScene();
    UINT passes = 0;
    // The effect's states apply between BeginPass and EndPass, so the draw has to sit inside that
    // pair.
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(effect->BeginPass(0), D3D_OK);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex));
    effect->EndPass();
    effect->End();
    device->EndScene();
    // Set 1 at (0.25, 0.75) is the blue texel, times a diffuse of (1, 1, 0.5).
    EXPECT_TRUE(Near(Pixel(32, 32), {0, 0, 128, 255}));
}

}  // namespace

namespace {

// Every form the assembler accepts also compiles and links on this context.
TEST_F(PixelShaderGlTest, EveryAcceptedShaderLinks) {
    // Ties each table to the state that holds its shader and to the version line its bodies lack,
    // so one loop serves both kinds.
    const struct {
        const char* state;
        const char* version;
        const ShaderCase* cases;
        size_t count;
    } kinds[] = {{"VertexShader", "vs.1.1", kVertexShaderCases, kVertexShaderCaseCount},
                 {"PixelShader", "ps.1.4", kPixelShaderCases, kPixelShaderCaseCount}};
    for (const auto& kind : kinds) {
        for (size_t i = 0; i < kind.count; ++i) {
            if (!kind.cases[i].valid) continue;
            SCOPED_TRACE(kind.cases[i].body);
            // Only one kind of shader is set per effect; the other half of the pipeline is left to
            // fixed function.
            ID3DXEffect* effect = Create(std::string("technique T0 { pass P0 { ") + kind.state + " = asm {\n" +
                                         kind.version + "\n" + kind.cases[i].body + "\n}; } }\n");
            ASSERT_NE(effect, nullptr);
            // A failed validation is recorded and the loop goes on, whereas a null effect above
            // ends the test.
            EXPECT_EQ(effect->ValidateTechnique("T0"), D3D_OK);
        }
    }
}

}  // namespace
