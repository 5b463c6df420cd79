// Texts of the engine's built-in Direct3D effects, in the effect language
// that D3DXCreateEffect reads: parameter declarations, then techniques of
// passes that set render, stage and sampler states and, where needed, vs.1.1
// vertex shaders and ps.1.4 pixel shaders with their constant bindings.
//
// The texts are put together from a few shared pieces (sampler set-up,
// vertex shader prologues and terms) so that the variants of one family
// differ only where their behaviour does.
#include <cstdio>
#include <string>

#include "EngineEffects.h"

namespace builtin_effects {

namespace {

// One integer goes into one %d, so each format passed here must hold exactly one such field. The
// result is cut at 255 characters, far above the single short lines built with it.
std::string Format(const char* format, int a) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a);
    return buffer;
}

// Wrap addressing with linear minification and magnification on sampler n,
// and a linear mip filter when asked.
std::string Sampler(int n, bool mip = false) {
    std::string s;
    s += Format("    AddressU[%d] = Wrap;\n", n);
    s += Format("    AddressV[%d] = Wrap;\n", n);
    s += Format("    MinFilter[%d] = Linear;\n", n);
    s += Format("    MagFilter[%d] = Linear;\n", n);
    // None is written out rather than left unsaid, since a mip filter set on the device by an
    // earlier draw would otherwise stay in force for this sampler.
    s += Format(mip ? "    MipFilter[%d] = Linear;\n" : "    MipFilter[%d] = None;\n", n);
    return s;
}

std::string State(const std::string& name, const std::string& value) { return "    " + name + " = " + value + ";\n"; }

// Text for one fixed-function texture stage. A null argument drops its line altogether, which
// suits operations that do not read it: SelectArg1 needs no second argument and Disable needs
// neither, so a disabled stage comes out as two lines.
std::string Stage(int n, const char* colourOp, const char* colourArg1, const char* colourArg2, const char* alphaOp,
                  const char* alphaArg1, const char* alphaArg2) {
    std::string s;
    const std::string i = "[" + std::to_string(n) + "]";
    s += State("ColorOp" + i, colourOp);
    if (colourArg1) s += State("ColorArg1" + i, colourArg1);
    if (colourArg2) s += State("ColorArg2" + i, colourArg2);
    s += State("AlphaOp" + i, alphaOp);
    if (alphaArg1) s += State("AlphaArg1" + i, alphaArg1);
    if (alphaArg2) s += State("AlphaArg2" + i, alphaArg2);
    return s;
}

// The body is pasted in as it stands, so each state in it must already end in a semicolon and a
// newline, as State and the constant helpers see to.
std::string Pass(const std::string& name, const std::string& body) {
    return "  PASS " + name + "\n  {\n" + body + "  }\n";
}

std::string Technique(const std::string& name, const std::string& passes) {
    return "TECHNIQUE " + name + "\n{\n" + passes + "}\n\n";
}

// Binds a whole matrix, which takes four registers from reg on: matWorld at 0 fills c0 to c3, so
// the next free register is c4. The name must be among the parameters declared at the head of the
// same effect text.
std::string MatrixConstant(int reg, const char* name) {
    return "    VertexShaderConstant4[" + std::to_string(reg) + "] = <" + name + ">;\n";
}

std::string VectorConstant(int reg, const char* name) {
    return "    VertexShaderConstant1[" + std::to_string(reg) + "] = <" + name + ">;\n";
}

// A literal bound from the pass instead of a def inside the shader, so the register numbers used
// in the shader code and in the pass's constant list have to be kept in step by hand.
std::string DefinedConstant(int reg, const char* values) {
    return "    VertexShaderConstant1[" + std::to_string(reg) + "] = { " + values + " };\n";
}

// A vs.1.1 vertex shader whose inputs are declared inside it.
std::string VertexShader(const std::string& code) {
    // The decl block stays empty because the dcl_ instructions in the code name the inputs. They
    // must come first in the code, directly behind the version line and before any arithmetic.
    return "    VertexShader =\n    decl\n    {\n    }\n    asm\n    {\n      vs.1.1\n" + code + "    };\n";
}

std::string PixelShader(const std::string& code) {
    return "    PixelShader =\n    asm\n    {\n      ps.1.4\n" + code + "    };\n";
}

// Indents each instruction and ends it with a newline. Lines with a register number filled in go
// through Format instead and must bring their own six spaces and newline, or two instructions
// would run together.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* line : lines) {
        s += "      ";
        s += line;
        s += "\n";
    }
    return s;
}

// ---- two-texture effects --------------------------------------------------

struct TwoTextureOps {
    // The t0 fields serve the one-pass technique T0, the digit at the end being the texture stage.
    // The t1 fields serve the two-pass T1, where the second stage's work is done by frame-buffer
    // blending.
    const char* t0Colour0;
    const char* t0Alpha0;
    const char* t0Colour1;
    const char* t1Colour0;
    const char* t1Alpha0;
    // DestColor with Zero multiplies the second pass into the frame (source x frame + 0), and One
    // with One adds it.
    const char* t1SrcBlend;
    const char* t1DestBlend;
};

// The row number is made by DrawTwoTexture: 2 if stage 0 adds, plus 1 if stage 1 adds. Add on
// stage 0 with any other operation on stage 1 gives 2 + 0, the third row. Reordering the rows
// would break that sum.
const TwoTextureOps kTwoTextureOps[kTwoTextureSlots] = {
    {"Modulate", "Modulate", "Modulate", "Modulate", "Modulate", "DestColor", "Zero"},
    {"Modulate", "Modulate", "AddSigned", "Modulate", "Modulate", "One", "One"},
    {"Add", "Add", "Modulate", "Modulate", "Modulate", "DestColor", "Zero"},
    {"Add", "Add", "Add", "Add", "Add", "One", "One"},
};

// ---- environment-map effects ----------------------------------------------

// World position in r0, world normal (w = 0) in r1, -normal in r2, the
// output position written.
const char* const kEnvironmentPrologue = "      dcl_position v0\n"
                                         "      dcl_normal v3\n"
                                         "      dcl_texcoord0 v7\n"
                                         "      m4x4 r0, v0, c0\n"
                                         "      m3x3 r1, v3, c0\n"
                                         "      mov r1.w, c12.y\n"
                                         "      m4x4 oPos, r0, c4\n"
                                         "      mov r2, -r1\n";

// Sphere coordinates from the normal: e = (-n) x matLight, 0.5 - 0.5 e.
std::string SphereCoordinates(int output) {
    // Needs r2 from the prologue. The scale and offset turn [-1, 1] into [0, 1] with the direction
    // flipped: e.x = 1 becomes 0.5 and then -0.5 + 0.5 = 0, while e.x = -1 becomes 1. Here c13.x
    // is 0.5 and matLight sits in c8.
    return Lines({"m3x3 r3, r2, c8", "mul r3.xy, r3, c13.x"}) + Format("      add oT%d.xy, -r3, c13.x\n", output);
}

// Reflected coordinates: v = normalize(p - posCamera), r = normalize(v - 2n),
// e = (-r) x matLight, 0.5 + 0.5 e; e clamped to [-1, 1] when asked.
std::string ReflectedCoordinates(int output, bool clamp) {
    // Reads r0 and r1 from the prologue and the camera from c14. The repeated sub takes the normal
    // away twice, which makes the 2n. Each dp3, rsq, mul group divides a vector by its length. The
    // normal itself is not renormalised, so a scaling matWorld would change the weight of 2n
    // against the unit vector v.
    std::string s = Lines({"sub r5, r0, c14", "dp3 r6.x, r5, r5", "rsq r6.x, r6.x", "mul r5.xyz, r5, r6.x",
                           "sub r5.xyz, r5, r1", "sub r5.xyz, r5, r1", "dp3 r6.x, r5, r5", "rsq r6.x, r6.x",
                           "mul r5.xyz, r5, r6.x", "mov r5.w, c12.y", "mov r7, -r5", "m3x3 r8, r7, c8"});
    // Must stay ahead of the halving: c15 is all ones, so limiting e first keeps the final
    // coordinates within [0, 1].
    if (clamp) s += Lines({"max r8.xy, r8, -c15", "min r8.xy, r8, c15"});
    s += Lines({"mul r8.xy, r8, c13.x"});
    // With e.x = 0.6 the halving leaves 0.3 and this line writes 0.8.
    s += Format("      add oT%d.xy, r8, c13.x\n", output);
    return s;
}

// The light vector points from the light towards the object, so it is dotted with -n in r2, and a
// surface turned to the light gets a positive value. Without a write mask the same value also
// lands in the alpha, which the stages pass on as Diffuse.
std::string OneLightDiffuse() { return Lines({"dp3 oD0, r2, c16"}); }

// min(max(a, ambient) + max(b, ambient), 1), a and b the two lights' terms.
std::string TwoLightDiffuse(int secondLight) {
    // The ambient colour is a floor under each light separately, so a surface lit by neither gets
    // twice the ambient. With ambient red 0.2 and terms -0.3 and 0.5 the red is 0.2 + 0.5 = 0.7.
    // The register secondLight must be the one given to EnvironmentConstants for the same pass.
    return Lines({"dp3 r9.x, r2, c16"}) + Format("      dp3 r9.y, r2, c%d\n", secondLight) +
           Lines({"max r10, r9.x, c17", "max r11, r9.y, c17", "add r10, r10, r11", "min oD0, r10, c15"});
}

// The register plan behind all environment shaders: three matrices fill c0 to c11, and the
// literals in c12, c13 and c15 supply the zeros, halves and ones that the shader pieces read. When
// twoLights is false secondLight is ignored, so the 0 passed then does not overwrite the first row
// of matWorld.
std::string EnvironmentConstants(bool twoLights, int secondLight) {
    std::string s = MatrixConstant(0, "matWorld") + MatrixConstant(4, "matViewProj") + MatrixConstant(8, "matLight") +
                    VectorConstant(14, "posCamera") + VectorConstant(16, "vecLight");
    if (twoLights) s += VectorConstant(17, "ambient") + VectorConstant(secondLight, "vecLight2");
    s += DefinedConstant(12, "1.0f, 0.0f, 0.0f, 0.0f");
    s += DefinedConstant(13, "0.5f, 0.75f, 0.0f, 0.5f");
    s += DefinedConstant(15, "1.0f, 1.0f, 1.0f, 1.0f");
    return s;
}

// ---- shadow volumes ---------------------------------------------------------

struct ShadowVariant {
    // Index by which ShadowVolume finds the variant. It also settles details that no flag covers:
    // the registers of Len and zero, the ZFunc and ClipPlaneEnable lines, and whether the
    // near-plane parameters exist.
    int slot;
    bool twoSidedFirst;  // T0 is the one-pass two-sided technique, T1 two passes
    bool reversed;       // stencil directions reversed, extrusion where dot >= 0
    bool depthFail;      // counting on depth failure (two passes only)
    bool capCulling;     // the companion's reversed culling of the depth-fail family
    bool movedByU;       // only vertices with u = 1 move
    bool clamp;          // near-plane clamp
    int tween;           // 0 none, 1 before the world transform, 2 after
};

// Rows are found by their slot value, not by position. A row with clamp set must have a slot of 12
// or less, because ShadowConstants binds ZNear, matView and matProjNearPlane for those slots
// alone.
const ShadowVariant kShadowVariants[] = {
    {7, true, false, false, false, true, true, 0},   {8, true, false, false, false, false, true, 0},
    {9, true, false, false, false, true, false, 0},  {10, true, false, false, false, false, false, 0},
    {11, true, true, false, false, true, true, 1},   {12, true, true, false, false, false, true, 1},
    {13, false, false, true, false, true, false, 0}, {14, false, false, true, true, false, false, 0},
    {15, false, false, true, false, true, false, 2}, {16, false, false, true, true, false, false, 2},
};

std::string ShadowVertexShader(const ShadowVariant& v) {
    // Slot 16 has Len in c9 and the zeros in c10, and the other slots the reverse. ShadowConstants
    // makes the same choice; changing one without the other would multiply the extrusion by zero
    // and compare against Len.
    const int zero = v.slot == 16 ? 10 : 9;
    const int len = v.slot == 16 ? 9 : 10;
    std::string s = Lines({"dcl_position v0", "dcl_normal v3", "dcl_texcoord0 v7"});
    if (v.tween) s += Lines({"dcl_position1 v1", "dcl_normal1 v4"});
    if (v.tween == 1) {
        // Blends both key positions and normals in object space as a + (b - a) x t, t being
        // Interpolant.x, then transforms once. With a = 2, b = 6 and t = 0.25 the result is 3.
        s += Lines({"mov r9, v1", "sub r9, r9, v0", "mad r9, r9, c12.x, v0", "m4x4 r0, r9, c0", "mov r10, v4",
                    "sub r10, r10, v3", "mad r10, r10, c12.x, v3", "m3x3 r1, r10, c0"});
    } else if (v.tween == 2) {
        // Here both keys are taken to world space first and blended there. The normals keep to xyz
        // because m3x3 writes no w component.
        s += Lines({"m4x4 r0, v0, c0", "m4x4 r9, v1, c0", "sub r9, r9, r0", "mad r0, r9, c12.x, r0", "m3x3 r1, v3, c0",
                    "m3x3 r10, v4, c0", "sub r10.xyz, r10, r1", "mad r1.xyz, r10, c12.x, r1"});
    } else {
        s += Lines({"m4x4 r0, v0, c0", "m3x3 r1, v3, c0"});
    }
    s += Format("      mov r1.w, c%d.x\n", zero);
    // l = normalize(p - Light)
    s += Lines({"sub r2, r0, c8", "dp3 r3.w, r2, r2", "rsq r3.w, r3.w", "mul r2.xyz, r2, r3.w"});
    // The w of the direction has to be zero: r2 is scaled by Len and added to the whole of r0
    // further down, and anything left in w would alter the position's w and with it the
    // projection.
    s += Format("      mov r2.w, c%d.x\n", zero);
    s += Lines({"dp3 r3.x, r2, r1"});
    // The comparison leaves 1 for a vertex that is to move and 0 for one that stays. With l = (0,
    // -1, 0) and a normal of (0, 1, 0) the dot product is -1: slt gives 1 and the vertex moves,
    // sge gives 0 and it stays.
    s += Format(v.reversed ? "      sge r4.x, r3.x, c%d.x\n" : "      slt r4.x, r3.x, c%d.x\n", zero);
    // The vertex's u acts as a second switch: u = 0 pins the vertex whatever its normal says, and
    // u = 1 leaves the decision to the comparison.
    if (v.movedByU) s += Lines({"mul r4.x, r4.x, v7.x"});
    // Len scales the direction per component. With l = (0, -1, 0), Len.y = 50 and the flag at 1,
    // the vertex moves down by 50 in world space.
    s += Format("      mul r5, r2, c%d\n", len);
    s += Lines({"mad r0, r5, r4.x, r0"});
    if (v.clamp) {
        // r7.x becomes 1 when the vertex's view-space z is below ZNear.z. Such a vertex is
        // replaced by its position put through matProjNearPlane, and others keep r0, since the mad
        // then adds nothing. This has to follow the extrusion, as it is the moved position that is
        // tested.
        s += Lines({"m4x4 r6, r0, c16", "slt r7.x, r6.z, c13.z", "m4x4 r8, r0, c20", "sub r8, r8, r0",
                    "mad r0, r8, r7.x, r0"});
    }
    // Written last, so that the blend, the extrusion and the clamp are all in r0 before it is
    // projected.
    s += Lines({"m4x4 oPos, r0, c4"});
    return s;
}

// The volume leaves its mark in the stencil buffer and nowhere else. The technique number matters
// to the variants that count on depth pass; those that count on depth failure have a single
// technique and look at the pass number alone.
std::string ShadowPassStates(const ShadowVariant& v, int technique, int pass) {
    std::string s;
    s += Stage(0, "Disable", nullptr, nullptr, "Disable", nullptr, nullptr);
    // Zero and One as blend factors give 0 x source + 1 x frame, so the volume's faces are
    // rasterised and counted without changing a pixel's colour.
    s += State("AlphaBlendEnable", "True");
    s += State("SrcBlend", "Zero");
    s += State("DestBlend", "One");
    // Writing depth would let one face of the volume hide another and spoil the count, which must
    // be taken against the depth of the scene.
    s += State("ZWriteEnable", "False");
    s += State("ShadeMode", "Flat");
    s += State("StencilEnable", "True");
    s += State("StencilRef", "0x1");
    s += State("StencilMask", "0xffffffff");
    s += State("StencilWriteMask", "0xffffffff");
    s += State("StencilFunc", "Always");
    s += State("StencilFail", "Keep");
    if (v.slot == 7 || v.slot == 8) s += State("ClipPlaneEnable", "0");
    const bool zLessEveryPass = v.slot == 7 || v.slot == 8 || v.slot == 11 || v.slot == 12;
    // With Less a fragment at exactly the scene's depth fails the test. Variants without this line
    // use whatever comparison the device holds at the time.
    if (zLessEveryPass || (v.slot == 9 && technique == 1 && pass == 1)) s += State("ZFunc", "Less");
    // Counting on depth failure needs the depth test on, since with it off no fragment fails and
    // nothing would be counted.
    if (v.depthFail) s += State("ZEnable", "True");

    if (v.depthFail) {
        const bool first = pass == 0;
        // Without capCulling, pass 0 culls Ccw and pass 1 Cw; with it, pass 0 culls Cw and pass 1
        // Ccw. Pass 0 increments in both cases. Incr and Decr wrap round instead of stopping at
        // the ends, so a count that passes through zero still comes out right after the opposite
        // steps.
        const bool ccwFirst = !v.capCulling;
        s += State("CullMode", (first == ccwFirst) ? "Ccw" : "Cw");
        s += State("StencilZFail", first ? "Incr" : "Decr");
        s += State("StencilPass", "Keep");
    } else if (technique == 0) {
        // Culling has to be off here, because both windings are drawn in the same pass. The plain
        // stencil states then apply to clockwise faces and the Ccw_ ones to counter-clockwise
        // faces.
        s += State("CullMode", "None");
        s += State("TwoSidedStencilMode", "True");
        s += State("StencilPass", v.reversed ? "Decr" : "Incr");
        s += State("Ccw_StencilPass", v.reversed ? "Incr" : "Decr");
        s += State("StencilZFail", "Keep");
        s += State("Ccw_StencilZFail", "Keep");
        s += State("Ccw_StencilFunc", "Always");
        s += State("Ccw_StencilFail", "Keep");
    } else {
        const char* cull = pass == 0 ? (v.reversed ? "Cw" : "Ccw") : (v.reversed ? "Ccw" : "Cw");
        s += State("CullMode", cull);
        s += State("StencilPass", pass == 0 ? "Decr" : "Incr");
        s += State("StencilZFail", "Keep");
    }
    return s;
}

std::string ShadowConstants(const ShadowVariant& v) {
    // The same limit decides in ShadowVolume whether ZNear, matView and matProjNearPlane are
    // declared. Both tests must change together, or a constant would refer to a parameter the text
    // does not have.
    const bool depthPass = v.slot <= 12;
    std::string s = MatrixConstant(0, "matWorld") + MatrixConstant(4, "matViewProj") + VectorConstant(8, "Light");
    if (v.slot == 16) {
        s += VectorConstant(9, "Len") + DefinedConstant(10, "0.0f, 0.0f, 0.0f, 0.0f");
    } else {
        s += DefinedConstant(9, "0.0f, 0.0f, 0.0f, 0.0f") + VectorConstant(10, "Len");
    }
    s += DefinedConstant(11, "1.0f, 1.0f, 1.0f, 1.0f");
    if (v.tween) s += VectorConstant(12, "Interpolant");
    if (depthPass)
        s += VectorConstant(13, "ZNear") + MatrixConstant(16, "matView") + MatrixConstant(20, "matProjNearPlane");
    return s;
}

// ---- bump, lightmap and displacement ----------------------------------------

const char* const kBumpDeclarations = "TEXTURE tex;\n"
                                      "TEXTURE lightmap;\n"
                                      "TEXTURE vectors;\n"
                                      "TEXTURE bump;\n"
                                      "DWORD transparent;\n"
                                      "MATRIX matWorld;\n"
                                      "MATRIX matViewProj;\n";

// Kept apart from the texture and matrix parameters so that the fixed-function variant can leave
// them out. Falloff pairs each light with the vecVar of the same number and reads its x as the
// weight.
const char* const kLightDeclarations = "VECTOR vecLight1;\n"
                                       "VECTOR vecLight2;\n"
                                       "VECTOR vecLight3;\n"
                                       "VECTOR vecVar1;\n"
                                       "VECTOR vecVar2;\n"
                                       "VECTOR vecVar3;\n";

// Every sampler of the bump effects: "lightmap" and "bump" with a linear mip
// filter, "tex" and "vectors" without.
std::string BumpSamplers(const char* stage0, const char* stage1) {
    // The names are compared with their angle brackets, so callers must pass them in that form; a
    // bare name would quietly get no mip filter.
    auto mipped = [](const char* name) { return std::string(name) == "<lightmap>" || std::string(name) == "<bump>"; };
    std::string s = State("Texture[0]", stage0) + Sampler(0, mipped(stage0));
    // A null stage1 leaves the second stage's texture and sampler untouched, which is what
    // single-texture passes ask for.
    if (stage1) s += State("Texture[1]", stage1) + Sampler(1, mipped(stage1));
    return s;
}

std::string BumpLightConstants() {
    // Fills c0 to c14. The displacement passes put Eye and their own literals into c15 and c16, so
    // a constant added here must not spill past c14.
    return MatrixConstant(0, "matWorld") + MatrixConstant(4, "matViewProj") + VectorConstant(8, "vecLight1") +
           VectorConstant(9, "vecLight2") + VectorConstant(10, "vecLight3") + VectorConstant(11, "vecVar1") +
           VectorConstant(12, "vecVar2") + VectorConstant(13, "vecVar3") +
           DefinedConstant(14, "1.0f, 1.0f, 1.0f, 1.0f");
}

// Inputs of the lit bump vertex shaders; format 9 adds the normal and the
// fourth coordinate pair.
std::string BumpInputs(bool displacement) {
    // Must open the shader, as it holds the declarations. It leaves the world position in r0,
    // which Falloff and ParallaxTerms read and therefore must not be overwritten between them.
    std::string s = Lines({"dcl_position v0"});
    if (displacement) s += Lines({"dcl_normal v3"});
    s += Lines({"dcl_texcoord0 v7", "dcl_texcoord1 v8", "dcl_texcoord2 v9"});
    if (displacement) s += Lines({"dcl_texcoord3 v10"});
    s += Lines({"m4x4 r0, v0, c0", "m4x4 oPos, r0, c4"});
    return s;
}

// g = 1 - sum of vecVar_i.x / |vecLight_i - p| into oD0 as (g, g, g, 1).
std::string Falloff() {
    // Needs the world position in r0. With vecVar1.x = 2, the first light 4 units away and the
    // other weights at 0, the sum is 2 / 4 = 0.5 and g is 0.5. A sum above 1 makes g negative,
    // which the colour output clamps to 0.
    return Lines({"sub r2, c8, r0", "dp3 r3.x, r2, r2", "rsq r3.x, r3.x", "mul r4.x, r3.x, c11.x", "sub r2, c9, r0",
                  "dp3 r3.x, r2, r2", "rsq r3.x, r3.x", "mad r4.x, r3.x, c12.x, r4.x", "sub r2, c10, r0",
                  "dp3 r3.x, r2, r2", "rsq r3.x, r3.x", "mad r4.x, r3.x, c13.x, r4.x", "sub r5, c14, r4.x",
                  "mov r5.w, c14.x", "mov oD0, r5"});
}

std::string PassThroughSets() { return Lines({"mov oT0.xy, v7", "mov oT1.xy, v8", "mov oT2.xy, v9"}); }

// ps.1.4: 2 x texture x lightmap (x diffuse) x b, alpha (1 - texture alpha) x b.
std::string BumpPixelShader(bool diffuse) {
    // In ps.1.4 the destination register picks the texture stage and the t register the
    // coordinates, so the bump map of stage 3 is read with the lightmap's coordinates. The _bx2
    // modifier unpacks a stored [0, 1] value to [-1, 1], 0.75 becoming 0.5, before the dot
    // product.
    std::string s = Lines({"texld r0, t0", "texld r1, t1", "texld r2, t2", "texld r3, t0", "dp3 r4, r3_bx2, r2_bx2",
                           "mul_x2 r1.rgb, r0, r1"});
    if (diffuse) s += Lines({"mul r1.rgb, r1, v0"});
    s += Lines({"mul r0.rgb, r1, r4", "mul r0.a, 1-r0, r4"});
    return s;
}

std::string BumpShaderPassStates() {
    std::string s;
    s += State("Texture[0]", "<lightmap>") + Sampler(0, true);
    s += State("Texture[1]", "<tex>") + Sampler(1, false);
    s += State("Texture[2]", "<vectors>") + Sampler(2, false);
    s += State("Texture[3]", "<bump>") + Sampler(3, true);
    s += State("AlphaBlendEnable", "<transparent>");
    // The factors are the reverse of the usual pair because the pixel shader writes an inverted
    // alpha. With b = 1 and a texture alpha of 0.25 the shader gives 0.75, and the frame becomes
    // 0.25 x source + 0.75 x frame.
    s += State("SrcBlend", "InvSrcAlpha");
    s += State("DestBlend", "SrcAlpha");
    return s;
}

// The lightmap passes of the fixed-function techniques. withDiffuse puts the
// vertex colour into the first stage.
std::string LightmapPass(const char* stage1Op, bool withDiffuse) {
    std::string s = BumpSamplers("<lightmap>", "<tex>");
    s += State("TexCoordIndex[0]", "0");
    s += State("TexCoordIndex[1]", "1");
    s += withDiffuse ? Stage(0, "Modulate", "Texture", "Diffuse", "SelectArg1", "Texture", nullptr)
                     : Stage(0, "SelectArg1", "Texture", nullptr, "SelectArg1", "Texture", nullptr);
    // Alpha is carried through from stage 0, so the transparency comes from the lightmap's alpha
    // and not from tex.
    s += Stage(1, stage1Op, "Texture", "Current", "SelectArg1", "Current", nullptr);
    s += Stage(2, "Disable", nullptr, nullptr, "Disable", nullptr, nullptr);
    s += State("AlphaBlendEnable", "<transparent>");
    s += State("SrcBlend", "SrcAlpha");
    s += State("DestBlend", "InvSrcAlpha");
    return s;
}

std::string DotPass() {
    std::string s = BumpSamplers("<vectors>", "<bump>");
    // The pass redraws the same geometry, and Equal confines it to the pixels whose depth the
    // first pass laid down. It works only if both passes compute identical positions.
    s += State("ZFunc", "Equal");
    s += State("TexCoordIndex[0]", "2");
    s += State("TexCoordIndex[1]", "0");
    s += Stage(0, "SelectArg1", "Texture", nullptr, "SelectArg1", "Texture", nullptr);
    // DotProduct3 treats both arguments as signed around 0.5 and multiplies the sum by 4: two
    // texels of (0.5, 0.5, 1) give 4 x 0.5 x 0.5 = 1.
    s += Stage(1, "DotProduct3", "Texture", "Current", "SelectArg1", "Current", nullptr);
    s += Stage(2, "Disable", nullptr, nullptr, "Disable", nullptr, nullptr);
    s += State("AlphaBlendEnable", "True");
    // DestColor and SrcColor together give source x frame + frame x source, that is twice the
    // product. A dot product of 0.5 therefore leaves the frame as it was. This doubling stands in
    // for the Modulate2x used where there is no second pass.
    s += State("SrcBlend", "DestColor");
    s += State("DestBlend", "SrcColor");
    return s;
}

// The argument first marks the pass that lays down the surface: it blends by alpha if transparent
// is set. A later pass touches only pixels of equal depth and multiplies itself in at double
// strength, so source 0.5 leaves the frame unchanged.
std::string SingleTexturePass(const char* texture, int coordinates, bool first, bool withDiffuse) {
    std::string s = BumpSamplers(texture, nullptr);
    if (!first) s += State("ZFunc", "Equal");
    s += State("TexCoordIndex[0]", std::to_string(coordinates));
    s += withDiffuse ? Stage(0, "Modulate", "Texture", "Diffuse", "SelectArg1", "Texture", nullptr)
                     : Stage(0, "SelectArg1", "Texture", nullptr, "SelectArg1", "Texture", nullptr);
    s += Stage(1, "Disable", nullptr, nullptr, "Disable", nullptr, nullptr);
    s += State("AlphaBlendEnable", first ? "<transparent>" : "True");
    s += State("SrcBlend", first ? "SrcAlpha" : "DestColor");
    s += State("DestBlend", first ? "InvSrcAlpha" : "SrcColor");
    return s;
}

// The five techniques of the vs.1.1 lightmap bump effect, named from
// `first` on (T0..T4 in that effect, T3..T7 in the displacement one).
std::string LitBumpTechniques(int first, bool displacement) {
    const std::string lit = VertexShader(BumpInputs(displacement) + Falloff() + PassThroughSets());
    // The shader for the dot-product pass. It starts with the same BumpInputs as lit, so its
    // depths match those of the first pass and the Equal test holds. Writing v9 to oT0 and v7 to
    // oT1 repeats the routing that DotPass asks for with coordinate indices 2 and 0.
    const std::string white =
        VertexShader(BumpInputs(displacement) + Lines({"mov oD0, c14", "mov oT0.xy, v9", "mov oT1.xy, v7"}));
    const std::string constants = BumpLightConstants();
    auto name = [first](int i) { return "T" + std::to_string(first + i); };
    std::string s;
    // The techniques step down in what they ask of the device: pixel and vertex shader, then
    // vertex shader with two passes, then with one.
    s += Technique(name(0), Pass("P0", BumpShaderPassStates() + constants + lit + PixelShader(BumpPixelShader(true))));
    s += Technique(name(1), Pass("P0", LightmapPass("Modulate", true) + constants + lit) +
                                Pass("P1", DotPass() + constants + white));
    s += Technique(name(2), Pass("P0", LightmapPass("Modulate2x", true) + constants + lit));
    // From here on neither shader is used, so no constants are bound, and the diffuse colour comes
    // from the vertex processing of the device.
    s += Technique(name(3), Pass("P0", SingleTexturePass("<lightmap>", 0, true, true)) +
                                Pass("P1", SingleTexturePass("<tex>", 1, false, false)));
    s += Technique(name(4), Pass("P0", SingleTexturePass("<lightmap>", 0, true, true)));
    return s;
}

// Displacement: world normal in r1, tangent in r7, binormal in r9, the
// normalised direction to the eye in r10; the parallax vector goes to oT3
// and the eye in tangent space to oT4.
std::string ParallaxTerms() {
    // The tangent is (-n.z, 0, n.x), which vanishes when the normal is vertical. So r6.y turns to
    // 1 when 1 - |n.y| is below 0.025 and the mad switches to (n.y, -n.x, 0). For n = (0, 1, 0)
    // the first choice is all zeros and the second gives (1, 0, 0). The mul and mad on swizzled
    // registers form the cross product n x t. Needs r0 from BumpInputs, ones in c14, Eye in c15
    // and the threshold in c16.z.
    return Lines({"m3x3 r1, v3, c0",
                  "mov r1.w, c16.x",
                  "max r6.x, r1.y, -r1.y",
                  "sub r6.x, c14.x, r6.x",
                  "slt r6.y, r6.x, c16.z",
                  "mov r7.x, -r1.z",
                  "mov r7.y, c16.x",
                  "mov r7.z, r1.x",
                  "mov r8.x, r1.y",
                  "mov r8.y, -r1.x",
                  "mov r8.z, c16.x",
                  "sub r8.xyz, r8, r7",
                  "mad r7.xyz, r8, r6.y, r7",
                  "mov r7.w, c16.x",
                  "mul r9.xyz, r1.zxy, r7.yzx",
                  "mad r9.xyz, r1.yzx, r7.zxy, -r9",
                  "sub r10, c15, r0",
                  "dp3 r11.x, r10, r10",
                  "rsq r11.x, r11.x",
                  "mul r10.xyz, r10, r11.x",
                  "dp3 r11.x, r10, r7",
                  "dp3 r11.y, r10, -r9",
                  "mul oT3.xy, r11, v10",
                  "mov oT3.z, r11.y",
                  "dp3 r6.x, r10, r7",
                  "dp3 r6.y, r10, -r9",
                  "dp3 r6.z, r10, r1",
                  "mov oT4.xyz, r6"});
}

// The offset of the first coordinates by 0.04 x signed alpha of the height
// sampled from stage `heightStage`, into r4.
std::string ParallaxOffset(int heightStage) {
    // The caller must define c3 as 0.08 and c4 as 0.04. A height of 0.75 gives 0.75 x 0.08 - 0.04
    // = 0.02, which scales the parallax vector from t3 before it is added to t0.
    std::string s = Format("      texld r%d, t0\n", heightStage);
    s += Lines({"texcrd r0.rgb, t0", "texcrd r4.rgb, t3"});
    s += Format("      mul r3.rgb, r%d.a, c3\n", heightStage);
    // The phase marker ends the first half, which allows r4 to serve as a texture coordinate
    // afterwards. Alpha values of temporary registers do not survive it, so later code may rely on
    // the colour parts alone.
    s += Lines({"sub r3.rgb, r3, c4", "mad r4.rgb, r3, r4, r0", "phase"});
    return s;
}

std::string DisplacementBumpShader(bool highlight) {
    // The textures that are not shifted are read before the phase, and those that follow the
    // relief are read after it through r4. The height comes from stage 5, which leaves r0 to r3
    // free for the four textures.
    std::string s = Lines({"def c1, 1.0, 1.0, 1.0, 1.0", "def c3, 0.08, 0.08, 0.08, 0.08",
                           "def c4, 0.04, 0.04, 0.04, 0.04", "texld r1, t1", "texld r2, t2"});
    s += ParallaxOffset(5);
    s += Lines({"texld r0, r4", "texld r3, r4"});
    if (highlight) {
        // sub_x2 builds 2N - L from the unpacked bump and light vectors, and its clamped dot
        // product s with the eye vector makes the factor s x s + 1: s = 0.5 brightens by 1.25. The
        // leading + on the last line pairs the alpha with the colour instruction, which keeps this
        // half within the eight arithmetic slots that ps.1.4 allows.
        s += Lines({"texcrd r5.rgb, t4", "dp3 r4, r3_bx2, r2_bx2", "sub_x2 r3.rgb, r3_bx2, r2_bias",
                    "dp3_sat r3, r5, r3", "mad r3, r3, r3, c1", "mul_x2 r1.rgb, r0, r1", "mul r1.rgb, r1, v0",
                    "mul r1.rgb, r1, r4", "mul r0.rgb, r1, r3", "+mul r0.a, 1-r0, r4"});
    } else {
        s += Lines({"dp3 r4, r3_bx2, r2_bx2", "mul_x2 r1.rgb, r0, r1", "mul r1.rgb, r1, v0", "mul r0.rgb, r1, r4",
                    "mul r0.a, 1-r0, r4"});
    }
    return s;
}

std::string HorizonShader() {
    std::string s =
        Lines({"def c1, 1.0, 1.0, 1.0, 1.0", "def c3, 0.08, 0.08, 0.08, 0.08", "def c4, 0.04, 0.04, 0.04, 0.04",
               "def c5, 0.0, 0.0, 0.08, 0.0", "def c6, 0.15, 0.15, 0.15, 0.15"});
    s += ParallaxOffset(2);
    // r2 becomes (-x, -y, x, y) of the light vector, one value for each of the horizon map's four
    // channels. cmp picks 1 where the light value is at least the horizon and c5 elsewhere, dp4
    // adds the four, and c6 scales the sum to an alpha. With x = 0.6, y = 0 and 0.5 in all
    // channels just the third passes: the sum is 1 and the alpha 0.15.
    s += Lines({"texld r0, r4", "texld r1, t2", "mov r2.rgb, -r1_bx2", "mov r2.b, r1_bx2.r", "mov r2.a, r1_bx2.g",
                "sub r2, r2, r0", "cmp r3, r2, c1, c5", "dp4 r3, r3, c1", "mul r0.a, r3, c6", "mov r0.rgb, c5"});
    return s;
}

std::string DisplacementPass(bool highlight) {
    std::string s = State("Texture[0]", "<lightmap>") + Sampler(0, true);
    s += State("Texture[1]", "<tex>") + Sampler(1, false);
    s += State("Texture[2]", "<vectors>") + Sampler(2, false);
    s += State("Texture[3]", "<bump>") + Sampler(3, true);
    // The lightmap is bound twice: stage 5 reads its alpha as the height at the original
    // coordinates, and stage 0 reads it again at the shifted ones.
    s += State("Texture[5]", "<lightmap>") + Sampler(5, true);
    s += State("AlphaBlendEnable", "<transparent>");
    s += State("SrcBlend", "InvSrcAlpha");
    s += State("DestBlend", "SrcAlpha");
    s += BumpLightConstants() + VectorConstant(15, "Eye") + DefinedConstant(16, "0.0f, 0.0f, 0.025f, 0.0f");
    // The order matters: BumpInputs declares the inputs and sets r0, Falloff writes oD0 before
    // ParallaxTerms reuses its registers, and the coordinate outputs use oT0 to oT2 here and oT3
    // and oT4 there.
    s += VertexShader(BumpInputs(true) + Falloff() + PassThroughSets() + ParallaxTerms());
    s += PixelShader(DisplacementBumpShader(highlight));
    return s;
}

std::string HorizonPass() {
    std::string s = State("Texture[0]", "<horizon>") + Sampler(0, false);
    s += State("Texture[1]", "<vectors>") + Sampler(1, false);
    s += State("Texture[2]", "<horizon>") + Sampler(2, false);
    // Blends the dark colour from the shader over the result of the pass before it, by the alpha
    // that HorizonShader computed.
    s += State("AlphaBlendEnable", "True");
    s += State("SrcBlend", "SrcAlpha");
    s += State("DestBlend", "InvSrcAlpha");
    s += BumpLightConstants() + VectorConstant(15, "Eye") + DefinedConstant(16, "0.0f, 0.0f, 0.025f, 0.0f");
    s += VertexShader(BumpInputs(true) + Lines({"mov oD0, c14", "mov oT0.xy, v7", "mov oT2.xy, v9"}) + ParallaxTerms());
    s += PixelShader(HorizonShader());
    return s;
}

}  // namespace

std::string TwoTexture(int slot) {
    // A slot outside the table yields an empty text, not an error, so callers have to check for it
    // or stay in range.
    if (slot < 0 || slot >= kTwoTextureSlots) return std::string();
    const TwoTextureOps& ops = kTwoTextureOps[slot];
    std::string s = "TEXTURE tex1;\nTEXTURE tex2;\nDWORD coord0;\nDWORD coord1;\n\n";
    std::string onePass = State("Texture[0]", "<tex1>") + State("Texture[1]", "<tex2>") + Sampler(0) + Sampler(1);
    onePass += State("TexCoordIndex[0]", "<coord0>") + State("TexCoordIndex[1]", "<coord1>");
    onePass += Stage(0, ops.t0Colour0, "Texture", "Diffuse", ops.t0Alpha0, "Texture", "Diffuse");
    onePass += Stage(1, ops.t0Colour1, "Texture", "Current", "Modulate", "Texture", "Current");
    s += Technique("T0", Pass("P0", onePass));

    std::string first = State("Texture[0]", "<tex1>") + Sampler(0);
    first += Stage(0, ops.t1Colour0, "Texture", "Diffuse", ops.t1Alpha0, "Texture", "Diffuse");
    first += State("TexCoordIndex[0]", "<coord0>");
    // The second texture moves to stage 0 in this pass, so its coordinate choice, coord1, must be
    // set on index 0 as well.
    std::string second = State("Texture[0]", "<tex2>") + Sampler(0);
    second += Stage(0, "SelectArg1", "Texture", nullptr, "SelectArg1", "Diffuse", nullptr);
    second += State("AlphaBlendEnable", "True");
    second += State("SrcBlend", ops.t1SrcBlend);
    second += State("DestBlend", ops.t1DestBlend);
    second += State("TexCoordIndex[0]", "<coord1>");
    s += Technique("T1", Pass("P0", first) + Pass("P1", second));
    return s;
}

std::string EnvironmentMap(int lights) {
    // Any count other than 2 gives the one-light effect.
    const bool two = lights == 2;
    std::string s = "TEXTURE texMap;\nTEXTURE texEnvMap;\nMATRIX matWorld;\nMATRIX matViewProj;\nMATRIX matLight;\n"
                    "VECTOR vecLight;\nVECTOR posCamera;\n";
    if (two) s += "VECTOR vecLight2;\nVECTOR ambient;\n";
    s += "\n";
    if (!two) {
        std::string p00 =
            State("Texture[0]", "<texEnvMap>") + State("Texture[1]", "<texMap>") + Sampler(0) + Sampler(1);
        // With one light the environment picture is lit and the base texture added to it. The
        // two-light effect swaps the stages and lights the base texture instead, so the oT outputs
        // of its shader change places too.
        p00 += Stage(0, "Modulate", "Texture", "Diffuse", "SelectArg1", "Diffuse", nullptr);
        p00 += Stage(1, "Add", "Texture", "Current", "SelectArg1", "Current", nullptr);
        p00 += EnvironmentConstants(false, 0);
        p00 +=
            VertexShader(kEnvironmentPrologue + SphereCoordinates(0) + Lines({"mov oT1.xy, v7"}) + OneLightDiffuse());
        s += Technique("T0", Pass("P00", p00));

        std::string p10 = State("Texture[0]", "<texEnvMap>") + Sampler(0);
        p10 += Stage(0, "Modulate", "Texture", "Diffuse", "SelectArg1", "Diffuse", nullptr);
        p10 += Stage(1, "Disable", nullptr, nullptr, "Disable", nullptr, nullptr);
        p10 += EnvironmentConstants(false, 0);
        p10 += VertexShader(kEnvironmentPrologue + SphereCoordinates(0) + OneLightDiffuse());
        std::string p11 = State("Texture[0]", "<texMap>") + Sampler(0);
        p11 += Stage(0, "SelectArg1", "Texture", nullptr, "Disable", nullptr, nullptr);
        p11 += State("AlphaBlendEnable", "True") + State("SrcBlend", "One") + State("DestBlend", "One");
        p11 += EnvironmentConstants(false, 0);
        p11 += VertexShader(kEnvironmentPrologue + Lines({"mov oT0.xy, v7"}));
        s += Technique("T1", Pass("P10", p10) + Pass("P11", p11));
        return s;
    }
    std::string p0 = State("Texture[0]", "<texMap>") + State("Texture[1]", "<texEnvMap>") + Sampler(0) + Sampler(1);
    p0 += Stage(0, "Modulate", "Texture", "Diffuse", "SelectArg1", "Diffuse", nullptr);
    p0 += Stage(1, "Add", "Texture", "Current", "SelectArg1", "Current", nullptr);
    // The second light is in c19 here and in c18 in T1. Within a pass the number given to the
    // constants and the one given to TwoLightDiffuse must agree.
    p0 += EnvironmentConstants(true, 19);
    p0 += VertexShader(kEnvironmentPrologue + Lines({"mov oT0.xy, v7"}) + ReflectedCoordinates(1, true) +
                       TwoLightDiffuse(19));
    s += Technique("T0", Pass("P0", p0));

    std::string q0 = State("Texture[0]", "<texMap>") + Sampler(0);
    q0 += Stage(0, "SelectArg1", "Texture", nullptr, "Disable", nullptr, nullptr);
    q0 += Stage(1, "Disable", nullptr, nullptr, "Disable", nullptr, nullptr);
    q0 += State("AlphaBlendEnable", "False") + State("SrcBlend", "One") + State("DestBlend", "One");
    q0 += EnvironmentConstants(true, 18);
    q0 += VertexShader(kEnvironmentPrologue + Lines({"mov oT0.xy, v7"}) + TwoLightDiffuse(18));
    std::string q1 = State("Texture[0]", "<texEnvMap>") + Sampler(0);
    q1 += Stage(0, "Modulate", "Texture", "Diffuse", "SelectArg1", "Diffuse", nullptr);
    q1 += State("AlphaBlendEnable", "True") + State("SrcBlend", "One") + State("DestBlend", "One");
    q1 += EnvironmentConstants(true, 18);
    q1 += VertexShader(kEnvironmentPrologue + ReflectedCoordinates(0, false));
    s += Technique("T1", Pass("P0", q0) + Pass("P1", q1));
    return s;
}

std::string ShadowVolume(int slot) {
    const ShadowVariant* variant = nullptr;
    for (const ShadowVariant& v : kShadowVariants) {
        if (v.slot == slot) variant = &v;
    }
    // An unknown slot gives an empty text.
    if (!variant) return std::string();
    const ShadowVariant& v = *variant;
    std::string s = "MATRIX matWorld;\nMATRIX matViewProj;\nVECTOR Light;\nVECTOR Len;\n";
    if (v.slot <= 12) s += "MATRIX matView;\nMATRIX matProjNearPlane;\nVECTOR ZNear;\n";
    if (v.tween) s += "VECTOR Interpolant;\n";
    s += "\n";
    // One shader text serves all passes, so the faces counted by different passes come from
    // exactly the same moved vertices.
    const std::string shader = ShadowConstants(v) + VertexShader(ShadowVertexShader(v));
    if (v.depthFail) {
        s += Technique("T0",
                       Pass("P0", ShadowPassStates(v, 0, 0) + shader) + Pass("P1", ShadowPassStates(v, 0, 1) + shader));
        return s;
    }
    // T0 handles both windings in one pass and depends on two-sided stencil support. T1 reaches
    // its count with ordinary stencil states in two passes.
    s += Technique("T0", Pass("P0", ShadowPassStates(v, 0, 0) + shader));
    s += Technique("T1",
                   Pass("P0", ShadowPassStates(v, 1, 0) + shader) + Pass("P1", ShadowPassStates(v, 1, 1) + shader));
    return s;
}

std::string LightmapBump(bool vertexShader) {
    std::string s = kBumpDeclarations;
    if (vertexShader) {
        s += kLightDeclarations;
        s += "\n";
        return s + LitBumpTechniques(0, false);
    }
    s += "\n";
    // No vertex shader supplies a falloff colour in this variant, so the pixel shader is built
    // without the multiplication by the diffuse colour.
    s += Technique("T0", Pass("P0", BumpShaderPassStates() + PixelShader(BumpPixelShader(false))));
    s += Technique("T1", Pass("P0", LightmapPass("Modulate", false)) + Pass("P1", DotPass()));
    s += Technique("T2", Pass("P0", LightmapPass("Modulate2x", false)));
    s += Technique("T3", Pass("P0", SingleTexturePass("<lightmap>", 0, true, false)) +
                             Pass("P1", SingleTexturePass("<tex>", 1, false, false)));
    s += Technique("T4", Pass("P0", SingleTexturePass("<lightmap>", 0, true, false)));
    // The last technique samples no texture and leaves the frame's colours alone, as its blend
    // factors keep the existing pixel in full.
    std::string depthOnly = State("AlphaBlendEnable", "True") + State("SrcBlend", "Zero") + State("DestBlend", "One");
    depthOnly += State("ShadeMode", "Flat");
    depthOnly += Stage(0, "SelectArg1", "Diffuse", nullptr, "Disable", nullptr, nullptr);
    depthOnly += Stage(1, "Disable", nullptr, nullptr, "Disable", nullptr, nullptr);
    s += Technique("T5", Pass("P0", depthOnly));
    return s;
}

std::string Displacement() {
    // Declarations with T0, then T1, T2, and T3 to T7: four parts joined.
    std::string declarations =
        std::string(kBumpDeclarations) + kLightDeclarations + "TEXTURE displace;\nTEXTURE horizon;\nVECTOR Eye;\n\n";
    // The techniques drop one feature at a time: T0 has highlight and horizon pass, T1 loses the
    // highlight and T2 the horizon pass as well. The lit bump techniques follow, numbered from 3
    // to carry on the names, with displacement set so that their inputs match this vertex layout.
    const std::string part1 =
        declarations + Technique("T0", Pass("P0", DisplacementPass(true)) + Pass("P1", HorizonPass()));
    const std::string part2 = Technique("T1", Pass("P0", DisplacementPass(false)) + Pass("P1", HorizonPass()));
    const std::string part3 = Technique("T2", Pass("P0", DisplacementPass(false)));
    const std::string part4 = LitBumpTechniques(3, true);
    return part1 + part2 + part3 + part4;
}

}  // namespace builtin_effects
