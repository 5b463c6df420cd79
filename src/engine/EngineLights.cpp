// The engine's 1024 light slots: each light given to the device is also kept
// in a LightRecord, so that lights can be switched by index, sorted by
// distance for the mesh renderer and re-applied after a device reset.
#include "EngineLocal.h"

using namespace engine_detail;

namespace {

bool ValidSlot(int index) { return index >= 0 && index < kLightSlots; }

void SetRgba(float (&out)[4], float r, float g, float b, float a) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

// Square root in double precision on the float sum, stored as float.
float DistanceTo(const Vector3& light, const Vector3& point) {
    const float dx = light.x - point.x;
    const float dy = light.y - point.y;
    const float dz = light.z - point.z;
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)));
}

}  // namespace

void Engine3D::SetAmbient(float r, float g, float b) {
    const DWORD colour = (LowByteOfIntegerPart(r * 255.0) << 16) | (LowByteOfIntegerPart(g * 255.0) << 8) |
                         LowByteOfIntegerPart(b * 255.0);
    SetRS(device, D3DRS_AMBIENT, colour);
    ambient[0] = r;
    ambient[1] = g;
    ambient[2] = b;
}

// The device light is always built from the slot the same way: its colour
// with alpha 0, white specular, black ambient.
void Engine3D::SetDeviceLight(int index) {
    const LightRecord& record = lights[index];
    D3DLIGHT9 light = {};
    light.Diffuse = {record.diffuse[0], record.diffuse[1], record.diffuse[2], 0.0f};
    light.Specular = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Ambient = {0.0f, 0.0f, 0.0f, 0.0f};
    if (record.directional) {
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Direction = {record.position.x, record.position.y, record.position.z};
    } else {
        light.Type = D3DLIGHT_POINT;
        light.Position = {record.position.x, record.position.y, record.position.z};
        light.Range = record.range;
        light.Attenuation0 = 1.0f;
        light.Attenuation1 = record.attenuation;
        light.Attenuation2 = 0.0f;
    }
    if (device) device->SetLight(index, &light);
}

void Engine3D::SetPointLight(int index, float x, float y, float z, float r, float g, float b, float attenuation,
                             float range) {
    if (!ValidSlot(index)) return;
    lightDefined[index] = 1;
    LightRecord& record = lights[index];
    record.position.Set(x, y, z);
    record.colour[0] = r;
    record.colour[1] = g;
    record.colour[2] = b;
    record.attenuation = attenuation;
    record.range = range;
    record.directional = 0;
    SetRgba(record.diffuse, r, g, b, 1.0f);
    SetRgba(record.savedDiffuse, r, g, b, 1.0f);
    SetRgba(record.specular, 1.0f, 1.0f, 1.0f, 1.0f);
    SetDeviceLight(index);
}

void Engine3D::SetDirectionalLight(int index, float dx, float dy, float dz, float r, float g, float b) {
    if (!ValidSlot(index)) return;
    const float length = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)));
    if (length > 0.0f) {
        const float scale = 1.0f / length;
        dx *= scale;
        dy *= scale;
        dz *= scale;
    }
    lightDefined[index] = 1;
    LightRecord& record = lights[index];
    record.position.Set(dx, dy, dz);
    record.attenuation = 0.0f;
    record.directional = 1;
    SetRgba(record.diffuse, r, g, b, 1.0f);
    SetRgba(record.savedDiffuse, r, g, b, 1.0f);
    SetRgba(record.specular, 1.0f, 1.0f, 1.0f, 1.0f);
    SetDeviceLight(index);
}

void Engine3D::EnableLight(int index) {
    if (!ValidSlot(index)) return;
    if (device) device->LightEnable(index, TRUE);
    lights[index].enabled = 1;
}

void Engine3D::DisableLight(int index) {
    if (!ValidSlot(index)) return;
    LightRecord& record = lights[index];
    for (int i = 0; i < 4; ++i) record.diffuse[i] = record.savedDiffuse[i];
    SetDeviceLight(index);
    if (device) device->LightEnable(index, FALSE);
    record.enabled = 0;
}

int Engine3D::SortLightsByDistance(Vector3 point) { return SortLightsByDistanceExcept(-1, point); }

// The nearest slot among 0..63 whose enabled flag is exactly 1; among equal
// distances the lowest slot, since only a strictly smaller distance replaces
// the best so far.
int Engine3D::SortLightsByDistanceExcept(int excluded, Vector3 point) {
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < kNearestLightSlots; ++i) {
        if (lights[i].enabled != 1 || i == excluded) continue;
        const float distance = DistanceTo(lights[i].position, point);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}
