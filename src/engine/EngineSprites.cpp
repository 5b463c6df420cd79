// 2D sprites: screen-space quads in pixels, drawn at once, or queued in the
// optional sprite batch and drawn together when a state that affects them is
// about to change. Also the bump technique choice of the mesh renderer.
#include <cstdio>
#include <new>

#include "EngineLocal.h"

using namespace engine_detail;

namespace {

const float kSpriteZ = 0.01f;
const int kSpriteBatchVertices = kSpriteBatchTriangles * 3;

// c x 255 in float, truncated; the low 8 bits are used.
DWORD SpriteChannel(float c) { return LowByteOfIntegerPart(c * 255.0f); }

D3DCOLOR SpriteColour(float r, float g, float b, float a) {
    return (SpriteChannel(a) << 24) | (SpriteChannel(r) << 16) | (SpriteChannel(g) << 8) | SpriteChannel(b);
}

SpriteVertex MakeVertex(float x, float y, float rhw, D3DCOLOR colour, float u, float v) {
    return SpriteVertex{x, y, kSpriteZ, rhw, colour, u, v};
}

}  // namespace

void Engine3D::DrawSprite(float x, float y, float w, float h, float tu0, float tv0, float tu1, float tv1, float r,
                          float g, float b) {
    QueueOrDrawSprite(x, y, w, h, tu0, tv0, tu1, tv1, 0xFF000000u | (SpriteColour(r, g, b, 0.0f)));
}

void Engine3D::DrawSpriteAlpha(float x, float y, float w, float h, float tu0, float tv0, float tu1, float tv1, float r,
                               float g, float b, float a) {
    QueueOrDrawSprite(x, y, w, h, tu0, tv0, tu1, tv1, SpriteColour(r, g, b, a));
}

void Engine3D::QueueOrDrawSprite(float x, float y, float w, float h, float tu0, float tv0, float tu1, float tv1,
                                 D3DCOLOR colour) {
    const float left = static_cast<float>(spriteOrigin.x) + x;
    const float top = static_cast<float>(spriteOrigin.y) + y;
    const float right = left + w;
    const float bottom = top + h;

    if (!spriteBatch.vertices) {
        const float rhw = 2.0f / (nearPlane + farPlane);
        SpriteVertex quad[4] = {
            MakeVertex(left, top, rhw, colour, tu0, tv0),
            MakeVertex(right, top, rhw, colour, tu1, tv0),
            MakeVertex(right, bottom, rhw, colour, tu1, tv1),
            MakeVertex(left, bottom, rhw, colour, tu0, tv1),
        };
        if (!device) return;
        device->SetFVF(kSpriteFvf);
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(SpriteVertex));
        return;
    }

    if (spriteBatch.triangleCount >= kSpriteBatchTriangles) FlushSprites();
    const float rhw = nearPlane + 0.1f;
    SpriteVertex* v = spriteBatch.vertices + spriteBatch.triangleCount * 3;
    v[0] = MakeVertex(left, top, rhw, colour, tu0, tv0);
    v[1] = MakeVertex(right, top, rhw, colour, tu1, tv0);
    v[2] = MakeVertex(right, bottom, rhw, colour, tu1, tv1);
    ++spriteBatch.triangleCount;
    v[3] = MakeVertex(left, top, rhw, colour, tu0, tv0);
    v[4] = MakeVertex(right, bottom, rhw, colour, tu1, tv1);
    v[5] = MakeVertex(left, bottom, rhw, colour, tu0, tv1);
    ++spriteBatch.triangleCount;
}

void Engine3D::FlushSprites() {
    if (!spriteBatch.vertices || spriteBatch.triangleCount <= 0) return;
    if (device) {
        device->SetFVF(kSpriteFvf);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, spriteBatch.triangleCount, spriteBatch.vertices,
                                sizeof(SpriteVertex));
    }
    spriteBatch.triangleCount = 0;
}

// Value 1 creates (or keeps) the batch and empties it, 0 frees it; queued
// triangles are dropped undrawn either way.
void Engine3D::SetSpriteBatchState(int value) {
    if (value == StateValue::On) {
        if (!spriteBatch.vertices) spriteBatch.vertices = new (std::nothrow) SpriteVertex[kSpriteBatchVertices];
        spriteBatch.triangleCount = 0;
    } else if (value == StateValue::Off) {
        delete[] spriteBatch.vertices;
        spriteBatch.vertices = nullptr;
        spriteBatch.triangleCount = 0;
    }
}

// Chooses the techniques of the lightmap bump and horizon effects from the
// device's capabilities and the variables "J", "a", "b" and "c". Effects that
// do not exist yet are skipped.
void Engine3D::SelectBumpTechniques() {
    const EngineVar* j = FindVar(EngineVarName::PassPreset);
    const EngineVar* a = FindVar(EngineVarName::BumpA);
    const EngineVar* b = FindVar(EngineVarName::BumpB);
    const EngineVar* c = FindVar(EngineVarName::BumpC);
    const bool shadowPass = j && j->value == RenderTargetValue::StencilCountPass;

    ID3DXEffect* lightmapBump = effects[kLightmapBumpEffect];
    ID3DXEffect* lightmapBumpVs = effects[kLightmapBumpEffectVs];
    if (lightmapBump) {
        const char* byCaps = EngineCaps::pixelShader14  ? "T0"
                             : EngineCaps::dot3         ? "T1"
                             : EngineCaps::multiTexture ? "T2"
                                                        : "T3";
        const char* name = byCaps;
        if (a && (a->value == 1 || a->value == 2)) name = EngineCaps::multiTexture ? "T2" : "T3";
        if (lightmapBumpVs) {
            const char* vsName = shadowPass ? "T4" : name;
            lightmapBumpVs->SetTechnique(lightmapBumpVs->GetTechniqueByName(vsName));
        }
        // In the shadow pass the mesh renderer gives this effect "T5" itself.
        if (!shadowPass) lightmapBump->SetTechnique(lightmapBump->GetTechniqueByName(name));
        currentEffects[kCurrentLightmapEffect] = (b && b->value == 0) ? lightmapBump : lightmapBumpVs;
    }

    ID3DXEffect* horizon = effects[kHorizonEffect];
    if (horizon) {
        char name[16] = {};
        if (shadowPass) {
            std::snprintf(name, sizeof name, "T7");
        } else if (c && c->value >= 3) {
            std::snprintf(name, sizeof name, "%s", (a && a->value == 0) ? "T2" : "T4");
        } else if (c && c->value == 0) {
            name[0] = '\0';
        } else {
            // "c" = 2 names "T1"; a missing "c" (-666) names no technique.
            std::snprintf(name, sizeof name, "T%d", (c ? c->value : kMissingVarValue) - 1);
        }
        D3DXHANDLE technique = name[0] ? horizon->GetTechniqueByName(name) : nullptr;
        horizon->SetTechnique(technique);
        // The named technique itself when the device runs it; otherwise the
        // next one after it that the device runs (the first valid one when
        // none is named).
        D3DXHANDLE valid = nullptr;
        if (technique && SUCCEEDED(horizon->ValidateTechnique(technique))) {
            valid = technique;
        } else if (FAILED(horizon->FindNextValidTechnique(technique, &valid))) {
            valid = nullptr;
        }
        if (valid) {
            horizon->SetTechnique(valid);
            currentEffects[kCurrentHorizonEffect] = horizon;
        }
    }
}
