// Shaders on the recording device: objects holding their token streams, the
// shaders bound and the float constants set.
#include <utility>

#include "RecordingLocal.h"

namespace {

// A shader's token stream ends with this token; streams longer than the cap
// without one are refused rather than read on.
constexpr DWORD kEndToken = 0x0000FFFF;
constexpr int kMaxTokens = 1 << 16;

// The high word of a shader's version token tells the kinds apart.
constexpr DWORD kVertexShaderKind = 0xFFFE;
constexpr DWORD kPixelShaderKind = 0xFFFF;

bool ShaderTokens(const DWORD* function, DWORD versionKind, std::vector<DWORD>* tokens) {
    if (function == nullptr || (function[0] >> 16) != versionKind) return false;
    for (int i = 0; i < kMaxTokens; ++i) {
        tokens->push_back(function[i]);
        if (function[i] == kEndToken) return true;
    }
    return false;
}

std::string ShaderText(const char* kind, const std::vector<DWORD>& tokens, bool valid) {
    if (!valid) return "invalid";
    DWORD version = tokens[0];
    return std::string(kind) + " " + std::to_string((version >> 8) & 0xff) + "." + std::to_string(version & 0xff) +
           ", " + std::to_string(tokens.size()) + " tokens";
}

std::string ConstantsText(const float* data, UINT count) {
    if (data == nullptr) return "null";
    std::string text = "[";
    for (UINT i = 0; i < count * 4; ++i) {
        if (i > 0) text += (i % 4 == 0) ? ", " : " ";
        text += FloatText(data[i]);
    }
    return text + "]";
}

void StoreConstants(std::map<UINT, std::vector<float>>& constants, UINT start, const float* data, UINT count) {
    for (UINT i = 0; i < count; ++i) constants[start + i].assign(data + 4 * i, data + 4 * i + 4);
}

}  // namespace

template <class Interface>
RecordingShader<Interface>::RecordingShader(RecordingDevice* device, const char* kind, std::vector<DWORD> tokens)
    : RecordingResource<Interface>(device, kind), tokens_(std::move(tokens)) {}

template class RecordingShader<IDirect3DVertexShader9>;
template class RecordingShader<IDirect3DPixelShader9>;

namespace {

// CreateVertexShader and CreatePixelShader: the shader keeps the tokens the
// check collected. kind names both the version in the log and the object.
template <class Interface>
HRESULT CreateShader(RecordingDevice* device, const char* method, const char* kind, DWORD versionKind,
                     const DWORD* function, Interface** shader) {
    if (device->LiveSession() == nullptr) return NothingCreated(shader);
    std::vector<DWORD> tokens;
    bool valid = ShaderTokens(function, versionKind, &tokens);
    return HandOutCreated(device, method, {ShaderText(kind, tokens, valid)}, valid && shader, valid, shader,
                          [&] { return new RecordingShader<Interface>(device, kind, std::move(tokens)); });
}

}  // namespace

HRESULT RecordingDevice::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
    return CreateShader(this, "CreateVertexShader", "vs", kVertexShaderKind, function, shader);
}

HRESULT RecordingDevice::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    return CreateShader(this, "CreatePixelShader", "ps", kPixelShaderKind, function, shader);
}

HRESULT RecordingDevice::SetVertexShader(IDirect3DVertexShader9* shader) {
    HRESULT hr = Record("SetVertexShader", {ObjectName(shader)}, D3D_OK);
    if (SUCCEEDED(hr)) vertexShader_ = shader;
    return hr;
}

HRESULT RecordingDevice::SetPixelShader(IDirect3DPixelShader9* shader) {
    HRESULT hr = Record("SetPixelShader", {ObjectName(shader)}, D3D_OK);
    if (SUCCEEDED(hr)) pixelShader_ = shader;
    return hr;
}

HRESULT RecordingDevice::SetConstants(const char* method, std::map<UINT, std::vector<float>>& constants, UINT registers,
                                      UINT startRegister, const float* constantData, UINT vector4fCount) {
    bool valid = constantData && static_cast<unsigned long long>(startRegister) + vector4fCount <= registers;
    HRESULT hr = Record(
        method,
        {std::to_string(startRegister), ConstantsText(constantData, vector4fCount), std::to_string(vector4fCount)},
        valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(hr) && valid) StoreConstants(constants, startRegister, constantData, vector4fCount);
    return hr;
}

HRESULT RecordingDevice::SetVertexShaderConstantF(UINT startRegister, const float* constantData, UINT vector4fCount) {
    RecordingSession* session = LiveSession();
    UINT registers = session ? session->profile.caps.MaxVertexShaderConst : 0;
    return SetConstants("SetVertexShaderConstantF", vertexConstants_, registers, startRegister, constantData,
                        vector4fCount);
}

HRESULT RecordingDevice::SetPixelShaderConstantF(UINT startRegister, const float* constantData, UINT vector4fCount) {
    // Pixel shaders up to 2.0 have 32 float constants (1.x only 8, which
    // Direct3D also accepts up to 32).
    return SetConstants("SetPixelShaderConstantF", pixelConstants_, 32, startRegister, constantData, vector4fCount);
}
