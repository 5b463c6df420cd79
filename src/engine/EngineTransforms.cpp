// World, view and projection transforms, the perspective set-up and the
// pick ray. The engine's view convention: a caller's view matrix reaches the
// device with its second column negated, so device view space has y flipped
// against the caller's. The pick ray reads the transforms back from the
// device, so drawing and picking agree.
#include <initializer_list>

#include "EngineLocal.h"

namespace {

const D3DMATRIX* AsD3D(const Matrix& m) { return reinterpret_cast<const D3DMATRIX*>(m.m); }

}  // namespace

// baseMatrix is the identity and nothing changes it, so the device gets the
// given matrix bit for bit.
void Engine3D::SetWorldMatrix(Matrix m) {
    if (device) device->SetTransform(D3DTS_WORLD, AsD3D(m));
    worldMatrix = m;
}

void Engine3D::SetViewMatrix(Matrix m) {
    Matrix deviceView = m;
    for (int i : {1, 5, 9, 13}) deviceView.m[i] = -deviceView.m[i];
    if (device) device->SetTransform(D3DTS_VIEW, AsD3D(deviceView));
    viewMatrix = m;
}

void Engine3D::SetProjectionMatrix(Matrix m) {
    if (device) device->SetTransform(D3DTS_PROJECTION, AsD3D(m));
    projectionMatrix = m;
}

// Vertical field of view from the focal length in pixels; the quotient in
// float, the arc tangent and the doubling in double.
void Engine3D::SetupProjection() {
    const float quotient = static_cast<float>(height) / (focal + focal);
    const float fovy = static_cast<float>(2.0 * std::atan(static_cast<double>(quotient)));
    const Matrix identity;
    if (device) {
        device->SetTransform(D3DTS_WORLD, AsD3D(identity));
        device->SetTransform(D3DTS_VIEW, AsD3D(identity));
    }
    float aspect = static_cast<float>(width) * aspectFactor / static_cast<float>(height);
    if (renderTarget != kBackBufferTarget) {
        EngineVar* m = FindVar(EngineVarName::TargetAspect);
        if (m && m->value == 0) aspect = 1.0f;
    }
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, fovy, aspect, nearPlane, farPlane);
    if (device) device->SetTransform(D3DTS_PROJECTION, &projection);
    std::memcpy(projectionMatrix.m, &projection, sizeof projectionMatrix.m);
}

// The world point one unit in front of the camera, in view depth, on the ray
// through pixel (x, y) of the viewport.
void Engine3D::ScreenToWorldRay(Vector3* out, float x, float y) {
    if (!out) return;
    out->Set(0.0f, 0.0f, 0.0f);
    if (!device) return;
    D3DMATRIX view = {};
    D3DMATRIX projection = {};
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    const float* p = &projection._11;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float vx = (2.0f * x / w - 1.0f) / p[0];
    const float vy = -((2.0f * y / h - 1.0f) / p[5]);

    // A view that cannot be inverted leaves the identity, so the point stays
    // finite: (vx, vy, 1).
    D3DXMATRIX inverse;
    D3DXMATRIX viewCopy;
    std::memcpy(&viewCopy, &view, sizeof viewCopy);
    Matrix result;
    if (D3DXMatrixInverse(&inverse, nullptr, &viewCopy)) {
        Matrix candidate;
        std::memcpy(candidate.m, &inverse, sizeof candidate.m);
        bool finite = true;
        for (float e : candidate.m) finite = finite && std::isfinite(e);
        if (finite) result = candidate;
    }
    const float* i = result.m;
    out->x = vx * i[0] + vy * i[4] + i[8] + i[12];
    out->y = vx * i[1] + vy * i[5] + i[9] + i[13];
    out->z = vx * i[2] + vy * i[6] + i[10] + i[14];
}
