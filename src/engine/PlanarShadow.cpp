// Planar shadows: a mesh projected from light 0 onto a plane, drawn as a
// translucent black shape through the engine's shadow buffer.
#include <cmath>

#include "Engine3D.h"
#include "Mesh.h"
#include "VertexBuffer.h"

namespace {

constexpr int kShadowBuffer = 1;  // basicBuffers[1]
constexpr float kShadowAlpha = 0.6f;
constexpr float kThird = 0.33333334f;

// The rotation part of a row vector times m (no translation).
Vector3 Rotate(const Vector3& v, const Matrix& m) {
    return {v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8], v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9],
            v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10]};
}

}  // namespace

void Engine3D::DrawPlanarShadow(Mesh* mesh, float a, float b, float c, float d) {
    if (!mesh || !mesh->vertices || (mesh->faceCount > 0 && !mesh->faces)) return;
    VertexBuffer& shadow = basicBuffers[kShadowBuffer];
    // The shadow buffer has a fixed room: a mesh with more vertices than it
    // holds casts no shadow rather than writing past it.
    if (mesh->vertexCount > shadow.vertexCapacity) return;

    Matrix rotation;
    rotation.RotateDeg(mesh->rotation.x, mesh->rotation.y, mesh->rotation.z);
    Matrix placement = rotation;
    placement.Translate(mesh->position.x, mesh->position.y, mesh->position.z);
    SetWorldMatrix(Matrix());
    const Vector3 light = lights[0].position;

    for (int f = 0; f < mesh->faceCount; ++f) {
        MeshFace& face = mesh->faces[f];
        if (!mesh->FaceIsValid(face)) {
            face.material = 0;
            continue;
        }
        const Vector3 normal = Rotate(face.normal, rotation);
        const Vector3 sum = (mesh->vertices[face.indices[0]].position + mesh->vertices[face.indices[1]].position) +
                            mesh->vertices[face.indices[2]].position;
        const Vector3 centre = TransformPoint(sum * kThird, placement);
        const float facing =
            (centre.y - light.y) * normal.y + (centre.x - light.x) * normal.x + (centre.z - light.z) * normal.z;
        // The away flag lives in the face's material field; NaN counts as away.
        face.material = (facing >= 0.0f || std::isnan(facing)) ? 1 : 0;
    }

    const float lightSide = a * light.x + b * light.y + c * light.z + d;
    for (int v = 0; v < mesh->vertexCount; ++v) {
        MeshVertex& vertex = mesh->vertices[v];
        const Vector3 q = TransformPoint(vertex.position, placement);
        const float pointSide = a * q.x + b * q.y + c * q.z + d;
        const float t = -(lightSide / (pointSide - lightSide));
        if (t < 0.0f) {
            vertex.counter = 1;  // the line from the light never reaches the plane
        } else {
            vertex.counter = 0;
            vertex.transformedPosition = light + (q - light) * t;
        }
    }

    auto kept = [&](const MeshFace& face) {
        return face.material == 1 && mesh->FaceIsValid(face) && mesh->vertices[face.indices[0]].counter == 0 &&
               mesh->vertices[face.indices[1]].counter == 0 && mesh->vertices[face.indices[2]].counter == 0;
    };
    int triangles = 0;
    for (int f = 0; f < mesh->faceCount; ++f) {
        if (kept(mesh->faces[f])) ++triangles;
    }
    if (3 * triangles > shadow.indexCapacity) return;

    SetState(EngineState::TextureBlend, StateValue::Off);
    SetState(EngineState::Blend, StateValue::On);
    SetState(EngineState::Lighting, StateValue::Off);

    // Only what this mesh's shadow uses is locked and sent again: the buffer
    // holds far more than one tile, and each tile casts its own shadow.
    shadow.LockVertices(mesh->vertexCount);
    for (int v = 0; v < mesh->vertexCount; ++v) {
        const Vector3& p = mesh->vertices[v].transformedPosition;
        shadow.SetColorAlpha(v, 0.0f, 0.0f, 0.0f, kShadowAlpha);
        shadow.SetPosition(v, p.x, p.y, p.z);
    }
    shadow.UnlockVertices();

    shadow.LockIndices(3 * triangles);
    int written = 0;
    for (int f = 0; f < mesh->faceCount; ++f) {
        const MeshFace& face = mesh->faces[f];
        if (!kept(face)) continue;
        // Reversed winding: the face looks away from the light, its shadow up.
        shadow.SetTriangle(written++, uint16_t(face.indices[0]), uint16_t(face.indices[2]), uint16_t(face.indices[1]));
    }
    shadow.UnlockIndices();

    shadow.vertexCount = mesh->vertexCount;
    shadow.indexCount = 3 * written;
    currentVertexBuffer = &shadow;
    DrawVertexBuffer();
    SetState(EngineState::Blend, StateValue::Off);
}
