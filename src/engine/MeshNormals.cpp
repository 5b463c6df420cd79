// Face and vertex normals of a Mesh. Two families: ComputeNormals adds each
// face's normal to the three vertices it uses by index (vertices split at a
// texture seam keep separate normals); ComputeSmoothNormals welds by position
// (a face's normal goes to every vertex on one of its corners).
//
// A face's normal is along (V2 - V0) x (V1 - V0): the face (0,0,0), (1,0,0),
// (0,1,0) faces (0, 0, -1).
#include "Mesh.h"

#include <cstdlib>

namespace {

// Frames weld vertices closer than this through the coincident table.
constexpr float kCoincidentDistance = 0.001f;
// Without a table, a vertex takes a face's normal when it lies this close to a corner.
constexpr float kCornerDistance = 0.00001f;
// ComputeFaceNormal refuses edges, and normals, shorter than this.
constexpr float kShortestEdge = 0.001f;

// Divides by the length when it is above zero; a zero vector stays zero.
void DivideByLength(Vector3& v) {
    float length = Length(v);
    if (length > 0.0f) {
        v.x /= length;
        v.y /= length;
        v.z /= length;
    }
}

}  // namespace

void Mesh::BuildCoincidentTable() {
    std::size_t rows = vertexCount > 0 ? static_cast<std::size_t>(vertexCount) : 0;
    coincidentTable = static_cast<int*>(std::calloc(rows > 0 ? rows : 1, kCoincidentRow * sizeof(int)));
    if (coincidentTable == nullptr) return;
    for (int i = 0; i < vertexCount; ++i) {
        int* row = coincidentTable + i * kCoincidentRow;
        row[0] = -1;
        int used = 0;
        for (int j = 0; j < vertexCount; ++j) {
            // A row has room for 31 indices and its -1; further coincident
            // vertices are left out rather than written past the row.
            if (used == kCoincidentRow - 1) break;
            if (Distance(vertices[i].position, vertices[j].position) < kCoincidentDistance) {
                row[used++] = j;
                row[used] = -1;
            }
        }
    }
}

void Mesh::AddFaceNormal(MeshFace& face) {
    if (!FaceIsValid(face)) return;
    const Vector3& v0 = vertices[face.indices[0]].position;
    const Vector3& v1 = vertices[face.indices[1]].position;
    const Vector3& v2 = vertices[face.indices[2]].position;
    Vector3 n = Cross(v2 - v0, v1 - v0);
    n.Normalize();
    face.normal = n;

    if (coincidentTable != nullptr) {
        // A vertex in the rows of two corners receives the normal twice.
        for (int k = 0; k < 3; ++k) {
            const int* row = coincidentTable + face.indices[k] * kCoincidentRow;
            for (int e = 0; e < kCoincidentRow && row[e] != -1; ++e) {
                MeshVertex& vertex = vertices[row[e]];
                if (vertex.smooth == 0) continue;
                vertex.normal = vertex.normal + n;
                ++vertex.counter;
            }
        }
        return;
    }
    for (int v = 0; v < vertexCount; ++v) {
        MeshVertex& vertex = vertices[v];
        if (vertex.smooth == 0) continue;
        if (Distance(vertex.position, v0) < kCornerDistance || Distance(vertex.position, v1) < kCornerDistance ||
            Distance(vertex.position, v2) < kCornerDistance) {
            vertex.normal = vertex.normal + n;
            ++vertex.counter;
        }
    }
}

void Mesh::ComputeVertexNormals() {
    for (int v = 0; v < vertexCount; ++v) {
        vertices[v].counter = 0;
        vertices[v].normal = {0.0f, 0.0f, 0.0f};
        vertices[v].smooth = 1;
    }
    for (int f = 0; f < faceCount; ++f) AddFaceNormal(faces[f]);
    for (int v = 0; v < vertexCount; ++v) DivideByLength(vertices[v].normal);
}

void Mesh::ComputeFrameNormals() {
    if (frameCount <= 0) return;
    BuildCoincidentTable();
    for (int i = 0; i < frameCount && i < kMaxFrames; ++i) {
        MeshFrame* frame = frames[i];
        if (frame == nullptr) continue;
        for (int v = 0; v < vertexCount; ++v) vertices[v].position = frame[v].position;
        ComputeVertexNormals();
        for (int v = 0; v < vertexCount; ++v) frame[v].normal = vertices[v].normal;
    }
    std::free(coincidentTable);
    coincidentTable = nullptr;
}

void Mesh::ComputeSmoothNormals() {
    ComputeFrameNormals();
    // The frame pass has released its table, so this welds at kCornerDistance.
    ComputeVertexNormals();
}

bool Mesh::ComputeFaceNormal(MeshFace& face) {
    if (!FaceIsValid(face)) return false;
    const Vector3 corners[3] = {vertices[face.indices[0]].position, vertices[face.indices[1]].position,
                                vertices[face.indices[2]].position};
    // One attempt per corner: the two edges leaving it, in an order that
    // keeps the orientation of (V2 - V0) x (V1 - V0).
    for (int corner = 0; corner < 3; ++corner) {
        const Vector3& origin = corners[corner];
        Vector3 toNext = corners[(corner + 1) % 3] - origin;
        Vector3 toPrevious = corners[(corner + 2) % 3] - origin;
        Vector3 n = Cross(toPrevious, toNext);
        DivideByLength(n);
        if (Length(toNext) < kShortestEdge || Length(toPrevious) < kShortestEdge || Length(n) < kShortestEdge) {
            continue;
        }
        face.normal = n;
        for (int index : face.indices) {
            vertices[index].normal = vertices[index].normal + n;
            ++vertices[index].counter;
        }
        return true;
    }
    return false;
}

void Mesh::ComputeNormals(int materialId) {
    ComputeFrameNormals();
    bool allFaces = materialId == -1;
    for (int v = 0; v < vertexCount; ++v) vertices[v].counter = allFaces ? 0 : 0xFFFF;
    if (!allFaces) {
        for (int f = 0; f < faceCount; ++f) {
            if (faces[f].material != materialId) continue;
            for (MeshVertex* vertex : faces[f].vertex) {
                if (vertex != nullptr) vertex->counter = 0;
            }
        }
    }
    for (int v = 0; v < vertexCount; ++v) {
        if (vertices[v].counter == 0) vertices[v].normal = {0.0f, 0.0f, 0.0f};
    }
    for (int f = 0; f < faceCount; ++f) {
        if (!allFaces && faces[f].material != materialId) continue;
        if (!ComputeFaceNormal(faces[f])) faces[f].normal = {0.0f, 0.0f, 0.0f};
    }
    for (int v = 0; v < vertexCount; ++v) DivideByLength(vertices[v].normal);
}
