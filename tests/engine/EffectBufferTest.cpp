// Effects carried by vertex buffers, on the recording device with stand-in
// effects: the description compiled once for the device's capabilities,
// technique "T0", the failures of the creation, the texture hand-overs
// through stage 0 and their references, the draw through the effect, the
// release of the description, and the draw hook.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EffectCompiler.h"
#include "EffectTestRig.h"

namespace {

// A small description whose effect text depends on the capability flags:
// the first technique needs dot-product-3, the second runs anywhere.
const char* const kDescription = "[VERTEXFORMAT]\n"
                                 "    XYZ NORMAL TEX0\n"
                                 "[DEFINES]\n"
                                 "    MATRIX WORLD;\n"
                                 "    MATRIX VIEWPROJ;\n"
                                 "    TEXTURE tex;\n"
                                 "[TECHNIQUE] dot3\n"
                                 "[PASS0]\n"
                                 "    [POSITION]\n"
                                 "        oPos=iPos*4WORLD;\n"
                                 "    [RENDER_STATE]\n"
                                 "        Texture[0]     tex\n"
                                 "        ColorOp[0]     Dot3\n"
                                 "[TECHNIQUE] any\n"
                                 "[PASS0]\n"
                                 "    [POSITION]\n"
                                 "        oPos=iPos*4VIEWPROJ;\n"
                                 "    [RENDER_STATE]\n"
                                 "        Texture[0]     tex\n"
                                 "        ColorOp[0]     Modulate\n"
                                 "[END]\n";

// Runs the compiler by itself to get the effect text for a description and a set of flags, which
// the tests compare with the text that reached the effect factory. A null text becomes an empty
// string, because constructing a std::string from a null pointer is not allowed.
std::string CompiledText(const char* description, uint32_t flags) {
    EffectDescription* compiler = CreateEffectDescription();
    ResetEffectDescription(compiler);
    CompileEffectDescription(compiler, description, flags);
    char* text = GetEffectDescriptionText(compiler);
    std::string result = text ? text : "";
    // The text is copied into the result first, since it is a separate heap block that the caller
    // gives back with free. The description itself takes two calls: its contents are freed, then
    // the object is destroyed.
    std::free(text);
    FreeEffectDescription(compiler);
    DestroyEffectDescription(compiler);
    return result;
}

// Holds one vertex buffer that the tests build, bind and draw through the engine. The capability
// values are static, so a test that changes them would affect later tests if they were not saved
// before and put back after each one.
class EffectBufferTest : public EffectEngineTest {
protected:
    void SetUp() override {
        EffectEngineTest::SetUp();
        savedCaps_[0] = EngineCaps::multiTexture;
        savedCaps_[1] = EngineCaps::dot3;
        savedCaps_[2] = EngineCaps::pixelShader14;
    }
    // The indices must match those in SetUp. The base teardown comes last and expects every effect
    // made to stand at zero references. A LoggedEffect starts with one, so the buffer that owns it
    // has to be released by then, and only once.
    void TearDown() override {
        EngineCaps::multiTexture = savedCaps_[0];
        EngineCaps::dot3 = savedCaps_[1];
        EngineCaps::pixelShader14 = savedCaps_[2];
        EffectEngineTest::TearDown();
    }
    void ReleaseTestBuffers() override {
        buffer.Release();
        // Iterating by reference lets each slot be cleared after its release, so that no later
        // cleanup releases the same target again.
        for (IDirect3DTexture9*& target : engine.targetTexture) {
            if (target) target->Release();
            target = nullptr;
        }
    }

    // Puts the buffer in a fresh state, so tests can call it once per case in a loop. Without the
    // release, a description left by the previous case would make the next BuildEffect return
    // without compiling.
    void Build() {
        buffer.Release();
        // Assigned rather than or-ed, so bits outside this value that an earlier build set do not
        // carry over into the next case.
        buffer.flags = 0x8d;
        // Four vertices and six indices, which is why the draw test expects a triangle list with 4
        // vertices and 6 / 3 = 2 primitives.
        buffer.CreateWithFrames(4, 6, 0);
        // engine.DrawVertexBuffer takes no argument; it draws the buffer set here.
        engine.currentVertexBuffer = &buffer;
    }

    // Hides the base fixture's version without arguments, and adds the entry flags that decide how
    // the texture is sampled. The 16 zero bytes cover 2x2 texels of four bytes each.
    TextureId MakeTexture(int flags) {
        const uint8_t pixels[4 * 4] = {};
        return engine.textures->CreateTexture(2, 2, pixels, 2, 2, flags);
    }

    std::string TextureName(IDirect3DBaseTexture9* texture) {
        // A cast across from the device interface to the recording base. It gives null for a null
        // texture as well as for an object that is not a recording one, and both are reported as
        // "null".
        const RecordingObjectBase* object = dynamic_cast<const RecordingObjectBase*>(texture);
        return object ? object->Name() : "null";
    }

    VertexBuffer buffer;
    unsigned char savedCaps_[3] = {};
};

}  // namespace

TEST_F(EffectBufferTest, BuildsOnceWithTechniqueT0) {
    Build();
    // BuildEffect returns null on success and a message on failure, so null is the good result
    // here.
    EXPECT_EQ(buffer.BuildEffect(kDescription), nullptr);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(buffer.effect, Made(0));
    EXPECT_TRUE(buffer.flags & kVbEffect);
    EXPECT_EQ(Made(0)->CurrentTechnique(), "T0");
    EXPECT_TRUE(rec.log.InOrder({"effect1.GetTechniqueByName(T0)", "effect1.SetTechnique(T0)"}));

    // A second build, whatever its text, compiles nothing.
    EXPECT_EQ(buffer.BuildEffect("[END]"), nullptr);
    // The factory stores the text of each call before it decides on a result, so an unchanged
    // count shows that the second build did not reach it, not even with a failing attempt.
    EXPECT_EQ(texts.size(), 1u);
    buffer.Release();
    EXPECT_EQ(buffer.effectDescription, nullptr);
    EXPECT_EQ(buffer.effect, nullptr);
}

// Each row gives capabilities and the compile flags they must lead to. 0x10002 is in every row,
// and pixelShader14 adds 0x2000, as the third row shows against the first and the fourth against
// the second. multiTexture and dot3 change together, so the rows only show that the pair adds
// 0x800 and 0x1000.
TEST_F(EffectBufferTest, CompilesForTheDeviceCapabilities) {
    const struct {
        unsigned char multiTexture, dot3, pixelShader14;
        uint32_t flags;
    } cases[] = {
        {1, 1, 0, 0x10002 | 0x800 | 0x1000},
        {0, 0, 0, 0x10002},
        {1, 1, 1, 0x10002 | 0x800 | 0x1000 | 0x2000},
        {0, 0, 1, 0x10002 | 0x2000},
    };
    for (const auto& c : cases) {
        EngineCaps::multiTexture = c.multiTexture;
        EngineCaps::dot3 = c.dot3;
        EngineCaps::pixelShader14 = c.pixelShader14;
        // Cleared in each round so that the size check counts the factory call of this case alone.
        texts.clear();
        Build();
        buffer.BuildEffect(kDescription);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], CompiledText(kDescription, c.flags)) << std::hex << c.flags;
    }
    // The dot-product-3 technique is compiled only for a device that has it.
    EXPECT_NE(CompiledText(kDescription, 0x10002 | 0x1000), CompiledText(kDescription, 0x10002));
}

// Covers a factory that returns an error and one that returns D3D_OK without handing out an
// effect. The two are told apart by their message, but both leave the buffer without an effect and
// with its description.
TEST_F(EffectBufferTest, FailedCreationKeepsTheDescriptionAndDrawsNothing) {
    const struct {
        HRESULT result;
        bool nullEffect;
        const char* message;
    } cases[] = {
        {E_FAIL, false, "ERROR Create Effect"},
        {D3DERR_INVALIDCALL, false, "ERROR Create Effect"},
        {D3D_OK, true, "ERROR effect=NULL"},
    };
    for (const auto& c : cases) {
        Build();
        // The factory consumes one result per call and succeeds once the list is empty. If the
        // second BuildEffect below called it again, an effect would be made, and the final check
        // that none was made would fail.
        results = {c.result};
        handOutNull = c.nullEffect;
        const char* message = buffer.BuildEffect(kDescription);
        // Reset before the second build, so that this switch cannot hide an unwanted second
        // creation either.
        handOutNull = false;
        ASSERT_NE(message, nullptr);
        EXPECT_STREQ(message, c.message);
        EXPECT_EQ(buffer.effect, nullptr);
        EXPECT_FALSE(buffer.flags & kVbEffect);
        EXPECT_NE(buffer.effectDescription, nullptr);

        // The second call reports success without an effect; the renderer then
        // skips the buffer but still resets the stages.
        EXPECT_EQ(buffer.BuildEffect(kDescription), nullptr);
        EXPECT_TRUE(buffer.flags & kVbEffect);
        // Stage 1 is given another operation first, so that finding it disabled afterwards proves
        // that the draw reset it. The mark is taken after this call and limits the count to what
        // the draw itself logs.
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        const size_t mark = rec.log.Mark();
        engine.DrawVertexBuffer();
        EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 0u);
        EXPECT_EQ(Recorded()->TextureStageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
        // Release frees the description although no effect was made (leak
        // checkers see it otherwise).
        buffer.Release();
        EXPECT_EQ(buffer.effectDescription, nullptr);
    }
    EXPECT_TRUE(made.empty());
}

TEST_F(EffectBufferTest, ADescriptionThatDoesNotCompileGivesNoEffect) {
    // A refused conditional, a refused statement and a bad render state,
    // reported in the order they are met: the shader would assemble without
    // them, so no effect is made, the build reports the failed creation, and
    // every message reaches the error stream.
    const char* const broken = "[DEFINES] MATRIX WORLD; TEXTURE tex;\n"
                               "[TECHNIQUE] any\n"
                               "[PASS0]\n"
                               "    [POSITION]\n"
                               "        oPos=iPos*4WORLD;\n"
                               "        oDiffuse=;\n"
                               "        if(iPos.x){oTexture0=iPos;};\n"
                               "    [RENDER_STATE]\n"
                               "        Texture[0] tex\n"
                               "        Cull Sideways\n"
                               "[END]\n";
    Build();
    // Capturing starts after Build, so the stream compared below holds only what BuildEffect
    // writes.
    testing::internal::CaptureStderr();
    const char* message = buffer.BuildEffect(broken);
    const std::string stream = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(message, "ERROR Create Effect");
    // The message is the same as for a failing factory, but here the factory was not called at
    // all: its list of texts is empty.
    EXPECT_TRUE(texts.empty());
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(buffer.effect, nullptr);
    EXPECT_FALSE(buffer.flags & kVbEffect);
    // The order is not that of the text: the conditional is reported before the "oDiffuse=;"
    // statement that stands above it. The render state value appears in upper case, so "Sideways"
    // becomes 'SIDEWAYS'. Comparing the whole stream also rules out further messages.
    EXPECT_EQ(stream, "Error: FX:'iPos.x'\nError: RS:'SIDEWAYS'\nError: FX:'oDiffuse='\n");
    // As after any failed creation, the description stays and nothing is drawn.
    EXPECT_NE(buffer.effectDescription, nullptr);
    EXPECT_EQ(buffer.BuildEffect(broken), nullptr);
    const size_t mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 0u);
}

TEST_F(EffectBufferTest, BuildWithoutADeviceFailsSoundly) {
    VertexBuffer unmade;
    // The default device is static, so it must be put back before the test ends. The check in
    // between is an EXPECT and not an ASSERT, because an ASSERT that failed would return before
    // the device is restored.
    VertexBuffer::defaultDevice = nullptr;
    EXPECT_STREQ(unmade.BuildEffect(kDescription), "ERROR Create Effect");
    VertexBuffer::defaultDevice = device;
    EXPECT_TRUE(texts.empty());
    // This buffer is local to the test, and the fixture's cleanup releases only its own, so it is
    // released here.
    unmade.Release();
    EXPECT_EQ(unmade.effectDescription, nullptr);
}

// An id of -1 selects the engine's first render target instead of a texture from the container.
// The target passes through stage 0 to get its sampler states, goes to the effect, and then gives
// the stage back to the texture the engine had bound.
TEST_F(EffectBufferTest, RenderTargetTextureGoesToTheEffectClampedAndStage0IsPutBack) {
    Build();
    ASSERT_EQ(buffer.BuildEffect(kDescription), nullptr);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                    &engine.targetTexture[0], nullptr),
              D3D_OK);
    const TextureId own = MakeTexture(0);
    // Stage 0 needs a texture of the engine's own before the hand-over, otherwise there would be
    // nothing to see put back.
    engine.BindTexture(own);
    const std::string ownName = Recorded()->State().textures.at(0);

    const size_t mark = rec.log.Mark();
    buffer.BindEffectTexture("tex", -1);
    const std::string target = TextureName(engine.targetTexture[0]);
    EXPECT_TRUE(rec.log.InOrder(
        {"SetTexture(0, " + target + ")", SamplerStateCall(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP),
         SamplerStateCall(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP), SamplerStateCall(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE),
         SamplerStateCall(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), SamplerStateCall(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR),
         "effect1.SetTexture(tex, " + target + ")", "SetTexture(0, " + ownName + ")"},
        mark))
        << rec.log.Dump(mark);
    EXPECT_EQ(Recorded()->State().textures.at(0), ownName);
    EXPECT_EQ(buffer.effectTextureCount, 1);
    EXPECT_EQ(buffer.effectTextures[0], engine.targetTexture[0]);

    // The draw runs the effect and lets go of the reference.
    const ULONG before = dynamic_cast<RecordingObjectBase*>(engine.targetTexture[0])->References();
    engine.DrawVertexBuffer();
    EXPECT_EQ(dynamic_cast<RecordingObjectBase*>(engine.targetTexture[0])->References(), before - 1);
    EXPECT_EQ(buffer.effectTextureCount, 0);
    EXPECT_EQ(buffer.effectTextures[0], nullptr);
}

TEST_F(EffectBufferTest, TexturesAreSampledAsTheirEntriesSay) {
    Build();
    ASSERT_EQ(buffer.BuildEffect(kDescription), nullptr);
    const struct {
        int flags;
        DWORD address;
        DWORD mip;
    } cases[] = {
        {0, D3DTADDRESS_WRAP, D3DTEXF_NONE},
        {kTextureClamp, D3DTADDRESS_CLAMP, D3DTEXF_NONE},
        {kTextureMipChain, D3DTADDRESS_WRAP, D3DTEXF_LINEAR},
    };
    for (const auto& c : cases) {
        const TextureId id = MakeTexture(c.flags);
        // Nothing bound by the engine: stage 0 keeps what the effect was given.
        engine.boundTexture[0] = kNoTextureBound;
        buffer.BindEffectTexture("tex", id);
        EXPECT_EQ(Recorded()->State().textures.at(0), TextureName(engine.textures->Lookup(id)->texture));
        EXPECT_EQ(Made(0)->textures["tex"], engine.textures->Lookup(id)->texture);
        EXPECT_EQ(Recorded()->SamplerState(0, D3DSAMP_ADDRESSU), c.address);
        EXPECT_EQ(Recorded()->SamplerState(0, D3DSAMP_ADDRESSV), c.address);
        EXPECT_EQ(Recorded()->SamplerState(0, D3DSAMP_MIPFILTER), c.mip);
    }
    // An empty slot leaves stage 0 as it is and hands over what it holds.
    const std::string held = Recorded()->State().textures.at(0);
    buffer.BindEffectTexture("tex", 1500);
    EXPECT_EQ(Recorded()->State().textures.at(0), held);
    EXPECT_EQ(TextureName(Made(0)->textures["tex"]), held);
    // Three cases and the empty slot make four: the texture that stage 0 already held is counted
    // like the others.
    EXPECT_EQ(buffer.effectTextureCount, 4);
    engine.DrawVertexBuffer();
    EXPECT_EQ(buffer.effectTextureCount, 0);
}

TEST_F(EffectBufferTest, MoreThanSixBindingsKeepSixReferences) {
    Build();
    ASSERT_EQ(buffer.BuildEffect(kDescription), nullptr);
    const TextureId id = MakeTexture(0);
    engine.BindTexture(id);
    // Eight bindings against a table of six: the count must stop at 6 instead of running past the
    // end of effectTextures.
    for (int i = 0; i < 8; ++i) buffer.BindEffectTexture("tex", id);
    EXPECT_EQ(buffer.effectTextureCount, 6);
    for (IDirect3DBaseTexture9* texture : buffer.effectTextures) EXPECT_NE(texture, nullptr);
    // Every reference taken is given back: the texture container's reference
    // is the only one left after the draw.
    engine.DrawVertexBuffer();
    // An exact count catches both errors: a reference taken for the seventh or eighth binding and
    // not given back would leave more than one.
    EXPECT_EQ(dynamic_cast<RecordingObjectBase*>(engine.textures->Lookup(id)->texture)->References(), 1u);
}

TEST_F(EffectBufferTest, LightmapsAreClampedAndAMissingOneBindsNone) {
    Build();
    ASSERT_EQ(buffer.BuildEffect(kDescription), nullptr);
    const uint8_t pixels[16] = {};
    // Created with flags 0, which for an ordinary texture means wrapping. The clamping checked
    // below therefore comes from the lightmap path and not from the entry.
    const int lightmap = engine.lightmaps->CreateTexture(2, 2, pixels, 2, 2, 0);
    buffer.BindEffectLightmap("lightmap", lightmap);
    EXPECT_EQ(Made(0)->textures["lightmap"], engine.lightmaps->Lookup(lightmap)->texture);
    EXPECT_EQ(Recorded()->SamplerState(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
    buffer.BindEffectLightmap("lightmap", lightmap + 1);
    EXPECT_EQ(Made(0)->textures["lightmap"], nullptr);
    // The missing lightmap takes a place in the table too, as a null entry, so the draw that
    // follows has to get past a null when it gives the references back.
    EXPECT_EQ(buffer.effectTextureCount, 2);
    engine.DrawVertexBuffer();
}

TEST_F(EffectBufferTest, BindingWithoutAnEffectDoesNothing) {
    Build();
    const size_t mark = rec.log.Mark();
    buffer.BindEffectTexture("tex", 0);
    buffer.BindEffectLightmap("lightmap", 0);
    // Equal marks mean that nothing at all was logged, neither a device call nor an effect call.
    EXPECT_EQ(rec.log.Mark(), mark);
    EXPECT_EQ(buffer.effectTextureCount, 0);
}

// LoggedEffect reads its number of passes from the compiled text, so the single BeginPass follows
// from the one pass of the technique chosen. The count of draws at the end rules out a second one.
TEST_F(EffectBufferTest, DrawRunsThePassesOfTheChosenTechnique) {
    Build();
    ASSERT_EQ(buffer.BuildEffect(kDescription), nullptr);
    const size_t mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    const std::vector<std::string> expected = {"effect1.Begin()",
                                               RenderStateCall(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE),
                                               "effect1.BeginPass(0)",
                                               "effect1.CommitChanges()",
                                               "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2)",
                                               "effect1.EndPass()",
                                               "effect1.End()"};
    EXPECT_TRUE(rec.log.InOrder(expected, mark)) << rec.log.Dump(mark);
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 1u);
}

namespace {

// The callbacks below are plain functions without state of their own, so they reach the test's
// list through this pointer. It must be set before Invoke, because they use it without a check.
std::vector<std::string>* gHookCalls = nullptr;

// Writes "which:entry,id", for example "2:7,1" for the third callback with entry 7 and id 1. The
// buffer is ignored, which lets the test pass null for it.
void Entry(int which, VertexBuffer*, int entry, int id) {
    gHookCalls->push_back(std::to_string(which) + ":" + std::to_string(entry) + "," + std::to_string(id));
}
// A callback is not told its position in the table, so there is one function for each position,
// and the number it passes on shows which was called.
void Entry0(VertexBuffer* b, int e, int id) { Entry(0, b, e, id); }
void Entry1(VertexBuffer* b, int e, int id) { Entry(1, b, e, id); }
void Entry2(VertexBuffer* b, int e, int id) { Entry(2, b, e, id); }
void Entry3(VertexBuffer* b, int e, int id) { Entry(3, b, e, id); }
void Final(VertexBuffer*, int a, int b, int c) {
    gHookCalls->push_back("final:" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c));
}

}  // namespace

TEST(DrawHook, CallsEachEntryInOrderThenTheFinalCallback) {
    std::vector<std::string> calls;
    gHookCalls = &calls;
    DrawHook hook;
    hook.final = Final;
    // No entry has been added yet, so only the final callback runs.
    hook.Invoke(nullptr, 1, 2, 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"final:1,2,3"}));

    calls.clear();
    hook.perEntry[0] = Entry0;
    hook.perEntry[1] = Entry1;
    hook.perEntry[2] = Entry2;
    hook.perEntry[3] = Entry3;
    hook.entries[0] = 7;
    hook.entries[1] = 9;
    hook.entryCount = 2;
    hook.Invoke(nullptr, 1, 2, 3);
    // All four callbacks run for entry 7 before entry 9 begins. Callbacks 0 and 2 get the first
    // number given to Invoke, and callbacks 1 and 3 the second; the final callback gets all three.
    EXPECT_EQ(calls, (std::vector<std::string>{"0:7,1", "1:7,2", "2:7,1", "3:7,2", "0:9,1", "1:9,2", "2:9,1", "3:9,2",
                                               "final:1,2,3"}));

    // Unset callbacks are skipped; a count past the table stops at its end.
    calls.clear();
    hook.perEntry[1] = hook.perEntry[3] = nullptr;
    hook.final = nullptr;
    hook.entryCount = 1000;
    hook.Invoke(nullptr, 4, 5, 6);
    // Callbacks 0 and 2 are still set, so each entry up to the table's limit adds two calls. Only
    // the number is checked, not the entry values.
    EXPECT_EQ(calls.size(), 2u * DrawHook::kMaxEntries);
    // The list is local to this test, so the pointer would dangle if it were kept.
    gHookCalls = nullptr;
}
