// Effects carried by vertex buffers: an effect description compiled once for
// the device's capabilities, created as a Direct3D effect with technique
// "T0", and the two texture hand-overs through stage 0. Also the draw hook
// of the grouped path and the effect factory every engine effect goes
// through.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EffectCompiler.h"
#include "Engine3D.h"
#include "EngineEffects.h"
#include "TextureContainer.h"
#include "VertexBuffer.h"

const char* const kEffectCreateError = "ERROR Create Effect";
const char* const kEffectNullError = "ERROR effect=NULL";

EffectFactory effectFactory = nullptr;

namespace {

const uint32_t kBaseCompileFlags = kCompileEffectText | kCompileDeclareInShader;  // 0x10002

uint32_t CompileFlagsFromCaps() {
    uint32_t flags = kBaseCompileFlags;
    if (EngineCaps::multiTexture) flags |= kCompileMultiTexture;
    if (EngineCaps::dot3) flags |= kCompileDot3;
    if (EngineCaps::pixelShader14) flags |= kCompilePixelShaders;
    return flags;
}

}  // namespace

HRESULT CreateEngineEffect(IDirect3DDevice9* device, const char* text, UINT length, ID3DXEffect** effect) {
    *effect = nullptr;
    HRESULT hr = effectFactory ? effectFactory(device, text, length, effect)
                               : D3DXCreateEffect(device, text, length, nullptr, nullptr, 0, nullptr, effect, nullptr);
    // A failure that still handed out an effect would leak it.
    if (FAILED(hr) && *effect) {
        (*effect)->Release();
        *effect = nullptr;
    }
    return hr;
}

const char* VertexBuffer::BuildEffect(const char* descriptionText) {
    Engine3D* owner = engine ? engine : defaultEngine;
    if (!effectDescription) {
        const uint32_t compileFlags = CompileFlagsFromCaps();
        effectDescription = CreateEffectDescription();
        ResetEffectDescription(effectDescription);
        if (owner && Engine3D::kEngineLogEnabled) owner->Log("READ SHADER");
        const bool compiled =
            CompileEffectDescription(effectDescription, descriptionText ? descriptionText : "", compileFlags);
        if (owner && Engine3D::kEngineLogEnabled) owner->Log("READ SHADER OK");
        // A description that does not compile would give shaders without the
        // refused lines: every message goes to the error stream, and no effect
        // is made, which shows as a failed creation.
        for (const std::string& line : EffectDescriptionErrorLines(effectDescription))
            std::fprintf(stderr, "%s\n", line.c_str());
        char* text = GetEffectDescriptionText(effectDescription);
        const UINT length = text ? UINT(std::strlen(text)) : 0;
        effect = nullptr;
        // Without a device or a text there is nothing to create: that is a
        // failed creation, not a crash.
        const HRESULT hr = compiled && device && text ? CreateEngineEffect(device, text, length, &effect) : E_FAIL;
        if (FAILED(hr) || !effect) {
            if (owner && Engine3D::kEngineLogEnabled) {
                owner->Log(FAILED(hr) ? "D3DXCE" : "Effect==NULL");
                if (text) owner->Log(text);
            }
            std::free(text);
            if (FAILED(hr)) {
                effect = nullptr;
                return kEffectCreateError;
            }
            return kEffectNullError;
        }
        effect->SetTechnique(effect->GetTechniqueByName("T0"));
        std::free(text);
    }
    flags |= kVbEffect;
    return nullptr;
}

void VertexBuffer::ReleaseEffectTextures() {
    for (IDirect3DBaseTexture9*& texture : effectTextures) {
        if (texture) texture->Release();
        texture = nullptr;
    }
    effectTextureCount = 0;
}

// Stage 0 now holds what is to go to the effect: a new reference to it goes
// into the next free slot, the effect gets it, and the engine's own stage-0
// binding is put back.
static void HandStage0ToEffect(VertexBuffer* buffer, Engine3D* owner, D3DXHANDLE parameter) {
    IDirect3DBaseTexture9* texture = nullptr;
    buffer->device->GetTexture(0, &texture);
    buffer->effect->SetTexture(parameter, texture);
    if (buffer->effectTextureCount >= 0 && buffer->effectTextureCount < 6) {
        buffer->effectTextures[buffer->effectTextureCount] = texture;
    } else if (texture) {
        // Six references are kept between two draws; a further one is handed
        // over and dropped at once rather than written past the slots.
        texture->Release();
    }
    if (owner->boundTexture[0] != kNoTextureBound) owner->BindTexture(owner->boundTexture[0]);
    if (buffer->effectTextureCount < 6) buffer->effectTextureCount += 1;
}

void VertexBuffer::BindEffectTexture(D3DXHANDLE parameter, int id) {
    Engine3D* owner = engine ? engine : defaultEngine;
    if (!effect || !device || !owner) return;
    if (id < 0) {
        const int target = -(id + 1);
        // Only the render targets the engine has; any other negative id leaves
        // stage 0 as it is.
        if (target < kRenderTargets) {
            device->SetTexture(0, owner->targetTexture[target]);
            device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
            device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
            device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        }
    } else if (TextureEntry* entry = owner->textures ? owner->textures->Lookup(id) : nullptr) {
        device->SetTexture(0, entry->texture);
        const DWORD address = entry->clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, entry->mipmapped ? D3DTEXF_LINEAR : D3DTEXF_NONE);
    }
    HandStage0ToEffect(this, owner, parameter);
}

void VertexBuffer::BindEffectLightmap(D3DXHANDLE parameter, int lightmapId) {
    Engine3D* owner = engine ? engine : defaultEngine;
    if (!effect || !device || !owner) return;
    if (lightmapId >= 0) {
        TextureEntry* entry = owner->lightmaps ? owner->lightmaps->Lookup(lightmapId) : nullptr;
        device->SetTexture(0, entry ? entry->texture : nullptr);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    HandStage0ToEffect(this, owner, parameter);
}

void DrawHook::Invoke(VertexBuffer* buffer, int a, int b, int c) {
    const int count = entryCount < kMaxEntries ? entryCount : kMaxEntries;
    for (int i = 0; i < count; ++i) {
        const int e = entries[i];
        if (perEntry[0]) perEntry[0](buffer, e, a);
        if (perEntry[1]) perEntry[1](buffer, e, b);
        if (perEntry[2]) perEntry[2](buffer, e, a);
        if (perEntry[3]) perEntry[3](buffer, e, b);
    }
    if (final) final(buffer, a, b, c);
}
