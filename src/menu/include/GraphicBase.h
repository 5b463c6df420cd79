// The model part of the menu objects that have one: a 3DS model shared
// through a program-wide cache (one mesh and one vertex buffer per file,
// however many objects use it), the material and texture it is drawn with,
// the world transform the object's update writes, and picking of the model
// under the pointer.
#pragma once

#include <vector>

#include "Engine3D.h"
#include "Matrix.h"
#include "Mesh.h"
#include "VertexBuffer.h"

class Camera;

const int kMeshFileNameSize = 128;

struct SharedMesh {
    char fileName[kMeshFileNameSize];
    int refCount;
    Mesh mesh;
    VertexBuffer buffer;
    float frontZ;  // largest vertex z + 0.5, found when the model was read
    bool hasFront;
    // The box around the model's points, found when it was read: a pick
    // that misses it costs no walk over the points.
    Vector3 boxMin;
    Vector3 boxMax;
};

// Every model read, in loading order.
extern std::vector<SharedMesh*> MeshCache;

// The menu renderer's flag: at least one menu light was set up this frame.
extern int MenuLightsOn;

class GraphicBase {
public:
    SharedMesh* mesh = nullptr;
    int cull = 1;
    int lighting = 1;
    TextureId texture = -1;
    float specular[3] = {1.0f, 1.0f, 1.0f};
    float ambient[3] = {0.8f, 0.8f, 0.8f};
    float diffuse[3] = {0.4f, 0.4f, 0.4f};
    float power = 0.0f;
    float alpha = 1.0f;
    float frontZ = 0.0f;
    Matrix worldMatrix;
    // Set by the menus' frame when drawing this model would take the frame
    // past its bound: the object is then neither drawn nor picked.
    bool leftOut = false;
    // Set by the menus' frame: how many of the model's faces, the first in
    // their order, the frame draws when their screen area would take it past
    // its bound; -1 for all of them.
    int facesShown = -1;

    GraphicBase() = default;
    virtual ~GraphicBase();
    GraphicBase(const GraphicBase&) = delete;
    GraphicBase& operator=(const GraphicBase&) = delete;

    static SharedMesh* FindSharedMesh(const char* fileName);
    // 1 when the object holds the model (read now, or shared with the
    // objects that named it before); 0 when it cannot be read, with a line.
    int LoadMesh(const char* fileName);
    // The faces the object's model sends a frame, 0 without one.
    int FacesToDraw() const;
    // What the model's faces cost the rasteriser through the world matrix
    // and viewProjection into a viewport of width x height
    // (Mesh::FrameCost), found again only when the model, its world matrix
    // or the view has changed since the last call: a menu standing still
    // walks no face. The walk stops past limit, with a sum past it.
    double FrameCost(const Matrix& viewProjection, float width, float height, double limit);
    // How many of the model's first faces cost at most `cost` through the
    // view of the last FrameCost.
    int FacesWithinCost(double cost);
    void DrawMesh();
    void ApplyWorldMatrix();
    bool Pick(const Matrix* world, const Vector3* point, const Camera* camera);

    // Drops this object's reference; the last one frees the model.
    void ReleaseMesh();

private:
    // What the last FrameCost was found for, and what it found.
    const SharedMesh* areaMesh = nullptr;
    Matrix areaToClip;
    float areaWidth = 0.0f;
    float areaHeight = 0.0f;
    double areaLimit = 0.0;
    double area = 0.0;
    double shownCost = -1.0;  // the cost of the last FacesWithinCost, and its answer
    int shownFaces = 0;
};
