// An effect as its text declares it: parameters, techniques, passes and the
// state assignments of each pass, with the pass's shaders translated.
#ifndef KESTRANE_D3D9_EFFECTMODEL_H
#define KESTRANE_D3D9_EFFECTMODEL_H

#include "ShaderTranslate.h"

#include <d3d9.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrane::d3d9 {

enum class ParameterType { Texture, Matrix, Vector, Float, Dword, Int, Bool, String, Sampler };

struct Annotation {
    std::string type;
    std::string name;
    std::string value;  // as written
};

struct EffectParameter {
    std::string name;
    std::string semantic;
    ParameterType type = ParameterType::Float;
    int floats = 1;                            // floats of one element: 16 a matrix, 4 a vector, 1..4 the float types
    int elements = 0;                          // array length, 0 for a single value
    std::vector<float> values;                 // float types, elements x floats
    std::vector<int32_t> ints;                 // dword, int and bool types
    std::string text;                          // strings
    IDirect3DBaseTexture9* texture = nullptr;  // textures: a reference the effect holds
    std::vector<Annotation> annotations;
};

enum class StateGroup {
    Render,
    Stage,
    Sampler,
    Texture,
    VertexConstant,
    PixelConstant,
    VertexShader,
    PixelShader,
    Transform
};

// How a state's value words read.
enum class ValueKind {
    Dword,
    Float,
    Bool,
    ZEnable,
    Fill,
    Shade,
    Blend,
    Cull,
    Compare,
    StencilOp,
    BlendOp,
    TextureOp,
    TextureArg,
    TexCoordIndex,
    TransformFlags,
    Address,
    Filter,
    VertexBlend,
    MaterialSource,
    FogMode,
    ColorWrite
};

struct StateAssignment {
    StateGroup group = StateGroup::Render;
    DWORD type = 0;  // D3DRS_, D3DTSS_, D3DSAMP_, D3DTS_ code
    int index = 0;   // stage, sampler or first constant register
    int count = 0;   // constant registers (0: as many as the value holds)
    ValueKind kind = ValueKind::Dword;
    int parameter = -1;         // value from this parameter, else the fixed value
    DWORD value = 0;            // fixed value of render, stage and sampler states
    std::vector<float> floats;  // fixed constant values
    int shader = -1;            // shader states: index into the pass's shaders, -1 for NULL
};

struct EffectPass {
    std::string name;
    std::vector<Annotation> annotations;
    std::vector<StateAssignment> states;
    std::unique_ptr<TranslatedShader> vertexShader;  // null: fixed-function vertex processing
    std::unique_ptr<TranslatedShader> pixelShader;   // null: fixed-function texture stages
    bool setsVertexShader = false;                   // the pass names a vertex shader (possibly NULL)
    bool setsPixelShader = false;
    // Why the pass's vertex or pixel shader cannot run here; empty when it can.
    std::string unrunnableVertex;
    std::string unrunnablePixel;
};

struct EffectTechnique {
    std::string name;
    std::vector<Annotation> annotations;
    std::vector<EffectPass> passes;
};

struct EffectModel {
    std::vector<EffectParameter> parameters;
    std::vector<EffectTechnique> techniques;

    int FindParameter(std::string_view name) const;
};

// Parses an effect text; false with a message for a text that is not one.
bool ParseEffect(const char* text, size_t length, EffectModel* model, std::string* error);

// State names and value words (EffectStates.cpp). Names are looked up
// without regard to case; FindState leaves index and count to the caller.
bool FindState(const std::string& name, StateAssignment* state);
bool FindValueWord(ValueKind kind, const std::string& word, DWORD* value);

}  // namespace kestrane::d3d9

#endif
