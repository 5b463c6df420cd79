// The intro played before the menus: a logo of glossy tubes spins two turns
// while the camera pulls back, rays of light stream from its outline and a
// glow shines around it; then the picture fades to black. A key release
// ends it at once.
#pragma once

#include "Engine3D.h"
#include "Matrix.h"
#include "Mesh.h"
#include "VertexBuffer.h"

// One point of an outline shape, in a doubly linked list.
struct IntroPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    IntroPoint* next = nullptr;
    IntroPoint* previous = nullptr;
};

// One polyline of the outline; closed when its last point repeats its first.
struct IntroShape {
    IntroPoint* first = nullptr;
    IntroPoint* last = nullptr;
    IntroPoint* cursor = nullptr;
    int count = 0;
    int cachedIndex = -1;
    IntroPoint* cachedPoint = nullptr;
    unsigned char closed = 0;
    IntroShape* next = nullptr;
    IntroShape* previous = nullptr;

    IntroPoint* AddPoint(float x, float y, float z);
    // The n-th point from 0; past the end the last one; null for an empty shape.
    IntroPoint* SeekPoint(int n);
    // Deletes the point under the cursor; the next one becomes the cursor.
    IntroPoint* RemovePoint();
};

struct IntroShapeList {
    IntroShape* first = nullptr;
    IntroShape* last = nullptr;
    IntroShape* cursor = nullptr;
    int count = 0;
    int cachedIndex = -1;

    IntroShape* AddShape();
};

extern IntroShapeList IntroShapes;

// The outline drawing: (x, y, z) triples; z below -0.5 ends a shape, two
// such triples in a row end the table.
extern const float IntroOutline[][3];
extern const int IntroOutlineTriples;

class IntroLogo {
public:
    static Engine3D* engine;
    static Mesh* tubeMesh;
    static const int kMaterials = 3;  // the tube's materials, one environment map each
    static Mesh materialMesh[kMaterials];
    static VertexBuffer materialBuffer[kMaterials];
    static VertexBuffer edgeQuads;
    static VertexBuffer glowDisc;
    static TextureId envTexture[kMaterials];
    static TextureId lightTexture;
    static float spin;
    static float scale;
    static float fade;
    static Vector3 eye;
    static Vector3 target;

    static TextureId LoadTexture(const char* path);
    static void Init();
    // One frame; true when the intro is over.
    static bool Run();
    static void Free();

    static void BuildShapes();
    static Mesh* BuildTubeMesh(float radius);
    static void BuildGlowDisc();
    static void FreeShapes();
    static Matrix FrameFromTwoPoints(Vector3 a, Vector3 b, Vector3 origin);
    static Matrix FrameFromThreePoints(Vector3 a, Vector3 b, Vector3 c);
};

// The effect descriptions of the tubes and of the rays.
extern const char* const IntroEnvEffect;
extern const char* const IntroRayEffect;
