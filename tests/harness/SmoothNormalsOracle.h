// Smooth normals by the rule the engine keeps, applied the slow way: every
// vertex against every valid face's three corners. A vertex within 0.00001
// of one of a face's corners takes the face's unit normal once; the sums run
// in face order from zero and are then divided by their length. The tests
// compare the engine's welded normals with these, to the bit.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "Mesh.h"

namespace smoothnormals {

struct Normals {
    std::vector<Vector3> vertex;
    std::vector<std::uint16_t> counter;
    std::vector<Vector3> face;  // (0, 0, 0) for a face naming a missing vertex
};

inline Normals TestingEveryVertex(const Mesh& mesh) {
    constexpr float kWeld = 0.00001f;
    const int count = mesh.vertexCount;
    Normals out{std::vector<Vector3>(size_t(count), Vector3{0, 0, 0}), std::vector<std::uint16_t>(size_t(count)),
                std::vector<Vector3>(size_t(mesh.faceCount), Vector3{0, 0, 0})};
    for (int f = 0; f < mesh.faceCount; ++f) {
        const int* corners = mesh.faces[f].indices;
        bool valid = true;
        for (int k = 0; k < 3; ++k) valid = valid && corners[k] >= 0 && corners[k] < count;
        if (!valid) continue;
        const Vector3& v0 = mesh.vertices[corners[0]].position;
        const Vector3& v1 = mesh.vertices[corners[1]].position;
        const Vector3& v2 = mesh.vertices[corners[2]].position;
        Vector3 n = Cross(v2 - v0, v1 - v0);
        n.Normalize();
        out.face[size_t(f)] = n;
        for (int v = 0; v < count; ++v) {
            const Vector3& p = mesh.vertices[v].position;
            if (Distance(p, v0) < kWeld || Distance(p, v1) < kWeld || Distance(p, v2) < kWeld) {
                out.vertex[size_t(v)] = out.vertex[size_t(v)] + n;
                ++out.counter[size_t(v)];
            }
        }
    }
    for (Vector3& n : out.vertex) {
        const float length = Length(n);
        if (length > 0.0f) n = Vector3{n.x / length, n.y / length, n.z / length};
    }
    return out;
}

inline bool SameBits(const Vector3& a, const Vector3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace smoothnormals
