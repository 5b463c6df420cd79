// The mesh renderer against the recording device: the vertex stream and
// texture stage set-up of every layout, the material taken from the bound
// texture, the end-of-draw resets, the counters, and the buffers it must
// leave undrawn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <vector>

#include <Process.h>

#include "EngineEffects.h"
#include "EngineTesting.h"
#include "RendererTestRig.h"

namespace {

struct StreamCase {
    uint32_t flags;
    int format;
    int stride;
    uint32_t fvf;
    bool noTexture;  // the layout draws with no texture on stage 0
    bool sampler1;   // sampler 1 is set to wrap without mips
    bool material;   // the lighting material is set
};

const StreamCase kStreams[] = {
    {0x01, 0, 24, 0x142, false, false, false},    {0x85, 1, 24, 0x142, false, false, false},
    {0x03, 2, 16, 0x42, true, false, false},      {0x07, 3, 24, 0x142, false, false, false},
    {0x41, 4, 32, 0x242, false, false, false},    {0x8d, 5, 32, 0x112, false, false, true},
    {0x201, 6, 32, 0x242, false, false, false},   {0x687, 7, 40, 0x342, false, true, false},
    {0x40409, 9, 60, 0x452, false, true, false},  {0x8001, 32, 44, 0x114e, false, false, false},
    {0x8002, 34, 36, 0x104e, true, false, false}, {0x8041, 36, 52, 0x124e, false, false, false},
    {0x8009, 37, 52, 0x111e, false, false, true}, {0x8201, 38, 52, 0x124e, false, false, false},
    {0x8401, 39, 60, 0x134e, false, true, false}, {0x48409, 41, 80, 0x145e, false, true, false},
};

std::string StreamText(const VertexBuffer& buffer) {
    char text[64];
    std::snprintf(text, sizeof text, ", 0, %d", buffer.stride);
    return dynamic_cast<RecordingVertexBuffer*>(buffer.vertexBuffer)->Name() + text;
}

class RendererTest : public RecordedEngine {
protected:
    void ReleaseTestBuffers() override { buffer.Release(); }

    void Build(uint32_t flags, int vertices = 4, int indices = 6) {
        buffer.Release();
        buffer.flags = flags;
        buffer.CreateWithFrames(vertices, indices, (flags & kVbMorph) ? 1 : 0);
        engine.currentVertexBuffer = &buffer;
    }

    TextureId BoundTexture() {
        const uint8_t pixels[4 * 4] = {};
        const TextureId id = engine.CreateTexture(2, pixels, 2, 0);
        engine.BindTexture(id);
        return id;
    }

    VertexBuffer buffer;
};

// Makes every effect creation fail while it lives, as on a device that has
// no effects.
struct NoEffects {
    NoEffects() {
        SetEffectFactoryForTesting(
            [](IDirect3DDevice9*, const char*, UINT, ID3DXEffect**) -> HRESULT { return E_FAIL; });
    }
    ~NoEffects() { SetEffectFactoryForTesting(nullptr); }
};

}  // namespace

TEST_F(RendererTest, EachLayoutSetsItsStreamFvfAndStageState) {
    const NoEffects noEffects;
    const TextureId texture = BoundTexture();
    for (const StreamCase& c : kStreams) {
        Build(c.flags);
        ASSERT_EQ(buffer.format, c.format);
        engine.BindTexture(texture);
        device->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        const D3DMATERIAL9 blank = {};
        device->SetMaterial(&blank);
        const size_t mark = rec.log.Mark();
        engine.DrawVertexBuffer();

        const DeviceState state = Recorded()->State();
        EXPECT_EQ(state.streams.at(0), StreamText(buffer)) << c.format;
        EXPECT_EQ(state.fvf, c.fvf) << c.format;
        EXPECT_EQ(state.textures.at(0) == "null", c.noTexture) << c.format;
        EXPECT_EQ(Recorded()->SamplerState(1, D3DSAMP_ADDRESSU) == D3DTADDRESS_WRAP, c.sampler1) << c.format;
        if (c.sampler1) {
            EXPECT_EQ(Recorded()->SamplerState(1, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_NONE));
        }
        EXPECT_EQ(rec.log.CountMethod("SetMaterial", mark), c.material ? 1u : 0u) << c.format;
        EXPECT_EQ(Recorded()->TextureStageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
        EXPECT_EQ(Recorded()->TextureStageState(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_MODULATE));
        EXPECT_EQ(Recorded()->TextureStageState(0, D3DTSS_COLORARG2), DWORD(D3DTA_DIFFUSE));
        EXPECT_EQ(Recorded()->RenderState(D3DRS_VERTEXBLEND), DWORD(D3DVBF_DISABLE));
        // The two-texture layouts draw only through their built-in effects,
        // which cannot be made here: nothing is drawn for them.
        const bool direct = c.format != 4 && c.format != 6;
        EXPECT_EQ(rec.log.TextsOf("DrawIndexedPrimitive", mark).size(), direct ? 1u : 0u) << c.format;
        if (direct) {
            EXPECT_EQ(state.indices, dynamic_cast<RecordingIndexBuffer*>(buffer.indexBuffer)->Name());
        }
        EXPECT_TRUE(rec.problems.empty()) << c.format << ": " << ::testing::PrintToString(rec.problems);
    }
}

TEST_F(RendererTest, DrawsTheWholeIndexListAndCountsIt) {
    Build(0x85, 4, 7);
    engine.frameVertices = engine.frameTriangles = 0;
    DWORD drawn = 0;
    rec.Results().SetFunction("DrawIndexedPrimitive", [&](const RecordedCall& call) {
        drawn = DWORD(std::stoul(call.args.back()));
        return D3D_OK;
    });
    engine.DrawVertexBuffer();
    rec.Results().Clear("DrawIndexedPrimitive");
    EXPECT_EQ(drawn, 2u);  // seven indices: two whole triangles
    EXPECT_EQ(engine.frameVertices, 4);
    EXPECT_EQ(engine.frameTriangles, 2);
}

TEST_F(RendererTest, LitLayoutTakesTheBoundTexturesMaterial) {
    Build(0x8d);
    const TextureId id = BoundTexture();
    TextureMaterial* material = engine.GetTextureMaterial(id);
    TextureMaterial::SetAmbient(material, 1.0f, 0.0f, 0.0f, 1.0f);
    TextureMaterial::SetDiffuse(material, 1.0f, 1.0f, 1.0f, 0.5f);
    TextureMaterial::SetSpecular(material, 0.0f, 0.0f, 1.0f, 1.0f);
    TextureMaterial::SetPower(material, 7);
    engine.DrawVertexBuffer();
    const D3DMATERIAL9& set = Recorded()->Material();
    EXPECT_EQ(set.Ambient.r, 1.0f);
    EXPECT_EQ(set.Ambient.g, 0.0f);
    EXPECT_EQ(set.Diffuse.g, 1.0f);
    EXPECT_EQ(set.Diffuse.a, 0.5f);
    EXPECT_EQ(set.Specular.b, 1.0f);
    EXPECT_EQ(set.Specular.r, 0.0f);
    EXPECT_EQ(set.Emissive.r, 0.0f);
    EXPECT_EQ(set.Power, 7.0f);

    // Nothing bound, or a texture without a material: white, power 20.
    for (TextureId bound : {kNoTextureBound, BoundTexture()}) {
        engine.BindTexture(bound);
        const D3DMATERIAL9 blank = {};
        device->SetMaterial(&blank);
        engine.DrawVertexBuffer();
        EXPECT_EQ(Recorded()->Material().Diffuse.r, 1.0f) << bound;
        EXPECT_EQ(Recorded()->Material().Ambient.b, 1.0f) << bound;
        EXPECT_EQ(Recorded()->Material().Power, 20.0f) << bound;
    }
}

TEST_F(RendererTest, EveryDrawEndsWithStageOneOffAndTheCoordinateIndicesReset) {
    Build(0x85);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 3);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 3);
    engine.DrawVertexBuffer();
    EXPECT_EQ(Recorded()->TextureStageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
    EXPECT_EQ(Recorded()->TextureStageState(1, D3DTSS_ALPHAOP), DWORD(D3DTOP_DISABLE));
    EXPECT_EQ(Recorded()->TextureStageState(1, D3DTSS_COLORARG2), DWORD(D3DTA_CURRENT));
    EXPECT_EQ(Recorded()->TextureStageState(0, D3DTSS_TEXCOORDINDEX), 0u);
    EXPECT_EQ(Recorded()->TextureStageState(1, D3DTSS_TEXCOORDINDEX), 1u);
}

TEST_F(RendererTest, NothingIsDrawnWithoutABufferOrIntoATargetWithoutRenderToTexture) {
    engine.currentVertexBuffer = nullptr;
    engine.frameVertices = engine.frameTriangles = 0;
    size_t mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    EXPECT_EQ(rec.log.Mark(), mark);
    EXPECT_EQ(engine.frameVertices, 0);

    Build(0x85);
    engine.renderTarget = 0x0e;
    mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    EXPECT_EQ(engine.frameVertices, 4);
    EXPECT_EQ(engine.frameTriangles, 2);
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 0u);
    EXPECT_EQ(rec.log.CountMethod("SetStreamSource", mark), 0u);
}

// Once the game is asked to end (a real SIGTERM), nothing more is drawn:
// the software driver compiled a shader at each new state's first draw, and
// the first menu frame's compiles kept a loaded machine busy for seconds
// after the request. Run in a child, since the request also starts the
// process's watchdog.
using RendererDeathTest = RendererTest;

TEST_F(RendererDeathTest, ATerminationRequestEndsTheDrawingOfTheFrame) {
    Build(0x85);
    auto drawThroughARequest = [&] {
        CatchTerminationSignals();
        size_t mark = rec.log.Mark();
        engine.DrawVertexBuffer();
        const size_t before = rec.log.CountMethod("DrawIndexedPrimitive", mark);
        kill(getpid(), SIGTERM);
        mark = rec.log.Mark();
        engine.DrawVertexBuffer();
        const size_t after = rec.log.CountMethod("DrawIndexedPrimitive", mark);
        std::fprintf(stderr, "draws before the request %zu, after it %zu\n", before, after);
        std::fflush(stderr);
        _exit(before == 1 && after == 0 ? 0 : 2);
    };
    EXPECT_EXIT(drawThroughARequest(), testing::ExitedWithCode(0), "draws before the request 1, after it 0\n");
}

// Buffers meant for the built-in effects: drawn directly where their
// geometry is ordinary, not at all where it is not, never through null.
TEST_F(RendererTest, BuffersOfTheEffectPathsNeverCrash) {
    const NoEffects noEffects;
    struct Case {
        uint32_t flags;
        bool grouped;
        bool drawn;
    };
    const Case cases[] = {
        {0x85 | kVbEffect, false, false},          // own effect, but none was built
        {0x8d | kVbShadowVolume, false, false},    // shadow-volume geometry
        {0x85, true, false},                       // grouped
        {0x85 | kVbEnvironmentMap, false, false},  // environment map: its effects cannot be made here
        {0x41, false, false},                      // two-texture layout: likewise
        {0x8d | kVbMorph, false, true},            // tweened between itself and frame 0
    };
    for (const Case& c : cases) {
        Build(c.flags);
        buffer.grouped = c.grouped;
        const size_t mark = rec.log.Mark();
        engine.DrawVertexBuffer();
        EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), c.drawn ? 1u : 0u) << std::hex << c.flags;
        EXPECT_EQ(Recorded()->TextureStageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
    }
    // The tweened draw left its declaration unset for the next draw.
    EXPECT_EQ(Recorded()->State().declaration, "null");
    EXPECT_EQ(Recorded()->RenderState(D3DRS_VERTEXBLEND), DWORD(D3DVBF_TWEENING));
}

TEST_F(RendererTest, OwnEffectRunsEveryPassAndReplacesTheStencilOnTheLast) {
    Build(0x8d | kVbEffect);
    StandInEffect effect(2);
    buffer.effect = &effect;
    const size_t mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    EXPECT_EQ(effect.calls, (std::vector<std::string>{"Begin", "BeginPass(0)", "CommitChanges", "EndPass",
                                                      "BeginPass(1)", "CommitChanges", "EndPass", "End"}));
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 2u);
    EXPECT_TRUE(rec.log.InOrder({RenderStateCall(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP),
                                 RenderStateCall(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE)},
                                mark));

    // With "Stencil : Replace at End" 0 the passes leave the stencil alone.
    *engine.VarSlot("Stencil : Replace at End") = 0;
    const size_t second = rec.log.Mark();
    engine.DrawVertexBuffer();
    EXPECT_EQ(rec.log.Count(RenderStateCall(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE), second), 0u);
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", second), 2u);
    buffer.effect = nullptr;
    buffer.flags &= ~kVbEffect;
}
