// The built-in effects' fallback techniques drawn for real: the OpenGL
// layer's capabilities are lowered through its test control before the
// engine starts its video, so the engine's own technique choice lands on the
// fallback, and the frame is read back (and kept as a PNG in the test
// output folder) to check what it drew.
#include <gtest/gtest.h>

#include <D3D9Testing.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BuiltinEffectGlRig.h"
#include "EngineEffects.h"

namespace {

D3D9CapsLimits Limits(int stages, bool pixelShaders, bool dot3, bool twoSided = true) {
    D3D9CapsLimits limits;
    limits.textureStages = stages;
    limits.pixelShaders = pixelShaders;
    limits.dotProduct3 = dot3;
    limits.twoSidedStencil = twoSided;
    return limits;
}

// The engine starts its video on a device lowered to `limits`.
class FallbackGl : public BuiltinEffectGlRig {
protected:
    FallbackGl() : BuiltinEffectGlRig(8) {}

    void SetUp() override {}
    void TearDown() override {
        ReleaseBuffers();
        if (started_) engine.FreeVideo();
        D3D9LimitCapsForTesting(nullptr);
    }

    void Start(const D3D9CapsLimits& limits, bool stencil = false) {
        D3D9LimitCapsForTesting(&limits);
        engine.stencilInUse = stencil ? 1 : 0;
        ASSERT_TRUE(engine.InitVideoWindowed(kWidth, kHeight, 3));
        started_ = true;
        engine.SetFullViewport();
        UseClipSpace();
    }

    // The frame as drawn, kept as <name>0000.png in the test output folder.
    std::vector<RgbPixel> EndFrameAndKeep(const std::string& name) {
        engine.EndFrame();
        std::remove((name + "0000.png").c_str());
        engine.SaveScreenshot(name.c_str());
        return ReadBackBuffer();
    }

    static std::string TechniqueOf(ID3DXEffect* effect) {
        if (!effect || !effect->GetCurrentTechnique()) return "none";
        for (int i = 0; i < 8; ++i) {
            const std::string name = "T" + std::to_string(i);
            if (effect->GetTechniqueByName(name.c_str()) == effect->GetCurrentTechnique()) return name;
        }
        return "other";
    }

    bool started_ = false;
};

// ---- two-texture effects ------------------------------------------------------

struct TwoTextureCase {
    int slot;            // effects[slot]
    int stage0, stage1;  // the stage operations that pick it
    RgbPixel first, second, diffuse;
};

// A failing case names its effect and stages, not its bytes.
void PrintTo(const TwoTextureCase& c, std::ostream* out) {
    *out << "effect " << c.slot << ", stage operations " << c.stage0 << " and " << c.stage1;
}

int Channel(int slot, int t1, int t2, int d) {
    // T1: P0 = stage 0 of the texture and the diffuse colour (add for slot 3,
    // else modulate); P1 = the second texture blended DestColor/Zero (slots
    // 0 and 2) or One/One (1 and 3).
    const int p0 = slot == 3 ? std::min(255, t1 + d) : t1 * d / 255;
    return (slot == 0 || slot == 2) ? p0 * t2 / 255 : std::min(255, p0 + t2);
}

class TwoTextureFallbackGl : public FallbackGl, public ::testing::WithParamInterface<TwoTextureCase> {};

}  // namespace

// One texture stage: T0 (both textures in one pass) does not validate, and
// the two-pass T1 draws the same two textures.
TEST_P(TwoTextureFallbackGl, OneStageDrawsTheTwoPassTechnique) {
    const TwoTextureCase& c = GetParam();
    Start(Limits(1, true, true));
    ASSERT_EQ(EngineCaps::multiTexture, 0);
    const TextureId first = Uniform(uint8_t(c.first.r), uint8_t(c.first.g), uint8_t(c.first.b));
    const TextureId second = Uniform(uint8_t(c.second.r), uint8_t(c.second.g), uint8_t(c.second.b));
    BuildQuad(quad, 0x41, 0.5f);  // layout 4: two coordinate sets
    ASSERT_EQ(quad.format, 4);
    SetVertexColours(quad, c.diffuse.r / 255.0f, c.diffuse.g / 255.0f, c.diffuse.b / 255.0f);

    StartFrameWithTwoTextures(first, second, c.stage0, c.stage1);
    const std::vector<RgbPixel> pixels = EndFrameAndKeep("fallback_two_texture_" + std::to_string(c.slot) + "_");
    ID3DXEffect* effect = engine.effects[c.slot];
    ASSERT_NE(effect, nullptr) << "the two-texture effects could not be made";
    EXPECT_LT(effect->ValidateTechnique("T0"), 0);
    EXPECT_EQ(TechniqueOf(effect), "T1");
    ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
    const RgbPixel expected = {Channel(c.slot, c.first.r, c.second.r, c.diffuse.r),
                               Channel(c.slot, c.first.g, c.second.g, c.diffuse.g),
                               Channel(c.slot, c.first.b, c.second.b, c.diffuse.b)};
    ExpectColour(pixels, 160, 120, expected);
    ExpectColour(pixels, 5, 5, expected);
}

INSTANTIATE_TEST_SUITE_P(
    EveryTwoTextureEffect, TwoTextureFallbackGl,
    ::testing::Values(
        TwoTextureCase{0, D3DTOP_MODULATE, D3DTOP_MODULATE, {255, 128, 64}, {128, 255, 128}, {255, 255, 128}},
        TwoTextureCase{1, D3DTOP_MODULATE, D3DTOP_ADD, {200, 100, 40}, {40, 100, 120}, {128, 255, 255}},
        TwoTextureCase{2, D3DTOP_ADD, D3DTOP_MODULATE, {255, 128, 64}, {128, 255, 128}, {255, 128, 255}},
        TwoTextureCase{3, D3DTOP_ADD, D3DTOP_ADD, {100, 40, 0}, {60, 100, 20}, {40, 20, 0}}));

// ---- tweened shadow volumes -----------------------------------------------------

namespace {

// The corners of a closed box, x from x0 to x1, written at `vertices` (32
// bytes a vertex: position, normal, coordinates).
void WriteBox(uint8_t* vertices, float x0, float x1, float half, float z0, float z1) {
    for (int i = 0; i < 8; ++i) {
        const float v[8] = {
            (i & 1) ? x1 : x0, (i & 2) ? half : -half, (i & 4) ? z1 : z0, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f};
        std::copy(reinterpret_cast<const uint8_t*>(v), reinterpret_cast<const uint8_t*>(v) + sizeof v,
                  vertices + 32 * i);
    }
}

}  // namespace

// Without two-sided stencil, the tweened volumes ("F" 0: effects 11 and 12;
// "F" 1: 15 and 16) count in two passes. The box is tweened halfway from
// x -1..0 to x 0..1, so only the middle of the screen is in shadow.
TEST_F(FallbackGl, TweenedShadowVolumesCountInTwoPassesWithoutTwoSidedStencil) {
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE);
    Start(Limits(8, true, true, false), true);
    ASSERT_TRUE(engine.stencilInUse) << "no stencil buffer";
    BuildQuad(floor, 0x03, 0.5f);  // colours only
    SetVertexColours(floor, 0.5f, 0.5f, 0.5f);

    volume.flags = 0x8d | kVbShadowVolume | kVbMorph;
    volume.CreateWithFrames(8, 36, 1);
    ASSERT_NE(volume.frames, nullptr);
    volume.LockVertices();
    ASSERT_NE(volume.vertexData, nullptr);
    WriteBox(volume.vertexData, -1.0f, 0.0f, 0.5f, 0.25f, 0.75f);
    volume.UnlockVertices();
    void* frame = nullptr;
    ASSERT_EQ(volume.frames[0]->Lock(0, 0, &frame, 0), D3D_OK);
    WriteBox(static_cast<uint8_t*>(frame), 0.0f, 1.0f, 0.5f, 0.25f, 0.75f);
    volume.frames[0]->Unlock();
    SetBoxTriangles(volume);
    volume.tweenFactor = 0.5f;
    volume.shadowLight = 0;
    volume.extrusionLength = 0.0f;  // nothing extruded: the box is the volume
    engine.lights[0].position = {0.0f, 0.0f, -10.0f};

    const struct {
        int family;
        int slot;
    } families[] = {{0, 11}, {1, 15}};
    for (const auto& f : families) {
        SCOPED_TRACE("family " + std::to_string(f.family));
        StartFrameWithVolume(f.family);
        ASSERT_NE(engine.effects[f.slot], nullptr) << "the shadow-volume effects could not be made";
        DarkenWhereTheCountIsNotZero();
        const std::vector<RgbPixel> pixels =
            EndFrameAndKeep("fallback_tweened_shadow_" + std::to_string(f.family) + "_");

        ID3DXEffect* effect = engine.effects[f.slot];
        if (f.family == 0) {
            EXPECT_LT(effect->ValidateTechnique("T0"), 0);  // the one-pass two-sided technique
            EXPECT_EQ(TechniqueOf(effect), "T1");
            EXPECT_EQ(TechniqueOf(engine.effects[12]), "T1");
        } else {
            EXPECT_EQ(TechniqueOf(effect), "T0");  // two passes already
        }
        ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
        ExpectColour(pixels, 160, 120, {0, 0, 0});  // inside the tweened box
        ExpectColour(pixels, 110, 80, {0, 0, 0});
        ExpectColour(pixels, 40, 120, {128, 128, 128});   // inside the first frame's box only
        ExpectColour(pixels, 280, 120, {128, 128, 128});  // inside the second frame's box only
        ExpectColour(pixels, 160, 20, {128, 128, 128});
    }
}

// ---- displacement horizon pass and lightmap bump ------------------------------------

// The bump effects drawn on grouped quads.
class BumpFallbackGl : public FallbackGl {};

// The horizon pass darkens by 0.15 x (the components of the light
// direction, blue and alpha swapped in from red and green, at or above the
// horizon map), towards a faint blue. With the light direction
// (-0.5, -0.5, 1) a black horizon map leaves two components and the blue
// term: alpha 0.15 x 2.08; a white one only the blue term: 0.15 x 0.08.
// "c" = 2 names T1, which has the pass; "c" = 3 names T2, which has not.
TEST_F(BumpFallbackGl, DisplacementHorizonPassShadesByTheHorizonMap) {
    Start(D3D9CapsLimits());
    if (!EngineCaps::pixelShader14) GTEST_SKIP() << "no pixel shader 1.4 on this device";
    auto blendOver = [](double alpha) {
        const double base = 2.0 * 64.0 / 255.0 * 255.0;  // 2 x texture x lightmap x bump term, in 0..255
        return RgbPixel{int(base * (1 - alpha) + 0.5), int(base * (1 - alpha) + 0.5),
                        int(base * (1 - alpha) + 0.08 * 255 * alpha + 0.5)};
    };
    const struct {
        const char* name;
        int c;
        uint8_t horizon;
        const char* technique;
        RgbPixel expected;
    } cases[] = {
        {"black", 2, 0, "T1", blendOver(0.15 * 2.08)},
        {"white", 2, 255, "T1", blendOver(0.15 * 0.08)},
        {"no_pass", 3, 0, "T2", blendOver(0.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuildGroupedQuad(0x40409, {64, 64, 64}, {128, 128, 255}, {255, 255, 255}, {64, 64, 255});
        const TextureId horizon = UniformIn(engine.textures, c.horizon, c.horizon, c.horizon, c.horizon);
        engine.textureIdBase3 = horizon - groupTexture;
        *engine.VarSlot("c") = c.c;
        *engine.VarSlot("a") = 0;
        engine.currentEffects[kCurrentHorizonEffect] = nullptr;
        StartFrame();
        Draw(quad);
        const std::vector<RgbPixel> pixels = EndFrameAndKeep(std::string("fallback_horizon_") + c.name + "_");
        ASSERT_NE(engine.currentEffects[kCurrentHorizonEffect], nullptr);
        EXPECT_EQ(TechniqueOf(engine.currentEffects[kCurrentHorizonEffect]), c.technique);
        ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
        ExpectColour(pixels, 160, 120, c.expected, 6);
        ExpectColour(pixels, 300, 20, c.expected, 6);
    }
    engine.textureIdBase3 = 0;
}

namespace {

struct LightmapCase {
    const char* name;
    D3D9CapsLimits limits;
    int b;  // 0: the effect without vertex shaders, 1: with
    const char* technique;
    RgbPixel facing, square;  // bump map facing the light / square to it
};

// A failing case names its device and technique, not its bytes.
void PrintTo(const LightmapCase& c, std::ostream* out) {
    *out << c.name << ": technique " << c.technique << " (b " << c.b << ")";
}

class LightmapFallbackGl : public BumpFallbackGl, public ::testing::WithParamInterface<LightmapCase> {};

}  // namespace

// Lowered capabilities pick T1 (dot product, two passes), T2 (two textures,
// no bump) and T3 (one texture, two passes), which the device then draws:
// twice the texture times the lightmap, times the bump term where there is one.
TEST_P(LightmapFallbackGl, LoweredDeviceDrawsTheFallbackTechnique) {
    const LightmapCase& c = GetParam();
    Start(c.limits);
    for (bool facing : {true, false}) {
        SCOPED_TRACE(facing ? "facing" : "square");
        BuildGroupedQuad(0x687, {64, 64, 64}, facing ? RgbPixel{128, 128, 255} : RgbPixel{255, 128, 128},
                         {255, 128, 255}, {128, 128, 255});
        *engine.VarSlot("a") = 0;
        *engine.VarSlot("b") = c.b;
        engine.currentEffects[kCurrentLightmapEffect] = nullptr;
        StartFrame();
        Draw(quad);
        const std::vector<RgbPixel> pixels =
            EndFrameAndKeep(std::string("fallback_lightmap_") + c.name + (facing ? "_facing_" : "_square_"));
        ID3DXEffect* expectedEffect = engine.effects[c.b ? kLightmapBumpEffectVs : kLightmapBumpEffect];
        ASSERT_NE(expectedEffect, nullptr);
        EXPECT_EQ(engine.currentEffects[kCurrentLightmapEffect], expectedEffect);
        EXPECT_EQ(TechniqueOf(expectedEffect), c.technique);
        EXPECT_EQ(expectedEffect->ValidateTechnique(c.technique), D3D_OK);
        ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
        ExpectColour(pixels, 160, 120, facing ? c.facing : c.square);
        ExpectColour(pixels, 10, 230, facing ? c.facing : c.square);
    }
}

INSTANTIATE_TEST_SUITE_P(
    T1ToT3, LightmapFallbackGl,
    ::testing::Values(LightmapCase{"T1", Limits(8, false, true), 0, "T1", {128, 64, 128}, {0, 0, 0}},
                      LightmapCase{"T1_vs", Limits(8, false, true), 1, "T1", {128, 64, 128}, {0, 0, 0}},
                      LightmapCase{"T2", Limits(8, false, false), 0, "T2", {128, 64, 128}, {128, 64, 128}},
                      LightmapCase{"T2_vs", Limits(8, false, false), 1, "T2", {128, 64, 128}, {128, 64, 128}},
                      LightmapCase{"T3", Limits(1, false, false), 0, "T3", {128, 64, 128}, {128, 64, 128}},
                      LightmapCase{"T3_vs", Limits(1, false, false), 1, "T3", {128, 64, 128}, {128, 64, 128}}),
    [](const ::testing::TestParamInfo<LightmapCase>& info) { return std::string(info.param.name); });
