// Face and vertex normals of a Mesh. Two families: ComputeNormals adds each
// face's normal to the three vertices it uses by index (vertices split at a
// texture seam keep separate normals); ComputeSmoothNormals welds by position
// (a face's normal goes to every vertex on one of its corners).
//
// A face's normal is along (V2 - V0) x (V1 - V0): the face (0,0,0), (1,0,0),
// (0,1,0) faces (0, 0, -1).
//
// Welding without the coincident table finds the vertices near a corner
// through a grid of cells twice the weld distance wide, so its work follows
// the pairs of positions that lie close together, not points times faces.
#include "Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Frames weld vertices closer than this through the coincident table.
constexpr float kCoincidentDistance = 0.001f;
// Without a table, a vertex takes a face's normal when it lies this close to a corner.
constexpr float kCornerDistance = 0.00001f;
// ComputeFaceNormal refuses edges, and normals, shorter than this.
constexpr float kShortestEdge = 0.001f;

// The weld's work a mesh may cost, in position pairs tested and normals
// added, per point and face. A real model tests each position against the
// few that share it and adds each face's normal at its three corners; a mesh
// whose points crowd by the thousand within the weld distance of each other
// would cost points times faces, and is refused instead.
constexpr std::int64_t kWeldWorkPerElement = 32;
constexpr std::int64_t kWeldWorkFloor = 1 << 16;  // room for a small mesh however its points lie
// Positions that weld lie in the same or neighbouring cells on every axis.
constexpr double kWeldCell = 2.0 * double(kCornerDistance);

// Divides by the length when it is above zero; a zero vector stays zero.
void DivideByLength(Vector3& v) {
    float length = Length(v);
    if (length > 0.0f) {
        v.x /= length;
        v.y /= length;
        v.z /= length;
    }
}

Vector3 UnitFaceNormal(const Mesh& mesh, const MeshFace& face) {
    const Vector3& v0 = mesh.vertices[face.indices[0]].position;
    const Vector3& v1 = mesh.vertices[face.indices[1]].position;
    const Vector3& v2 = mesh.vertices[face.indices[2]].position;
    Vector3 n = Cross(v2 - v0, v1 - v0);
    n.Normalize();
    return n;
}

bool IsFinite(const Vector3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// A cell's index along one axis, kept as a double: the float range holds
// indices beyond any integer type. Adding 0 makes -0 and +0 one index.
double CellIndex(float coordinate) { return std::floor(double(coordinate) / kWeldCell) + 0.0; }

struct CellKey {
    double x, y, z;
    bool operator==(const CellKey& other) const { return x == other.x && y == other.y && z == other.z; }
    bool operator<(const CellKey& other) const {
        if (x != other.x) return x < other.x;
        if (y != other.y) return y < other.y;
        return z < other.z;
    }
};

struct CellKeyHash {
    std::size_t operator()(const CellKey& key) const {
        std::uint64_t hash = 0;
        for (double index : {key.x, key.y, key.z}) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &index, sizeof bits);
            hash = (hash ^ bits) * 0x9E3779B97F4A7C15ull;
            hash ^= hash >> 29;
        }
        return static_cast<std::size_t>(hash);
    }
};

CellKey CellOf(const Vector3& p) { return {CellIndex(p.x), CellIndex(p.y), CellIndex(p.z)}; }

// The distinct indices of the cells along one axis that hold what may weld
// with a coordinate, ascending: its own, and the one beside it on the side
// of the half it lies in (both beside it near the middle, a margin far
// wider than any rounding). Past 2^53 the neighbours round to the index
// itself: positions that far out weld only when equal on that axis.
int AxisNeighbours(float coordinate, double index, double out[3]) {
    const double within = double(coordinate) / kWeldCell - index;
    int count = 0;
    for (double neighbour : {index - 1.0, index, index + 1.0}) {
        if (neighbour < index && within > 0.625) continue;
        if (neighbour > index && within < 0.375) continue;
        if (count == 0 || out[count - 1] != neighbour) out[count++] = neighbour;
    }
    return count;
}

// The mesh's distinct finite positions, bit for bit, each with the list of
// those within kCornerDistance of it (itself included). A vertex with an
// infinite or NaN coordinate is at no distance below kCornerDistance from
// anything, itself included, and has no position here.
class PositionWeld {
public:
    // False, having stopped, when the pairs to test would pass *budget;
    // the pairs tested are taken off it.
    bool Build(const MeshVertex* vertices, int vertexCount, std::int64_t* budget);
    int PositionOf(int vertex) const { return positionOf_[vertex]; }
    int Count() const { return int(positions_.size()); }
    const int* Begin(int position) const { return welds_.data() + start_[position]; }
    const int* End(int position) const { return welds_.data() + start_[position + 1]; }

private:
    std::vector<int> positionOf_;  // per vertex; -1 for a non-finite one
    std::vector<Vector3> positions_;
    std::vector<int> start_;
    std::vector<int> welds_;
};

bool PositionWeld::Build(const MeshVertex* vertices, int vertexCount, std::int64_t* budget) {
    struct Entry {
        CellKey cell;
        std::uint32_t bits[3];
        int vertex;
    };
    std::vector<Entry> entries;
    entries.reserve(std::size_t(vertexCount));
    for (int v = 0; v < vertexCount; ++v) {
        const Vector3& p = vertices[v].position;
        if (!IsFinite(p)) continue;
        Entry entry{CellOf(p), {}, v};
        std::memcpy(entry.bits, &p.x, sizeof(float));
        std::memcpy(entry.bits + 1, &p.y, sizeof(float));
        std::memcpy(entry.bits + 2, &p.z, sizeof(float));
        entries.push_back(entry);
    }
    // By cell, then by bits: equal positions sit together, and each cell's
    // positions form one run.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (!(a.cell == b.cell)) return a.cell < b.cell;
        return std::lexicographical_compare(a.bits, a.bits + 3, b.bits, b.bits + 3);
    });
    positionOf_.assign(std::size_t(vertexCount), -1);
    std::vector<CellKey> cellOfPosition;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 0 || !std::equal(entries[i].bits, entries[i].bits + 3, entries[i - 1].bits)) {
            positions_.push_back(vertices[entries[i].vertex].position);
            cellOfPosition.push_back(entries[i].cell);
        }
        positionOf_[std::size_t(entries[i].vertex)] = int(positions_.size()) - 1;
    }
    std::unordered_map<CellKey, std::pair<int, int>, CellKeyHash> cellRuns;
    for (int p = 0; p < Count(); ++p) {
        auto run = cellRuns.emplace(cellOfPosition[std::size_t(p)], std::make_pair(p, p + 1));
        run.first->second.second = p + 1;
    }

    start_.assign(1, 0);
    for (int p = 0; p < Count(); ++p) {
        const CellKey& cell = cellOfPosition[std::size_t(p)];
        const Vector3& at = positions_[std::size_t(p)];
        double xs[3], ys[3], zs[3];
        const int nx = AxisNeighbours(at.x, cell.x, xs);
        const int ny = AxisNeighbours(at.y, cell.y, ys);
        const int nz = AxisNeighbours(at.z, cell.z, zs);
        for (int i = 0; i < nx; ++i) {
            for (int j = 0; j < ny; ++j) {
                for (int k = 0; k < nz; ++k) {
                    const auto run = cellRuns.find(CellKey{xs[i], ys[j], zs[k]});
                    if (run == cellRuns.end()) continue;
                    const int first = run->second.first, last = run->second.second;
                    if (*budget < last - first) return false;
                    *budget -= last - first;
                    for (int q = first; q < last; ++q) {
                        if (Distance(positions_[std::size_t(q)], positions_[std::size_t(p)]) < kCornerDistance) {
                            welds_.push_back(q);
                        }
                    }
                }
            }
        }
        start_.push_back(int(welds_.size()));
    }
    return true;
}

// The rule of AddFaceNormal without a table, for every face in order: each
// vertex within kCornerDistance of one of a face's corners receives its
// normal once. The sums run in face order from zero, as AddFaceNormal makes
// them, so the results are the same to the bit.
bool AddWeldedFaceNormals(Mesh& mesh) {
    std::int64_t budget =
        kWeldWorkPerElement * (std::int64_t(mesh.vertexCount) + std::int64_t(mesh.faceCount)) + kWeldWorkFloor;
    PositionWeld weld;
    if (!weld.Build(mesh.vertices, mesh.vertexCount, &budget)) return false;
    for (int f = 0; f < mesh.faceCount; ++f) {
        const MeshFace& face = mesh.faces[f];
        if (!mesh.FaceIsValid(face)) continue;
        for (int index : face.indices) {
            const int position = weld.PositionOf(index);
            if (position < 0) continue;
            budget -= weld.End(position) - weld.Begin(position);
        }
        if (budget < 0) return false;
    }

    const std::size_t positions = std::size_t(weld.Count());
    std::vector<Vector3> sums(positions, Vector3{0.0f, 0.0f, 0.0f});
    std::vector<std::uint16_t> counters(positions, 0);
    std::vector<int> lastFace(positions, -1);
    for (int f = 0; f < mesh.faceCount; ++f) {
        MeshFace& face = mesh.faces[f];
        if (!mesh.FaceIsValid(face)) continue;
        const Vector3 n = UnitFaceNormal(mesh, face);
        face.normal = n;
        for (int index : face.indices) {
            const int position = weld.PositionOf(index);
            if (position < 0) continue;
            for (const int* weldTo = weld.Begin(position); weldTo != weld.End(position); ++weldTo) {
                const std::size_t target = std::size_t(*weldTo);
                if (lastFace[target] == f) continue;
                lastFace[target] = f;
                sums[target] = sums[target] + n;
                ++counters[target];
            }
        }
    }
    for (int v = 0; v < mesh.vertexCount; ++v) {
        MeshVertex& vertex = mesh.vertices[v];
        const int position = weld.PositionOf(v);
        if (position < 0 || vertex.smooth == 0) continue;
        vertex.normal = sums[std::size_t(position)];
        vertex.counter = counters[std::size_t(position)];
    }
    return true;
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
    const Vector3 n = UnitFaceNormal(*this, face);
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

int Mesh::ComputeVertexNormals() {
    for (int v = 0; v < vertexCount; ++v) {
        vertices[v].counter = 0;
        vertices[v].normal = {0.0f, 0.0f, 0.0f};
        vertices[v].smooth = 1;
    }
    int welded = 1;
    if (coincidentTable != nullptr) {
        for (int f = 0; f < faceCount; ++f) AddFaceNormal(faces[f]);
    } else {
        welded = AddWeldedFaceNormals(*this) ? 1 : 0;
    }
    for (int v = 0; v < vertexCount; ++v) DivideByLength(vertices[v].normal);
    return welded;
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

int Mesh::ComputeSmoothNormals() {
    ComputeFrameNormals();
    // The frame pass has released its table, so this welds at kCornerDistance.
    return ComputeVertexNormals();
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
