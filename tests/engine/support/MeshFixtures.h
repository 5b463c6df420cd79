// Small meshes for tests: built from positions and index triples, with the
// face pointers resolved. The caller frees the mesh (OwnedMesh does it).
#pragma once

#include <initializer_list>

#include "Mesh.h"

struct Triangle {
    int a, b, c;
    int material = 0;
};

inline void FillMesh(Mesh& mesh, std::initializer_list<Vector3> positions, std::initializer_list<Triangle> triangles) {
    mesh.Allocate(static_cast<int>(positions.size()), static_cast<int>(triangles.size()));
    int v = 0;
    for (const Vector3& p : positions) mesh.vertices[v++].position = p;
    int f = 0;
    for (const Triangle& t : triangles) {
        mesh.faces[f].indices[0] = t.a;
        mesh.faces[f].indices[1] = t.b;
        mesh.faces[f].indices[2] = t.c;
        mesh.faces[f].material = t.material;
        ++f;
    }
    mesh.ResolveFacePointers();
}

// A Mesh that frees itself at the end of a test, so sanitizer runs see no leaks.
struct OwnedMesh : Mesh {
    OwnedMesh() = default;
    OwnedMesh(std::initializer_list<Vector3> positions, std::initializer_list<Triangle> triangles) {
        FillMesh(*this, positions, triangles);
    }
    OwnedMesh(const OwnedMesh&) = delete;
    OwnedMesh& operator=(const OwnedMesh&) = delete;
    ~OwnedMesh() { Free(); }
};
