// The engine's editable triangle mesh in system memory.
//
// Life of a mesh: construct, Allocate, fill the face indices and the vertex
// fields, ResolveFacePointers, compute normals, then use it (build a vertex
// buffer from it, Bake, or TransformToWorld followed by the segment tests),
// and finally Free. A Mesh has no destructor: Free releases what it owns, and
// a bit-for-bit copy hands its arrays over to the copy.
//
// Faces whose indices fall outside 0 .. vertexCount - 1 are never followed:
// ResolveFacePointers leaves their vertex pointers null and every operation
// here skips them (the loaders drop them with RemoveInvalidFaces). Allocate
// zero-fills its records, so a vertex nobody writes has texture
// coordinates (0, 0).
#pragma once

#include <cmath>

#include <cstdint>
#include <vector>

#include "Matrix.h"

struct MeshVertex {
    // Scratch: number of face normals added (normals), selection mark
    // (ExtractMaterial, ComputeNormals with a material).
    std::uint16_t counter;
    // A face normal is added by AddFaceNormal only when this is non-zero.
    std::uint16_t smooth;
    Vector3 position;
    Vector3 transformedPosition;  // written by TransformToWorld
    Vector3 normal;
    Vector3 transformedNormal;  // written by TransformToWorld
    Vector2 uv0;
    Vector2 uv1;
    float colour[4];  // r, g, b, a
    float blendWeights[4];
    std::uint8_t blendIndices[4];
};

struct MeshFace {
    int indices[3];         // winding order
    MeshVertex* vertex[3];  // set by ResolveFacePointers; null for an index out of range
    Vector3 normal;
    Vector3 transformedNormal;  // written by TransformToWorld
    Vector2 uv[3];              // per corner, in the order of indices
    int material;
};

// One vertex of an animation frame. A frame is an array of vertexCount of
// these, record v belonging to vertex v.
struct MeshFrame {
    Vector3 position;
    Vector3 normal;
};

// What a frame's faces ask of the rasteriser, as llvmpipe pays for it: each
// triangle that reaches the screen is set up, tested against every 64 x 64
// tile of the screen that its bounding box crosses, and rasterised edge by
// edge in the tiles its edges cross; a face the near or the far plane cuts
// is clipped, and reaches it as the fan of triangles its clipped polygon
// makes, each on its own; each pixel a face covers is shaded, a pixel under
// n faces n times. A face that reaches no pixel costs too little to weigh
// (65,536 behind the eye cost less than a screen of pixels). The cost sums
// the terms in pixels' worth, each weighted by the CPU time it took llvmpipe
// under Xvfb at 1280 x 1024, all its threads counted (bench_round_fill's
// Rasteriser cases, fitted over specks, slivers across the whole screen and
// a quarter of it, and slivers the near plane cuts: a pixel 9.7 ns, a
// triangle 459, a tile tested 5, a tile rasterised 426, a face clipped
// 13,400, on a host loaded 24 to 44 times over).
struct FaceWork {
    double pixels = 0.0;
    long triangles = 0;  // set up, each in its first tile
    long tiles = 0;      // under the triangles' bounding boxes
    long edgeTiles = 0;  // crossed by the triangles' edges past the first
    long cut = 0;        // faces clipped by the near or the far plane
    double Cost() const;
    FaceWork& operator+=(const FaceWork& other);
};
constexpr int kRasterTileSize = 64;  // llvmpipe's bin
constexpr double kRasterTriangleCost = 47.0;
constexpr double kRasterTileCost = 0.5;
constexpr double kRasterEdgeTileCost = 44.0;
constexpr double kRasterCutCost = 1400.0;

// The work one frame's faces may ask, in FaceWork's pixels' worth: what 16
// screens of 1280 x 1024 of faces' pixels cost, their setup and tiles
// counted within it. When the bound counted the pixels alone, a round whose
// room reached it drew a frame in 39 ms on an idle host where the shipped
// room's took 27 (bench_real_round, 20 tiles, reflections and shadows), and
// 323 textured, lit faces over the whole screen, blended one over the
// other, drew a menu frame in 7 to 11 s at load 74; such a room now meets
// it about one floor sooner. A room of 65,533 slivers across the screen,
// which the pixels alone let through at a tenth of the shipped room's
// frame rate, now draws at 0.56 of it (host load 76). Every frame that
// draws models a script or a modder supplies (the menus, the round's room
// and table) is held to it.
constexpr long kMaxFrameFaceCost = 16L * 1280 * 1024;

class Mesh {
public:
    static constexpr int kMaxFrames = 512;
    // Rows of the coincident-vertex table: up to 31 indices and a -1.
    static constexpr int kCoincidentRow = 32;

    int vertexCount;
    int faceCount;
    Vector3 position;  // placement for the planar shadow
    Vector3 rotation;  // placement rotation, degrees
    MeshVertex* vertices;
    MeshFace* faces;
    int* coincidentTable;  // only while a normal computation over frames runs
    Mesh* children[2];
    MeshFrame* frames[kMaxFrames];
    int frameCount;
    int hitFace;       // -1 until a test hits
    Vector3 hitPoint;  // transformed space
    float hitT;
    Vector3 hitNormal;
    char* frameNames;  // malloc'd block of frameCount NUL-terminated names, or null

    Mesh();

    // Lifecycle (Mesh.cpp)

    // Allocates zero-filled vertex and face arrays and stores the counts. The
    // arrays held before are not released (callers Free first). Negative
    // counts count as 0; when the memory cannot be had, both arrays stay null
    // and both counts 0.
    void Allocate(int vertexCount, int faceCount);
    void ResolveFacePointers();
    void Free();
    // A new heap mesh (owned by the caller) with the faces of one material
    // and the vertices they use, re-indexed densely in their original order.
    Mesh* ExtractMaterial(int materialId);
    // Fills the transformed positions and normals (both matrices applied as
    // to points); nothing is renormalised.
    void TransformToWorld(const Matrix* positionMatrix, const Matrix* normalMatrix);
    // The same products written back into positions, normals and frames.
    void Bake(Matrix positionMatrix, Matrix normalMatrix);
    // Removes the faces that name a vertex outside 0 .. vertexCount - 1,
    // keeping the order of the others; returns how many were removed.
    int RemoveInvalidFaces();
    bool FaceIsValid(const MeshFace& face) const;
    // Index of the first face whose winding runs from vertex a to vertex b
    // ((i0, i1), (i1, i2) or (i2, i0) equal to (a, b)), or -1.
    int FindFaceWithEdge(int a, int b) const;

    // Normals (MeshNormals.cpp)

    // Per-index normals of the faces of one material, -1 for all faces.
    void ComputeNormals(int materialId);
    // Normals welded by position: vertices split at a seam share one normal.
    // 1, or 0 with every vertex normal zero when the mesh's points crowd so
    // close together that welding them would cost points times faces.
    int ComputeSmoothNormals();
    // Each face's normal to every vertex within the weld distance of one of
    // its corners; 1, or 0 as ComputeSmoothNormals.
    int ComputeVertexNormals();
    bool ComputeFaceNormal(MeshFace& face);
    // One face's normal to the vertices on its corners: through the
    // coincident table when one is built, else by testing every vertex
    // (ComputeVertexNormals welds a whole mesh through a grid instead).
    void AddFaceNormal(MeshFace& face);
    void BuildCoincidentTable();

    // Frame cost (MeshScreenArea.cpp)

    // What the faces ask of the rasteriser drawn through toClip (world x
    // view x projection, Direct3D's clip space) into a viewport of width x
    // height (FaceWork::Cost): each face clipped to the near and far planes,
    // its area clipped to the viewport and counted whichever way it faces.
    // The walk stops at the first face that takes the cost past limit: the
    // cost returned is then past it.
    double FrameCost(const Matrix& toClip, float width, float height, double limit = HUGE_VAL) const;
    // How many of the first faces, in their order, cost at most `cost`.
    int FacesWithinFrameCost(const Matrix& toClip, float width, float height, double cost) const;
    // Every face's work, its terms apart.
    FaceWork FrameWork(const Matrix& toClip, float width, float height) const;
    // Each face's corner positions, three a face in the faces' order (an
    // invalid face's three at the origin, where they fill nothing): what the
    // walk below reads, 36 bytes a face where the face and vertex records
    // take 408, for a model walked every frame.
    std::vector<Vector3> FaceCorners() const;
    // FrameCost over such corners; *within, when given, says how many faces
    // come before the first that takes the cost past limit (all of them when
    // none does), as FacesWithinFrameCost counts them.
    static double CornersFrameCost(const std::vector<Vector3>& corners, const Matrix& toClip, float width, float height,
                                   double limit, int* within);

    // Segment hit tests (MeshIntersect.cpp), on the transformed fields.

    bool IntersectSegmentFace(Vector3 p0, Vector3 p1, const MeshFace& face);
    // True at the first face, in face order, crossed farther from p0 than
    // the reference point is; hitFace names the last face crossed.
    bool IntersectSegment(Vector3 p0, Vector3 p1, Vector3 reference);

private:
    // The faces' work summed in their order up to the first that takes the
    // cost past limit; *within, when given, says how many faces came before
    // that one (all of them when none did).
    FaceWork SumFaceWork(const Matrix& toClip, float width, float height, double limit, int* within) const;
    // Vertex normals of every animation frame, welded through the coincident
    // table; leaves the positions holding the last frame's.
    void ComputeFrameNormals();
};
