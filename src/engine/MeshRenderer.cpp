// The mesh renderer: the engine's one entry point for drawing geometry.
// It binds the buffer's vertex stream in the Direct3D layout of its vertex
// format, sets the texture stage and material state the format needs, and
// draws the index list directly, through the buffer's own effect, or
// through one of the built-in effects: grouped buffers (GroupedBuffer.cpp),
// two-texture and environment-mapped buffers (BuiltinEffectTwoTexture.cpp),
// shadow volumes (BuiltinEffectShadow.cpp) and the bump, lightmap and
// displacement groups (BuiltinEffectBump.cpp).

#include "Engine3D.h"

#include <Process.h>

#include "EngineEffects.h"
#include "EngineLocal.h"
#include "TextureContainer.h"
#include "VertexBuffer.h"

namespace {

constexpr int kLitFormat = 5;
constexpr int kLitBlendFormat = 37;
constexpr int kTweenStride = 32;
constexpr float kDefaultPower = 20.0f;

// Fixed-function tweening: position, normal and uv of the buffer on stream
// 0, and of its first morph frame on stream 1. The vertex-shader variant
// leaves out the last element.
const D3DVERTEXELEMENT9 kTweenElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 1},
    {1, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 1},
    {1, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
};
const D3DVERTEXELEMENT9 kDeclarationEnd = D3DDECL_END();

void SetSampler1Wrap(IDirect3DDevice9* device) {
    device->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
}

D3DCOLORVALUE Colour(const float* rgba) { return {rgba[0], rgba[1], rgba[2], rgba[3]}; }

// Triangles the buffer can draw: its index count, kept within what its
// index buffer holds, in whole triangles.
UINT TrianglesToDraw(const VertexBuffer* buffer) {
    int indices = buffer->indexCount < buffer->indexCapacity ? buffer->indexCount : buffer->indexCapacity;
    return indices > 0 ? UINT(indices / 3) : 0;
}

UINT VerticesToDraw(const VertexBuffer* buffer) {
    int vertices = buffer->vertexCount < buffer->vertexCapacity ? buffer->vertexCount : buffer->vertexCapacity;
    return vertices > 0 ? UINT(vertices) : 0;
}

}  // namespace

void Engine3D::SetTweenStreams(VertexBuffer* buffer, int declaration) {
    if (!vertexDeclarations[declaration]) {
        D3DVERTEXELEMENT9 elements[7];
        const int count = declaration == 0 ? 6 : 5;
        for (int i = 0; i < count; ++i) elements[i] = kTweenElements[i];
        elements[count] = kDeclarationEnd;
        device->CreateVertexDeclaration(elements, &vertexDeclarations[declaration]);
    }
    device->SetVertexDeclaration(vertexDeclarations[declaration]);
    IDirect3DVertexBuffer9* frame = buffer->frames && buffer->frameCount > 0 ? buffer->frames[0] : nullptr;
    if (declaration == 0) {
        device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_TWEENING);
        device->SetRenderState(D3DRS_TWEENFACTOR, engine_detail::FloatBits(buffer->tweenFactor));
    }
    device->SetStreamSource(0, buffer->vertexBuffer, 0, kTweenStride);
    device->SetStreamSource(1, frame, 0, kTweenStride);
}

void Engine3D::SetMaterialFromBoundTexture() { SetMaterialForTexture(boundTexture[0]); }

void Engine3D::SetMaterialForTexture(TextureId id) {
    D3DMATERIAL9 material = {};
    const TextureEntry* entry = id >= 0 && textures ? textures->Lookup(id) : nullptr;
    if (entry && entry->material) {
        material.Ambient = Colour(entry->material->ambient);
        material.Diffuse = Colour(entry->material->diffuse);
        material.Specular = Colour(entry->material->specular);
        material.Power = float(entry->material->power);
    } else {
        material.Ambient = material.Diffuse = material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
        material.Power = kDefaultPower;
    }
    device->SetMaterial(&material);
}

void Engine3D::SetVertexStream(VertexBuffer* buffer) {
    const int format = buffer->format;
    const int base = format & 15;
    // Layouts 8 and 40 exist only in the tables: the previous stream stays.
    if (base == 8 || VertexStride(format) == 0) return;
    // A layout without texture coordinates draws with no texture.
    if (base == 2) device->SetTexture(0, nullptr);
    device->SetStreamSource(0, buffer->vertexBuffer, 0, VertexStride(format));
    device->SetFVF(VertexFvf(format));
    if (format == kLitFormat) {
        if (buffer->flags & kVbShadowVolume) return;
        if (buffer->flags & kVbMorph) SetTweenStreams(buffer, 0);
        SetMaterialFromBoundTexture();
    } else if (format == kLitBlendFormat) {
        SetMaterialFromBoundTexture();
    } else if (base == 7 || base == 9) {
        SetSampler1Wrap(device);
    }
}

void Engine3D::DrawIndexedDirect(VertexBuffer* buffer) {
    // A buffer the device refused, or one with no whole triangle to draw
    // (a planar shadow with no face kept), draws nothing.
    if (!buffer->vertexBuffer || !buffer->indexBuffer || TrianglesToDraw(buffer) == 0) return;
    device->SetIndices(buffer->indexBuffer);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, VerticesToDraw(buffer), 0, TrianglesToDraw(buffer));
}

Engine3D::DrawRange Engine3D::WholeBufferRange(const VertexBuffer* buffer) const {
    DrawRange range;
    range.vertexCount = VerticesToDraw(buffer);
    range.triangles = TrianglesToDraw(buffer);
    return range;
}

bool Engine3D::GroupRange(const VertexBuffer* buffer, const FaceGroup* group, DrawRange* range) const {
    const int indices = buffer->indexCount < buffer->indexCapacity ? buffer->indexCount : buffer->indexCapacity;
    const int vertices = int(VerticesToDraw(buffer));
    if (group->firstIndex < 0 || group->endIndex > indices || group->endIndex - group->firstIndex < 3) return false;
    range->startIndex = UINT(group->firstIndex);
    range->triangles = UINT((group->endIndex - group->firstIndex) / 3);
    if (group->endVertex < 0) {
        range->minVertex = 0;
        range->vertexCount = UINT(vertices);
    } else {
        if (group->minVertex < 0 || group->endVertex > vertices || group->endVertex <= group->minVertex) return false;
        range->minVertex = UINT(group->minVertex);
        range->vertexCount = UINT(group->endVertex - group->minVertex);
    }
    return true;
}

void Engine3D::DrawRangeCall(const DrawRange& range) {
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, range.minVertex, range.vertexCount, range.startIndex,
                                 range.triangles);
}

void Engine3D::RunEffectPasses(ID3DXEffect* effect, const DrawRange& range, bool stencilReplace) {
    UINT passes = 0;
    if (FAILED(effect->Begin(&passes, 0))) return;
    for (UINT pass = 0; pass < passes; ++pass) {
        if (stencilReplace) {
            device->SetRenderState(D3DRS_STENCILPASS, pass + 1 == passes ? D3DSTENCILOP_REPLACE : D3DSTENCILOP_KEEP);
        }
        effect->BeginPass(pass);
        effect->CommitChanges();
        DrawRangeCall(range);
        effect->EndPass();
    }
    effect->End();
}

bool Engine3D::CreateBuiltinEffect(ID3DXEffect** slot, const char* text, size_t length) {
    ID3DXEffect* effect = nullptr;
    if (FAILED(CreateEngineEffect(device, text, UINT(length), &effect)) || !effect) {
        *slot = nullptr;
        return false;
    }
    *slot = effect;
    return true;
}

// The first technique the device validates becomes the effect's; an effect
// without one is released, so that its slot is empty and the next draw that
// needs it tries again.
bool Engine3D::ChooseFirstValidTechnique(ID3DXEffect** slot) {
    D3DXHANDLE technique = nullptr;
    if (FAILED((*slot)->FindNextValidTechnique(nullptr, &technique)) || !technique) {
        (*slot)->Release();
        *slot = nullptr;
        return false;
    }
    (*slot)->SetTechnique(technique);
    return true;
}

void Engine3D::ReleaseRendererScratch() {
    for (IDirect3DBaseTexture9*& texture : rendererScratch) {
        if (texture) texture->Release();
        texture = nullptr;
    }
}

void Engine3D::DrawThroughOwnEffect(VertexBuffer* buffer, bool stencilReplace) {
    VertexBuffer* owner = rendererSwitch ? rendererSwitch : buffer;
    ID3DXEffect* effect = owner->effect;
    if (!effect) return;
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    if (buffer->flags & kVbMorph) {
        device->SetFVF(VertexFvf(kLitFormat));
        SetTweenStreams(buffer, 1);
    }
    if (buffer->vertexBuffer && buffer->indexBuffer) {
        device->SetIndices(buffer->indexBuffer);
        RunEffectPasses(effect, WholeBufferRange(buffer), stencilReplace);
    }
    // Textures handed to an effect last for one draw.
    owner->ReleaseEffectTextures();
    device->SetVertexDeclaration(nullptr);
}

void Engine3D::EndOfDrawResets(VertexBuffer* buffer) {
    if (buffer->format == kLitFormat && (buffer->flags & kVbMorph) && !(buffer->flags & kVbShadowVolume)) {
        device->SetVertexDeclaration(nullptr);
    }
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    D3D9RestoreStageBlend(device, 1);
}

void Engine3D::DrawVertexBuffer() {
    VertexBuffer* buffer = currentVertexBuffer;
    if (!buffer) return;
    // Once the game is asked to end, the frame under way draws nothing more:
    // the software driver compiles a shader for each new state at its first
    // draw, and on a loaded machine the first menu frame's compiles alone
    // outlasted the grace the request leaves. That frame is the last.
    if (TerminationRequested()) return;
    frameVertices += buffer->vertexCount;
    frameTriangles += buffer->indexCount / 3;

    // The stencil-replace switch of the effect pass loops: on unless the
    // variable exists and reads 0.
    const EngineVar* replaceAtEnd = FindVar(EngineVarName::StencilReplaceAtEnd);
    const bool stencilReplace = !replaceAtEnd || replaceAtEnd->value != 0;

    if (!device) return;
    FlushSprites();
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    device->SetVertexDeclaration(nullptr);
    // Drawing into a render target needs render to texture on.
    if (!renderToTexture && renderTarget != kBackBufferTarget) return;

    SetVertexStream(buffer);
    device->SetTextureStageState(0, D3DTSS_COLOROP, stage0ColourOp);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, stage0ColourOp);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);

    bool drawn = true;
    if (buffer->grouped) {
        drawn = DrawGroupedBuffer(buffer, stencilReplace);
    } else if ((buffer->flags & kVbEffect) || rendererSwitch) {
        DrawThroughOwnEffect(buffer, stencilReplace);
    } else if (buffer->flags & kVbShadowVolume) {
        drawn = DrawShadowVolume(buffer);
    } else if (buffer->format == 4 || buffer->format == 6) {
        drawn = !buffer->vertexBuffer || !buffer->indexBuffer ||
                DrawTwoTexture(buffer, WholeBufferRange(buffer), stencilReplace);
    } else if (buffer->flags & kVbEnvironmentMap) {
        drawn = !buffer->vertexBuffer || !buffer->indexBuffer ||
                DrawEnvironmentMapped(buffer, WholeBufferRange(buffer), stencilReplace);
    } else {
        DrawIndexedDirect(buffer);
    }
    // A built-in effect that could not be made ends the draw at once.
    if (drawn) EndOfDrawResets(buffer);
}
