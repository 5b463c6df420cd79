#include <cmath>

#include "Mesh.h"

namespace {

struct ClipPoint {
    float x, y, z, w;
};

ClipPoint ToClip(const Vector3& p, const Matrix& m) {
    const float* e = m.m;
    return ClipPoint{p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12], p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13],
                     p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14], p.x * e[3] + p.y * e[7] + p.z * e[11] + e[15]};
}

// A triangle clipped by six planes gains at most one corner a plane.
constexpr int kMaxCorners = 9;

// Keeps the part of the polygon where distance(point) >= 0 (Sutherland and
// Hodgman); returns the new corner count.
template <typename Point, typename Distance>
int ClipPolygon(const Point* in, int count, Point* out, Distance distance) {
    int made = 0;
    for (int i = 0; i < count; ++i) {
        const Point& a = in[i];
        const Point& b = in[(i + 1) % count];
        const float da = distance(a);
        const float db = distance(b);
        if (da >= 0.0f) out[made++] = a;
        if ((da >= 0.0f) != (db >= 0.0f)) {
            const float t = da / (da - db);
            out[made++] = a + (b - a) * t;
        }
    }
    return made;
}

ClipPoint operator+(const ClipPoint& a, const ClipPoint& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
ClipPoint operator-(const ClipPoint& a, const ClipPoint& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
ClipPoint operator*(const ClipPoint& a, float t) { return {a.x * t, a.y * t, a.z * t, a.w * t}; }

struct ScreenPoint {
    float x, y;
};
ScreenPoint operator+(const ScreenPoint& a, const ScreenPoint& b) { return {a.x + b.x, a.y + b.y}; }
ScreenPoint operator-(const ScreenPoint& a, const ScreenPoint& b) { return {a.x - b.x, a.y - b.y}; }
ScreenPoint operator*(const ScreenPoint& a, float t) { return {a.x * t, a.y * t}; }

double PolygonArea(const ScreenPoint* p, int count) {
    double twice = 0.0;
    for (int i = 0; i < count; ++i) {
        const ScreenPoint& a = p[i];
        const ScreenPoint& b = p[(i + 1) % count];
        twice += double(a.x) * double(b.y) - double(b.x) * double(a.y);
    }
    return std::fabs(twice) * 0.5;
}

// Clip space keeps 0 <= z <= w (Direct3D's depth range); the x and y
// planes are left to the viewport's edges, after the divide, where they are
// plain lines.
bool Inside(const ClipPoint& p) {
    return p.z >= 0.0f && p.z <= p.w && p.x >= -p.w && p.x <= p.w && p.y >= -p.w && p.y <= p.w;
}

double FaceArea(const ClipPoint* corners, float width, float height) {
    if (Inside(corners[0]) && Inside(corners[1]) && Inside(corners[2])) {
        // Wholly on screen, as most faces of a menu are: no plane cuts it.
        ScreenPoint screen[3];
        for (int i = 0; i < 3; ++i) {
            const ClipPoint& c = corners[i];
            screen[i] = {(c.x / c.w + 1.0f) * 0.5f * width, (1.0f - c.y / c.w) * 0.5f * height};
        }
        return PolygonArea(screen, 3);
    }
    ClipPoint near[kMaxCorners];
    ClipPoint both[kMaxCorners];
    int count = ClipPolygon(corners, 3, near, [](const ClipPoint& p) { return p.z; });
    count = ClipPolygon(near, count, both, [](const ClipPoint& p) { return p.w - p.z; });
    if (count < 3) return 0.0;
    ScreenPoint screen[kMaxCorners];
    for (int i = 0; i < count; ++i) {
        // Past the near plane w > 0 wherever the projection divides by
        // depth; an orthographic projection keeps w at 1.
        const float w = both[i].w > 0.0f ? both[i].w : 1e-20f;
        screen[i] = {(both[i].x / w + 1.0f) * 0.5f * width, (1.0f - both[i].y / w) * 0.5f * height};
    }
    ScreenPoint a[kMaxCorners];
    ScreenPoint b[kMaxCorners];
    count = ClipPolygon(screen, count, a, [](const ScreenPoint& p) { return p.x; });
    count = ClipPolygon(a, count, b, [width](const ScreenPoint& p) { return width - p.x; });
    count = ClipPolygon(b, count, a, [](const ScreenPoint& p) { return p.y; });
    count = ClipPolygon(a, count, b, [height](const ScreenPoint& p) { return height - p.y; });
    return count < 3 ? 0.0 : PolygonArea(b, count);
}

// The faces' areas summed in their order up to the first that takes the sum
// past limit; *within, when given, says how many came before it.
// cornersOf(f, corners) gives face f's three corners, false for a face that
// fills nothing.
template <typename CornersOf>
double SumAreas(int faceCount, CornersOf cornersOf, const Matrix& toClip, float width, float height, double limit,
                int* within) {
    double area = 0.0;
    int f = 0;
    for (; f < faceCount; ++f) {
        Vector3 corners[3];
        if (!cornersOf(f, corners)) continue;
        ClipPoint clip[3];
        for (int k = 0; k < 3; ++k) clip[k] = ToClip(corners[k], toClip);
        area += FaceArea(clip, width, height);
        if (area > limit) break;
    }
    if (within) *within = f;
    return area;
}

}  // namespace

double Mesh::ScreenArea(const Matrix& toClip, float width, float height, double limit) const {
    return SumFaceAreas(toClip, width, height, limit, nullptr);
}

int Mesh::FacesWithinScreenArea(const Matrix& toClip, float width, float height, double pixels) const {
    int within = 0;
    SumFaceAreas(toClip, width, height, pixels, &within);
    return within;
}

std::vector<Vector3> Mesh::FaceCorners() const {
    std::vector<Vector3> corners(vertices && faces && faceCount > 0 ? size_t(faceCount) * 3 : 0);
    for (size_t f = 0; f < corners.size() / 3; ++f) {
        const MeshFace& face = faces[f];
        if (!FaceIsValid(face)) continue;
        for (int k = 0; k < 3; ++k) corners[3 * f + k] = vertices[face.indices[k]].position;
    }
    return corners;
}

double Mesh::CornersScreenArea(const std::vector<Vector3>& corners, const Matrix& toClip, float width, float height,
                               double limit, int* within) {
    auto cornersOf = [&corners](int f, Vector3* out) {
        for (int k = 0; k < 3; ++k) out[k] = corners[3 * f + k];
        return true;
    };
    return SumAreas(static_cast<int>(corners.size() / 3), cornersOf, toClip, width, height, limit, within);
}

double Mesh::SumFaceAreas(const Matrix& toClip, float width, float height, double limit, int* within) const {
    auto cornersOf = [this](int f, Vector3* out) {
        const MeshFace& face = faces[f];
        if (!FaceIsValid(face)) return false;
        for (int k = 0; k < 3; ++k) out[k] = vertices[face.indices[k]].position;
        return true;
    };
    return SumAreas(vertices && faces ? faceCount : 0, cornersOf, toClip, width, height, limit, within);
}
