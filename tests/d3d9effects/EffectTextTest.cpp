// Reading effect texts and assembling their shaders, without a window: what
// the engine's texts declare, and that broken texts are refused, never
// crashed on.
#include "EffectModel.h"
#include "EffectTestFiles.h"
#include "RecordingDevice.h"
#include "ShaderCases.h"
#include "ShaderTranslate.h"

#include <d3dx9.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace kestrane::d3d9;

namespace {

bool Parse(const std::string& text, EffectModel* model, std::string* error) {
    return ParseEffect(text.c_str(), static_cast<size_t>(text.size()), model, error);
}

// Returns the first assignment that matches group, type and index, or null. The index is the stage
// or the first register; for textures and shader constants the callers pass type 0, since group
// and index are enough. The pointer leads into the pass, so it is good only while the model lives
// and its states are not changed.
const StateAssignment* FindAssignment(const EffectPass& pass, StateGroup group, DWORD type, int index = 0) {
    for (const StateAssignment& s : pass.states)
        if (s.group == group && s.type == type && s.index == index) return &s;
    return nullptr;
}

TEST(EffectText, GoldenAndEngineTextsRead) {
    for (const std::string& path : ValidEffectFiles()) {
        SCOPED_TRACE(path);
        const std::string text = ReadTextFile(path);
        // ReadTextFile gives "" for a file it cannot read, so a wrong path stops here instead of
        // looking like a parser failure.
        ASSERT_FALSE(text.empty());
        EffectModel model;
        std::string error;
        EXPECT_TRUE(Parse(text, &model, &error)) << error;
        EXPECT_FALSE(model.techniques.empty());
    }
}

// Checks one compiled text in detail: the parameters in the order declared, then in the second
// pass a state word, a texture binding, a matrix binding, a literal constant and the inputs of the
// vertex shader.
TEST(EffectText, CompilerOutputKeepsParametersPassesAndBindings) {
    EffectModel model;
    std::string error;
    ASSERT_TRUE(Parse(ReadTextFile(std::string(KESTRANE_TEST_DATA_DIR) + "/fxcompiler/intro_ray.fx"), &model, &error))
        << error;
    const struct {
        const char* name;
        ParameterType type;
    } expected[] = {{"tex", ParameterType::Texture},     {"WORLD", ParameterType::Matrix},
                    {"VIEWPROJ", ParameterType::Matrix}, {"longueur", ParameterType::Vector},
                    {"Light", ParameterType::Vector},    {"Decal", ParameterType::Vector}};
    // The sizes are compared with ASSERT because the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(model.parameters.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(model.parameters[i].name, expected[i].name);
        EXPECT_EQ(model.parameters[i].type, expected[i].type);
    }
    ASSERT_EQ(model.techniques.size(), 1u);
    EXPECT_EQ(model.techniques[0].name, "T0");
    ASSERT_EQ(model.techniques[0].passes.size(), 2u);
    const EffectPass& pass = model.techniques[0].passes[1];
    EXPECT_EQ(pass.name, "P1");
    const StateAssignment* cull = FindAssignment(pass, StateGroup::Render, D3DRS_CULLMODE);
    ASSERT_NE(cull, nullptr);
    EXPECT_EQ(cull->value, static_cast<DWORD>(D3DCULL_CW));
    const StateAssignment* texture = FindAssignment(pass, StateGroup::Texture, 0, 0);
    ASSERT_NE(texture, nullptr);
    // A binding is kept as the index of the parameter, the same number that FindParameter returns.
    EXPECT_EQ(texture->parameter, model.FindParameter("tex"));
    const StateAssignment* world = FindAssignment(pass, StateGroup::VertexConstant, 0, 0);
    ASSERT_NE(world, nullptr);
    // A matrix fills four registers, so the assignment at register 0 covers c0 to c3 and is found
    // under its first register only.
    EXPECT_EQ(world->count, 4);
    EXPECT_EQ(world->parameter, model.FindParameter("WORLD"));
    // A constant written out in the text carries its numbers in floats instead of pointing to a
    // parameter.
    const StateAssignment* half = FindAssignment(pass, StateGroup::VertexConstant, 0, 13);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->floats, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    ASSERT_NE(pass.vertexShader, nullptr);
    EXPECT_EQ(pass.pixelShader, nullptr);
    // dcl_position v0, dcl_normal v3, dcl_texcoord0 v7: all three are read.
    ASSERT_EQ(pass.vertexShader->inputs.size(), 3u);
    EXPECT_EQ(pass.vertexShader->inputs[0].usage, InputUsage::Position);
    EXPECT_EQ(pass.vertexShader->inputs[1].usage, InputUsage::Normal);
    EXPECT_EQ(pass.vertexShader->inputs[2].usage, InputUsage::TexCoord);
    EXPECT_EQ(pass.vertexShader->inputs[2].texCoordSet, 0);
}

TEST(EffectText, StateWordsParameterValuesAndSyntaxVariants) {
    // Keywords, state names and value words appear in mixed case on purpose, along with a
    // semantic, annotations, hexadecimal and decimal numbers, an f suffix, flags joined by a bar,
    // and a semicolon after the technique.
    const std::string text =
        "/* block comment */ float4 tint : DIFFUSE < string UIName = \"Tint\"; float UIMin = 0; > = {1, 0.5, 0, 1};\n"
        "dword coord = 1;  bool flag = true;  float factor = 0.25f;\n"
        "technique Main < int order = 2; > {\n"
        "  pass One {\n"
        "    zenable = FALSE;  StencilPass = incr;  SrcBlend = invSrcAlpha;\n"
        "    ColorArg1[2] = Texture | Complement;  TexCoordIndex[1] = <coord>;\n"
        "    AlphaRef = 0x80;  TweenFactor = 0.5;  TextureFactor = 4294967295;  VertexBlend = 1Weights;\n"
        "    Zbias = 0x10;\n"
        "    VertexShader = NULL;  PixelShader = NULL;\n"
        "  }\n"
        "};\n";
    EffectModel model;
    std::string error;
    ASSERT_TRUE(Parse(text, &model, &error)) << error;
    const EffectParameter& tint = model.parameters[model.FindParameter("tint")];
    EXPECT_EQ(tint.semantic, "DIFFUSE");
    EXPECT_EQ(tint.annotations.size(), 2u);
    EXPECT_EQ(tint.values, (std::vector<float>{1.0f, 0.5f, 0.0f, 1.0f}));
    // A bool is stored among the ints, while the float below goes to values; reading the wrong
    // list would find nothing there.
    EXPECT_EQ(model.parameters[model.FindParameter("flag")].ints[0], 1);
    EXPECT_EQ(model.parameters[model.FindParameter("factor")].values[0], 0.25f);
    const EffectPass& pass = model.techniques[0].passes[0];
    // The values are compared as the DWORDs a device takes. TweenFactor 0.5 becomes its float
    // bits, 0x3f000000. Zbias 0x10 is 16, and -16 / 65536 is minus 2 to the power -12, whose bits
    // are 0xb9800000. TextureFactor is the largest number that fits into 32 bits.
    const struct {
        StateGroup group;
        DWORD type;
        int index;
        DWORD value;
    } expected[] = {
        {StateGroup::Render, D3DRS_ZENABLE, 0, 0},
        {StateGroup::Render, D3DRS_STENCILPASS, 0, D3DSTENCILOP_INCR},
        {StateGroup::Render, D3DRS_SRCBLEND, 0, D3DBLEND_INVSRCALPHA},
        {StateGroup::Stage, D3DTSS_COLORARG1, 2, D3DTA_TEXTURE | D3DTA_COMPLEMENT},
        {StateGroup::Render, D3DRS_ALPHAREF, 0, 0x80},
        {StateGroup::Render, D3DRS_TWEENFACTOR, 0, 0x3f000000},
        {StateGroup::Render, D3DRS_TEXTUREFACTOR, 0, 0xffffffffu},
        {StateGroup::Render, D3DRS_VERTEXBLEND, 0, D3DVBF_1WEIGHTS},
        // Direct3D 8's integer depth bias as Direct3D 9's float: -16 / 65536.
        {StateGroup::Render, D3DRS_DEPTHBIAS, 0, 0xb9800000u},
    };
    for (const auto& e : expected) {
        const StateAssignment* s = FindAssignment(pass, e.group, e.type, e.index);
        ASSERT_NE(s, nullptr) << e.type;
        EXPECT_EQ(s->value, e.value) << e.type;
    }
    // A bound state is checked apart from the table, since it has a parameter and no fixed value
    // to compare.
    const StateAssignment* index = FindAssignment(pass, StateGroup::Stage, D3DTSS_TEXCOORDINDEX, 1);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->parameter, model.FindParameter("coord"));
    // The flag separates a pass that sets the shader to NULL from one that does not mention it;
    // the shader pointer is null in both.
    EXPECT_TRUE(pass.setsVertexShader);
    EXPECT_EQ(pass.vertexShader, nullptr);
}

TEST(EffectText, DeclarationsWithoutTechniqueRead) {
    // What the compiler writes when no technique suits the device.
    EffectModel model;
    std::string error;
    ASSERT_TRUE(Parse("TEXTURE tex;\nMATRIX WORLD;\n\n", &model, &error)) << error;
    EXPECT_EQ(model.parameters.size(), 2u);
    EXPECT_TRUE(model.techniques.empty());
}

// Texts the parser must refuse outright. Several sit just past a limit: pixel constant 8 where
// registers 0 to 7 exist, four vertex constants from register 95 where 95 is the last, and five
// numbers for a float4. A shader that is well formed but cannot run does not belong here; it is
// accepted and reported on the pass.
const char* const kBrokenTexts[] = {
    "TEXTURE tex",
    "MATRIX;",
    "FLOATY x;",
    "TEXTURE a; TEXTURE a;",
    "TEXTURE t = 3;",
    "float4 v = {1, 2, 3, 4, 5};",
    "float v[0];",
    "float4 v < string s = \"open; >;",
    "TECHNIQUE T0 { PASS P0 { CullMode = Ccw; }",
    "TECHNIQUE T0 { PASS P0 { CullMode = Ccw; ",
    "TECHNIQUE T0 { CullMode = Ccw; }",
    "TECHNIQUE T0 { PASS P0 { CullMode = Sideways; } }",
    "TECHNIQUE T0 { PASS P0 { CullMode = ; } }",
    "TECHNIQUE T0 { PASS P0 { CullMode Ccw; } }",
    "TECHNIQUE T0 { PASS P0 { CullMode = Ccw } }",
    "TECHNIQUE T0 { PASS P0 { Frobnicate = 1; } }",
    "TECHNIQUE T0 { PASS P0 { AlphaRef = 99999999999; } }",
    "TECHNIQUE T0 { PASS P0 { AlphaRef = 1.5; } }",
    "TECHNIQUE T0 { PASS P0 { ColorOp[16] = Disable; } }",
    "TECHNIQUE T0 { PASS P0 { ColorOp[x] = Disable; } }",
    "TECHNIQUE T0 { PASS P0 { Texture[0] = <missing>; } }",
    "MATRIX m; TECHNIQUE T0 { PASS P0 { Texture[0] = <m>; } }",
    "TEXTURE t; TECHNIQUE T0 { PASS P0 { AlphaRef = <t>; } }",
    "TECHNIQUE T0 { PASS P0 { Texture[0] = tex; } }",
    "TECHNIQUE T0 { PASS P0 { VertexShaderConstant4[95] = {1,2,3,4,5,6,7,8}; } }",
    "TECHNIQUE T0 { PASS P0 { VertexShaderConstant9[0] = {1,2,3,4}; } }",
    "TECHNIQUE T0 { PASS P0 { PixelShaderConstant1[8] = {1,2,3,4}; } }",
    "TECHNIQUE T0 { PASS P0 { VertexShaderConstant1[0] = {}; } }",
    "TECHNIQUE T0 { PASS P0 { VertexShader = asm { vs.1.1\nmov oPos, v0\n } } }",
    "TECHNIQUE T0 { PASS P0 { VertexShader = asm { vs.1.1\nmov oPos, v0\n ",
    "TECHNIQUE T0 { PASS P0 { VertexShader = asm { mov oPos, v0\n }; } }",
    "TECHNIQUE T0 { PASS P0 { VertexShader = asm { ps.1.4\nmov r0, v0\n }; } }",
    "TECHNIQUE T0 { PASS P0 { PixelShader = asm { vs.1.1\nmov oPos, v0\n }; } }",
    "TECHNIQUE T0 { PASS P0 { VertexShader = decl { stream 0; { } asm { vs.1.1\n }; } }",
    "TECHNIQUE T0 { PASS P0 { VertexShader = compile vs_1_1 main(); } }",
    "TECHNIQUE T0 { PASS P0 { VertexShader = NULL; VertexShader = NULL; } }",
    "TECHNIQUE T0 { PASS P0 { PixelShader = decl { } asm { ps.1.4\n }; } }",
    "}}}}",
    "<<<",
    "\"unterminated",
    "TECHNIQUE T0 { PASS P0 { CullMode = Ccw; } } trailing",
};

TEST(EffectText, BrokenTextsAreRefusedWithAMessage) {
    // Model and message are new for each text, so nothing left by one refusal can satisfy the
    // checks of the next.
    for (const char* text : kBrokenTexts) {
        EffectModel model;
        std::string error;
        EXPECT_FALSE(Parse(text, &model, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// Puts the version line in front of each body and compares the outcome with the table's verdict. A
// refusal must also explain itself. The checks are EXPECT, so one bad case does not hide the rest.
void CheckShaders(const char* version, const ShaderCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const std::string text = std::string(version) + "\n" + cases[i].body + "\n";
        TranslatedShader shader;
        std::string error;
        EXPECT_EQ(TranslateShader(text, &shader, &error), cases[i].valid) << cases[i].body << "\n" << error;
        if (!cases[i].valid) {
            EXPECT_FALSE(error.empty()) << cases[i].body;
        }
    }
}

// Shaders of other Direct3D versions, and vs.1.1 constants past the 96 the
// layer gives, are well formed but beyond the layer: the effect is made and
// the pass says why it cannot run (its technique then does not validate).
// A text that is wrong stays refused.
TEST(EffectText, ShadersBeyondTheLayerMakeAnEffectThatSaysWhy) {
    // The flag tells which of the two shaders is concerned. m4x4 reads four registers in a row, so
    // starting at c94 it needs c94 to c97 and leaves the range after c95, although the register
    // written in the text is within it.
    const struct {
        const char* shader;
        bool vertex;
    } beyond[] = {
        {"VertexShader = asm { vs.2.0\nmov oPos, v0\n };", true},
        {"VertexShader = asm { vs_3_0\nmov oPos, v0\n };", true},
        {"VertexShader = asm { vs.1.1\nmov oPos, c100\n };", true},
        {"VertexShader = asm { vs.1.1\nm4x4 oPos, v0, c94\n };", true},
        {"VertexShader = asm { vs.1.1\ndef c96, 1, 1, 1, 1\nmov oPos, v0\n };", true},
        {"PixelShader = asm { ps.2.0\nmov oC0, c0\n };", false},
        {"PixelShader = asm { ps.1.1\nmov r0, v0\n };", false},
    };
    for (const auto& b : beyond) {
        const std::string text = std::string("TECHNIQUE T0 { PASS P0 { ") + b.shader + " } }";
        EffectModel model;
        std::string error;
        ASSERT_TRUE(Parse(text, &model, &error)) << text << ": " << error;
        const EffectPass& pass = model.techniques[0].passes[0];
        // The two comparisons together require a reason on the shader concerned and none on the
        // other.
        EXPECT_EQ(pass.unrunnableVertex.empty(), !b.vertex) << text;
        EXPECT_EQ(pass.unrunnablePixel.empty(), b.vertex) << text;
        // No shader is kept on the pass, so code that runs it has to look at the reason to tell
        // this case from a shader set to NULL.
        EXPECT_EQ(pass.vertexShader, nullptr) << text;
        EXPECT_EQ(pass.pixelShader, nullptr) << text;
    }
    // These look similar but are mistakes in any version: there is no vs.9.9, a vertex shader
    // stands in the pixel shader's place, ps.1.4 ends at c7 and vs.1.1 at r11. A pixel constant
    // out of range is thus refused, while a vertex constant out of range is only beyond the layer.
    const char* wrong[] = {
        "TECHNIQUE T0 { PASS P0 { VertexShader = asm { vs.9.9\nmov oPos, v0\n }; } }",
        "TECHNIQUE T0 { PASS P0 { PixelShader = asm { vs.2.0\nmov oPos, v0\n }; } }",
        "TECHNIQUE T0 { PASS P0 { PixelShader = asm { ps.1.4\nmov r0, c8\n }; } }",
        "TECHNIQUE T0 { PASS P0 { VertexShader = asm { vs.1.1\nmov oPos, r12\n }; } }",
    };
    for (const char* text : wrong) {
        EffectModel model;
        std::string error;
        EXPECT_FALSE(Parse(text, &model, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(ShaderText, VertexShaderForms) { CheckShaders("vs.1.1", kVertexShaderCases, kVertexShaderCaseCount); }

TEST(ShaderText, PixelShaderForms) { CheckShaders("ps.1.4", kPixelShaderCases, kPixelShaderCaseCount); }

TEST(ShaderText, DeclarationsOrFixedRegistersSayWhatInputsHold) {
    TranslatedShader declared;
    std::string error;
    ASSERT_TRUE(
        TranslateShader("vs_1_1\ndcl_texcoord2 v0\ndcl_color1 v9\nmov oT0, v0\nmov oD1, v9\n", &declared, &error))
        << error;
    ASSERT_EQ(declared.inputs.size(), 2u);
    // With dcl lines the declaration decides and the register number means nothing: v0 holds
    // texture coordinate set 2 here, although without declarations it would be the position.
    EXPECT_EQ(declared.inputs[0].usage, InputUsage::TexCoord);
    EXPECT_EQ(declared.inputs[0].texCoordSet, 2);
    EXPECT_EQ(declared.inputs[1].usage, InputUsage::Color1);
    // Without declarations: v1 and v4 are the second stream of a tween, v8 the second set.
    TranslatedShader fixed;
    ASSERT_TRUE(TranslateShader("vs.1.1\nadd r0, v0, v1\nadd r1, v3, v4\nmov oT0, v8\nmov oD0, v5\n", &fixed, &error))
        << error;
    // The inputs are listed by register, not in the order of use: the text reads v8 before v5, yet
    // the colour of v5 comes first. Registers the shader does not read, such as v2, are left out.
    const InputUsage expected[] = {InputUsage::Position, InputUsage::Position1, InputUsage::Normal,
                                   InputUsage::Normal1,  InputUsage::Color0,    InputUsage::TexCoord};
    ASSERT_EQ(fixed.inputs.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(fixed.inputs[i].usage, expected[i]) << i;
    EXPECT_EQ(fixed.inputs[5].texCoordSet, 1);
}

// Golden texts cut, bitten and scribbled on: every variant is either read or
// refused, and nothing reads past the text.
TEST(EffectText, DamagedTextsNeverCrash) {
    // A fixed seed, with the generator's raw numbers reduced by %, gives the same damage on every
    // platform, so a failure can be repeated. The standard's distributions would not promise that.
    std::mt19937 random(20261218);
    for (const std::string& path : ValidEffectFiles()) {
        const std::string original = ReadTextFile(path);
        // This must stop the test, because the size is the divisor in the loop below and must not
        // be zero.
        ASSERT_FALSE(original.empty());
        for (int round = 0; round < 300; ++round) {
            std::string text = original;
            const size_t at = random() % text.size();
            // Four kinds of damage take turns, 75 rounds each for a file: a cut that may leave
            // nothing at all, a loss of one to eight characters, a printable character (32 to 126)
            // written over another, and one of 13 punctuation marks inserted.
            switch (round % 4) {
            case 0:
                text.resize(at);
                break;
            case 1:
                text.erase(at, 1 + random() % 8);
                break;
            case 2:
                text[at] = static_cast<char>(32 + random() % 95);
                break;
            default:
                text.insert(at, 1, "{}<>;=[]\",.-+"[random() % 13]);
                break;
            }
            // Exactly the bytes of the text, with no terminating zero behind them.
            std::vector<char> bytes(text.begin(), text.end());
            EffectModel model;
            std::string error;
            // ParseEffect is called directly because the Parse helper passes a string's buffer,
            // whose terminating zero would hide a read past the end.
            const bool ok = ParseEffect(bytes.data(), bytes.size(), &model, &error);
            // Success and message must agree: a text that was read leaves no message, and a
            // refused one leaves some.
            EXPECT_EQ(ok, error.empty());
        }
    }
}

// Shader lines put together from the assembly's own pieces at random: each
// text is assembled or refused, never crashed on.
TEST(ShaderText, RandomLinesNeverCrash) {
    // Commas and line ends are listed twice to make them more frequent. The pieces are joined
    // without separators, so a space appears only when it is drawn, and run-together words such as
    // "movr0" are part of the test.
    static const char* const kPieces[] = {"mov",        "add",  "mad",       "m4x4",  "dp3",  "texld",
                                          "texcrd",     "lrp",  "cnd",       "phase", "def",  "dcl_texcoord3",
                                          "mul_x2_sat", "+",    "r0",        "r5",    "r11",  "r12",
                                          "c0",         "c95",  "c[a0.x+3]", "c[",    "a0.x", "v0",
                                          "v14",        "t0",   "oPos",      "oD0",   "oT7",  ".xyzw",
                                          ".x",         ".rgb", ".q",        "_bx2",  "_dw",  "-",
                                          "1-",         ",",    ",",         " ",     "1.5",  "0x10",
                                          "\n",         "\n",   ";",         "//",    "[",    "]"};
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        // Odd rounds build vertex shaders and even ones pixel shaders, 1500 of each, with 1 to 24
        // pieces after the version line.
        std::string text = round % 2 ? "vs.1.1\n" : "ps.1.4\n";
        const int pieces = 1 + static_cast<int>(random() % 24);
        for (int i = 0; i < pieces; ++i) text += kPieces[random() % std::size(kPieces)];
        TranslatedShader shader;
        std::string error;
        if (TranslateShader(text, &shader, &error)) {
            // An accepted text must have produced GLSL; success with an empty result counts as a
            // failure.
            EXPECT_FALSE(shader.glsl.empty()) << text;
        } else {
            EXPECT_FALSE(error.empty()) << text;
        }
    }
}

// Effects need a device that can run them: on a recording device creation must fail cleanly, even
// for a text that parses.
TEST(EffectCreation, RecordingDeviceIsRefused) {
    RecordingSession rec;
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_FLIP;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferWidth = 64;
    parameters.BackBufferHeight = 64;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device),
              D3D_OK);
    const std::string text = ReadTextFile(std::string(KESTRANE_TEST_DATA_DIR) + "/fxcompiler/intro_env.fx");
    // Both outputs start as pointers that are not null and are not dereferenced, so the checks
    // below can see them being cleared.
    ID3DXEffect* effect = reinterpret_cast<ID3DXEffect*>(&rec);
    ID3DXBuffer* errors = reinterpret_cast<ID3DXBuffer*>(&rec);
    // The text is one of the valid files, so the refusal is due to the device. That is also why no
    // error buffer is expected: there is nothing to report about the text.
    EXPECT_LT(D3DXCreateEffect(device, text.c_str(), static_cast<UINT>(text.size()), nullptr, nullptr, 0, nullptr,
                               &effect, &errors),
              0);
    EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(errors, nullptr);
    // Missing arguments fail the same way.
    effect = reinterpret_cast<ID3DXEffect*>(&rec);
    EXPECT_LT(D3DXCreateEffect(nullptr, text.c_str(), 10, nullptr, nullptr, 0, nullptr, &effect, nullptr), 0);
    EXPECT_EQ(effect, nullptr);
    EXPECT_LT(D3DXCreateEffect(device, nullptr, 10, nullptr, nullptr, 0, nullptr, &effect, nullptr), 0);
    // With nowhere to put the effect the call must return an error instead of writing through the
    // null pointer.
    EXPECT_LT(D3DXCreateEffect(device, text.c_str(), 10, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
    device->Release();
    d3d->Release();
}

}  // namespace
