#include <algorithm>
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

ScreenPoint ToScreen(const ClipPoint& c, float width, float height) {
    // Past the near plane w > 0 wherever the projection divides by depth;
    // an orthographic projection keeps w at 1.
    const float w = c.w > 0.0f ? c.w : 1e-20f;
    return {(c.x / w + 1.0f) * 0.5f * width, (1.0f - c.y / w) * 0.5f * height};
}

// One triangle of a face, its bounding box held to the viewport as the
// rasteriser's scissor holds it, added to work: set up in its first tile,
// every tile under the box tested, and those that its edges cross (about a
// row and a column of them: the others lie wholly inside or outside it)
// rasterised edge by edge.
void AddTriangle(const ScreenPoint* p, float width, float height, FaceWork* work) {
    float left = std::min({p[0].x, p[1].x, p[2].x});
    float right = std::max({p[0].x, p[1].x, p[2].x});
    float top = std::min({p[0].y, p[1].y, p[2].y});
    float bottom = std::max({p[0].y, p[1].y, p[2].y});
    left = std::max(left, 0.0f);
    top = std::max(top, 0.0f);
    right = std::min(right, width - 1.0f);
    bottom = std::min(bottom, height - 1.0f);
    if (!(left <= right && top <= bottom)) return;
    const auto tile = [](float at) { return static_cast<long>(at) / kRasterTileSize; };
    const long across = tile(right) - tile(left) + 1;
    const long down = tile(bottom) - tile(top) + 1;
    work->triangles += 1;
    work->tiles += across * down;
    work->edgeTiles += std::min(across * down, across + down - 1) - 1;
}

// What one face asks of the rasteriser. A face the depth planes cut reaches
// it as the fan of triangles the clipped polygon makes, each set up and
// binned on its own; the x and y planes only narrow the boxes and the
// pixels, as the rasteriser's scissor does.
FaceWork WorkOfFace(const ClipPoint* corners, float width, float height) {
    FaceWork work;
    ClipPoint near[kMaxCorners];
    ClipPoint both[kMaxCorners];
    const ClipPoint* kept = corners;
    int count = 3;
    if (!(Inside(corners[0]) && Inside(corners[1]) && Inside(corners[2]))) {
        count = ClipPolygon(corners, 3, near, [](const ClipPoint& p) { return p.z; });
        count = ClipPolygon(near, count, both, [](const ClipPoint& p) { return p.w - p.z; });
        kept = both;
    }
    if (count < 3) return work;
    ScreenPoint screen[kMaxCorners];
    for (int i = 0; i < count; ++i) screen[i] = ToScreen(kept[i], width, height);
    if (kept == corners) {
        // Wholly on screen, as most faces of a menu are: no plane cuts it.
        work.pixels = PolygonArea(screen, 3);
    } else {
        ScreenPoint a[kMaxCorners];
        ScreenPoint b[kMaxCorners];
        int onScreen = ClipPolygon(screen, count, a, [](const ScreenPoint& p) { return p.x; });
        onScreen = ClipPolygon(a, onScreen, b, [width](const ScreenPoint& p) { return width - p.x; });
        onScreen = ClipPolygon(b, onScreen, a, [](const ScreenPoint& p) { return p.y; });
        onScreen = ClipPolygon(a, onScreen, b, [height](const ScreenPoint& p) { return height - p.y; });
        work.pixels = onScreen < 3 ? 0.0 : PolygonArea(b, onScreen);
    }
    // A corner that is not a number covers nothing.
    if (!(work.pixels > 0.0)) {
        work.pixels = 0.0;
        return work;
    }
    for (int i = 1; i + 1 < count; ++i) {
        const ScreenPoint fan[3] = {screen[0], screen[i], screen[i + 1]};
        AddTriangle(fan, width, height, &work);
    }
    const auto depthCut = [](const ClipPoint& p) { return p.z < 0.0f || p.z > p.w; };
    if (work.triangles > 0 && (depthCut(corners[0]) || depthCut(corners[1]) || depthCut(corners[2]))) work.cut = 1;
    return work;
}

// The faces' work summed in their order up to the first face that takes
// the cost past limit; *within, when given, says how many came before it.
// cornersOf(f, corners) gives face f's three corners, false for a face that
// is never sent.
template <typename CornersOf>
FaceWork SumWork(int faceCount, CornersOf cornersOf, const Matrix& toClip, float width, float height, double limit,
                 int* within) {
    FaceWork sum;
    int f = 0;
    for (; f < faceCount; ++f) {
        Vector3 corners[3];
        if (!cornersOf(f, corners)) continue;
        ClipPoint clip[3];
        for (int k = 0; k < 3; ++k) clip[k] = ToClip(corners[k], toClip);
        sum += WorkOfFace(clip, width, height);
        if (sum.Cost() > limit) break;
    }
    if (within) *within = f;
    return sum;
}

}  // namespace

double FaceWork::Cost() const {
    return pixels + kRasterTriangleCost * static_cast<double>(triangles) +
           kRasterTileCost * static_cast<double>(tiles) + kRasterEdgeTileCost * static_cast<double>(edgeTiles) +
           kRasterCutCost * static_cast<double>(cut);
}

FaceWork& FaceWork::operator+=(const FaceWork& other) {
    pixels += other.pixels;
    triangles += other.triangles;
    tiles += other.tiles;
    edgeTiles += other.edgeTiles;
    cut += other.cut;
    return *this;
}

double Mesh::FrameCost(const Matrix& toClip, float width, float height, double limit) const {
    return SumFaceWork(toClip, width, height, limit, nullptr).Cost();
}

int Mesh::FacesWithinFrameCost(const Matrix& toClip, float width, float height, double cost) const {
    int within = 0;
    SumFaceWork(toClip, width, height, cost, &within);
    return within;
}

FaceWork Mesh::FrameWork(const Matrix& toClip, float width, float height) const {
    return SumFaceWork(toClip, width, height, HUGE_VAL, nullptr);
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

double Mesh::CornersFrameCost(const std::vector<Vector3>& corners, const Matrix& toClip, float width, float height,
                              double limit, int* within) {
    auto cornersOf = [&corners](int f, Vector3* out) {
        for (int k = 0; k < 3; ++k) out[k] = corners[3 * f + k];
        return true;
    };
    return SumWork(static_cast<int>(corners.size() / 3), cornersOf, toClip, width, height, limit, within).Cost();
}

FaceWork Mesh::SumFaceWork(const Matrix& toClip, float width, float height, double limit, int* within) const {
    auto cornersOf = [this](int f, Vector3* out) {
        const MeshFace& face = faces[f];
        if (!FaceIsValid(face)) return false;
        for (int k = 0; k < 3; ++k) out[k] = vertices[face.indices[k]].position;
        return true;
    };
    return SumWork(vertices && faces ? faceCount : 0, cornersOf, toClip, width, height, limit, within);
}
