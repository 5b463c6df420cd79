// Effects on the OpenGL device: creation from the texts the engine hands
// over, techniques and their validity, parameters set by name, the order of
// the pass calls, and the device state put back after End.
#include "EffectDescription.h"
#include "EffectGlFixture.h"
#include "EffectTestFiles.h"

#include <D3D9Testing.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class EffectGlTest : public EffectGlFixture {};

// Runs the listed texts through the full cycle: create, validate, select, draw. DrawThrough draws
// with whichever technique SetTechnique chose last, so the selection has to come before it. An
// invalid technique fails here even when the search above finds T0.
TEST_F(EffectGlTest, EngineTextsCreateAndRunEveryPassOfEveryValidTechnique) {
    for (const std::string& path : ValidEffectFiles()) {
        SCOPED_TRACE(path);
        ID3DXEffect* effect = Create(ReadTextFile(path));
        ASSERT_NE(effect, nullptr);
        D3DXHANDLE first = nullptr;
        ASSERT_EQ(effect->FindNextValidTechnique(nullptr, &first), D3D_OK);
        EXPECT_STREQ(first, "T0");  // this context runs every technique of these texts
        // GetTechnique returns null for the first index past the end, which ends the loop without
        // a separate count.
        for (UINT t = 0; effect->GetTechnique(t); ++t) {
            D3DXHANDLE technique = effect->GetTechnique(t);
            EXPECT_EQ(effect->ValidateTechnique(technique), D3D_OK) << technique;
            ASSERT_EQ(effect->SetTechnique(technique), D3D_OK);
            Clear(0xff000000);
            DrawThrough(effect);
        }
    }
}

// What the engine does with an effect description: compile it for the
// device's capabilities and hand the text over.
class CompiledEffectGlTest : public EffectGlFixture {
protected:
    // Runs a description through the compiler and creates an effect from the text it returns. The
    // checks are EXPECT rather than ASSERT because gtest's ASSERT macros return without a value
    // and cannot stand in a function that returns a pointer. The result is null when no text came
    // out or creation failed, so callers assert on it before use.
    ID3DXEffect* Compile(const char* name, uint32_t flags) {
        const std::string description = ReadTextFile(std::string(KESTRANE_TEST_DATA_DIR) + "/fxcompiler/" + name);
        EXPECT_FALSE(description.empty());
        EffectDescription compiler;
        compiler.Reset();
        compiler.Compile(description.c_str(), flags);
        char* text = compiler.GetEffectText();
        EXPECT_NE(text, nullptr);
        if (!text) return nullptr;
        ID3DXEffect* effect = nullptr;
        std::string errors;
        // The text is copied into a string for the call, so the buffer from GetEffectText can be
        // freed straight afterwards.
        EXPECT_EQ(TryCreate(std::string(text, std::strlen(text)), &effect, &errors), D3D_OK) << errors;
        std::free(text);
        compiler.Free();
        return effect;
    }
};

// With the engine's flags the inputs are declared by dcl lines; without
// 0x10000 by the stream block, the registers keeping their fixed meaning.
constexpr uint32_t kCompileFlags[] = {0x10002 | 0x800 | 0x1000 | 0x2000, 0x2 | 0x800 | 0x1000 | 0x2000};

// Two descriptions times two flag sets gives four compiled effects, and the trace names the
// combination that failed.
TEST_F(CompiledEffectGlTest, LiveCompilerOutputCreates) {
    for (uint32_t flags : kCompileFlags) {
        for (const char* name : {"intro_env.fxd", "intro_ray.fxd"}) {
            SCOPED_TRACE(std::string(name) + " flags " + std::to_string(flags));
            ID3DXEffect* effect = Compile(name, flags);
            ASSERT_NE(effect, nullptr);
            // A missing T0 fails here too: GetTechniqueByName would return null, and SetTechnique
            // refuses null.
            EXPECT_EQ(effect->SetTechnique(effect->GetTechniqueByName("T0")), D3D_OK);
            DrawThrough(effect);
        }
    }
}

// The environment effect maps the world normal's x and y from -1..1 to the
// texture's 0..1: the texel drawn names the normal that reached the shader.
TEST_F(CompiledEffectGlTest, EnvironmentEffectSamplesWhereTheNormalPoints) {
    // The texels run red, green in the first row and blue, white in the second. A normal of (-0.5,
    // -0.5) maps to -0.5 * 0.5 + 0.5 = 0.25 on both axes, the centre of the red texel; (0.5, -0.5)
    // maps to (0.75, 0.25), the centre of the green one. Sampling at centres keeps filtering from
    // mixing in a neighbour.
    IDirect3DTexture9* quarters = MakeTexture(2, 2, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff});
    struct Vertex {
        float position[3], normal[3], uv[2];
    };
    const struct {
        float nx, ny;
        Rgba expected;
    } cases[] = {{-0.5f, -0.5f, {255, 0, 0, 255}},
                 {0.5f, -0.5f, {0, 255, 0, 255}},
                 {-0.5f, 0.5f, {0, 0, 255, 255}},
                 {0.5f, 0.5f, {255, 255, 255, 255}}};
    for (uint32_t flags : kCompileFlags) {
        ID3DXEffect* effect = Compile("intro_env.fxd", flags);
        ASSERT_NE(effect, nullptr);
        ASSERT_EQ(effect->SetTechnique("T0"), D3D_OK);
        // A world matrix that turns the normal half a turn about z, seen
        // through an identity view and projection.
        D3DXMATRIX world, identity;
        D3DXMatrixIdentity(&world);
        D3DXMatrixIdentity(&identity);
        // With x and y negated by this matrix, the vertices carry -nx and -ny and the shader
        // should arrive at nx and ny. If WORLD did not reach the normal, the first case would
        // sample at (0.75, 0.75) and draw white instead of red. The normal's z of 0.7 gives it a
        // length of about 0.995, so normalising it hardly moves the sample.
        world(0, 0) = -1.0f;
        world(1, 1) = -1.0f;
        ASSERT_EQ(effect->SetMatrix("WORLD", &world), D3D_OK);
        ASSERT_EQ(effect->SetMatrix("VIEWPROJ", &identity), D3D_OK);
        ASSERT_EQ(effect->SetTexture("tex", quarters), D3D_OK);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.nx) + ", " + std::to_string(c.ny) + " flags " + std::to_string(flags));
            // Drawn with the turn undone on the positions so the quad still covers the window.
            const Vertex quad[4] = {{{1, 1, 0.5f}, {-c.nx, -c.ny, 0.7f}, {0, 0}},
                                    {{1, -1, 0.5f}, {-c.nx, -c.ny, 0.7f}, {0, 0}},
                                    {{-1, -1, 0.5f}, {-c.nx, -c.ny, 0.7f}, {0, 0}},
                                    {{-1, 1, 0.5f}, {-c.nx, -c.ny, 0.7f}, {0, 0}}};
            // The effect tests and writes depth.
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
            // The format must match Vertex: 12 bytes of position, 12 of normal and 8 of texture
            // coordinates, 32 in all, which is also the stride passed to the draw.
            device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
            UINT passes = 0;
            ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
            effect->BeginPass(0);
            device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex));
            effect->EndPass();
            effect->End();
            EXPECT_TRUE(Near(Pixel(32, 32), c.expected));
        }
    }
}

// Creation from a bad text must fail, clear the output pointer and leave a message. The texts fail
// at different depths: an unknown state word, a register that does not exist inside an assembled
// shader, and a declaration that stops after its type.
TEST_F(EffectGlTest, MalformedTextFailsWithMessageAndNoEffect) {
    const char* const texts[] = {
        "TECHNIQUE T0 { PASS P0 { CullMode = Sideways; } }",
        "TECHNIQUE T0 { PASS P0 { VertexShader = asm { vs.1.1\nmov r99, v0\n }; } }",
        "TEXTURE",
    };
    for (const char* text : texts) {
        // Any pointer that is not null will do here, since it is not dereferenced: it shows that a
        // failed creation writes null instead of leaving the caller's value alone.
        ID3DXEffect* effect = reinterpret_cast<ID3DXEffect*>(this);
        std::string errors;
        // Failing HRESULT values are negative, so the test accepts any error code rather than a
        // particular one.
        EXPECT_LT(TryCreate(text, &effect, &errors), 0) << text;
        EXPECT_EQ(effect, nullptr);
        EXPECT_FALSE(errors.empty());
    }
    // The length given counts: a text cut before its end is read as cut.
    const std::string whole = "TEXTURE tex;";
    ID3DXEffect* effect = nullptr;
    // Eight bytes of the text are "TEXTURE ", a type without a name. The bytes behind them would
    // complete a good declaration, so code that read on to the terminating zero would wrongly
    // succeed.
    EXPECT_LT(D3DXCreateEffect(device, whole.c_str(), 8, nullptr, nullptr, 0, nullptr, &effect, nullptr), 0);
    EXPECT_EQ(effect, nullptr);
}

// The order matters to the tests below. TooManyStages comes first so that the search has something
// to skip and the default technique is one that does not validate. It uses stage 9, while Direct3D
// has texture stages 0 to 7. FixedFunction also names stage 9 but only disables it, which asks
// nothing of the device.
const char* const kTechniques = "texture tex;\n"
                                "technique TooManyStages { pass P0 { ColorOp[9] = Modulate; } }\n"
                                "technique FixedFunction { pass P0 { ColorOp[0] = Modulate; ColorOp[9] = Disable; } }\n"
                                "technique Shaders { pass P0 { PixelShader = asm { ps.1.4\nmov r0, v0\n }; } }\n";

// Walks the techniques with FindNextValidTechnique, then checks how handles and the current
// technique behave. An invalid technique does not stop the effect from being created; it only
// fails validation and is passed over by the search.
TEST_F(EffectGlTest, TechniqueValidityDecidesWhichIsFound) {
    ID3DXEffect* effect = Create(kTechniques);
    ASSERT_NE(effect, nullptr);
    EXPECT_LT(effect->ValidateTechnique("TooManyStages"), 0);
    EXPECT_EQ(effect->ValidateTechnique("FixedFunction"), D3D_OK);
    EXPECT_LT(effect->ValidateTechnique("Nothing"), 0);
    D3DXHANDLE found = nullptr;
    ASSERT_EQ(effect->FindNextValidTechnique(nullptr, &found), D3D_OK);
    EXPECT_STREQ(found, "FixedFunction");
    // The same variable is the starting point and the result, so the handle passed in has to be
    // read before the output is written.
    ASSERT_EQ(effect->FindNextValidTechnique(found, &found), D3D_OK);
    EXPECT_STREQ(found, "Shaders");
    // Nothing valid follows the last technique: the call fails and the handle becomes null, so a
    // loop may test either one.
    EXPECT_LT(effect->FindNextValidTechnique(found, &found), 0);
    EXPECT_EQ(found, nullptr);
    // Handles are the names, compared by value as well.
    D3DXHANDLE byName = effect->GetTechniqueByName("Shaders");
    ASSERT_NE(byName, nullptr);
    // Technique names are matched with their case, unlike the state names and keywords of the
    // text.
    EXPECT_EQ(effect->GetTechniqueByName("shaders"), nullptr);
    // Three techniques have the indices 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(effect->GetTechnique(3), nullptr);
    EXPECT_STREQ(effect->GetCurrentTechnique(), "TooManyStages");  // the first, until one is set
    EXPECT_EQ(effect->SetTechnique(byName), D3D_OK);
    // This compares pointers, not characters: the effect must report the very handle it gave out.
    EXPECT_EQ(effect->GetCurrentTechnique(), byName);
    EXPECT_LT(effect->SetTechnique("Nothing"), 0);
    EXPECT_LT(effect->SetTechnique(nullptr), 0);
    // Neither refused call above may disturb the selection made before.
    EXPECT_EQ(effect->GetCurrentTechnique(), byName);
}

// Walks the states an effect can be in: idle, between Begin and End, and inside a pass. Each call
// is tried where it is not allowed, and the proper sequence must still work after the refusals.
TEST_F(EffectGlTest, PassCallsOutOfOrderFail) {
    ID3DXEffect* effect = Create(kTechniques);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->SetTechnique("FixedFunction"), D3D_OK);
    // Nothing has begun yet, so the calls that need an open Begin or an open pass fail, although a
    // valid technique is selected.
    EXPECT_LT(effect->BeginPass(0), 0);
    EXPECT_LT(effect->CommitChanges(), 0);
    EXPECT_LT(effect->EndPass(), 0);
    EXPECT_LT(effect->End(), 0);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 1u);
    // Between Begin and End a second Begin is refused, and so is a change of technique, because
    // the passes being run belong to the technique that was current at Begin.
    EXPECT_LT(effect->Begin(&passes, 0), 0);
    EXPECT_LT(effect->SetTechnique("Shaders"), 0);
    // FixedFunction has one pass, so index 1 is out of range. The CommitChanges after it shows
    // that the refused BeginPass left no pass open.
    EXPECT_LT(effect->BeginPass(1), 0);
    EXPECT_LT(effect->CommitChanges(), 0);
    EXPECT_EQ(effect->BeginPass(0), D3D_OK);
    // Passes do not nest: the open one has to be ended first.
    EXPECT_LT(effect->BeginPass(0), 0);
    EXPECT_EQ(effect->EndPass(), D3D_OK);
    EXPECT_EQ(effect->End(), D3D_OK);
    // An effect without techniques (the compiler's text when none suits).
    ID3DXEffect* empty = Create("TEXTURE tex;\nMATRIX WORLD;\n");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetTechniqueByName("T0"), nullptr);
    // The effect itself is created, but with no technique there is nothing to begin and the search
    // finds nothing. The handle below starts as a value that is not null so that its clearing can
    // be seen.
    EXPECT_LT(empty->Begin(&passes, 0), 0);
    D3DXHANDLE found = reinterpret_cast<D3DXHANDLE>(this);
    EXPECT_LT(empty->FindNextValidTechnique(nullptr, &found), 0);
    EXPECT_EQ(found, nullptr);
}

// One parameter per kind of setter, most of them bound to a state through angle brackets; the
// matrix m is bound to nothing and serves the type checks. Stage 0 selects the diffuse colour and
// the vertex shader copies c4 into it, so the colour drawn is the tint and not the texture or the
// vertex colour.
const char* const kParameters =
    "DWORD transparent;\n"
    "DWORD coord = 1;\n"
    "float tween;\n"
    "bool flag;\n"
    "vector tint;\n"
    "matrix m;\n"
    "texture tex;\n"
    "technique T0 { pass P0 {\n"
    "  AlphaBlendEnable = <transparent>;\n"
    "  TexCoordIndex[0] = <coord>;\n"
    "  TweenFactor = <tween>;\n"
    "  SpecularEnable = <flag>;\n"
    "  Texture[0] = <tex>;\n"
    "  ColorOp[0] = SelectArg1; ColorArg1[0] = Diffuse; AlphaOp[0] = SelectArg1; AlphaArg1[0] = Diffuse;\n"
    "  VertexShaderConstant1[4] = <tint>;\n"
    "  VertexShader = asm {\nvs.1.1\ndcl_position v0\nmov oPos, v0\nmov oD0, c4\n};\n"
    "} }\n";

// The odd starting value makes a query that writes nothing fail the comparison, where 0 could pass
// for a state that is off.
DWORD State(IDirect3DDevice9* device, D3DRENDERSTATETYPE state) {
    DWORD value = 0xdeadbeef;
    device->GetRenderState(state, &value);
    return value;
}

// Sets the parameters before Begin, reads the device inside the pass to see that they arrived,
// changes two of them while the pass is open, and draws. Calls that must be refused come last.
TEST_F(EffectGlTest, ParametersSetByNameReachTheirStates) {
    ID3DXEffect* effect = Create(kParameters);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->SetInt("transparent", 1), D3D_OK);
    ASSERT_EQ(effect->SetFloat("tween", 0.25f), D3D_OK);
    ASSERT_EQ(effect->SetBool("flag", TRUE), D3D_OK);
    // The null parent asks for a top-level parameter. The handle and the plain names used above
    // are interchangeable as arguments to the setters.
    D3DXHANDLE tint = effect->GetParameterByName(nullptr, "tint");
    ASSERT_NE(tint, nullptr);
    const D3DXVECTOR4 red = {1.0f, 0.0f, 0.0f, 1.0f};
    ASSERT_EQ(effect->SetVector(tint, &red), D3D_OK);
    IDirect3DTexture9* texture = MakeTexture(1, 1, {0xff00ff00});
    ASSERT_EQ(effect->SetTexture("tex", texture), D3D_OK);

    UINT passes = 0;
    Clear(0xff000000);
    device->SetFVF(kModelFvf);
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(effect->BeginPass(0), D3D_OK);
    EXPECT_EQ(State(device, D3DRS_ALPHABLENDENABLE), 1u);
    // A float parameter reaches a render state as its bit pattern: 0.25 is 2 to the power -2,
    // which is 0x3e800000, not a number converted to an integer.
    EXPECT_EQ(State(device, D3DRS_TWEENFACTOR), 0x3e800000u);
    EXPECT_EQ(State(device, D3DRS_SPECULARENABLE), 1u);
    DWORD index = 0;
    device->GetTextureStageState(0, D3DTSS_TEXCOORDINDEX, &index);
    // The test does not set coord, so this 1 is the default written in the text.
    EXPECT_EQ(index, 1u);
    IDirect3DBaseTexture9* bound = nullptr;
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, texture);
    // GetTexture hands out a reference of its own, which has to be given back.
    if (bound) bound->Release();
    // Changed inside the pass: CommitChanges sends what depends on parameters.
    ASSERT_EQ(effect->SetInt("transparent", 0), D3D_OK);
    const D3DXVECTOR4 blue = {0.0f, 0.0f, 1.0f, 1.0f};
    ASSERT_EQ(effect->SetVector(tint, &blue), D3D_OK);
    // Still the old value: setting a parameter inside an open pass only stores it, and the device
    // sees it at CommitChanges.
    EXPECT_EQ(State(device, D3DRS_ALPHABLENDENABLE), 1u);
    ASSERT_EQ(effect->CommitChanges(), D3D_OK);
    EXPECT_EQ(State(device, D3DRS_ALPHABLENDENABLE), 0u);
    // The vertex colour is 0 at all four corners, so the blue pixel can come only from c4. Red
    // there would mean that the tint sent by BeginPass was still in place.
    const ModelVertex quad[4] = {
        {-1, -1, 0.5f, 0, 0, 0}, {-1, 1, 0.5f, 0, 0, 0}, {1, 1, 0.5f, 0, 0, 0}, {1, -1, 0.5f, 0, 0, 0}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ModelVertex));
    effect->EndPass();
    effect->End();
    EXPECT_TRUE(Near(Pixel(32, 32), {0, 0, 255, 255}));

    // Wrong names and wrong types are refused and change nothing.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_LT(effect->SetInt("missing", 1), 0);
    EXPECT_LT(effect->SetMatrix("transparent", &identity), 0);
    EXPECT_LT(effect->SetTexture("m", texture), 0);
    EXPECT_LT(effect->SetVector("m", &red), 0);
    EXPECT_LT(effect->SetFloat("tex", 1.0f), 0);
    EXPECT_LT(effect->SetVector("tint", nullptr), 0);
    // The accepted call shows that m can be set, so the refusals above are about the type and not
    // the parameter.
    EXPECT_EQ(effect->SetMatrix("m", &identity), D3D_OK);
    EXPECT_EQ(effect->GetParameterByName(nullptr, "missing"), nullptr);
    EXPECT_EQ(effect->GetParameterByName(tint, "x"), nullptr);
}

// The flags passed to Begin, and which groups of device state should be back after End. Texture
// stage states and the bound texture go with the render states; sampler states are judged
// separately.
struct SavedCase {
    const char* name;
    DWORD flags;
    bool renderStatesBack;
    bool samplerStatesBack;
};

// Puts known values on the device, lets two passes overwrite them, and checks after End what came
// back under the three saving modes.
TEST_F(EffectGlTest, EndPutsBackWhatBeginSaved) {
    const SavedCase cases[] = {{"saved", 0, true, true},
                               {"not saved", D3DXFX_DONOTSAVESTATE, false, false},
                               {"samplers not saved", D3DXFX_DONOTSAVESAMPLERSTATE, true, false}};
    IDirect3DTexture9* before = MakeTexture(1, 1, {0xffffffff});
    IDirect3DTexture9* tex1 = MakeTexture(1, 1, {0xff0000ff});
    IDirect3DTexture9* tex2 = MakeTexture(1, 1, {0xff00ff00});
    ID3DXEffect* effect = Create(ReadTextFile(std::string(EFFECT_TEST_DIR) + "/two_texture.fx"));
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->SetTechnique("T1"), D3D_OK);
    ASSERT_EQ(effect->SetTexture("tex1", tex1), D3D_OK);
    ASSERT_EQ(effect->SetTexture("tex2", tex2), D3D_OK);
    // Coordinate set 0 differs from the 1 put on the device in the loop below, so a restored value
    // can be told from one the effect left.
    ASSERT_EQ(effect->SetInt("coord0", 0), D3D_OK);
    ASSERT_EQ(effect->SetInt("coord1", 0), D3D_OK);
    for (const SavedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting values are set again for every case because the "not saved" one leaves the
        // effect's own values behind. They differ from what the effect sets, otherwise a missing
        // restore would not show.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetTexture(0, before);
        Clear(0xff000000);
        device->SetFVF(kModelFvf);
        const ModelVertex quad[4] = {{-1, -1, 0.5f, 0xffffffff, 0, 0},
                                     {-1, 1, 0.5f, 0xffffffff, 0, 0},
                                     {1, 1, 0.5f, 0xffffffff, 0, 0},
                                     {1, -1, 0.5f, 0xffffffff, 0, 0}};
        UINT passes = 0;
        ASSERT_EQ(effect->Begin(&passes, c.flags), D3D_OK);
        ASSERT_EQ(passes, 2u);
        for (UINT p = 0; p < passes; ++p) {
            effect->BeginPass(p);
            device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ModelVertex));
            effect->EndPass();
        }
        // Pass 1 is the last one applied: stage 0 selects tex2, blended One + One.
        EXPECT_EQ(State(device, D3DRS_ALPHABLENDENABLE), 1u);
        // The blend state checked above is still the effect's after the last EndPass; putting
        // state back is the work of End alone.
        EXPECT_EQ(effect->End(), D3D_OK);
        // Blue from pass 0 plus green from pass 1.
        EXPECT_TRUE(Near(Pixel(32, 32), {0, 255, 255, 255}));

        DWORD colorOp = 0, texCoordIndex = 0, addressU = 0, minFilter = 0;
        device->GetTextureStageState(0, D3DTSS_COLOROP, &colorOp);
        device->GetTextureStageState(0, D3DTSS_TEXCOORDINDEX, &texCoordIndex);
        device->GetSamplerState(0, D3DSAMP_ADDRESSU, &addressU);
        device->GetSamplerState(0, D3DSAMP_MINFILTER, &minFilter);
        IDirect3DBaseTexture9* bound = nullptr;
        device->GetTexture(0, &bound);
        if (c.renderStatesBack) {
            EXPECT_EQ(State(device, D3DRS_ALPHABLENDENABLE), 0u);
            EXPECT_EQ(State(device, D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
            EXPECT_EQ(State(device, D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
            EXPECT_EQ(colorOp, static_cast<DWORD>(D3DTOP_ADD));
            EXPECT_EQ(texCoordIndex, 1u);
            EXPECT_EQ(bound, before);
        } else {
            // Nothing was saved, so the values of pass 1 remain, down to the texture bound to
            // stage 0.
            EXPECT_EQ(State(device, D3DRS_ALPHABLENDENABLE), 1u);
            EXPECT_EQ(State(device, D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
            EXPECT_EQ(colorOp, static_cast<DWORD>(D3DTOP_SELECTARG1));
            EXPECT_EQ(bound, tex2);
        }
        if (c.samplerStatesBack) {
            EXPECT_EQ(addressU, static_cast<DWORD>(D3DTADDRESS_CLAMP));
            EXPECT_EQ(minFilter, static_cast<DWORD>(D3DTEXF_POINT));
        } else {
            // Wrap and linear were written by the effect, since the device held clamp and point
            // when Begin was called.
            EXPECT_EQ(addressU, static_cast<DWORD>(D3DTADDRESS_WRAP));
            EXPECT_EQ(minFilter, static_cast<DWORD>(D3DTEXF_LINEAR));
        }
        // In the "not saved" case this is tex2, and keeping the reference would raise the count
        // checked at the end.
        if (bound) bound->Release();
    }
    // The effect holds one reference of its own on each texture it was given,
    // and the device one on what it binds.
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    // AddRef followed by Release reads the count without changing it. The 2 is the reference from
    // creation plus the effect's, as the device's binding has been cleared.
    tex2->AddRef();
    EXPECT_EQ(tex2->Release(), 2u);
}

// The engine draws indexed triangles from vertex buffers, tweened ones from
// two streams through a declaration: the shader's inputs read both streams
// at the base vertex given.
TEST_F(EffectGlTest, BufferedStreamsFeedTheShaderInputs) {
    // The shader halves the sum of the two positions. The factor of 0.5 also matters for w: a
    // FLOAT3 input is filled up with w = 1, so the sum has w = 2 and c0 brings it back to 1. The
    // texture coordinates become the colour, which shows that v7 is read as well.
    ID3DXEffect* effect = Create("technique T0 { pass P0 {\n"
                                 "ColorOp[0] = SelectArg1; ColorArg1[0] = Diffuse;\n"
                                 "VertexShaderConstant1[0] = {0.5, 0.5, 0.5, 0.5};\n"
                                 "VertexShader = asm {\nvs.1.1\ndcl_position0 v0\ndcl_position1 v1\ndcl_texcoord0 v7\n"
                                 "add r0, v0, v1\nmul oPos, r0, c0\nmov oD0, v7\n};\n} }\n");
    ASSERT_NE(effect, nullptr);
    struct Vertex {
        float position[3], normal[3], uv[2];
    };
    // Stream 0 holds four unused vertices, then the quad's left half-window;
    // stream 1 the same quad moved right: the average covers the middle.
    std::vector<Vertex> first(8, Vertex{{9, 9, 0}, {0, 0, 1}, {0, 0}});
    // The vertices in front are parked at (9, 9), far outside the view. A draw that ignored the
    // base vertex in both streams would collapse to one point and leave the window black.
    std::vector<Vertex> second(8, Vertex{{9, 9, 0}, {0, 0, 1}, {0, 0}});
    const float xs[4] = {-1, -1, 0, 0}, ys[4] = {-1, 1, 1, -1};
    // Corner 0 has x = -1.5 in stream 0 and 0.5 in stream 1, which average to -0.5; corner 2 has
    // -0.5 and 1.5, which average to 0.5. The y values are -0.5 and 0.5 in both streams.
    for (int i = 0; i < 4; ++i) {
        first[4 + i] = {{xs[i] - 0.5f, ys[i] * 0.5f, 0.5f}, {0, 0, 1}, {1, 0.5f}};
        second[4 + i] = {{xs[i] + 1.5f, ys[i] * 0.5f, 0.5f}, {0, 0, 1}, {1, 0.5f}};
    }
    IDirect3DVertexBuffer9* buffers[2] = {};
    for (int s = 0; s < 2; ++s) {
        // The format argument is 0 because the vertex declaration further down describes the
        // layout.
        ASSERT_EQ(device->CreateVertexBuffer(8 * sizeof(Vertex), 0, 0, D3DPOOL_MANAGED, &buffers[s], nullptr), D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(buffers[s]->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, (s == 0 ? first : second).data(), 8 * sizeof(Vertex));
        buffers[s]->Unlock();
    }
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
    // The indices count from 0 and rely on the base vertex of the draw: adding 4 turns them into
    // vertices 4 to 7, the filled half of both buffers.
    const WORD quad[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(data, quad, sizeof quad);
    indices->Unlock();
    // Offsets 0, 12 and 24 follow Vertex. Stream 1 repeats position and normal under usage index
    // 1, which is what dcl_position1 asks for. The normals are declared but not read by this
    // shader, and that must not upset the binding of the others.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
                                          {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                          {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 1},
                                          {1, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 1},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, buffers[0], 0, sizeof(Vertex));
    device->SetStreamSource(1, buffers[1], 0, sizeof(Vertex));
    device->SetIndices(indices);
    Clear(0xff000000);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    effect->BeginPass(0);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
    effect->EndPass();
    effect->End();
    // Everything is unbound before the Release calls, so the device does not go on referring to
    // objects the test gives up.
    device->SetVertexDeclaration(nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetStreamSource(1, nullptr, 0, 0);
    device->SetIndices(nullptr);
    declaration->Release();
    indices->Release();
    buffers[0]->Release();
    buffers[1]->Release();
    // The average spans x -0.5..0.5 and y -0.5..0.5: the middle half of the
    // window, in the colour of the texture coordinates (1, 0.5, 0, 1).
    const Rgba colour = {255, 128, 0, 255}, black = {0, 0, 0, 255};
    // The middle half of the 64-pixel window runs from 16 to 48: 18 and 45 lie just inside it, 14
    // and 50 just outside. Had both inputs read stream 0, the quad would have ended at x = -0.5
    // and this centre pixel would be black.
    EXPECT_TRUE(Near(Pixel(32, 32), colour));
    EXPECT_TRUE(Near(Pixel(18, 18), colour));
    EXPECT_TRUE(Near(Pixel(45, 45), colour));
    EXPECT_TRUE(Near(Pixel(14, 32), black));
    EXPECT_TRUE(Near(Pixel(50, 32), black));
    EXPECT_TRUE(Near(Pixel(32, 14), black));
    EXPECT_TRUE(Near(Pixel(32, 50), black));
}

// Draws with shaders, then without the effect, and expects the device to be back on the fixed
// function. The shaders ignore the green vertex colour and output red from c0, so the two paths
// cannot be mistaken for each other.
TEST_F(EffectGlTest, FixedFunctionDrawsAgainAfterEnd) {
    ID3DXEffect* effect = Create("technique T0 { pass P0 {\n"
                                 "ColorOp[0] = SelectArg1; ColorArg1[0] = Diffuse;\n"
                                 "VertexShader = asm {\nvs.1.1\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\n};\n"
                                 "PixelShader = asm {\nps.1.4\nmov r0, v0\n};\n"
                                 "VertexShaderConstant1[0] = {1, 0, 0, 1};\n} }\n");
    ASSERT_NE(effect, nullptr);
    Clear(0xff000000);
    DrawThrough(effect, 0xff00ff00);
    EXPECT_TRUE(Near(Pixel(32, 32), {255, 0, 0, 255}));
    // Without the effect the same quad goes through the fixed function: its
    // vertex colour (with the identity transforms, clip space is model space).
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetFVF(kModelFvf);
    const ModelVertex quad[4] = {{-1, -1, 0.5f, 0xff00ff00, 0, 0},
                                 {-1, 1, 0.5f, 0xff00ff00, 0, 0},
                                 {1, 1, 0.5f, 0xff00ff00, 0, 0},
                                 {1, -1, 0.5f, 0xff00ff00, 0, 0}};
    // Green shows that the vertex colour is used again; a program left bound after End would draw
    // red a second time.
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ModelVertex));
    EXPECT_TRUE(Near(Pixel(32, 32), {0, 255, 0, 255}));
}

// Takes an effect through a lost device, a Reset and a rebuilt OpenGL context, and draws after
// both recoveries. The parameters are set once, before the loss, so the pixels also show that
// their values survive.
TEST_F(EffectGlTest, SurvivesDeviceLossResetAndANewContext) {
    ID3DXEffect* effect =
        Create("vector colour;\ntexture tex;\n"
               "technique T0 { pass P0 {\n"
               "Texture[0] = <tex>;\n"
               "VertexShaderConstant1[0] = <colour>;\n"
               "VertexShader = asm {\nvs.1.1\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\nmov oT0, c0\n};\n"
               "PixelShader = asm {\nps.1.4\ntexld r0, t0\nmul r0, r0, v0\n};\n} }\n");
    ASSERT_NE(effect, nullptr);
    const D3DXVECTOR4 colour = {0.0f, 1.0f, 1.0f, 1.0f};
    ASSERT_EQ(effect->SetVector("colour", &colour), D3D_OK);
    ASSERT_EQ(effect->SetTexture("tex", MakeTexture(1, 1, {0xffffff00})), D3D_OK);
    D3D9ForceDeviceLoss(device, 1);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(effect->OnLostDevice(), D3D_OK);
    // The two queries must come in this order: the first reports the device lost, the next that it
    // may be reset.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DPRESENT_PARAMETERS params = EffectWindowParameters(kWidth, kHeight);
    ASSERT_EQ(device->Reset(&params), D3D_OK);  // the effect holds nothing that blocks a reset
    EXPECT_EQ(effect->OnResetDevice(), D3D_OK);
    D3DXHANDLE technique = nullptr;
    ASSERT_EQ(effect->FindNextValidTechnique(nullptr, &technique), D3D_OK);
    ASSERT_EQ(effect->SetTechnique(technique), D3D_OK);
    // Reset brought Direct3D's defaults back.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Clear(0xff000000);
    DrawThrough(effect);
    // Yellow texture times cyan diffuse.
    EXPECT_TRUE(Near(Pixel(32, 32), {0, 255, 0, 255}));
    // SDL may replace the OpenGL context on a new video mode: the programs
    // come back with the device's other objects.
    D3D9RebuildContextForTesting();
    Clear(0xff000000);
    // No call to the effect comes between the rebuild and this draw, so the technique, the
    // parameters and the texture must all still hold.
    DrawThrough(effect);
    EXPECT_TRUE(Near(Pixel(32, 32), {0, 255, 0, 255}));
}

// An empty pass is enough here, as only reference counts are checked. AddRef returning 2 means
// that a new effect starts with the caller's reference alone.
TEST_F(EffectGlTest, ReferencesOnEffectAndDevice) {
    ID3DXEffect* effect = Create("technique T0 { pass P0 { } }");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->AddRef(), 2u);
    EXPECT_EQ(effect->Release(), 1u);
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(effect->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    // The device counts the caller's reference, the effect's and this one.
    EXPECT_EQ(owner->Release(), 2u);
    EXPECT_LT(effect->GetDevice(nullptr), 0);
}

}  // namespace
