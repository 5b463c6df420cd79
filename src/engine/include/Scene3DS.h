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

// What one model file may cost a frame: each object is a draw with its
// state changes, and each point and face is sent (and for a shadow,
// projected on the processor) every time the model is drawn. A file beyond
// them is refused at load, before any model is built, with a line naming
// the bound.
struct SceneBounds {
    int objects;  // object nodes that name a mesh, each built and drawn
    long points;  // over all of them
    long faces;
};

// A model drawn once or twice a frame: the room and the table. The shipped
// ones hold 3 objects and at most 1,120 points and 560 faces; the largest
// mesh a file may hold has 65,535 of each (the round with such a room and
// table draws at 17 frames a second, 65 with the shipped ones). Without
// the bounds, nodes naming one mesh 4,096 times would build it as often.
constexpr SceneBounds kSceneBounds = {256, 65536, 65536};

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
    // matrix. A model without a material draws untextured and unlit.
    void Draw();

    Engine3D* engine = nullptr;
    std::string name;
    Mesh mesh;
    VertexBuffer buffer;
    SceneMaterial* material = nullptr;  // owned by the scene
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

    // Reads "data/gfx/3d/" + fileName; 1 loaded, 0 failed. Models beyond
    // `bounds` are refused (with a line) before any is built.
    int Load(const char* fileName, int flags);
    void Transform(const Matrix* positionMatrix, const Matrix* normalMatrix);
    void BuildBuffers();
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
