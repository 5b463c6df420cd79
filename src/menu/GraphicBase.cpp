#include "GraphicBase.h"

#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <FileReport.h>
#include <NativePath.h>

#include "LightCamera.h"
#include "MenuManager.h"
#include "Scene3DSCheck.h"
#include "StartWork.h"
#include "TextureContainer.h"

std::vector<SharedMesh*> MeshCache;
int MenuLightsOn = 1;

namespace {

// Position, normal and one texture-coordinate pair, each vertex's own uv.
const uint32_t kMenuMeshFlags = 141;
const float kPickReach = 10000.0f;

Engine3D* Renderer() {
    MenuManager* manager = MenuManager::instance;
    return manager ? manager->GetRenderer() : nullptr;
}

// Turns the file's z-up model into the engine's y-up mesh with the winding
// reversed; false when the file holds no model for its first node.
bool ReadModel(Lib3dsFile* file, SharedMesh* shared) {
    Lib3dsNode* node = file->nodes;
    if (!node || node->type != LIB3DS_OBJECT_NODE) return false;
    Lib3dsMesh* model = lib3ds_file_mesh_by_name(file, node->name);
    if (!model) return false;
    Mesh& mesh = shared->mesh;
    mesh.Allocate(static_cast<int>(model->points), static_cast<int>(model->faces));
    for (int i = 0; i < mesh.vertexCount; ++i) {
        const float* p = model->pointL[i].pos;
        mesh.vertices[i].position.Set(p[0], p[2], -p[1]);
        // A point without a texel of its own keeps the coordinates (0, 0).
        if (static_cast<Lib3dsDword>(i) < model->texels) {
            mesh.vertices[i].uv0.Set(model->texelL[i][0], 1.0f - model->texelL[i][1]);
        }
    }
    for (int f = 0; f < mesh.faceCount; ++f) {
        MeshFace& face = mesh.faces[f];
        face.indices[0] = model->faceL[f].points[0];
        face.indices[1] = model->faceL[f].points[2];
        face.indices[2] = model->faceL[f].points[1];
        face.material = 0;
    }
    // Faces naming points the file does not have are dropped rather than
    // followed.
    mesh.RemoveInvalidFaces();
    Vector3& low = shared->boxMin;
    Vector3& high = shared->boxMax;
    if (mesh.vertexCount > 0) low = high = mesh.vertices[0].position;
    for (int i = 1; i < mesh.vertexCount; ++i) {
        const Vector3& p = mesh.vertices[i].position;
        low.Set(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high.Set(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    shared->frontZ = mesh.vertexCount > 0 ? high.z + 0.5f : 0.5f;
    shared->hasFront = true;
    mesh.ResolveFacePointers();
    mesh.ComputeNormals(-1);
    shared->buffer.BuildFromMesh(&mesh, kMenuMeshFlags);
    return true;
}

}  // namespace

GraphicBase::~GraphicBase() { ReleaseMesh(); }

void GraphicBase::ReleaseMesh() {
    if (!mesh) return;
    SharedMesh* shared = mesh;
    mesh = nullptr;
    areaMesh = nullptr;
    if (--shared->refCount > 0) return;
    shared->mesh.Free();
    shared->buffer.Release();
    MeshCache.erase(std::remove(MeshCache.begin(), MeshCache.end(), shared), MeshCache.end());
    delete shared;
}

SharedMesh* GraphicBase::FindSharedMesh(const char* fileName) {
    if (!fileName) return nullptr;
    for (SharedMesh* shared : MeshCache) {
        if (std::strcmp(shared->fileName, fileName) == 0) return shared;
    }
    return nullptr;
}

int GraphicBase::LoadMesh(const char* fileName) {
    if (!fileName) return 0;
    // A path longer than the cache's field could never be found again, so it
    // is refused outright instead of being cut to a different file's name.
    if (std::strlen(fileName) >= static_cast<size_t>(kMeshFileNameSize)) {
        ReportFileLinef("Can't open 3DS file %s ", NativePath(fileName).c_str());
        return 0;
    }
    ReleaseMesh();
    if (SharedMesh* shared = FindSharedMesh(fileName)) {
        ++shared->refCount;
        mesh = shared;
        if (!shared->hasFront) return 0;
        frontZ = shared->frontZ;
        return 1;
    }
    // The file's read and its mesh's build are the start's reading.
    const std::string path = NativePath(fileName);
    const StartWorkReading reading(path.c_str());
    StartWorkVerdict stopped = kStartWorkGoesOn;
    Lib3dsFile* file = Load3dsFile(path.c_str(), &stopped);
    if (!file) {
        // A stopped read has written its own line.
        if (stopped == kStartWorkGoesOn) ReportFileLinef("Can't open 3DS file %s ", path.c_str());
        return 0;
    }
    auto* shared = new SharedMesh;
    std::strcpy(shared->fileName, fileName);
    shared->refCount = 1;
    shared->frontZ = 0.0f;
    shared->hasFront = false;
    const bool read = ReadModel(file, shared);
    lib3ds_file_free(file);
    // A file without a model stays in the cache, empty, so that the objects
    // naming it after this one do not read it again.
    MeshCache.push_back(shared);
    mesh = shared;
    if (!read) {
        ReportFileLinef("%s : no mesh for its first object node: not read", NativePath(fileName).c_str());
        return 0;
    }
    frontZ = shared->frontZ;
    return 1;
}

int GraphicBase::FacesToDraw() const { return mesh ? mesh->mesh.faceCount : 0; }

double GraphicBase::FrameCost(const Matrix& viewProjection, float width, float height, double limit) {
    if (!mesh) return 0.0;
    Matrix toClip;
    MatrixMultiply(&toClip, &worldMatrix, &viewProjection);
    if (areaMesh == mesh && areaWidth == width && areaHeight == height && areaLimit == limit &&
        std::memcmp(areaToClip.m, toClip.m, sizeof toClip.m) == 0)
        return area;
    areaMesh = mesh;
    areaToClip = toClip;
    areaWidth = width;
    areaHeight = height;
    areaLimit = limit;
    area = mesh->mesh.FrameCost(toClip, width, height, limit);
    shownCost = -1.0;
    return area;
}

int GraphicBase::FacesWithinCost(double cost) {
    if (!mesh || areaMesh != mesh) return 0;
    if (cost != shownCost) {
        shownCost = cost;
        shownFaces = mesh->mesh.FacesWithinFrameCost(areaToClip, areaWidth, areaHeight, cost);
    }
    return shownFaces;
}

void GraphicBase::ApplyWorldMatrix() {
    if (Engine3D* renderer = Renderer()) renderer->SetWorldMatrix(worldMatrix);
}

void GraphicBase::DrawMesh() {
    Engine3D* renderer = Renderer();
    if (!mesh || !renderer || mesh->mesh.vertexCount <= 0) return;
    renderer->SetState(EngineState::Cull, cull ? CullValue::CounterClockwise : StateValue::Off);
    renderer->SetState(EngineState::Lighting, lighting && MenuLightsOn ? StateValue::On : StateValue::Off);
    if (texture != -1) {
        renderer->SetState(EngineState::TextureBlend, StateValue::On);
        renderer->SetState(EngineState::Blend, StateValue::On);
        TextureMaterial* material = renderer->GetTextureMaterial(texture);
        TextureMaterial::SetDiffuse(material, diffuse[0], diffuse[1], diffuse[2], alpha);
        TextureMaterial::SetAmbient(material, ambient[0], ambient[1], ambient[2], alpha);
        TextureMaterial::SetSpecular(material, specular[0], specular[1], specular[2], alpha);
        TextureMaterial::SetPower(material, static_cast<int>(power));
        renderer->BindTexture(texture);
    } else {
        renderer->SetState(EngineState::TextureBlend, StateValue::Off);
    }
    // The buffer holds the faces in the mesh's order, three indices each: a
    // model drawn in part sends the first of them only.
    VertexBuffer& buffer = mesh->buffer;
    const int indices = buffer.indexCount;
    if (facesShown >= 0 && facesShown * 3 < indices) buffer.indexCount = facesShown * 3;
    renderer->currentVertexBuffer = &buffer;
    renderer->DrawVertexBuffer();
    buffer.indexCount = indices;
    renderer->SetState(EngineState::Blend, StateValue::Off);
}

bool GraphicBase::Pick(const Matrix* world, const Vector3* point, const Camera* camera) {
    if (!mesh || leftOut || !world || !point || !camera) return false;
    Mesh& model = mesh->mesh;
    Vector3 dir;
    Vector3 p0;
    Vector3 p1;
    if (camera->projection == 1) {
        Matrix r;
        r.RotateDeg(camera->channels[kRotationX], camera->channels[kRotationY], camera->channels[kRotationZ]);
        dir.Set(r.m[2] + r.m[3], r.m[6] + r.m[7], r.m[10] + r.m[11]);
        dir.Normalize();
        p0 = *point - dir * kPickReach;
        p1 = *point + dir * kPickReach;
    } else {
        Vector3 eye;
        eye.Set(camera->channels[kTranslationX], camera->channels[kTranslationY], camera->channels[kTranslationZ]);
        dir = *point - eye;
        dir.Normalize();
        p0 = eye - dir * kPickReach;
        p1 = eye + dir * kPickReach;
    }
    Matrix inverse;
    inverse.Inverse(*world);
    const Vector3 q0 = TransformPoint(p0, inverse);
    const Vector3 q1 = TransformPoint(p1, inverse);

    const float boxMin[3] = {mesh->boxMin.x, mesh->boxMin.y, mesh->boxMin.z};
    const float boxMax[3] = {mesh->boxMax.x, mesh->boxMax.y, mesh->boxMax.z};
    const float s0[3] = {q0.x, q0.y, q0.z};
    const float s1[3] = {q1.x, q1.y, q1.z};
    float enter = -1e7f;
    float exit = 1e7f;
    for (int a = 0; a < 3; ++a) {
        // IEEE division: an axis the segment does not move along gives
        // infinities (or NaN at a box face) and so constrains or rejects.
        const float t1 = (boxMin[a] - s0[a]) / (s1[a] - s0[a]);
        const float t2 = (boxMax[a] - s0[a]) / (s1[a] - s0[a]);
        enter = std::max(enter, std::min(t1, t2));
        exit = std::min(exit, std::max(t1, t2));
    }
    if (enter > exit) return false;
    if (model.vertexCount <= 0) return false;
    const Matrix identity;
    model.TransformToWorld(world, &identity);
    return model.IntersectSegment(p0, p1, p0);
}
