// What the engine takes from one 3DS file: models (a Mesh, its VertexBuffer
// and a shared material), lights and cameras, converted from the file's
// Z-up frame to the engine's Y-up frame.
#pragma once

#include <string>
#include <vector>

#include "Matrix.h"
#include "Mesh.h"
#include "TextureContainer.h"
#include "VertexBuffer.h"

class Engine3D;

// Load flags of Scene3DS::Load.
enum SceneLoadFlags : int {
    kSceneModels = 1,
    kSceneLights = 2,
    kSceneCameras = 4,
};

// What one model file costs a frame: each object is a draw with its state
// changes, and each point and face is sent (and for a shadow, projected on
// the processor) every time the model is drawn. Past `objects`, `points` or
// `faces` the model still loads, after one line saying that the round will
// draw more slowly; the file is refused, with a line naming what it would
// cost, only where it would hold every frame past a second or build more
// than a model file can store (Scene3DS.cpp).
struct SceneBounds {
    int draws;    // times a frame the model is drawn, reflections and shadows included
    int objects;  // object nodes that name a mesh, each built and drawn
    long points;  // over all of them
    long faces;
};

// A model drawn at most twice a frame: the room once, the table twice (and
// its reflection). The shipped ones hold 3 objects and at most 1,120
// points and 560 faces; the round with a room and a table of 65,535 points
// and faces each draws at 17 frames a second, 65 with the shipped ones.
constexpr SceneBounds kSceneBounds = {2, 256, 65536, 65536};

// SceneMaterial::depth: how a model's drawing uses the depth buffer.
enum SceneDepthMode : int {
    kDepthOff = 0,           // no depth test
    kDepthTestAndWrite = 1,  // depth test and depth writes
    kDepthTestOnly = 3,      // depth test without writes
};

struct SceneMaterial {
    std::string name;
    TextureId texture = kNoTexture;
    int cull = CullValue::CounterClockwise;  // the Cull state the model is drawn with
    float ambient[4] = {};
    float diffuse[4] = {};
    int depth = kDepthTestAndWrite;  // a SceneDepthMode
    int lit = 1;
    int twoSided = 0;
};

class SceneModel {
public:
    // Draws the model with its material's render states and the current world
    // matrix: its first facesShown faces, or all of them. A model without a
    // material draws untextured and unlit.
    void Draw();

    // How many of the mesh's first faces cost the rasteriser at most `limit`
    // through toClip into a width x height viewport
    // (Mesh::FacesWithinFrameCost), with *cost the sum Mesh::FrameCost gives
    // up to that limit. The answer
    // for the last view and limit asked is kept, so that a frame seen as the
    // one before walks no face: the round's camera stands still through most
    // of a game.
    int FacesWithinFrameCost(const Matrix& toClip, float width, float height, double limit, double* cost);

    Engine3D* engine = nullptr;
    std::string name;
    Mesh mesh;
    VertexBuffer buffer;
    SceneMaterial* material = nullptr;  // owned by the scene
    // The faces a frame draws, in the mesh's order, when a frame bounds
    // what the model fills; -1 draws them all.
    int facesShown = -1;

private:
    // The mesh's face corners packed for the walk (Mesh::FaceCorners),
    // taken at the first FacesWithinFrameCost: a scene's meshes are baked
    // where they stand when it loads, before any frame.
    std::vector<Vector3> areaCorners;
    // What the last FacesWithinFrameCost was asked, and its answer.
    Matrix areaToClip;
    float areaWidth = -1.0f;
    float areaHeight = -1.0f;
    double areaLimit = -1.0;
    double area = 0.0;
    int facesWithin = 0;
};

struct SceneLight {
    std::string name;
    Vector3 position;
    float colour[3] = {};
};

struct SceneCamera {
    std::string name;
    Vector3 position;
    Vector3 target;
    float roll = 0.0f;
    float fov = 0.0f;
};

class Scene3DS {
public:
    Scene3DS();
    ~Scene3DS();
    Scene3DS(const Scene3DS&) = delete;
    Scene3DS& operator=(const Scene3DS&) = delete;

    // Reads "data/gfx/3d/" + fileName; 1 loaded, 0 failed. Models past
    // `bounds` load after their line; models that would cost past what the
    // game bears are refused (with a line) before any is built. The read
    // and the build ask CheckStartWork() at each of their steps (ModelWork):
    // a stop fails the load with Report3dsStopped's one line.
    int Load(const char* fileName, int flags);
    void Transform(const Matrix* positionMatrix, const Matrix* normalMatrix);
    // Builds each model's buffer; 1 built, 0 stopped by CheckStartWork()
    // at a model, after Report3dsStopped's one line.
    int BuildBuffers();
    void DrawShadows(const Matrix* m);
    SceneMaterial* FindMaterial(const char* name);
    void Clear();

    Engine3D* engine;
    SceneBounds bounds;  // kSceneBounds unless the caller draws it more often
    std::string path;
    std::vector<SceneModel*> models;
    std::vector<SceneLight*> lights;
    std::vector<SceneCamera*> cameras;
    std::vector<SceneMaterial*> materials;
    float ambient[3];
    Matrix matrix;
};
