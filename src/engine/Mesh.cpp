/*
 * Owns the storage of a Mesh and the operations that treat it as a whole: allocating, dropping bad
 * faces, extracting one material, transforming and releasing. Faces refer to vertices by index;
 * ResolveFacePointers derives the direct pointers from those indices and has to run again whenever
 * the indices or the vertex array change. Mesh is trivially copyable and so has no destructor
 * work: arrays live until Free is called, and only one of several bitwise copies may call it.
 */
#include "Mesh.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

// A mesh may be copied bit for bit (the copy takes over its arrays).
static_assert(std::is_trivially_copyable_v<Mesh>);
static_assert(std::is_trivially_copyable_v<MeshVertex>);
static_assert(std::is_trivially_copyable_v<MeshFace>);

Mesh::Mesh()
    : vertexCount(0), faceCount(0), vertices(nullptr), faces(nullptr),
      coincidentTable(nullptr), children{nullptr, nullptr}, frames{}, frameCount(0), hitFace(-1), hitT(0.0f),
      frameNames(nullptr) {}

// Overwrites the array pointers without releasing them, so call it on a new mesh or after Free.
// Negative counts become 0, and a zero-length array is still non-null, so null below means only
// that memory ran out.
void Mesh::Allocate(int newVertexCount, int newFaceCount) {
    if (newVertexCount < 0) newVertexCount = 0;
    if (newFaceCount < 0) newFaceCount = 0;
    // Value-initialised: unwritten texture coordinates read (0, 0) and every
    // face's material is 0.
    vertices = new (std::nothrow) MeshVertex[newVertexCount]();
    faces = new (std::nothrow) MeshFace[newFaceCount]();
    if (vertices == nullptr || faces == nullptr) {
        delete[] vertices;
        delete[] faces;
        vertices = nullptr;
        faces = nullptr;
        vertexCount = 0;
        faceCount = 0;
        return;
    }
    vertexCount = newVertexCount;
    faceCount = newFaceCount;
}

bool Mesh::FaceIsValid(const MeshFace& face) const {
    for (int index : face.indices) {
        if (index < 0 || index >= vertexCount) return false;
    }
    return true;
}

// An index out of range gives a null pointer, which IntersectSegmentFace and ComputeNormals test
// for.
void Mesh::ResolveFacePointers() {
    for (int f = 0; f < faceCount; ++f) {
        MeshFace& face = faces[f];
        for (int k = 0; k < 3; ++k) {
            int index = face.indices[k];
            face.vertex[k] = (index >= 0 && index < vertexCount) ? &vertices[index] : nullptr;
        }
    }
}

// Compacts in place and keeps the order. With faces 1 and 3 of five invalid, faces 2 and 4 move to
// slots 1 and 2, faceCount becomes 3 and 2 is returned. The array keeps its size.
int Mesh::RemoveInvalidFaces() {
    int kept = 0;
    for (int f = 0; f < faceCount; ++f) {
        if (FaceIsValid(faces[f])) faces[kept++] = faces[f];
    }
    int removed = faceCount - kept;
    faceCount = kept;
    return removed;
}

// The edge is directed: face (0, 1, 2) holds 0->1, 1->2 and 2->0 but not 1->0. Swapping a and b
// therefore finds the neighbour across an edge when both faces wind the same way.
int Mesh::FindFaceWithEdge(int a, int b) const {
    for (int f = 0; f < faceCount; ++f) {
        const int* i = faces[f].indices;
        if ((i[0] == a && i[1] == b) || (i[1] == a && i[2] == b) || (i[2] == a && i[0] == b)) return f;
    }
    return -1;
}

void Mesh::Free() {
    for (Mesh*& child : children) {
        if (child != nullptr) {
            child->Free();
            delete child;
            child = nullptr;
        }
    }
    delete[] vertices;
    delete[] faces;
    vertexCount = 0;
    faceCount = 0;
    for (int i = 0; i < frameCount && i < kMaxFrames; ++i) {
        delete[] frames[i];
        frames[i] = nullptr;
    }
    frameCount = 0;
    std::free(frameNames);
    frameNames = nullptr;
    vertices = nullptr;
    faces = nullptr;
}

// The caller owns the result and must call Free on it before deleting it. The vertices' counter
// fields serve as marks here, so their earlier values are lost.
Mesh* Mesh::ExtractMaterial(int materialId) {
    std::vector<int> remap(vertexCount > 0 ? vertexCount : 0);
    Mesh* extracted = new Mesh();

    for (int v = 0; v < vertexCount; ++v) vertices[v].counter = 0;
    int selectedFaces = 0;
    for (int f = 0; f < faceCount; ++f) {
        if (faces[f].material != materialId || !FaceIsValid(faces[f])) continue;
        for (int index : faces[f].indices) vertices[index].counter = 1;
        ++selectedFaces;
    }
    int selectedVertices = 0;
    for (int v = 0; v < vertexCount; ++v) {
        // Used vertices are renumbered in order: with 1, 3 and 4 used out of five, remap is {-1,
        // 0, -1, 1, 2}.
        remap[v] = vertices[v].counter == 1 ? selectedVertices++ : -1;
    }

    extracted->Allocate(selectedVertices, selectedFaces);
    if (extracted->vertexCount != selectedVertices || extracted->faceCount != selectedFaces) {
        return extracted;  // out of memory: an empty mesh
    }

    int frameTotal = frameCount < kMaxFrames ? frameCount : kMaxFrames;
    for (int i = 0; i < frameTotal; ++i) {
        extracted->frames[i] = new (std::nothrow) MeshFrame[selectedVertices > 0 ? selectedVertices : 1]();
        // frameCount grows only after each success, so it covers just the frames that exist.
        if (extracted->frames[i] == nullptr) break;
        extracted->frameCount = i + 1;
    }
    if (frameNames != nullptr && frameCount > 0) {
        std::size_t size = 0;
        // The names lie end to end, each with its terminator, so size is also the offset of the
        // next one: "run" and "idle" take 4 + 5 = 9 bytes.
        for (int i = 0; i < frameCount; ++i) size += std::strlen(frameNames + size) + 1;
        extracted->frameNames = static_cast<char*>(std::malloc(size));
        if (extracted->frameNames != nullptr) std::memcpy(extracted->frameNames, frameNames, size);
    }

    for (int v = 0; v < vertexCount; ++v) {
        int target = remap[v];
        if (target < 0) continue;
        const MeshVertex& from = vertices[v];
        MeshVertex& to = extracted->vertices[target];
        to.position = from.position;
        to.normal = from.normal;
        to.uv0 = from.uv0;
        to.uv1 = from.uv1;
        std::memcpy(to.colour, from.colour, sizeof to.colour);
        std::memcpy(to.blendIndices, from.blendIndices, sizeof to.blendIndices);
        std::memcpy(to.blendWeights, from.blendWeights, sizeof to.blendWeights);
        for (int i = 0; i < extracted->frameCount; ++i) {
            if (frames[i] != nullptr) extracted->frames[i][target] = frames[i][v];
        }
    }

    int next = 0;
    for (int f = 0; f < faceCount; ++f) {
        const MeshFace& from = faces[f];
        // This must stay the same test as in the counting pass, or next could run past the
        // allocated faces and remap could yield -1.
        if (from.material != materialId || !FaceIsValid(from)) continue;
        MeshFace& to = extracted->faces[next++];
        for (int k = 0; k < 3; ++k) {
            to.indices[k] = remap[from.indices[k]];
            to.uv[k] = from.uv[k];
        }
        to.normal = from.normal;
        to.material = from.material;
    }

    // The source's face pointers lead into its own vertex array, so they are rebuilt here, not
    // copied.
    extracted->ResolveFacePointers();
    extracted->position = position;
    extracted->rotation = rotation;
    return extracted;
}

// Reads only the untransformed fields, so repeated calls do not accumulate. IntersectSegment works
// on the results and needs this call first.
void Mesh::TransformToWorld(const Matrix* positionMatrix, const Matrix* normalMatrix) {
    for (int v = 0; v < vertexCount; ++v) {
        MeshVertex& vertex = vertices[v];
        vertex.transformedPosition = TransformPoint(vertex.position, *positionMatrix);
        vertex.transformedNormal = TransformPoint(vertex.normal, *normalMatrix);
    }
    for (int f = 0; f < faceCount; ++f) {
        faces[f].transformedNormal = TransformPoint(faces[f].normal, *normalMatrix);
    }
}

// Overwrites the source data, so a second call transforms it again. The transformed fields keep
// their old values until TransformToWorld runs.
void Mesh::Bake(Matrix positionMatrix, Matrix normalMatrix) {
    for (int v = 0; v < vertexCount; ++v) {
        vertices[v].position = TransformPoint(vertices[v].position, positionMatrix);
        vertices[v].normal = TransformPoint(vertices[v].normal, normalMatrix);
    }
    // Frames must move with the vertices, because ComputeFrameNormals copies frame positions back
    // over the vertex positions.
    for (int i = 0; i < frameCount && i < kMaxFrames; ++i) {
        if (frames[i] == nullptr) continue;
        for (int v = 0; v < vertexCount; ++v) {
            frames[i][v].position = TransformPoint(frames[i][v].position, positionMatrix);
            frames[i][v].normal = TransformPoint(frames[i][v].normal, normalMatrix);
        }
    }
    for (int f = 0; f < faceCount; ++f) {
        faces[f].normal = TransformPoint(faces[f].normal, normalMatrix);
    }
}
