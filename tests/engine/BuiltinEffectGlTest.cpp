// The built-in effects drawn for real through the OpenGL device, read back
// from the back buffer: two textures combined by the stage operations, an
// environment-mapped buffer lit by the ambient colour, and a stencil shadow
// volume that darkens exactly the floor pixels inside it.
#include <gtest/gtest.h>

#include <vector>

#include "EngineGlHarness.h"
#include "EngineEffects.h"
#include "TextureContainer.h"
#include "VertexBuffer.h"

namespace {

constexpr int kRowLength = 320;  // the harness's window width

RgbPixel At(const std::vector<RgbPixel>& pixels, int x, int y) { return pixels[y * kRowLength + x]; }

void ExpectColour(const std::vector<RgbPixel>& pixels, int x, int y, RgbPixel expected, int tolerance = 12) {
  const RgbPixel got = At(pixels, x, y);
  EXPECT_NEAR(got.r, expected.r, tolerance) << x << ", " << y;
  EXPECT_NEAR(got.g, expected.g, tolerance) << x << ", " << y;
  EXPECT_NEAR(got.b, expected.b, tolerance) << x << ", " << y;
}

class BuiltinEffectGl : public EngineGlTest {
 protected:
  void SetUp() override {
    EngineGlTest::SetUp();
    // Positions are given in clip space.
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    for (D3DTRANSFORMSTATETYPE which : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
      engine.device->SetTransform(which, &identity);
  }
  void TearDown() override {
    for (VertexBuffer* buffer : {&quad, &floor, &volume}) buffer->Release();
    EngineGlTest::TearDown();
  }

  TextureId Uniform(uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t pixels[16] = {r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b, 255};
    return engine.CreateTexture(2, pixels, 2, 0);
  }

  // A screen-filling quad at depth z in layout `flags`, white, its normal
  // towards the viewer.
  void BuildQuad(VertexBuffer& buffer, uint32_t flags, float z, float half = 1.0f) {
    buffer.flags = flags;
    buffer.CreateWithFrames(4, 6, 0);
    const float corners[4][2] = {{-half, -half}, {-half, half}, {half, half}, {half, -half}};
    buffer.LockVertices();
    for (int i = 0; i < 4; ++i) {
      buffer.SetPosition(i, corners[i][0], corners[i][1], z);
      if (buffer.ColourOffset() >= 0) buffer.SetColorAlpha(i, 1.0f, 1.0f, 1.0f, 1.0f);
      if (buffer.format == 5) {
        const float normal[3] = {0.0f, 0.0f, -1.0f};
        buffer.WriteVertexBytes(i, 12, normal, sizeof normal);
      }
    }
    buffer.UnlockVertices();
    buffer.LockIndices();
    buffer.SetTriangle(0, 0, 1, 2);
    buffer.SetTriangle(1, 0, 2, 3);
    buffer.UnlockIndices();
  }

  void Draw(VertexBuffer& buffer) {
    engine.currentVertexBuffer = &buffer;
    engine.DrawVertexBuffer();
  }

  void StartFrame() {
    ASSERT_TRUE(engine.BeginFrame());
    engine.Clear();
    engine.SetState(EngineState::Blend, 0);
    engine.SetState(EngineState::Lighting, 0);
    engine.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }

  VertexBuffer quad;
  VertexBuffer floor;
  VertexBuffer volume;
};

}  // namespace

TEST_F(BuiltinEffectGl, TwoTexturesCombineByTheStageOperations) {
  const TextureId first = Uniform(255, 128, 0);
  const TextureId second = Uniform(128, 255, 255);
  BuildQuad(quad, 0x41, 0.5f);  // layout 4
  ASSERT_EQ(quad.format, 4);
  const struct {
    int stage0, stage1;
    RgbPixel expected;
  } cases[] = {
      {D3DTOP_MODULATE, D3DTOP_MODULATE, {128, 128, 0}},
      {D3DTOP_MODULATE, D3DTOP_ADD, {255, 255, 128}},  // the second stage adds signed
  };
  for (const auto& c : cases) {
    StartFrame();
    engine.BindTexture(first);
    engine.BindTextureStage1(second);
    engine.stage0ColourOp = c.stage0;
    engine.stage1ColourOp = c.stage1;
    Draw(quad);
    engine.EndFrame();
    ASSERT_NE(engine.effects[0], nullptr) << "the two-texture effects could not be made";
    const std::vector<RgbPixel> pixels = ReadBackBuffer();
    ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
    ExpectColour(pixels, 160, 120, c.expected);
    ExpectColour(pixels, 5, 5, c.expected);
  }
}

TEST_F(BuiltinEffectGl, EnvironmentMapAddsThePictureToTheAmbientLitTexture) {
  const TextureId environment = Uniform(0, 0, 128);
  const TextureId base = Uniform(255, 255, 255);
  BuildQuad(quad, 0x8d | kVbEnvironmentMap, 0.5f);
  ASSERT_EQ(quad.format, 5);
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
  for (int i = 0; i < 8; ++i) {
    buffer.SetPosition(i, (i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? z1 : z0);
    const float normal[3] = {0.0f, 0.0f, -1.0f};
    buffer.WriteVertexBytes(i, 12, normal, sizeof normal);
  }
  buffer.UnlockVertices();
  const uint16_t faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                 {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  buffer.LockIndices();
  for (int f = 0; f < 12; ++f) buffer.SetTriangle(f, faces[f][0], faces[f][1], faces[f][2]);
  buffer.UnlockIndices();
}

}  // namespace

class ShadowVolumeGl : public BuiltinEffectGl {
 protected:
  void SetUp() override {
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE);
    engine.stencilInUse = 1;
    BuiltinEffectGl::SetUp();
  }
};

TEST_F(ShadowVolumeGl, VolumeDarkensTheFloorInsideIt) {
  ASSERT_TRUE(engine.stencilInUse) << "no stencil buffer";
  BuildQuad(floor, 0x03, 0.5f);  // grey floor, colours only
  floor.LockVertices();
  for (int i = 0; i < 4; ++i) floor.SetColorAlpha(i, 0.5f, 0.5f, 0.5f, 1.0f);
  floor.UnlockVertices();
  // A box through the floor over the middle of the screen; nothing is
  // extruded, so the box itself is the volume.
  BuildBox(volume, 0.5f, 0.25f, 0.75f);
  volume.shadowLight = 0;
  volume.extrusionLength = 0.0f;
  engine.lights[0].position = {0.0f, 0.0f, -10.0f};

  for (int family : {1, 0}) {
    *engine.VarSlot("F") = family;
    *engine.VarSlot("H") = 0;
    StartFrame();
    engine.SetState(EngineState::Depth, 1);
    engine.SetState(EngineState::TextureBlend, 0);
    Draw(floor);
    Draw(volume);
    ASSERT_NE(engine.effects[7], nullptr) << "the shadow-volume effects could not be made";
    // Darken where the count is not zero.
    engine.SetState(EngineState::RenderTarget, 0x15);
    engine.SetState(EngineState::Stencil, 0x1d);
    engine.device->SetRenderState(D3DRS_ZENABLE, FALSE);
    engine.SetState(EngineState::Blend, 0);
    engine.SetState(EngineState::TextureBlend, 0);
    engine.DrawSprite(0, 0, float(kWidth), float(kHeight), 0, 0, 1, 1, 0, 0, 0);
    engine.SetState(EngineState::RenderTarget, 0x14);
    engine.EndFrame();

    const std::vector<RgbPixel> pixels = ReadBackBuffer();
    ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
    SCOPED_TRACE("family " + std::to_string(family));
    ExpectColour(pixels, 160, 120, {0, 0, 0});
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
    const HRESULT hr = D3DXCreateEffect(engine.device, t.text.c_str(), UINT(t.text.size()), nullptr, nullptr, 0,
                                        nullptr, &effect, &errors);
    std::string messages;
    if (errors) {
      messages.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
      errors->Release();
    }
    ASSERT_TRUE(SUCCEEDED(hr) && effect) << t.label << ": " << messages;
    D3DXHANDLE technique = nullptr;
    EXPECT_TRUE(SUCCEEDED(effect->FindNextValidTechnique(nullptr, &technique)) && technique) << t.label;
    if (technique) {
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

  engine.currentEffects[kCurrentHorizonEffect] = nullptr;
  engine.SelectBumpTechniques();
  EXPECT_EQ(engine.currentEffects[kCurrentLightmapEffect], engine.effects[kLightmapBumpEffect]);
  ASSERT_EQ(engine.currentEffects[kCurrentHorizonEffect], engine.effects[kHorizonEffect]);
  ID3DXEffect* horizon = engine.effects[kHorizonEffect];
  EXPECT_EQ(horizon->ValidateTechnique(horizon->GetCurrentTechnique()), D3D_OK);
  ID3DXEffect* lightmap = engine.effects[kLightmapBumpEffect];
  const char* expected = EngineCaps::pixelShader14 ? "T0" : EngineCaps::dot3 ? "T1" : EngineCaps::multiTexture ? "T2" : "T3";
  EXPECT_EQ(lightmap->GetCurrentTechnique(), lightmap->GetTechniqueByName(expected));
  grouped7.Release();
  grouped9.Release();
}

namespace {

// A buffer's own effect: the picture mapped by the normal, times white.
const char* const kNormalMapped =
    "[VERTEXFORMAT]\n"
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
  ASSERT_EQ(quad.BuildEffect(kNormalMapped), nullptr);
  ASSERT_NE(quad.effect, nullptr) << "the compiled effect could not be made";
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  quad.effect->SetMatrix("WORLD", &identity);
  quad.effect->SetMatrix("VIEWPROJ", &identity);
  const TextureId picture = Uniform(64, 192, 32);
  StartFrame();
  engine.BindTexture(kNoTextureBound);
  quad.BindEffectTexture("tex", picture);
  Draw(quad);
  engine.EndFrame();
  EXPECT_EQ(quad.effectTextureCount, 0);
  const std::vector<RgbPixel> pixels = ReadBackBuffer();
  ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
  ExpectColour(pixels, 160, 120, {64, 192, 32});
  ExpectColour(pixels, 3, 236, {64, 192, 32});
}

namespace {

TextureId UniformIn(TextureContainer* container, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const uint8_t pixels[16] = {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
  return container->CreateTexture(2, 2, pixels, 2, 2, 1);
}

}  // namespace

// Lightmap bump on a pixel-shader device: twice the texture times the
// lightmap times the bump term, which is 1 where the bump normal and the
// light direction agree and 0 where they are at right angles.
TEST_F(BuiltinEffectGl, BumpGroupsShadeByTheBumpTerm) {
  if (!EngineCaps::pixelShader14) GTEST_SKIP() << "no pixel shader 1.4 on this device";
  const struct {
    uint32_t flags;
    int c;
    uint8_t bumpRed, bumpBlue;  // (0.5, 0.5, 1) faces the light, (1, 0.5, 0.5) is square to it
    RgbPixel expected;
  } cases[] = {
      {0x687, 0, 128, 255, {128, 128, 128}},    // layout 7, technique T0
      {0x687, 0, 255, 128, {0, 0, 0}},
      // Layout 9: "c" = 3 with "a" 0 names T2, the parallax bump without the
      // highlight or the horizon pass, which the device runs and keeps.
      {0x40409, 3, 128, 255, {128, 128, 128}},
      {0x40409, 3, 255, 128, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    engine.textures->FreeGroup();
    engine.lightmaps->FreeGroup();
    const TextureId texture = UniformIn(engine.textures, 64, 64, 64, 0);  // "lightmap" of the effect
    const TextureId bump = UniformIn(engine.textures, c.bumpRed, 128, c.bumpBlue, 255);
    ASSERT_EQ(bump, texture + engine.textureIdBase);
    const int lightmap = UniformIn(engine.lightmaps, 255, 255, 255, 255);
    const int vectors = UniformIn(engine.lightmaps, 128, 128, 255, 255);
    quad.Release();
    quad.flags = c.flags;
    quad.CreateWithFrames(4, 6, 0);
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    quad.LockVertices();
    for (int i = 0; i < 4; ++i) {
      quad.SetPosition(i, corners[i][0], corners[i][1], 0.5f);
      quad.SetColorAlpha(i, 1, 1, 1, 1);
      if (quad.format == 9) {
        const float normal[3] = {0.0f, 0.0f, -1.0f};
        quad.WriteVertexBytes(i, 12, normal, sizeof normal);
      }
    }
    quad.UnlockVertices();
    quad.LockIndices();
    quad.SetTriangle(0, 0, 1, 2);
    quad.SetTriangle(1, 0, 2, 3);
    quad.UnlockIndices();
    FaceGroup* group = new FaceGroup();
    group->endIndex = 6;
    group->texture = int16_t(texture);
    group->lightmap = int16_t(lightmap);
    group->lightmap2 = int16_t(vectors);
    quad.groups.head = quad.groups.tail = group;
    quad.grouped = 1;
    *engine.VarSlot("c") = c.c;
    *engine.VarSlot("a") = 0;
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
    ExpectColour(pixels, 160, 120, c.expected, 16);
  }
}
