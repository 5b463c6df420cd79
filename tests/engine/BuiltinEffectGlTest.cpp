// The built-in effects drawn for real through the OpenGL device, read back
// from the back buffer: two textures combined by the stage operations, an
// environment-mapped buffer lit by the ambient colour, and a stencil shadow
// volume that darkens exactly the floor pixels inside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinEffectGlRig.h"
#include "EngineEffects.h"

namespace {

// Renders whole frames with the built-in effects on an OpenGL device and compares pixels of the
// back buffer with colours worked out by hand. Tests that draw build their buffers and textures,
// open a frame, draw, end the frame, and only then read pixels or check the effects the draw made.
// Clip-space transforms let vertex positions map directly to the screen, so a pixel's place
// follows from the geometry. Two further tests look at the effects themselves: whether each
// built-in text compiles, and which bump technique the real device is given.
class BuiltinEffectGl : public BuiltinEffectGlRig {
protected:
    BuiltinEffectGl() : BuiltinEffectGlRig(12) {}

    void SetUp() override {
        EngineGlTest::SetUp();
        UseClipSpace();
    }
    void TearDown() override {
        // The buffers have to go while the device still exists, so they are released before the
        // base class shuts the engine down.
        ReleaseBuffers();
        EngineGlTest::TearDown();
    }
};

}  // namespace

TEST_F(BuiltinEffectGl, TwoTexturesCombineByTheStageOperations) {
    const TextureId first = Uniform(255, 128, 0);
    const TextureId second = Uniform(128, 255, 255);
    BuildQuad(quad, 0x41, 0.5f);  // layout 4
    ASSERT_EQ(quad.format, 4);
    // Modulate twice: 255 * 128 / 255 = 128 in red, 128 * 255 / 255 = 128 in green, and 0 in blue.
    // Signed add takes off one half: red 255 + 128 - 128 = 255, green 128 + 255 - 128 = 255, and
    // blue 0 + 255 - 128, about 128.
    const struct {
        int stage0, stage1;
        RgbPixel expected;
    } cases[] = {
        {D3DTOP_MODULATE, D3DTOP_MODULATE, {128, 128, 0}},
        {D3DTOP_MODULATE, D3DTOP_ADD, {255, 255, 128}},  // the second stage adds signed
    };
    for (const auto& c : cases) {
        StartFrameWithTwoTextures(first, second, c.stage0, c.stage1);
        engine.EndFrame();
        ASSERT_NE(engine.effects[0], nullptr) << "the two-texture effects could not be made";
        const std::vector<RgbPixel> pixels = ReadBackBuffer();
        ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
        ExpectColour(pixels, 160, 120, c.expected);
        // A second sample near the corner shows that the quad fills the screen and not just its
        // middle.
        ExpectColour(pixels, 5, 5, c.expected);
    }
}

TEST_F(BuiltinEffectGl, EnvironmentMapAddsThePictureToTheAmbientLitTexture) {
    const TextureId environment = Uniform(0, 0, 128);
    const TextureId base = Uniform(255, 255, 255);
    BuildQuad(quad, 0x8d | kVbEnvironmentMap, 0.5f);
    ASSERT_EQ(quad.format, 5);
    // Twice 0.25 on a white base gives about 128 in each channel. The picture adds 128 to blue
    // only, which saturates at 255.
    engine.SetAmbient(0.25f, 0.25f, 0.25f);
    StartFrame();
    engine.BindTexture(environment);
    engine.BindTextureStage1(base);
    Draw(quad);
    engine.EndFrame();
    ASSERT_TRUE(engine.envMapEffectsCreated) << "the environment-map effects could not be made";
    const std::vector<RgbPixel> pixels = ReadBackBuffer();
    ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
    // No light on: twice the ambient on the base, plus the picture.
    ExpectColour(pixels, 160, 120, {128, 128, 255});
}

namespace {

// A closed box of twelve triangles, faces wound outwards.
void BuildBox(VertexBuffer& buffer, float half, float z0, float z1) {
    buffer.flags = 0x8d | kVbShadowVolume;
    buffer.CreateWithFrames(8, 36, 0);
    buffer.LockVertices();
    // The bits of the index select the corner: bit 0 picks x, bit 1 y and bit 2 z. Vertex 5,
    // binary 101, is (half, -half, z1).
    for (int i = 0; i < 8; ++i) {
        buffer.SetPosition(i, (i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? z1 : z0);
        // Eight shared corners serve all six faces, so no corner can hold a separate normal for
        // each face, and one constant normal is written. It goes in at byte 12, straight after the
        // three position floats.
        const float normal[3] = {0.0f, 0.0f, -1.0f};
        buffer.WriteVertexBytes(i, 12, normal, sizeof normal);
    }
    buffer.UnlockVertices();
    SetBoxTriangles(buffer);
}

}  // namespace

// A separate fixture, because the stencil buffer has to be requested before the device is made.
class ShadowVolumeGl : public BuiltinEffectGl {
protected:
    void SetUp() override {
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE);
        // The request must come before the base SetUp. The test checks the flag again afterwards,
        // since it is only useful if the device really got a stencil buffer.
        engine.stencilInUse = 1;
        BuiltinEffectGl::SetUp();
    }
};

TEST_F(ShadowVolumeGl, VolumeDarkensTheFloorInsideIt) {
    ASSERT_TRUE(engine.stencilInUse) << "no stencil buffer";
    BuildQuad(floor, 0x03, 0.5f);  // grey floor, colours only
    SetVertexColours(floor, 0.5f, 0.5f, 0.5f);
    // A box through the floor over the middle of the screen; nothing is
    // extruded, so the box itself is the volume.
    BuildBox(volume, 0.5f, 0.25f, 0.75f);
    volume.shadowLight = 0;
    volume.extrusionLength = 0.0f;
    engine.lights[0].position = {0.0f, 0.0f, -10.0f};

    // Family 1 counts on depth fail and family 0 on depth pass. They must give the same picture.
    for (int family : {1, 0}) {
        StartFrameWithVolume(family);
        ASSERT_NE(engine.effects[7], nullptr) << "the shadow-volume effects could not be made";
        // This has to follow the volume, which fills in the stencil counts, and come before the
        // frame ends.
        DarkenWhereTheCountIsNotZero();
        engine.EndFrame();

        const std::vector<RgbPixel> pixels = ReadBackBuffer();
        ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
        SCOPED_TRACE("family " + std::to_string(family));
        ExpectColour(pixels, 160, 120, {0, 0, 0});
        // With half = 0.5 the box covers the middle half of the screen in each direction. This
        // sample is just inside its corner, while (20, 120) below is level with the box but to its
        // left.
        ExpectColour(pixels, 100, 80, {0, 0, 0});
        ExpectColour(pixels, 10, 10, {128, 128, 128});
        ExpectColour(pixels, 300, 220, {128, 128, 128});
        ExpectColour(pixels, 20, 120, {128, 128, 128});
    }
}

namespace {

struct BuiltinText {
    const char* label;
    std::string text;
};

// Nineteen texts in all: four two-texture, two environment, ten shadow-volume (slots 7 to 16), two
// lightmap and one displacement.
std::vector<BuiltinText> AllBuiltinTexts() {
    std::vector<BuiltinText> texts;
    for (int slot = 0; slot < 4; ++slot) texts.push_back({"two-texture", builtin_effects::TwoTexture(slot)});
    texts.push_back({"environment, one light", builtin_effects::EnvironmentMap(1)});
    texts.push_back({"environment, two lights", builtin_effects::EnvironmentMap(2)});
    for (int slot = 7; slot <= 16; ++slot) texts.push_back({"shadow volume", builtin_effects::ShadowVolume(slot)});
    texts.push_back({"lightmap bump", builtin_effects::LightmapBump(false)});
    texts.push_back({"lightmap bump with vertex shaders", builtin_effects::LightmapBump(true)});
    texts.push_back({"displacement", builtin_effects::Displacement()});
    return texts;
}

}  // namespace

TEST_F(BuiltinEffectGl, EveryBuiltinTextMakesAnEffectWithItsFirstTechniqueValid) {
    for (const BuiltinText& t : AllBuiltinTexts()) {
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* errors = nullptr;
        // The texts go straight to the effect compiler, so a failure here lies in a text or the
        // device and not in the engine's drawing paths.
        const HRESULT hr = D3DXCreateEffect(engine.device, t.text.c_str(), UINT(t.text.size()), nullptr, nullptr, 0,
                                            nullptr, &effect, &errors);
        std::string messages;
        // The messages are copied and the buffer released before the assertion, because a failed
        // ASSERT leaves the test at once.
        if (errors) {
            messages.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
            errors->Release();
        }
        ASSERT_TRUE(SUCCEEDED(hr) && effect) << t.label << ": " << messages;
        D3DXHANDLE technique = nullptr;
        EXPECT_TRUE(SUCCEEDED(effect->FindNextValidTechnique(nullptr, &technique)) && technique) << t.label;
        if (technique) {
            // A technique handle is a character pointer, and here it is read as the technique's
            // name. Starting the search from null returns the first valid technique, so "T0" means
            // that nothing was passed over.
            EXPECT_STREQ(technique, "T0") << t.label;
        }
        effect->Release();
    }
}

TEST_F(BuiltinEffectGl, BumpTechniqueChoiceOnTheRealEffects) {
    VertexBuffer grouped7, grouped9;
    for (VertexBuffer* b : {&grouped7, &grouped9}) {
        b->flags = b == &grouped7 ? 0x687 : 0x40409;
        b->CreateWithFrames(4, 6, 0);
        FaceGroup* group = new FaceGroup();
        // One group covers all six indices. The vertices are left unwritten, because this test
        // reads no pixels and only needs the draws to make the effects.
        group->endIndex = 6;
        b->groups.head = b->groups.tail = group;
        b->grouped = 1;
    }
    StartFrame();
    *engine.VarSlot("c") = 0;
    Draw(grouped7);
    Draw(grouped9);
    engine.EndFrame();
    ASSERT_NE(engine.effects[kLightmapBumpEffect], nullptr);
    ASSERT_NE(engine.effects[kLightmapBumpEffectVs], nullptr);
    ASSERT_NE(engine.effects[kHorizonEffect], nullptr);

    // The draws above already made a horizon effect current. Clearing it proves that
    // SelectBumpTechniques sets it on its own.
    engine.currentEffects[kCurrentHorizonEffect] = nullptr;
    engine.SelectBumpTechniques();
    EXPECT_EQ(engine.currentEffects[kCurrentLightmapEffect], engine.effects[kLightmapBumpEffect]);
    ASSERT_EQ(engine.currentEffects[kCurrentHorizonEffect], engine.effects[kHorizonEffect]);
    ID3DXEffect* horizon = engine.effects[kHorizonEffect];
    EXPECT_EQ(horizon->ValidateTechnique(horizon->GetCurrentTechnique()), D3D_OK);
    ID3DXEffect* lightmap = engine.effects[kLightmapBumpEffect];
    // The same order of preference as on the recording device, but with the real capabilities, so
    // the expected name depends on the machine.
    const char* expected = EngineCaps::pixelShader14  ? "T0"
                           : EngineCaps::dot3         ? "T1"
                           : EngineCaps::multiTexture ? "T2"
                                                      : "T3";
    EXPECT_EQ(lightmap->GetCurrentTechnique(), lightmap->GetTechniqueByName(expected));
    // These buffers are local to the test and unknown to the fixture, so they are released here
    // while the device is still up.
    grouped7.Release();
    grouped9.Release();
}

namespace {

// A buffer's own effect: the picture mapped by the normal, times white.
const char* const kNormalMapped = "[VERTEXFORMAT]\n"
                                  "    XYZ NORMAL TEX0\n"
                                  "[DEFINES]\n"
                                  "    MATRIX WORLD;\n"
                                  "    MATRIX VIEWPROJ;\n"
                                  "    CONST one=1.0,1.0,1.0,1.0;\n"
                                  "    CONST half=0.5;\n"
                                  "    TEXTURE tex;\n"
                                  "[TECHNIQUE]  All cards\n"
                                  "[PASS0]\n"
                                  "    [POSITION]\n"
                                  "        tPos=iPos*4WORLD;\n"
                                  "        tNorm=iNorm*3WORLD;\n"
                                  "        oPos=tPos*4VIEWPROJ;\n"
                                  "    [DIFFUSE]\n"
                                  "        oDiffuse=one;\n"
                                  "    [MAPPING0]\n"
                                  "        oTexture0.x=half.x+half.x*tNorm.x;\n"
                                  "        oTexture0.y=half.x+half.x*tNorm.y;\n"
                                  "    [RENDER_STATE]\n"
                                  "        Blend          False\n"
                                  "        Texture[0]     tex\n"
                                  "        ColorOp[0]     Modulate\n"
                                  "        ColorArg1[0]   Texture\n"
                                  "        ColorArg2[0]   Diffuse\n"
                                  "        ColorOp[1]     Disable\n"
                                  "        Cull           None\n"
                                  "        ZBuffer        False\n"
                                  "[END]\n";

}  // namespace

TEST_F(BuiltinEffectGl, BuffersOwnCompiledEffectDrawsWithTheTextureHandedToIt) {
    BuildQuad(quad, 0x8d, 0.5f);
    // A null result means the text compiled. Whether the device could then make the effect is a
    // separate question, checked on the next line.
    ASSERT_EQ(quad.BuildEffect(kNormalMapped), nullptr);
    ASSERT_NE(quad.effect, nullptr) << "the compiled effect could not be made";
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The effect's own matrices are set by hand. Identity for both leaves the quad in clip space,
    // so it fills the screen.
    quad.effect->SetMatrix("WORLD", &identity);
    quad.effect->SetMatrix("VIEWPROJ", &identity);
    // The picture has a single colour, so the coordinates derived from the normal cannot change
    // the result: the texture times white is the picture's own colour.
    const TextureId picture = Uniform(64, 192, 32);
    StartFrame();
    // With no engine texture bound, the colour on screen can only come from the texture handed to
    // the buffer.
    engine.BindTexture(kNoTextureBound);
    quad.BindEffectTexture("tex", picture);
    Draw(quad);
    engine.EndFrame();
    // A handed texture serves one draw, after which the list is empty again.
    EXPECT_EQ(quad.effectTextureCount, 0);
    const std::vector<RgbPixel> pixels = ReadBackBuffer();
    ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
    ExpectColour(pixels, 160, 120, {64, 192, 32});
    ExpectColour(pixels, 3, 236, {64, 192, 32});
}

// Lightmap bump on a pixel-shader device: twice the texture times the
// lightmap times the bump term, which is 1 where the bump normal and the
// light direction agree and 0 where they are at right angles.
TEST_F(BuiltinEffectGl, BumpGroupsShadeByTheBumpTerm) {
    if (!EngineCaps::pixelShader14) GTEST_SKIP() << "no pixel shader 1.4 on this device";
    // Bytes unpack as 2 * b / 255 - 1, so (128, 128, 255) is about (0, 0, 1) and (255, 128, 128)
    // about (1, 0, 0). Against a light along (0, 0, 1) the bump terms are 1 and 0. Twice 64 under
    // a white lightmap then gives 128 or 0.
    const struct {
        uint32_t flags;
        int c;
        uint8_t bumpRed, bumpBlue;  // (0.5, 0.5, 1) faces the light, (1, 0.5, 0.5) is square to it
        RgbPixel expected;
    } cases[] = {
        {0x687, 0, 128, 255, {128, 128, 128}},  // layout 7, technique T0
        {0x687, 0, 255, 128, {0, 0, 0}},
        // Layout 9: "c" = 3 with "a" 0 names T2, the parallax bump without the
        // highlight or the horizon pass, which the device runs and keeps.
        {0x40409, 3, 128, 255, {128, 128, 128}},
        {0x40409, 3, 255, 128, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // A fatal failure inside a helper only returns from that helper. The wrapper makes it end
        // the test too, so no half-built quad is drawn.
        ASSERT_NO_FATAL_FAILURE(
            BuildGroupedQuad(c.flags, {64, 64, 64}, {c.bumpRed, 128, c.bumpBlue}, {255, 255, 255}, {128, 128, 255}));
        *engine.VarSlot("c") = c.c;
        *engine.VarSlot("a") = 0;
        // Both current effects are cleared so that the draw chooses again with this case's "c" and
        // "a".
        engine.currentEffects[kCurrentLightmapEffect] = nullptr;
        engine.currentEffects[kCurrentHorizonEffect] = nullptr;

        StartFrame();
        Draw(quad);
        engine.EndFrame();
        if (quad.format == 9) {
            ASSERT_NE(engine.currentEffects[kCurrentHorizonEffect], nullptr);
            ID3DXEffect* horizon = engine.currentEffects[kCurrentHorizonEffect];
            EXPECT_EQ(horizon->GetCurrentTechnique(), horizon->GetTechniqueByName("T2"));
        }
        const std::vector<RgbPixel> pixels = ReadBackBuffer();
        ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
        // Compared more loosely, with 16, because a byte of 128 unpacks to about 0.004 and not to
        // an exact zero.
        ExpectColour(pixels, 160, 120, c.expected, 16);
    }
}
