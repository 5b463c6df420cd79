// Shadow volumes: a buffer with flag 0x1000 is extruded away from one light
// in a vertex shader and its faces are counted in the stencil buffer, with
// colour and depth writes left alone. Its companion (the caps of the volume)
// follows with a matching effect. "F" chooses depth-fail counting (1) or
// depth-pass counting with the near-plane clamp (others); "H" enables the
// test that skips a volume whose object lies behind the near plane.
#include <cmath>
#include <string>

#include "Engine3D.h"
#include "RendererInternal.h"
#include "EngineEffects.h"
#include "VertexBuffer.h"

using namespace renderer_detail;

namespace {

// Holds each slot from 7 to 16 once. The technique loop in CreateShadowVolumeEffects walks the
// same range, so a slot left out here would reach it without an effect.
const int kCreationOrder[] = {7, 8, 11, 12, 9, 10, 13, 14, 15, 16};

// projNearPlane and zNear are filled only on the clamped path of DrawShadowVolume; SetParameters
// must not be called with clamp true before that.
struct ShadowParameters {
    D3DXMATRIX world, viewProj, view, projNearPlane;
    D3DXVECTOR4 light, length, zNear, interpolant;
};

void SetParameters(ID3DXEffect* effect, const ShadowParameters& p, bool clamp, bool tweened) {
    if (clamp) effect->SetMatrix("matProjNearPlane", &p.projNearPlane);
    effect->SetMatrix("matWorld", &p.world);
    effect->SetMatrix("matViewProj", &p.viewProj);
    if (clamp) effect->SetMatrix("matView", &p.view);
    effect->SetVector("Light", &p.light);
    effect->SetVector("Len", &p.length);
    if (clamp) effect->SetVector("ZNear", &p.zNear);
    if (tweened) effect->SetVector("Interpolant", &p.interpolant);
}

}  // namespace

bool Engine3D::CreateShadowVolumeEffects() {
    const bool complete = effects[7] && effects[11] && effects[13] && effects[14] && effects[15] && effects[16];
    if (complete) return true;
    // A failed creation leaves the earlier slots filled, and the next call resumes with the empty
    // ones. Techniques are chosen only once every slot has its effect.
    for (int slot : kCreationOrder) {
        if (effects[slot]) continue;
        const std::string text = builtin_effects::ShadowVolume(slot);
        if (!CreateBuiltinEffect(&effects[slot], text.c_str(), text.size())) return false;
    }
    for (int slot = 7; slot <= 16; ++slot) {
        if (!ChooseFirstValidTechnique(&effects[slot])) return false;
    }
    return true;
}

// Draws the volume and, where there is one, its companion. False means that the effects are
// unusable or that the near-plane test rejected the volume; an invalid light slot or missing
// buffers return true with nothing drawn.
bool Engine3D::DrawShadowVolume(VertexBuffer* buffer) {
    if (!CreateShadowVolumeEffects()) return false;
    // A volume that names no light slot has nothing to be extruded from.
    if (buffer->shadowLight < 0 || buffer->shadowLight >= kLightSlots) return true;
    if (!buffer->vertexBuffer || !buffer->indexBuffer) return true;

    ShadowParameters p;
    const Vector3 lightPosition = lights[buffer->shadowLight].position;
    p.light = {lightPosition.x, lightPosition.y, lightPosition.z, 0.0f};
    p.length = {buffer->extrusionLength, buffer->extrusionLength, buffer->extrusionLength, 0.0f};
    p.view = DeviceTransform(device, D3DTS_VIEW);
    p.world = DeviceTransform(device, D3DTS_WORLD);
    const D3DXMATRIX projection = DeviceTransform(device, D3DTS_PROJECTION);
    D3DXMatrixMultiply(&p.viewProj, &p.view, &projection);
    const float t = buffer->tweenFactor;
    p.interpolant = {t, t, t, t};
    const bool tweened = (buffer->flags & kVbMorph) != 0;
    VertexBuffer* companion = buffer->companion;
    const bool companionDrawable = companion && companion->vertexBuffer && companion->indexBuffer;
    const int family = GetVar(EngineVarName::ShadowDepthFail);

    // The tweened choice comes from the main buffer's flags but also governs the companion, so
    // both must have the same kind of vertex streams.
    auto drawWith = [&](ID3DXEffect* effect, VertexBuffer* target) {
        if (tweened) {
            device->SetFVF(kLitFvf);
            SetTweenStreams(target, 1);
        } else {
            device->SetStreamSource(0, target->vertexBuffer, 0, kLitStride);
            device->SetFVF(kLitFvf);
        }
        device->SetIndices(target->indexBuffer);
        RunEffectPasses(effect, WholeBufferRange(target), false);
    };

    // Depth-fail counting does not use the near-plane clamp, so it finishes here, before any plane
    // is computed.
    if (family == 1) {
        ID3DXEffect* volume = effects[tweened ? 15 : 13];
        ID3DXEffect* caps = effects[tweened ? 16 : 14];
        SetParameters(volume, p, false, tweened);
        SetParameters(caps, p, false, tweened);
        drawWith(volume, buffer);
        if (companionDrawable) drawWith(caps, companion);
        return true;
    }

    // Family 0 uses slots 7 and 8, or 11 and 12 when tweened. Any other value reaching this point
    // uses 9, or still 11 when tweened, and draws no caps.
    ID3DXEffect* volume = tweened ? effects[11] : effects[family == 0 ? 7 : 9];
    ID3DXEffect* caps = family == 0 ? effects[tweened ? 12 : 8] : nullptr;

    // The near plane, a little in front of the camera, facing along the view.
    const float nearDistance = nearPlane + 0.005f;
    D3DXMATRIX inverseView;
    // A view that cannot be inverted is treated as a camera at the origin looking along positive
    // z.
    if (!D3DXMatrixInverse(&inverseView, nullptr, &p.view)) D3DXMatrixIdentity(&inverseView);
    const Vector3 camera = {inverseView._41, inverseView._42, inverseView._43};
    Vector3 direction = {inverseView._31, inverseView._32, inverseView._33};
    direction.Normalize();
    // The fourth number makes the distance zero on the plane itself. With the camera at the origin
    // looking along z and a nearDistance of 1.005, the plane is (0, 0, 1, -1.005), and a point at
    // z = 5 lies 3.995 in front.
    float plane[4] = {direction.x, direction.y, direction.z, -Dot(camera + direction * nearDistance, direction)};
    auto planeDistance = [&plane](const Vector3& q) {
        return plane[0] * q.x + plane[1] * q.y + plane[2] * q.z + plane[3];
    };
    const float lightDistance = planeDistance(lightPosition);
    const Vector3 object = {p.world._41, p.world._42, p.world._43};
    const float objectDistance = planeDistance(object);
    // The volume is skipped when its object is behind the plane and farther from it than the
    // light. Distances of 2 for the light and -3 for the object skip it; -4 and -3 do not.
    if (GetVar(EngineVarName::ShadowNearTest) != 0 && std::fabs(lightDistance) < std::fabs(objectDistance) &&
        objectDistance < 0.0f) {
        return false;
    }
    // Turns the plane so that the light is on its positive side. Both distances must be taken
    // before this, because planeDistance reads the plane by reference and would return the
    // opposite sign afterwards.
    if (lightDistance < 0.0f) {
        for (float& value : plane) value = -value;
    }
    const float light4[4] = {lightPosition.x, lightPosition.y, lightPosition.z, 1.0f};
    const float planeDotLight = plane[0] * light4[0] + plane[1] * light4[1] + plane[2] * light4[2] + plane[3];
    for (int i = 0; i < 4; ++i) {
        // Builds the projection from the light onto the plane for row vectors: a point p becomes
        // planeDotLight * p minus (p dot plane) * light. With plane (0, 0, 1, -1) and a light at z
        // = 5, planeDotLight is 4, and the point z = 2 becomes (0, 0, 3, 3), which is z = 1 after
        // the divide, on the plane.
        for (int j = 0; j < 4; ++j) p.projNearPlane(i, j) = (i == j ? planeDotLight : 0.0f) - plane[i] * light4[j];
    }
    p.zNear = {nearDistance, nearDistance, nearDistance, nearDistance};

    SetParameters(volume, p, true, tweened);
    drawWith(volume, buffer);
    if (companionDrawable && caps) {
        SetParameters(caps, p, true, tweened);
        drawWith(caps, companion);
    }
    return true;
}
