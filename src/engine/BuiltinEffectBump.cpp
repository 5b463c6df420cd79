// Grouped buffers of format 7 (lightmap and dot-product bump mapping lit by
// three point lights) and format 9 (the same with parallax displacement and
// a horizon-map self-shadowing pass). The techniques run from pixel shader
// 1.4 down to one texture; "J" = 0x13, the stencil-counting pass, turns the
// draw into a black depth-only pass.
#include <string>

#include "Engine3D.h"
#include "RendererInternal.h"
#include "EngineEffects.h"
#include "TextureContainer.h"
#include "VertexBuffer.h"

using namespace renderer_detail;

namespace {

constexpr int kStencilCountingPass = RenderTargetValue::StencilCountPass;

// The order is a contract with the bound arrays below: entry i receives bound[i], so moving a name
// here without moving the matching fetch feeds the shader the wrong image. The four-texture effect
// uses the first four entries, the displacement effect all six.
const char* const kTextureParameters[] = {"tex", "lightmap", "vectors", "bump", "displace", "horizon"};

// Gives back the references that GetTexture added when the textures were read from the stages.
// Null entries are allowed, because an empty stage reads back as null, and each entry is cleared
// so that a second call releases nothing.
void ReleaseAll(IDirect3DBaseTexture9** textures, int count) {
    for (int i = 0; i < count; ++i) {
        if (textures[i]) textures[i]->Release();
        textures[i] = nullptr;
    }
}

// A depth-only pass: black on both stages and on the effect's first
// `parameters` texture parameters.
void BindBlackTextures(IDirect3DDevice9* device, ID3DXEffect* effect, IDirect3DTexture9* black, int parameters) {
    device->SetTexture(1, black);
    device->SetTexture(0, black);
    // The count must match the effect in use, 4 or 6. No reference is taken here, so the caller's
    // bound array stays null and its later ReleaseAll does nothing.
    for (int i = 0; i < parameters; ++i) effect->SetTexture(kTextureParameters[i], black);
}

// The device's view and world transforms and the view times projection
// product the effects take as "matViewProj".
void ReadViewTransforms(IDirect3DDevice9* device, D3DXMATRIX* view, D3DXMATRIX* world, D3DXMATRIX* viewProj) {
    *view = DeviceTransform(device, D3DTS_VIEW);
    *world = DeviceTransform(device, D3DTS_WORLD);
    const D3DXMATRIX projection = DeviceTransform(device, D3DTS_PROJECTION);
    // View comes first because Direct3D multiplies row vectors from the left: a point passes
    // through view, then projection. The transforms are read from the device, so they must be set
    // there before a draw starts.
    D3DXMatrixMultiply(viewProj, view, &projection);
}

}  // namespace

// Fills vecLight1 to vecLight3 and vecVar1 to vecVar3 from the buffer's three light indices. The
// two flags decide whether a light's effectValue is passed on or replaced by zeros: falloff12
// covers the first two lights, falloff3 the third.
void Engine3D::SetGroupLightVectors(ID3DXEffect* effect, VertexBuffer* buffer, bool falloff12, bool falloff3) {
    static const char* const kLights[] = {"vecLight1", "vecLight2", "vecLight3"};
    static const char* const kVars[] = {"vecVar1", "vecVar2", "vecVar3"};
    for (int i = 0; i < 3; ++i) {
        const int index = buffer->groupLights[i];
        // A light index outside the table lights nothing.
        const bool valid = index >= 0 && index < kLightSlots;
        // The index is tested before the table is touched; a bad one gives position (0, 0, 0) and
        // value 0. Both vectors are still written, so nothing remains from the buffer drawn
        // before.
        const Vector3 position = valid ? lights[index].position : Vector3{};
        const float f = valid ? lights[index].effectValue : 0.0f;
        // With falloff12 false and falloff3 true, an effectValue of 0.5 on all three lights gives
        // zeros for vecVar1 and vecVar2 and (0.5, 0.5, 0.5, 0) for vecVar3.
        const bool falloff = i < 2 ? falloff12 : falloff3;
        const D3DXVECTOR4 light = {position.x, position.y, position.z, 0.0f};
        const D3DXVECTOR4 var = falloff ? D3DXVECTOR4{f, f, f, 0.0f} : D3DXVECTOR4{0.0f, 0.0f, 0.0f, 0.0f};
        effect->SetVector(kLights[i], &light);
        effect->SetVector(kVars[i], &var);
    }
}

// The group's lightmap, face texture, second lightmap and bump map, each
// chosen through the texture callbacks and bound on a stage, then read back
// into bound[0..3] (with a reference each) for the effect's parameters.
void Engine3D::BindLightmapBumpTextures(const FaceGroup* group, IDirect3DBaseTexture9* bound[4]) {
    // Stages 0 and 1 are each used twice, so every GetTexture must directly follow its own bind;
    // read later, it would return the image that replaced it. The first argument of
    // SelectGroupTexture, 1 to 4, tells the choices apart.
    SetStageFromContainer(1, lightmaps, SelectGroupTexture(1, group, group->lightmap));
    device->GetTexture(1, &bound[0]);
    // The same group->texture number names several images in one container, told apart by the base
    // added to it. With a texture of 12 and a base of 1000, number 1012 is requested here, while
    // the bump map below uses textureIdBase instead.
    SetStageFromContainer(0, textures, SelectGroupTexture(2, group, group->texture + faceTextureIdBase));
    device->GetTexture(0, &bound[1]);
    SetStageFromContainer(0, lightmaps, SelectGroupTexture(3, group, group->lightmap2));
    device->GetTexture(0, &bound[2]);
    SetStageFromContainer(1, textures, SelectGroupTexture(4, group, group->texture + textureIdBase));
    device->GetTexture(1, &bound[3]);
}

// Draws the buffer's groups with the lightmap bump effect, creating it on first use. False means
// only that an effect could not be created; a buffer without vertices or indices counts as drawn.
bool Engine3D::DrawBumpGroups(VertexBuffer* buffer, bool stencilReplace) {
    // kLightmapBumpEffect is created last, so finding it means the loop has already got past the
    // vertex shader variant. If only the second creation failed, the next call keeps the first
    // effect and retries the missing one.
    if (!effects[kLightmapBumpEffect]) {
        for (int slot : {kLightmapBumpEffectVs, kLightmapBumpEffect}) {
            if (effects[slot]) continue;
            const std::string text = builtin_effects::LightmapBump(slot == kLightmapBumpEffectVs);
            if (!CreateBuiltinEffect(&effects[slot], text.c_str(), text.size())) return false;
        }
    }
    const EngineVar* jVar = FindVar(EngineVarName::PassPreset);
    const bool depthOnly = jVar && jVar->value == kStencilCountingPass;
    const EngineVar* bVar = FindVar(EngineVarName::BumpB);
    ID3DXEffect* effect = nullptr;
    if (depthOnly) {
        effect = effects[kLightmapBumpEffect];
        effect->SetTechnique(effect->GetTechniqueByName("T5"));
        // T5 has just been set on an effect object that normal draws may share. Clearing the
        // current effect makes the next normal draw choose its technique again instead of
        // continuing with the black pass.
        currentEffects[kCurrentLightmapEffect] = nullptr;
    } else if (!currentEffects[kCurrentLightmapEffect]) {
        // This choice is kept until the current effect is cleared, so a change of BumpA or BumpB
        // does not switch effect or technique before then. A missing BumpB selects the vertex
        // shader variant, as any value other than 0 does.
        effect = (bVar && bVar->value == 0) ? effects[kLightmapBumpEffect] : effects[kLightmapBumpEffectVs];
        const int a = GetVar(EngineVarName::BumpA);
        const char* byStages = EngineCaps::multiTexture ? "T2" : "T3";
        // BumpA 1 or 2 bypasses the better techniques and goes by texture stages alone. Otherwise
        // the most capable one wins: a device without pixel shader 1.4 but with dot3 gets T1, and
        // one with neither gets T2 or T3.
        const char* name = (a == 1 || a == 2)          ? byStages
                           : EngineCaps::pixelShader14 ? "T0"
                           : EngineCaps::dot3          ? "T1"
                                                       : byStages;
        effect->SetTechnique(effect->GetTechniqueByName(name));
        currentEffects[kCurrentLightmapEffect] = effect;
    } else {
        effect = currentEffects[kCurrentLightmapEffect];
    }
    if (!buffer->vertexBuffer || !buffer->indexBuffer) return true;

    device->SetIndices(buffer->indexBuffer);
    D3DXMATRIX view, world, viewProj;
    ReadViewTransforms(device, &view, &world, &viewProj);
    // The light vectors are uploaded only for the variant that BumpB selects by not being 0, and
    // the black pass needs no lights.
    if (!(bVar && bVar->value == 0) && !depthOnly) SetGroupLightVectors(effect, buffer, true, true);
    effect->SetMatrix("matWorld", &world);
    effect->SetMatrix("matViewProj", &viewProj);

    ForEachGroupToDraw(buffer, GetVar(EngineVarName::PassVariant), [&](FaceGroup* group) {
        // When the first callback is set, it can veto a whole group by answering 0. The depth-only
        // pass does not ask, so a vetoed group still takes part there.
        if (!depthOnly && textureCallbacks[0] && SelectGroupTexture(0, group, 1) == 0) return true;
        DrawRange range;
        if (!GroupRange(buffer, group, &range)) return true;
        // Starting from nulls matters: the depth-only branch fills nothing, yet ReleaseAll below
        // runs for both branches.
        IDirect3DBaseTexture9* bound[4] = {};
        if (depthOnly) {
            BindBlackTextures(device, effect, blackTexture, 4);
            effect->SetBool("transparent", FALSE);
        } else {
            BindLightmapBumpTextures(group, bound);
            for (int i = 0; i < 4; ++i) effect->SetTexture(kTextureParameters[i], bound[i]);
            effect->SetBool("transparent", group->passClass != 0 ? TRUE : FALSE);
        }
        RunEffectPasses(effect, range, stencilReplace);
        // The references are held until the passes have run, and leaving this out would leak up to
        // four per group on every draw.
        ReleaseAll(bound, 4);
        return true;
    });
    return true;
}

// Works like DrawBumpGroups with two more textures and an eye position, but asks no callback
// whether to skip a group. False means that the effect could not be created or that no technique
// was found for it.
bool Engine3D::DrawDisplacementGroups(VertexBuffer* buffer, bool stencilReplace) {
    if (!effects[kHorizonEffect]) {
        const std::string text = builtin_effects::Displacement();
        if (!CreateBuiltinEffect(&effects[kHorizonEffect], text.c_str(), text.size())) {
            if (kEngineLogEnabled) Log("error");
            return false;
        }
    }
    // SelectBumpTechniques is expected to fill the current effect; the test after it handles the
    // case where it stays null.
    if (!currentEffects[kCurrentHorizonEffect]) SelectBumpTechniques();
    ID3DXEffect* effect = currentEffects[kCurrentHorizonEffect];
    // No technique of the effect runs on this device: nothing can be drawn.
    if (!effect) return false;
    if (!buffer->vertexBuffer || !buffer->indexBuffer) return true;

    const EngineVar* jVar = FindVar(EngineVarName::PassPreset);
    const bool depthOnly = jVar && jVar->value == kStencilCountingPass;
    // This buffer flag does two things: it zeroes the vecVar of the first two lights, and it keeps
    // the transparent switch off whatever the group's passClass is.
    const bool noFalloff = (buffer->flags & kVbDisplacement) != 0;
    device->SetIndices(buffer->indexBuffer);
    D3DXMATRIX view, world, viewProj;
    ReadViewTransforms(device, &view, &world, &viewProj);
    D3DXMATRIX inverseView;
    D3DXVECTOR4 eye = {0.0f, 0.0f, 0.0f, 0.0f};
    // The last row of the inverted view matrix is the camera's position in the world. A view that
    // only shifts by (0, 0, 5) gives an eye of (0, 0, -5); a view that cannot be inverted leaves
    // the eye at the origin.
    if (D3DXMatrixInverse(&inverseView, nullptr, &view))
        eye = {inverseView._41, inverseView._42, inverseView._43, 0.0f};
    effect->SetVector("Eye", &eye);
    SetGroupLightVectors(effect, buffer, !noFalloff, true);
    effect->SetMatrix("matWorld", &world);
    effect->SetMatrix("matViewProj", &viewProj);

    ForEachGroupToDraw(buffer, GetVar(EngineVarName::PassVariant), [&](FaceGroup* group) {
        DrawRange range;
        if (!GroupRange(buffer, group, &range)) return true;
        IDirect3DBaseTexture9* bound[6] = {};
        if (depthOnly) {
            BindBlackTextures(device, effect, blackTexture, 6);
        } else {
            // The shared helper fills entries 0 to 3. The two further images both pass through
            // stage 0, so each is read back before the next bind replaces it.
            BindLightmapBumpTextures(group, bound);
            SetStageFromContainer(0, textures, SelectGroupTexture(5, group, group->texture + textureIdBase2));
            device->GetTexture(0, &bound[4]);
            SetStageFromContainer(0, textures, SelectGroupTexture(6, group, group->texture + textureIdBase3));
            device->GetTexture(0, &bound[5]);
            for (int i = 0; i < 6; ++i) effect->SetTexture(kTextureParameters[i], bound[i]);
        }
        const bool transparent = !noFalloff && group->passClass != 0 && !depthOnly;
        effect->SetBool("transparent", transparent ? TRUE : FALSE);
        RunEffectPasses(effect, range, stencilReplace);
        ReleaseAll(bound, 6);
        return true;
    });
    return true;
}
