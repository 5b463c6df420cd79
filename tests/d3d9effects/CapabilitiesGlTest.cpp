// What the OpenGL layer says it runs, and that it runs what it says: the
// device capabilities, technique validation against them (also when a test
// lowers them), and draws whose program cannot run failing out loud.
#define GL_GLEXT_PROTOTYPES
#include "EffectGlFixture.h"
#include "GlDevice.h"
#include "ShaderProgram.h"

#include <D3D9Testing.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A white quad over clip space at depth 0.5.
const ModelVertex kWhiteQuad[4] = {{-1, -1, 0.5f, 0xffffffff, 0, 0},
                                   {-1, 1, 0.5f, 0xffffffff, 0, 0},
                                   {1, 1, 0.5f, 0xffffffff, 0, 0},
                                   {1, -1, 0.5f, 0xffffffff, 0, 0}};

class CapabilitiesGlTest : public EffectGlFixture {
protected:
    void TearDown() override {
        D3D9LimitCapsForTesting(nullptr);
        EffectGlFixture::TearDown();
    }

    D3DCAPS9 Caps() {
        D3DCAPS9 caps = {};
        EXPECT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
        return caps;
    }

    // The white quad drawn from memory in the vertex format set last.
    HRESULT DrawWhiteQuad() { return device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, kWhiteQuad, sizeof(ModelVertex)); }

    // Whether a technique of one pass with these states validates.
    bool Validates(const std::string& passBody) {
        ID3DXEffect* effect = Create("texture tex;\nmatrix m;\ntechnique T0 { pass P0 { " + passBody + " } }\n");
        return effect && effect->ValidateTechnique("T0") == D3D_OK;
    }
};

}  // namespace

TEST_F(CapabilitiesGlTest, CapabilitiesSayWhatTheTranslatorAndTheStagesRun) {
    const D3DCAPS9 caps = Caps();
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
    EXPECT_EQ(caps.MaxVertexShaderConst, 96u);
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(1, 4));
    EXPECT_EQ(caps.MaxAnisotropy, 1u);
    EXPECT_EQ(caps.RasterCaps & D3DPRASTERCAPS_ANISOTROPY, 0u);
    EXPECT_EQ(caps.TextureFilterCaps & (D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC), 0u);
    EXPECT_EQ(caps.TextureCaps & D3DPTEXTURECAPS_PROJECTED, 0u);  // texture transforms are not applied
    EXPECT_EQ(caps.MaxUserClipPlanes, 0u);
    EXPECT_EQ(caps.MaxVertexBlendMatrices, 0u);
    EXPECT_EQ(caps.MaxActiveLights, 8u);
    EXPECT_EQ(caps.RasterCaps & D3DPRASTERCAPS_SCISSORTEST, 0u);
    // Operations the combiners cannot express are not offered.
    for (DWORD op : {D3DTOP_ADDSMOOTH, D3DTOP_BLENDTEXTUREALPHAPM, D3DTOP_PREMODULATE, D3DTOP_MODULATEALPHA_ADDCOLOR,
                     D3DTOP_MODULATECOLOR_ADDALPHA, D3DTOP_MODULATEINVALPHA_ADDCOLOR, D3DTOP_MODULATEINVCOLOR_ADDALPHA,
                     D3DTOP_BUMPENVMAP, D3DTOP_BUMPENVMAPLUMINANCE, D3DTOP_MULTIPLYADD})
        EXPECT_EQ(caps.TextureOpCaps & (1u << (op - 1)), 0u) << "operation " << op;
    EXPECT_NE(caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3, 0u);
    EXPECT_GE(caps.MaxSimultaneousTextures, 2u);
}

// Each technique assigns one state the layer stores but does not apply;
// beside it the same state at the value (or in the pass) the layer honours
// it: texture wrapping applies to fixed-function vertices only.
TEST_F(CapabilitiesGlTest, TechniquesWithStatesTheLayerDoesNotApplyDoNotValidate) {
    const struct {
        const char* refused;
        const char* accepted;
    } cases[] = {
        {"ColorOp[0] = BumpEnvMap;", "ColorOp[0] = Modulate;"},
        {"ColorOp[0] = BumpEnvMapLuminance;", "ColorOp[0] = DotProduct3;"},
        {"AlphaOp[0] = ModulateAlpha_AddColor;", "AlphaOp[0] = Add;"},
        {"ColorOp[0] = ModulateColor_AddAlpha;", "ColorOp[0] = AddSigned;"},
        {"ColorOp[0] = ModulateInvAlpha_AddColor;", "ColorOp[0] = Subtract;"},
        {"ColorOp[0] = ModulateInvColor_AddAlpha;", "ColorOp[0] = Lerp;"},
        {"ColorOp[0] = PreModulate;", "ColorOp[0] = SelectArg1;"},
        {"ColorOp[0] = BlendTextureAlphaPM;", "ColorOp[0] = BlendTextureAlpha;"},
        {"ColorOp[0] = MultiplyAdd;", "ColorOp[0] = Modulate2x;"},
        {"ColorOp[0] = AddSmooth;", "ColorOp[0] = Add;"},
        {"Wrap0 = 3; VertexShader = asm { vs.1.1\nmov oPos, v0\n };", "Wrap0 = 3;"},
        {"ClipPlaneEnable = 1;", "ClipPlaneEnable = 0;"},
        {"ScissorTestEnable = True;", "ScissorTestEnable = False;"},
        {"IndexedVertexBlendEnable = True;", "IndexedVertexBlendEnable = False;"},
        {"VertexBlend = 1Weights;", "VertexBlend = Tweening;"},
        {"TextureTransformFlags[0] = Count2;", "TextureTransformFlags[0] = Disable;"},
        {"TexCoordIndex[0] = CameraSpaceNormal;", "TexCoordIndex[0] = 1;"},
        // fixed-function vertices feeding a pixel shader
        {"TexCoordIndex[0] = CameraSpaceNormal; PixelShader = asm { ps.1.4\ntexld r0, t0\n };",
         "TexCoordIndex[0] = 1; PixelShader = asm { ps.1.4\ntexld r0, t0\n };"},
        {"ResultArg[0] = Temp;", "ResultArg[0] = Current;"},
        {"ColorArg1[0] = Temp;", "ColorArg1[0] = Texture;"},
        {"MinFilter[0] = Anisotropic;", "MinFilter[0] = Linear;"},
        {"MagFilter[0] = Anisotropic;", "MagFilter[0] = Point;"},
        {"VertexShaderConstant4[94] = <m>;", "VertexShaderConstant4[92] = <m>;"},  // c94..c97 is past c95
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Validates(c.refused)) << c.refused;
        EXPECT_TRUE(Validates(c.accepted)) << c.accepted;
    }
}

// The fault this catches: shaders of other versions (and vs.1.1 constants past
// c95) made the whole effect fail, or were claimed by the capabilities;
// now the effect is made and the engine's search falls to what runs.
TEST_F(CapabilitiesGlTest, ShadersTheTranslatorCannotTakeFallToTheNextTechnique) {
    ID3DXEffect* effect =
        Create("technique Version2 { pass P0 { VertexShader = asm { vs_2_0\ndcl_position v0\nmov oPos, v0\n }; } }\n"
               "technique FarConstant { pass P0 { VertexShader = asm { vs.1.1\nmov oPos, c100\n }; } }\n"
               "technique PixelVersion2 { pass P0 { PixelShader = asm { ps_2_0\nmov oC0, c0\n }; } }\n"
               "technique Runs { pass P0 { VertexShader = asm { vs.1.1\nmov oPos, v0\nmov oD0, c1\n };\n"
               "  VertexShaderConstant1[1] = {0, 1, 0, 1}; } }\n");
    ASSERT_NE(effect, nullptr);
    for (const char* name : {"Version2", "FarConstant", "PixelVersion2"})
        EXPECT_LT(effect->ValidateTechnique(name), 0) << name;
    D3DXHANDLE found = nullptr;
    ASSERT_EQ(effect->FindNextValidTechnique(nullptr, &found), D3D_OK);
    EXPECT_STREQ(found, "Runs");
    ASSERT_EQ(effect->SetTechnique(found), D3D_OK);
    Clear(0xff000000);
    DrawThrough(effect);
    EXPECT_TRUE(Near(Pixel(32, 32), {0, 255, 0, 255}));
}

// Lowered through the test control, the capabilities and validation agree,
// and the fixed-function technique that is left still draws.
TEST_F(CapabilitiesGlTest, LoweredCapabilitiesTakeTheTechniquesThatNeedThemAway) {
    const std::string twoStages = "ColorOp[0] = SelectArg1; ColorArg1[0] = Diffuse; ColorOp[1] = Modulate;";
    const std::string dot3 = "ColorOp[0] = DotProduct3; ColorArg1[0] = Diffuse; ColorArg2[0] = Diffuse;";
    const std::string pixelShader = "PixelShader = asm { ps.1.4\nmov r0, v0\n };";
    const std::string vertexShader = "VertexShader = asm { vs.1.1\nmov oPos, v0\n };";
    const std::string twoSided = "TwoSidedStencilMode = True;";
    const struct {
        const char* name;
        D3D9CapsLimits limits;
        const std::string* refused;
    } cases[] = {
        {"one stage",
         [] {
             D3D9CapsLimits l;
             l.textureStages = 1;
             return l;
         }(),
         &twoStages},
        {"no dot product",
         [] {
             D3D9CapsLimits l;
             l.dotProduct3 = false;
             return l;
         }(),
         &dot3},
        {"no pixel shaders",
         [] {
             D3D9CapsLimits l;
             l.pixelShaders = false;
             return l;
         }(),
         &pixelShader},
        {"no vertex shaders",
         [] {
             D3D9CapsLimits l;
             l.vertexShaders = false;
             return l;
         }(),
         &vertexShader},
        {"one-sided stencil",
         [] {
             D3D9CapsLimits l;
             l.twoSidedStencil = false;
             return l;
         }(),
         &twoSided},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3D9LimitCapsForTesting(nullptr);
        EXPECT_TRUE(Validates(*c.refused));
        D3D9LimitCapsForTesting(&c.limits);
        EXPECT_FALSE(Validates(*c.refused));
        const D3DCAPS9 caps = Caps();
        EXPECT_EQ(caps.MaxSimultaneousTextures == 1, c.limits.textureStages == 1);
        EXPECT_EQ((caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3) == 0, !c.limits.dotProduct3);
        EXPECT_EQ(caps.PixelShaderVersion < D3DPS_VERSION(1, 4), !c.limits.pixelShaders);
        EXPECT_EQ(caps.VertexShaderVersion < D3DVS_VERSION(1, 1), !c.limits.vertexShaders);
        if (caps.StencilCaps != 0) {
            EXPECT_EQ((caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED) == 0, !c.limits.twoSidedStencil);
        }
        ID3DXEffect* effect = Create("technique T0 { pass P0 { ColorOp[0] = SelectArg1; ColorArg1[0] = Diffuse; } }");
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->ValidateTechnique("T0"), D3D_OK);
        Clear(0xff000000);
        DrawThrough(effect, 0xff4080c0);
        EXPECT_TRUE(Near(Pixel(32, 32), {0x40, 0x80, 0xc0, 255}));
    }
}

// The fault this catches: a pixel shader's samplers were counted against the
// fixed-function texture stages. With the stages lowered to one, a ps.1.4
// shader still samples stage 3's texture.
TEST_F(CapabilitiesGlTest, PixelShadersCountSamplersNotTextureStages) {
    D3D9CapsLimits limits;
    limits.textureStages = 1;
    D3D9LimitCapsForTesting(&limits);
    IDirect3DTexture9* blue = MakeTexture(1, 1, {0xff0000ff});
    ID3DXEffect* effect =
        Create("texture tex;\n"
               "technique T0 { pass P0 { Texture[3] = <tex>; MinFilter[3] = Point; MagFilter[3] = Point;\n"
               "  VertexShader = asm { vs.1.1\ndcl_position v0\ndcl_texcoord v7\nmov oPos, v0\nmov oT3, v7\n };\n"
               "  PixelShader = asm { ps.1.4\ntexld r3, t3\nmov r0, r3\n }; } }\n");
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->SetTexture("tex", blue), D3D_OK);
    EXPECT_EQ(effect->ValidateTechnique("T0"), D3D_OK);
    Clear(0xff000000);
    DrawThrough(effect);
    EXPECT_TRUE(Near(Pixel(32, 32), {0, 0, 255, 255}));
    // A fixed-function pass with a texture on stage 3 is past the one stage.
    EXPECT_FALSE(Validates("Texture[3] = <tex>; ColorOp[0] = SelectArg1;"));
}

// The fault this catches: a pass whose program could not run drew nothing
// and the draw still reported success, with no word on the error stream.
TEST_F(CapabilitiesGlTest, APassThatCannotRunFailsItsDrawsAndSaysSoOnce) {
    ID3DXEffect* effect =
        Create("technique T0 { pass P0 { VertexShader = asm { vs_2_0\ndcl_position v0\nmov oPos, v0\n }; } }\n");
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->SetTechnique("T0"), D3D_OK);
    Clear(0xff000000);
    device->SetFVF(kModelFvf);
    ::testing::internal::CaptureStderr();
    for (int round = 0; round < 2; ++round) {
        UINT passes = 0;
        ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
        ASSERT_EQ(effect->BeginPass(0), D3D_OK);
        EXPECT_LT(DrawWhiteQuad(), 0);
        effect->EndPass();
        effect->End();
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Effect technique T0, pass P0:"), std::string::npos) << said;
    EXPECT_EQ(said.find("Effect technique"), said.rfind("Effect technique")) << "reported twice: " << said;
    EXPECT_TRUE(Near(Pixel(32, 32), {0, 0, 0, 255}));
    // The fixed function draws again once the effect has ended.
    EXPECT_EQ(DrawWhiteQuad(), D3D_OK);
    EXPECT_TRUE(Near(Pixel(32, 32), {255, 255, 255, 255}));
}

// A program OpenGL does not compile is reported once, with OpenGL's
// message, and every draw with it fails.
TEST_F(CapabilitiesGlTest, AProgramThatDoesNotCompileIsReportedOnceAndItsDrawsFail) {
    auto* glDevice = dynamic_cast<kestrane::d3d9::GlDevice*>(device);
    ASSERT_NE(glDevice, nullptr);
    kestrane::d3d9::TranslatedShader broken;
    broken.kind = kestrane::d3d9::ShaderKind::Vertex;
    broken.glsl = "#version 120\nvoid main() { gl_Position = undeclared; }\n";
    ::testing::internal::CaptureStderr();
    {
        kestrane::d3d9::GlProgram program(glDevice, &broken, nullptr);
        EXPECT_FALSE(program.Linked());
        EXPECT_FALSE(program.Log().empty());
        glDevice->SetProgram(&program);
        Clear(0xff000000);
        device->SetFVF(kModelFvf);
        for (int round = 0; round < 3; ++round) EXPECT_LT(DrawWhiteQuad(), 0);
        EXPECT_TRUE(Near(Pixel(32, 32), {0, 0, 0, 255}));
        // A new context builds it again; it still fails, and is not reported again.
        D3D9RebuildContextForTesting();
        EXPECT_FALSE(program.Linked());
        glDevice->SetProgram(nullptr);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string line = "Shader program does not compile or link:";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << "reported more than once: " << said;
}
