// The built-in two-texture effects (formats 4 and 6: the textures of stages
// 0 and 1 combined by the two stages' colour operations) and environment-map
// effects (flag 0x800: a base texture plus an environment picture mapped by
// the normal and lit by one or two lights in a vertex shader).
#include <string>

#include "Engine3D.h"
#include "RendererInternal.h"
#include "EngineEffects.h"
#include "VertexBuffer.h"

using namespace renderer_detail;

namespace {

constexpr int kAdd = D3DTOP_ADD;

D3DXVECTOR4 Vec4(const Vector3& v, float w) { return {v.x, v.y, v.z, w}; }

}  // namespace

bool Engine3D::DrawTwoTexture(VertexBuffer* buffer, const DrawRange& range, bool stencilReplace) {
    for (int slot = 0; slot < builtin_effects::kTwoTextureSlots; ++slot) {
        if (effects[slot]) continue;
        const std::string text = builtin_effects::TwoTexture(slot);
        if (!CreateBuiltinEffect(&effects[slot], text.c_str(), text.size())) return false;
        // The technique is chosen once: the one-pass T0 where the device takes
        // it, else the two-pass T1.
        if (!ChooseFirstValidTechnique(&effects[slot])) return false;
    }
    device->GetTexture(0, &rendererScratch[0]);
    device->GetTexture(1, &rendererScratch[1]);
    const int slot = (stage0ColourOp == kAdd ? 2 : 0) + (stage1ColourOp == kAdd ? 1 : 0);
    ID3DXEffect* effect = effects[slot];
    effect->SetTexture("tex1", rendererScratch[0]);
    effect->SetTexture("tex2", rendererScratch[1]);
    const bool swapped = buffer->format == 6;
    effect->SetInt("coord0", swapped ? 1 : 0);
    effect->SetInt("coord1", swapped ? 0 : 1);
    device->SetIndices(buffer->indexBuffer);
    RunEffectPasses(effect, range, stencilReplace);
    ReleaseRendererScratch();
    return true;
}

bool Engine3D::DrawEnvironmentMapped(VertexBuffer* buffer, const DrawRange& range, bool stencilReplace) {
    if (!envMapEffectsCreated) {
        // Both are made together: when the second cannot be, the first goes
        // too, so that the pair is either there or not.
        for (int lights = 1; lights <= 2; ++lights) {
            const std::string text = builtin_effects::EnvironmentMap(lights);
            if (!CreateBuiltinEffect(&envMapEffects[lights - 1], text.c_str(), text.size())) {
                for (ID3DXEffect*& created : envMapEffects) {
                    if (created) created->Release();
                    created = nullptr;
                }
                return false;
            }
        }
        envMapEffectsCreated = 1;
    }
    const bool twoLights = GetVar(EngineVarName::EnvMapTwoLights) == 1;
    ID3DXEffect* effect = envMapEffects[twoLights ? 1 : 0];
    D3DXHANDLE technique = nullptr;
    if (FAILED(effect->FindNextValidTechnique(nullptr, &technique)) || !technique) return false;
    effect->SetTechnique(technique);

    const D3DXMATRIX view = DeviceTransform(device, D3DTS_VIEW);
    const D3DXMATRIX world = DeviceTransform(device, D3DTS_WORLD);
    const D3DXMATRIX projection = DeviceTransform(device, D3DTS_PROJECTION);
    D3DXMATRIX viewProj;
    D3DXMatrixMultiply(&viewProj, &view, &projection);
    device->GetTexture(0, &rendererScratch[0]);
    device->GetTexture(1, &rendererScratch[1]);

    // The camera sits at the translation of the inverse view; a view that
    // cannot be inverted puts it at the origin.
    D3DXMATRIX inverseView;
    D3DXVECTOR4 camera = {0.0f, 0.0f, 0.0f, 0.0f};
    if (D3DXMatrixInverse(&inverseView, nullptr, &view))
        camera = {inverseView._41, inverseView._42, inverseView._43, 0.0f};

    const Vector3 object = {world._41, world._42, world._43};
    Vector3 d = object - buffer->envLightPoint;
    d.Normalize();
    D3DXVECTOR4 light1 = Vec4(d, 1.0f);
    D3DXVECTOR4 light2 = {0.0f, 0.0f, 0.0f, 1.0f};
    if (twoLights) {
        const int first = SortLightsByDistance(object);
        Vector3 l1;
        if (first >= 0) {
            l1 = object - lights[first].position;
            l1.Normalize();
        }
        const int second = SortLightsByDistanceExcept(first, object);
        Vector3 l2;
        if (second >= 0) {
            l2 = object - lights[second].position;
            l2.Normalize();
        }
        light1 = Vec4(l1, 1.0f);
        light2 = Vec4(l2, 1.0f);
    }
    buffer->envLightDirection = d * -1.0f;
    Matrix lightMatrix;
    lightMatrix.SetIdentity();
    lightMatrix.LookAt(0.0f, 0.0f, 0.0f, -d.x, -d.y, -d.z, 0.0f);
    const D3DXMATRIX matLight(lightMatrix.m);

    effect->SetMatrix("matWorld", &world);
    effect->SetMatrix("matViewProj", &viewProj);
    effect->SetMatrix("matLight", &matLight);
    effect->SetVector("vecLight", &light1);
    effect->SetVector("posCamera", &camera);
    effect->SetTexture("texMap", rendererScratch[1]);
    effect->SetTexture("texEnvMap", rendererScratch[0]);
    if (twoLights) {
        const D3DXVECTOR4 ambientColour = {ambient[0], ambient[1], ambient[2], 0.0f};
        effect->SetVector("ambient", &ambientColour);
        effect->SetVector("vecLight2", &light2);
    }
    device->SetStreamSource(0, buffer->vertexBuffer, 0, kLitStride);
    device->SetFVF(kLitFvf);
    device->SetIndices(buffer->indexBuffer);
    RunEffectPasses(effect, range, stencilReplace);
    ReleaseRendererScratch();
    return true;
}
