// Translation of vs.1.1 and ps.1.4 assembly texts into GLSL 1.20 shaders.
//
// A vertex shader becomes a GLSL vertex shader whose inputs v0..v14 are
// generic attributes at location register + 1 and whose constants are the
// uniform array vc[96]; it writes gl_Position through the layer's clip
// adjustment (pixel centres, render-target flip), oD0/oD1 clamped to 0..1,
// and oT0..oT7. A pixel shader becomes a GLSL fragment shader with the
// uniform array pc[8] (clamped to -1..1 when uploaded), samplers s0..s5 on the
// texture units of the same number, temporaries held in -8..8, and r0 as
// the colour.
#ifndef KESTRANE_D3D9_SHADERTRANSLATE_H
#define KESTRANE_D3D9_SHADERTRANSLATE_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrane::d3d9 {

enum class ShaderKind { Vertex, Pixel };

// What a vertex input register holds.
enum class InputUsage {
    None,
    Position,
    Position1,
    Normal,
    Normal1,
    Color0,
    Color1,
    TexCoord,
    BlendWeight,
    BlendIndices
};

struct ShaderInput {
    int reg = 0;
    InputUsage usage = InputUsage::None;
    int texCoordSet = 0;  // for TexCoord
};

struct ShaderConstantDefinition {
    int reg = 0;
    std::array<float, 4> value{};
};

struct TranslatedShader {
    ShaderKind kind = ShaderKind::Vertex;
    std::string glsl;
    std::vector<ShaderInput> inputs;                // vertex: registers read, with what they hold
    std::vector<ShaderConstantDefinition> defines;  // def lines: these registers hold fixed values
    uint32_t samplers = 0;                          // pixel: stages sampled (bit n = stage n)
    uint32_t texCoords = 0;                         // pixel: texture coordinate registers read
    int instructionCount = 0;
};

constexpr int kVertexConstants = 96;
constexpr int kPixelConstants = 8;
constexpr int kPixelShaderSamplers = 6;

// Parses and translates one assembly text ("vs.1.1" / "vs_1_1" or "ps.1.4" /
// "ps_1_4" first). False, with a message, when the text is no valid shader.
// When the text is a shader of another Direct3D version, or reaches
// constant registers past the 96 of vs.1.1, it is one the layer cannot run
// rather than a wrong text: *beyondLayer is then set, and out->kind says
// which kind of shader it is.
bool TranslateShader(const std::string& text, TranslatedShader* out, std::string* error, bool* beyondLayer = nullptr);

}  // namespace kestrane::d3d9

#endif
