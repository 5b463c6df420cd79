#include "Scene3DS.h"

#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/camera.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include <FileReport.h>

#include "Engine3D.h"
#include "Scene3DSCheck.h"
#include "StartWork.h"

namespace {

constexpr char kModelFolder[] = "data/gfx/3d/";
constexpr int kPathSize = 1024;  // paths longer than this are cut, not overrun
constexpr float kLoadedVertexAlpha = 0.3f;
constexpr float kShadowPlane[4] = {0.0f, 1.0f, 0.0f, 0.0f};  // y = 0

std::string ModelPath(const char* fileName) {
    char path[kPathSize];
    std::snprintf(path, sizeof path, "%s%s", kModelFolder, fileName ? fileName : "");
    return path;
}

Vector3 ToYUp(const float* point, const Matrix& zUpToYUp) {
    return TransformPoint(Vector3{point[0], point[1], point[2]}, zUpToYUp);
}

// A mesh that several object nodes name is built, and drawn, once for each,
// so a file can build far more than it stores: 4,096 nodes naming one mesh
// of 65,535 points would build 268 million. What the nodes build is held to
// what a file within kMax3dsFileBytes can store, each point taking 12 bytes
// and each face 8 there: a file whose every mesh is built once always fits.
constexpr long kStoredPointBytes = 12;
constexpr long kStoredFaceBytes = 8;

// The draw work of a frame, in points and faces drawn, an object's draw of
// its own counted as kObjectDrawWork of them. Measured in the round with 20
// tiles laid (software rendering): each point and face of the tile model,
// drawn 84 times, costs 11 microseconds a frame, each object 0.85 ms of its
// own; a tile of 1,024 objects drew a frame in 0.83 s, of 4,000 in 3.8 s.
// Past a second a frame, every click waits that long for its answer: such
// a model is refused.
constexpr long kObjectDrawWork = 75;
constexpr long kFrameDrawWorkLimit = 15000000;

struct BuiltTotals {
    int objects = 0;  // object nodes that name a mesh
    long points = 0;
    long faces = 0;
};

// The first record of each name in a lib3ds list, as lib3ds's own
// look-ups by name find it, without walking the list for every node; false
// when the work stopped the walk.
template <typename Record>
bool ByName(Record* list, ModelWork* work, std::unordered_map<std::string, Record*>* records) {
    for (Record* record = list; record; record = record->next) {
        if (work->Stops()) return false;
        records->emplace(record->name, record);
    }
    return true;
}

template <typename Record> Record* Find(const std::unordered_map<std::string, Record*>& records, const char* name) {
    const auto found = records.find(name);
    return found == records.end() ? nullptr : found->second;
}

BuiltTotals CountBuilt(Lib3dsFile* file, const std::unordered_map<std::string, Lib3dsMesh*>& meshes, ModelWork* work) {
    BuiltTotals totals;
    for (Lib3dsNode* node = file->nodes; node; node = node->next) {
        if (work->Stops()) break;
        if (node->type != LIB3DS_OBJECT_NODE) continue;
        const Lib3dsMesh* mesh = Find(meshes, node->name);
        if (!mesh) continue;
        ++totals.objects;
        totals.points += long(mesh->points);
        totals.faces += long(mesh->faces);
    }
    return totals;
}

// 0 after the line that says why when the models Load would build cost past
// what the game bears, or with none when the work stopped the count; else 1,
// after one line when they pass what keeps the round's frame rate.
int KeepsWithinBounds(Lib3dsFile* file, const std::unordered_map<std::string, Lib3dsMesh*>& meshes,
                      const SceneBounds& bounds, const std::string& path, ModelWork* work) {
    const BuiltTotals built = CountBuilt(file, meshes, work);
    if (work->verdict() != kStartWorkGoesOn) return 0;
    if (built.points * kStoredPointBytes + built.faces * kStoredFaceBytes > long(kMax3dsFileBytes)) {
        ReportFileLinef("%s : its object nodes build %ld points and %ld faces, more than a model file of %zu bytes "
                        "can hold: not read",
                        path.c_str(), built.points, built.faces, kMax3dsFileBytes);
        return 0;
    }
    const long drawWork = long(bounds.draws) * (long(built.objects) * kObjectDrawWork + built.points + built.faces);
    if (drawWork > kFrameDrawWorkLimit) {
        ReportFileLinef("%s : %d objects, %ld points and %ld faces to draw %d times a frame, past the %ld points and "
                        "faces a frame may draw (an object counting %ld): not read",
                        path.c_str(), built.objects, built.points, built.faces, bounds.draws, kFrameDrawWorkLimit,
                        kObjectDrawWork);
        return 0;
    }
    const char* kind = nullptr;
    long count = 0;
    long bound = 0;
    if (built.objects > bounds.objects) {
        kind = "objects";
        count = built.objects;
        bound = bounds.objects;
    } else if (built.points > bounds.points) {
        kind = "points";
        count = built.points;
        bound = bounds.points;
    } else if (built.faces > bounds.faces) {
        kind = "faces";
        count = built.faces;
        bound = bounds.faces;
    }
    if (kind != nullptr) {
        ReportFileLinef("%s : %ld %s to draw %d times a frame, past the %ld that keep the round's frame rate: it will "
                        "draw more slowly",
                        path.c_str(), count, kind, bounds.draws, bound);
    }
    return 1;
}

// The model's mesh built from the file's: points, faces, normals and the
// engine's frame. A big mesh is built in steps of kModelStepElements points
// or faces, the work asked between them; a small one, asked before it, is
// one step. False when the work stopped the build or the mesh's points
// crowd too close to weld, which *crowded says.
bool BuildMesh(const Lib3dsMesh* source, const Matrix& zUpToYUp, ModelWork* work, Mesh* built, bool* crowded) {
    *crowded = false;
    Mesh& mesh = *built;
    mesh.Allocate(int(source->points), int(source->faces));
    const auto stepEnds = [work](int done) { return done > 0 && done % int(kModelStepElements) == 0 && work->Stops(); };
    for (int i = 0; i < mesh.vertexCount; ++i) {
        if (stepEnds(i)) return false;
        MeshVertex& vertex = mesh.vertices[i];
        vertex.position.Set(source->pointL[i].pos[0], source->pointL[i].pos[1], source->pointL[i].pos[2]);
        vertex.colour[0] = vertex.colour[1] = vertex.colour[2] = 0.0f;
        vertex.colour[3] = kLoadedVertexAlpha;
        // One texture coordinate pair per point; points beyond the file's
        // coordinates get (0, 0).
        if (source->texelL && Lib3dsDword(i) < source->texels) {
            vertex.uv0.Set(source->texelL[i][0], -source->texelL[i][1]);
        } else {
            vertex.uv0.Set(0.0f, 0.0f);
        }
    }
    for (int f = 0; f < mesh.faceCount; ++f) {
        if (stepEnds(f)) return false;
        const Lib3dsWord* points = source->faceL[f].points;
        mesh.faces[f].indices[0] = points[0];
        mesh.faces[f].indices[1] = points[2];
        mesh.faces[f].indices[2] = points[1];
        mesh.faces[f].material = 0;
    }
    // Each pass below walks the whole mesh: a big mesh asks before each.
    const bool big = long(source->points) + long(source->faces) > long(kModelStepElements);
    if (big && work->Stops()) return false;
    // A face naming a point the file does not have is dropped.
    mesh.RemoveInvalidFaces();
    mesh.ResolveFacePointers();
    if (big && work->Stops()) return false;
    if (!mesh.ComputeSmoothNormals()) {
        *crowded = true;
        return false;
    }
    if (big && work->Stops()) return false;
    mesh.Bake(zUpToYUp, zUpToYUp);
    return true;
}

}  // namespace

Scene3DS::Scene3DS() : engine(nullptr), bounds(kSceneBounds), ambient{0.0f, 0.0f, 0.0f} {}

Scene3DS::~Scene3DS() { Clear(); }

SceneMaterial* Scene3DS::FindMaterial(const char* name) {
    for (SceneMaterial* material : materials) {
        if (material->name == name) return material;
    }
    return nullptr;
}

int Scene3DS::Load(const char* fileName, int flags) {
    path = ModelPath(fileName);
    const StartWorkReading reading(path.c_str());
    // A missing, unreadable or damaged file gives the system's line for a
    // model that cannot be opened, and no scene.
    StartWorkVerdict stopped = kStartWorkGoesOn;
    Lib3dsFile* file = Load3dsFile(path.c_str(), &stopped);
    if (!file) {
        if (stopped == kStartWorkGoesOn) ReportFileLinef("Can't open 3DS file %s ", path.c_str());
        return 0;
    }

    // The build asks the work at each of its steps, as the read did: each
    // record of the file's lists, each node and a big mesh's runs of points
    // and faces. A stop fails the load after its one line.
    ModelWork work;
    const auto fail = [&] {
        Report3dsStopped(path.c_str(), work.verdict());
        lib3ds_file_free(file);
        return 0;
    };
    std::unordered_map<std::string, Lib3dsMesh*> meshes;
    std::unordered_map<std::string, Lib3dsLight*> fileLights;
    std::unordered_map<std::string, Lib3dsCamera*> fileCameras;
    std::unordered_map<std::string, Lib3dsMaterial*> fileMaterials;
    if (!ByName(file->meshes, &work, &meshes)) return fail();
    if ((flags & kSceneModels) && !KeepsWithinBounds(file, meshes, bounds, path, &work)) return fail();
    if (!ByName(file->lights, &work, &fileLights) || !ByName(file->cameras, &work, &fileCameras) ||
        !ByName(file->materials, &work, &fileMaterials))
        return fail();

    Matrix zUpToYUp;
    zUpToYUp.RotateDeg(90.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i) ambient[i] = file->ambient[i];

    std::unordered_map<std::string, SceneMaterial*> built;
    for (SceneMaterial* material : materials) built.emplace(material->name, material);
    for (Lib3dsNode* node = file->nodes; node; node = node->next) {
        if (work.Stops()) return fail();
        if ((flags & kSceneLights) && node->type == LIB3DS_LIGHT_NODE) {
            if (Lib3dsLight* light = Find(fileLights, node->name)) {
                SceneLight* sceneLight = new SceneLight();
                sceneLight->name = node->name;
                sceneLight->position = ToYUp(light->position, zUpToYUp);
                for (int i = 0; i < 3; ++i) sceneLight->colour[i] = light->color[i];
                lights.push_back(sceneLight);
            }
        } else if ((flags & kSceneCameras) && node->type == LIB3DS_CAMERA_NODE) {
            if (Lib3dsCamera* camera = Find(fileCameras, node->name)) {
                SceneCamera* sceneCamera = new SceneCamera();
                sceneCamera->name = node->name;
                sceneCamera->position = ToYUp(camera->position, zUpToYUp);
                sceneCamera->target = ToYUp(camera->target, zUpToYUp);
                sceneCamera->roll = camera->roll;
                sceneCamera->fov = camera->fov;
                cameras.push_back(sceneCamera);
            }
        } else if ((flags & kSceneModels) && node->type == LIB3DS_OBJECT_NODE) {
            Lib3dsMesh* source = Find(meshes, node->name);
            if (!source) continue;

            SceneModel* model = new SceneModel();
            model->engine = engine;
            model->name = node->name;
            bool crowded = false;
            if (!BuildMesh(source, zUpToYUp, &work, &model->mesh, &crowded)) {
                if (crowded) {
                    ReportFileLinef("%s : object %s has its points crowded too close together to weld their "
                                    "normals (%d points, %d faces): not read",
                                    path.c_str(), node->name, model->mesh.vertexCount, model->mesh.faceCount);
                }
                model->mesh.Free();
                delete model;
                if (!crowded) return fail();
                lib3ds_file_free(file);
                return 0;
            }

            Lib3dsMaterial* fileMaterial =
                source->faces > 0 && source->faceL ? Find(fileMaterials, source->faceL[0].material) : nullptr;
            if (fileMaterial) {
                SceneMaterial* material = Find(built, fileMaterial->name);
                if (!material) {
                    material = new SceneMaterial();
                    material->name = fileMaterial->name;
                    material->cull = CullValue::CounterClockwise;
                    material->depth = kDepthTestAndWrite;
                    const std::string texturePath = ModelPath(fileMaterial->texture1_map.name);
                    material->texture = LoadTexture(engine, texturePath.c_str());
                    if (material->texture == kNoTexture) {
                        delete material;
                        model->mesh.Free();
                        delete model;
                        lib3ds_file_free(file);
                        return 0;
                    }
                    material->twoSided = fileMaterial->two_sided ? 1 : 0;
                    material->lit = fileMaterial->self_illum ? 0 : 1;
                    for (int i = 0; i < 3; ++i) {
                        material->ambient[i] = fileMaterial->ambient[i];
                        material->diffuse[i] = fileMaterial->diffuse[i];
                    }
                    material->ambient[3] = material->diffuse[3] = fileMaterial->transparency;
                    materials.push_back(material);
                    built.emplace(material->name, material);
                }
                model->material = material;
            }
            models.push_back(model);
        }
    }
    lib3ds_file_free(file);
    return 1;
}

void Scene3DS::Transform(const Matrix* positionMatrix, const Matrix* normalMatrix) {
    for (SceneModel* model : models) model->mesh.Bake(*positionMatrix, *normalMatrix);
}

int Scene3DS::BuildBuffers() {
    const StartWorkReading reading(path.c_str());
    // One step a model: a buffer is built from at most 65,535 points and
    // faces in one stretch.
    ModelWork work;
    for (SceneModel* model : models) {
        if (work.Stops()) {
            Report3dsStopped(path.c_str(), work.verdict());
            return 0;
        }
        const SceneMaterial* material = model->material;
        uint32_t flags = kVbCreated;
        if (material && material->texture != kNoTexture) flags = 0x85;
        if (material && material->lit) flags |= kVbNormals;
        model->buffer.Release();
        model->buffer.BuildFromMesh(&model->mesh, flags);
    }
    return 1;
}

void SceneModel::Draw() {
    if (!engine) return;
    const SceneMaterial* m = material;
    if (!m) {
        // No material in the file: the loader's defaults, untextured and unlit.
        engine->SetState(EngineState::TextureBlend, StateValue::Off);
        engine->SetState(EngineState::Depth, StateValue::On);
        engine->SetState(EngineState::Cull, CullValue::CounterClockwise);
        engine->SetState(EngineState::Lighting, StateValue::Off);
    } else {
        if (m->texture != kNoTexture) {
            engine->SetState(EngineState::TextureBlend, StateValue::On);
            engine->BindTexture(m->texture);
        } else {
            engine->SetState(EngineState::TextureBlend, StateValue::Off);
        }
        engine->SetState(EngineState::Depth, m->depth != kDepthOff ? StateValue::On : StateValue::Off);
        if (m->depth == kDepthTestOnly) engine->SetState(EngineState::Depth, DepthValue::WriteOff);
        engine->SetState(EngineState::Cull, m->twoSided ? StateValue::Off : m->cull);
        if (m->lit) {
            engine->SetState(EngineState::Lighting, StateValue::On);
            if (m->texture != kNoTexture) {
                TextureMaterial* textureMaterial = engine->GetTextureMaterial(m->texture);
                TextureMaterial::SetAmbient(textureMaterial, m->ambient[0], m->ambient[1], m->ambient[2],
                                            m->ambient[3]);
                TextureMaterial::SetDiffuse(textureMaterial, m->diffuse[0], m->diffuse[1], m->diffuse[2],
                                            m->diffuse[3]);
            }
        } else {
            engine->SetState(EngineState::Lighting, StateValue::Off);
        }
    }
    // The buffer holds the faces in the mesh's order, three indices each: a
    // model drawn in part sends the first of them only.
    const int indices = buffer.indexCount;
    if (facesShown >= 0 && facesShown * 3 < indices) buffer.indexCount = facesShown * 3;
    engine->currentVertexBuffer = &buffer;
    engine->DrawVertexBuffer();
    buffer.indexCount = indices;
}

int SceneModel::FacesWithinFrameCost(const Matrix& toClip, float width, float height, double limit, double* cost) {
    if (width != areaWidth || height != areaHeight || limit != areaLimit ||
        std::memcmp(toClip.m, areaToClip.m, sizeof toClip.m) != 0) {
        areaToClip = toClip;
        areaWidth = width;
        areaHeight = height;
        areaLimit = limit;
        if (areaCorners.empty()) areaCorners = mesh.FaceCorners();
        area = Mesh::CornersFrameCost(areaCorners, toClip, width, height, limit, &facesWithin);
    }
    *cost = area;
    return facesWithin;
}

void Scene3DS::DrawShadows(const Matrix* m) {
    if (!engine) return;
    Matrix world;
    MatrixMultiply(&world, &matrix, m);
    engine->SetWorldMatrix(world);
    for (SceneModel* model : models) {
        engine->SetState(EngineState::Depth, StateValue::Off);
        engine->DrawPlanarShadow(&model->mesh, kShadowPlane[0], kShadowPlane[1], kShadowPlane[2], kShadowPlane[3]);
        engine->SetState(EngineState::Depth, StateValue::On);
    }
}

void Scene3DS::Clear() {
    for (SceneModel* model : models) {
        model->material = nullptr;
        model->mesh.Free();
        model->buffer.Release();
        delete model;
    }
    for (SceneLight* light : lights) delete light;
    for (SceneCamera* camera : cameras) delete camera;
    for (SceneMaterial* material : materials) {
        if (material->texture != kNoTexture && engine) engine->textures->Free(material->texture);
        delete material;
    }
    models.clear();
    lights.clear();
    cameras.clear();
    materials.clear();
}
