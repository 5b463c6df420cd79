// Builders that turn a Mesh into the device buffers of a VertexBuffer: a
// copy of the mesh's vertices and faces in the layout the flags choose, and
// the zero-area edge quads whose halves carry the normals of the two faces
// meeting at each edge.
#include <vector>

#include "Mesh.h"
#include "VertexBuffer.h"

namespace {

constexpr int kSecondUvOffset = 24;
constexpr int kSecondUvOffsetLayout9 = 36;
constexpr int kNormalOffset = 12;
constexpr int kBlendWeightsOffset = 12;
constexpr int kBlendIndicesOffset = 28;

// The edge table of one BuildEdgeQuads call: each edge once, as first met
// in the winding of a face, in order of first appearance.
class EdgeList {
public:
    explicit EdgeList(int capacity) { edges_.reserve(capacity > 0 ? capacity : 0); }

    int Find(int a, int b) const {
        for (size_t i = 0; i < edges_.size(); ++i) {
            if ((edges_[i].a == a && edges_[i].b == b) || (edges_[i].a == b && edges_[i].b == a)) {
                return int(i);
            }
        }
        return -1;
    }
    void Append(int a, int b) { edges_.push_back({a, b}); }
    int Count() const { return int(edges_.size()); }
    int A(int i) const { return edges_[i].a; }
    int B(int i) const { return edges_[i].b; }

private:
    struct Edge {
        int a, b;
    };
    std::vector<Edge> edges_;
};

// Index of the first face whose winding holds the directed edge a -> b, or
// -1 when none does.
int FindFaceWithEdge(const Mesh* mesh, int a, int b) {
    for (int f = 0; f < mesh->faceCount; ++f) {
        const int* i = mesh->faces[f].indices;
        if ((i[0] == a && i[1] == b) || (i[1] == a && i[2] == b) || (i[2] == a && i[0] == b)) return f;
    }
    return -1;
}

}  // namespace

void VertexBuffer::BuildFromMesh(const Mesh* mesh, uint32_t buildFlags) {
    flags = buildFlags;
    grouped = 0;
    const int vertices = mesh ? mesh->vertexCount : 0;
    const int faces = mesh ? mesh->faceCount : 0;
    const int frames = ((buildFlags & kVbMorph) && (buildFlags & kVbNormals)) ? 1 : 0;
    CreateWithFrames(vertices, 3 * faces, frames);
    if (!mesh || !mesh->vertices) return;

    LockVertices();
    LockIndices();
    const int base = format & 15;
    const int blendShift = format >= kBlendFormatOffset ? kBlendDataSize : 0;
    for (int i = 0; i < vertices; ++i) {
        const MeshVertex& vertex = mesh->vertices[i];
        const Vector3& position = (buildFlags & kVbTransformed) ? vertex.transformedPosition : vertex.position;
        SetPosition(i, position.x, position.y, position.z);
        if (buildFlags & kVbVertexUv) SetUV(i, vertex.uv0.u, vertex.uv0.v);
        if ((buildFlags & kVbTwoTexCoords) && (buildFlags & kVbVertexUv) && base != 2) {
            const float uv1[2] = {vertex.uv1.u, vertex.uv1.v};
            const int offset = (base == 9 ? kSecondUvOffsetLayout9 : kSecondUvOffset) + blendShift;
            WriteVertexBytes(i, offset, uv1, sizeof uv1);
        }
        if ((buildFlags & kVbNormals) && (base == 5 || base == 8 || base == 9)) {
            const float normal[3] = {vertex.normal.x, vertex.normal.y, vertex.normal.z};
            WriteVertexBytes(i, kNormalOffset + blendShift, normal, sizeof normal);
        }
        if (buildFlags & kVbColours) {
            SetColorAlpha(i, vertex.colour[0], vertex.colour[1], vertex.colour[2], vertex.colour[3]);
        }
        if (buildFlags & kVbBlend) {
            WriteVertexBytes(i, kBlendWeightsOffset, vertex.blendWeights, sizeof vertex.blendWeights);
            WriteVertexBytes(i, kBlendIndicesOffset, vertex.blendIndices, sizeof vertex.blendIndices);
        }
    }
    const bool cornerUvs = !(buildFlags & kVbVertexUv) && (buildFlags & kVbTexCoords);
    for (int f = 0; f < faces && mesh->faces; ++f) {
        const MeshFace& face = mesh->faces[f];
        SetTriangle(f, uint16_t(face.indices[0]), uint16_t(face.indices[1]), uint16_t(face.indices[2]));
        if (cornerUvs) {
            for (int k = 0; k < 3; ++k) SetUV(face.indices[k], face.uv[k].u, face.uv[k].v);
        }
    }
    UnlockVertices();
    UnlockIndices();
}

void VertexBuffer::BuildEdgeQuads(const Mesh* mesh) {
    const int faces = mesh && mesh->faces ? mesh->faceCount : 0;
    EdgeList edges(3 * faces);
    for (int f = 0; f < faces; ++f) {
        const int* i = mesh->faces[f].indices;
        const int directed[3][2] = {{i[0], i[1]}, {i[1], i[2]}, {i[2], i[0]}};
        for (const auto& edge : directed) {
            if (edges.Find(edge[0], edge[1]) == -1) edges.Append(edge[0], edge[1]);
        }
    }

    const int count = edges.Count();
    flags = 0x8d;
    CreateWithFrames(4 * count, 6 * count, 0);
    grouped = 0;

    LockVertices();
    auto vertexAt = [&](int index) -> Vector3 {
        if (index < 0 || index >= mesh->vertexCount || !mesh->vertices) return Vector3{};
        return mesh->vertices[index].position;
    };
    // An edge that only one face holds has no face for its other direction;
    // that half of the quad gets the normal of the face that does hold it.
    auto normalOf = [&](int face, int fallback) -> Vector3 {
        if (face < 0) face = fallback;
        return face < 0 ? Vector3{} : mesh->faces[face].normal;
    };
    for (int k = 0; k < count; ++k) {
        const int a = edges.A(k);
        const int b = edges.B(k);
        const int first = FindFaceWithEdge(mesh, a, b);
        const int second = FindFaceWithEdge(mesh, b, a);
        const Vector3 corners[4] = {vertexAt(a), vertexAt(b), vertexAt(b), vertexAt(a)};
        const Vector3 normals[4] = {normalOf(first, second), normalOf(first, second), normalOf(second, first),
                                    normalOf(second, first)};
        const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int v = 0; v < 4; ++v) {
            const int index = 4 * k + v;
            SetPosition(index, corners[v].x, corners[v].y, corners[v].z);
            const float normal[3] = {normals[v].x, normals[v].y, normals[v].z};
            WriteVertexBytes(index, kNormalOffset, normal, sizeof normal);
            SetUV(index, uvs[v][0], uvs[v][1]);
        }
    }
    UnlockVertices();

    LockIndices();
    for (int k = 0; k < count; ++k) {
        const uint16_t v = uint16_t(4 * k);
        SetTriangle(2 * k, v, uint16_t(v + 1), uint16_t(v + 2));
        SetTriangle(2 * k + 1, v, uint16_t(v + 2), uint16_t(v + 3));
    }
    UnlockIndices();
}
