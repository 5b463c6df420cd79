// The intro logo's geometry: the outline read into shapes, the shapes swept
// into one tube mesh with rounded caps on the open ones, and the glow disc.
#include <cmath>

#include "IntroLogo.h"

// BuildShapes appends to this list, BuildTubeMesh trims its points while sweeping them, and
// FreeShapes deletes everything and empties it. Building twice without freeing would append the
// outline a second time.
IntroShapeList IntroShapes;

namespace {

constexpr float kPi = 3.1415927f;
// Points nearer than this count as one, both when testing whether a shape closes and when dropping
// repeated neighbours.
constexpr float kSame = 1e-5f;
constexpr int kRing = 8;
constexpr int kCapacity = 10000;

float VectorLength(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Vector3 Normalized(Vector3 v) {
    v.Normalize();
    return v;
}

float Distance(const IntroPoint* a, const IntroPoint* b) {
    return VectorLength(Vector3{a->x - b->x, a->y - b->y, a->z - b->z});
}

Vector3 At(const IntroPoint* p) { return Vector3{p->x, p->y, p->z}; }

// The rows are a sideways axis, the z axis, the direction d and the origin. The sideways axis is d
// turned a quarter turn in the xy plane, so d = (1, 0, 0) gives (0, 1, 0). The first two rows are
// both square to d only while d has no z part.
Matrix FrameRows(const Vector3& d, const Vector3& origin) {
    const Vector3 xAxis = Normalized(Vector3{-d.y, d.x, 0.0f});
    Matrix frame;
    frame.m[0] = xAxis.x;
    frame.m[1] = xAxis.y;
    frame.m[2] = xAxis.z;
    frame.m[3] = 0.0f;
    frame.m[4] = 0.0f;
    frame.m[5] = 0.0f;
    frame.m[6] = 1.0f;
    frame.m[7] = 0.0f;
    frame.m[8] = d.x;
    frame.m[9] = d.y;
    frame.m[10] = d.z;
    frame.m[11] = 0.0f;
    frame.m[12] = origin.x;
    frame.m[13] = origin.y;
    frame.m[14] = origin.z;
    frame.m[15] = 1.0f;
    return frame;
}

// Appends vertices and faces to the tube mesh.
struct TubeBuilder {
    Mesh* mesh;
    int vertices = 0;
    int faces = 0;

    // Vertex and Face write without checking bounds, so a whole shape's needs must be passed
    // through here before its first vertex is added.
    bool Room(int addVertices, int addFaces) const {
        return vertices + addVertices <= kCapacity && faces + addFaces <= kCapacity;
    }

    int Vertex(const Vector3& p) {
        MeshVertex& v = mesh->vertices[vertices];
        v.position = p;
        return vertices++;
    }

    void Face(int a, int b, int c, int material) {
        MeshFace& f = mesh->faces[faces++];
        f.indices[0] = a;
        f.indices[1] = b;
        f.indices[2] = c;
        f.material = material;
    }

    // Eight vertices across the frame's direction; the first one's index.
    int Ring(const Matrix& frame, float radius) {
        const int first = vertices;
        for (int j = 0; j < kRing; ++j) {
            // Steps of 45 degrees: j = 0 lies on the frame's first row and j = 2 on its second,
            // both measured from the origin row.
            const float theta = j * kPi / 4.0f;
            const float c = radius * std::cos(theta);
            const float s = radius * std::sin(theta);
            Vector3 p{frame.m[12] + c * frame.m[0] + s * frame.m[4], frame.m[13] + c * frame.m[1] + s * frame.m[5],
                      frame.m[14] + c * frame.m[2] + s * frame.m[6]};
            Vertex(p);
        }
        return first;
    }

    // Adds 16 faces, two for each of the eight quads, with the modulo closing vertex 7 back to
    // vertex 0. Ring a must come before ring b along the sweep, or the winding turns over.
    void Join(int a, int b, int material) {
        for (int j = 0; j < kRing; ++j) {
            const int k = (j + 1) % kRing;
            Face(a + j, b + j, b + k, material);
            Face(a + j, b + k, a + k, material);
        }
    }
};

}  // namespace

IntroPoint* IntroShape::AddPoint(float x, float y, float z) {
    IntroPoint* point = new IntroPoint;
    point->x = x;
    point->y = y;
    point->z = z;
    point->previous = last;
    if (last != nullptr)
        last->next = point;
    else
        first = point;
    last = point;
    ++count;
    // The cached place is dropped on every change to the list, so SeekPoint starts again from the
    // first point.
    cachedIndex = -1;
    cachedPoint = nullptr;
    return point;
}

// Walks forwards or backwards from the place found last time, which keeps neighbouring lookups
// short. An n past the end gives the last point, a negative one the first, and an empty shape
// gives null.
IntroPoint* IntroShape::SeekPoint(int n) {
    if (first == nullptr) return nullptr;
    int index = 0;
    IntroPoint* point = first;
    if (cachedIndex >= 0 && cachedPoint != nullptr) {
        index = cachedIndex;
        point = cachedPoint;
    }
    while (index < n && point->next != nullptr) {
        point = point->next;
        ++index;
    }
    while (index > n && point->previous != nullptr) {
        point = point->previous;
        --index;
    }
    cachedIndex = index;
    cachedPoint = point;
    return point;
}

// Deletes the point at the cursor and moves the cursor on to the next one, so a loop can remove
// without stepping. Null comes back both for a null cursor and after removing the tail.
IntroPoint* IntroShape::RemovePoint() {
    if (cursor == nullptr) return nullptr;
    IntroPoint* following = cursor->next;
    if (cursor->previous != nullptr)
        cursor->previous->next = following;
    else
        first = following;
    if (following != nullptr)
        following->previous = cursor->previous;
    else
        last = cursor->previous;
    delete cursor;
    --count;
    cachedIndex = -1;
    cachedPoint = nullptr;
    cursor = following;
    return following;
}

IntroShape* IntroShapeList::AddShape() {
    IntroShape* shape = new IntroShape;
    shape->previous = last;
    if (last != nullptr)
        last->next = shape;
    else
        first = shape;
    last = shape;
    ++count;
    cachedIndex = -1;
    return shape;
}

// A triple whose third value is below -0.5 ends a shape, and a second one straight after it ends
// the outline. Points P P E P P E E therefore give two shapes of two points each.
void IntroLogo::BuildShapes() {
    int i = 0;
    while (i < IntroOutlineTriples) {
        IntroShape* shape = IntroShapes.AddShape();
        shape->closed = 0;
        while (i < IntroOutlineTriples && IntroOutline[i][2] >= -0.5f) {
            shape->AddPoint(IntroOutline[i][0], IntroOutline[i][1], IntroOutline[i][2]);
            ++i;
        }
        ++i;  // past the ending triple
        if (i >= IntroOutlineTriples || IntroOutline[i][2] < -0.5f) break;
    }
    for (IntroShape* shape = IntroShapes.first; shape != nullptr; shape = shape->next) {
        shape->cursor = shape->first;
        // A one-point shape also counts as closed, since its first and last are the same point;
        // BuildTubeMesh then skips it for having fewer than three.
        shape->closed = shape->first != nullptr && Distance(shape->first, shape->last) < kSame ? 1 : 0;
    }
}

void IntroLogo::FreeShapes() {
    IntroShape* shape = IntroShapes.first;
    while (shape != nullptr) {
        IntroShape* next = shape->next;
        // Points still held are released with their shape.
        shape->cursor = shape->first;
        while (shape->cursor != nullptr) shape->RemovePoint();
        delete shape;
        shape = next;
    }
    // The old first and last now point at deleted shapes, so the list is reset and can be filled
    // again.
    IntroShapes = IntroShapeList();
}

Matrix IntroLogo::FrameFromTwoPoints(Vector3 a, Vector3 b, Vector3 origin) {
    return FrameRows(Normalized(b - a), origin);
}

Matrix IntroLogo::FrameFromThreePoints(Vector3 a, Vector3 b, Vector3 c) {
    // Each segment is normalized before averaging, so a long one does not outweigh a short one.
    // Going right and then up gives about (0.71, 0.71, 0), which sets the ring at b midway through
    // the corner.
    const Vector3 d = Normalized((Normalized(b - a) + Normalized(c - b)) * 0.5f);
    return FrameRows(d, b);
}

// Drops repeated points, then sweeps each shape into one shared mesh, which the caller receives
// from new. Closed shapes lose their final point on each call, so another call needs shapes built
// afresh.
Mesh* IntroLogo::BuildTubeMesh(float r) {
    for (IntroShape* shape = IntroShapes.first; shape != nullptr; shape = shape->next) {
        if (shape->first != nullptr && Distance(shape->first, shape->last) < kSame) shape->closed = 1;
        IntroPoint* kept = shape->first;
        shape->cursor = kept != nullptr ? kept->next : nullptr;
        // Each point is compared with the last one kept, and the first of a run stays. Two
        // coincident neighbours would leave a segment without a direction for the frames.
        while (shape->cursor != nullptr) {
            if (Distance(shape->cursor, kept) < kSame) {
                shape->RemovePoint();
            } else {
                kept = shape->cursor;
                shape->cursor = shape->cursor->next;
            }
        }
    }

    Mesh* mesh = new Mesh();
    mesh->Allocate(kCapacity, kCapacity);
    TubeBuilder tube{mesh};
    int closedCounter = 1;
    int number = 0;
    for (IntroShape* shape = IntroShapes.first; shape != nullptr; shape = shape->next) {
        ++number;
        if (shape->closed) {
            // The last point repeats the first.
            shape->cursor = shape->last;
            // With the repeat gone, the modulo lookups below wrap from the last distinct point to
            // the first without a segment of zero length.
            if (shape->count > 1) shape->RemovePoint();
            const int n = shape->count;
            // Closed shapes take materials 1, 2, 3 and so on in list order, and one skipped just
            // below still uses up its number.
            const int material = closedCounter++;
            // A loop of n points needs n rings of 8 vertices and n joins of 16 faces, counting the
            // join that closes it.
            if (n < 3 || !tube.Room(8 * n, 16 * n)) continue;
            const float rho = material == 1 ? 0.5f * r : 0.7f * r;
            int firstRing = -1;
            int previous = -1;
            for (int i = 0; i < n; ++i) {
                const Vector3 a = At(shape->SeekPoint((i + n - 1) % n));
                const Vector3 b = At(shape->SeekPoint(i));
                const Vector3 c = At(shape->SeekPoint((i + 1) % n));
                const int ring = tube.Ring(FrameFromThreePoints(a, b, c), rho);
                if (previous >= 0)
                    tube.Join(previous, ring, material);
                else
                    firstRing = ring;
                previous = ring;
            }
            tube.Join(previous, firstRing, material);
            continue;
        }

        // Each cap adds three rings and a pole, 25 vertices, which makes 8n + 50 in all. The caps'
        // faces are 8 + 32 at the start and 48 + 8 at the end, the 96 beyond the body's 16n.
        const int n = shape->count;
        // A shape of one point has no direction to sweep along.
        if (n < 2 || !tube.Room(8 * n + 50, 16 * n + 96)) continue;
        // The number counts closed and skipped shapes too, so it is the place in the outline that
        // decides the material.
        const int material = number <= 5 ? 0 : 2;
        const Vector3 p0 = At(shape->SeekPoint(0));
        const Vector3 p1 = At(shape->SeekPoint(1));
        const Vector3 pm = At(shape->SeekPoint(n - 2));
        const Vector3 pn = At(shape->SeekPoint(n - 1));
        const Vector3 d0 = Normalized(p1 - p0);
        const Vector3 dn = Normalized(pn - pm);

        int previous = -1;
        // Runs from the outermost ring inwards, so that every join follows the sweep. At k = 3 the
        // ring lies 0.92r before p0 with radius 0.38r; at k = 1 it lies 0.38r before it with
        // radius 0.92r.
        for (int k = 3; k >= 1; --k) {
            const Vector3 centre = p0 - d0 * (r * std::sin(k * kPi / 8.0f));
            const Matrix frame = FrameFromTwoPoints(p0, p1, centre);
            int pole = -1;
            if (k == 3) pole = tube.Vertex(centre);
            const int ring = tube.Ring(frame, r * std::cos(k * kPi / 8.0f));
            if (k == 3) {
                for (int j = 0; j < kRing; ++j) tube.Face(pole, ring + j, ring + (j + 1) % kRing, material);
            } else {
                tube.Join(previous, ring, material);
            }
            previous = ring;
        }
        // The first pass joins the body to the start cap's last ring. End points have only one
        // segment, so they take its direction instead of an average.
        for (int i = 0; i < n; ++i) {
            Matrix frame;
            if (i == 0)
                frame = FrameFromTwoPoints(p0, p1, p0);
            else if (i == n - 1)
                frame = FrameFromTwoPoints(pm, pn, pn);
            else
                frame = FrameFromThreePoints(At(shape->SeekPoint(i - 1)), At(shape->SeekPoint(i)),
                                             At(shape->SeekPoint(i + 1)));
            const int ring = tube.Ring(frame, r);
            tube.Join(previous, ring, material);
            previous = ring;
        }
        for (int k = 1; k <= 3; ++k) {
            const Vector3 centre = pn + dn * (r * std::sin(k * kPi / 8.0f));
            const int ring = tube.Ring(FrameFromTwoPoints(pm, pn, centre), r * std::cos(k * kPi / 8.0f));
            tube.Join(previous, ring, material);
            previous = ring;
        }
        const int pole = tube.Vertex(pn + dn * r);
        // The ring's vertices are taken in the opposite order to the start cap's, because this cap
        // faces the other way.
        for (int j = 0; j < kRing; ++j) tube.Face(pole, previous + (j + 1) % kRing, previous + j, material);
    }

    mesh->vertexCount = tube.vertices;
    mesh->faceCount = tube.faces;
    mesh->ResolveFacePointers();
    mesh->ComputeNormals(-1);
    return mesh;
}

void IntroLogo::BuildGlowDisc() {
    glowDisc.flags = 3;
    // One centre and 32 rim points make 33 vertices, and 32 triangles of three make 96 indices.
    glowDisc.CreateWithFrames(33, 96, 0);
    glowDisc.LockVertices();
    glowDisc.LockIndices();
    glowDisc.SetPosition(0, 0.0f, 0.0f, 0.0f);
    glowDisc.SetColorAlpha(0, 1.0f, 1.0f, 1.0f, 1.0f);
    for (int k = 0; k < 32; ++k) {
        // Rim points stand 11.25 degrees apart on a circle of radius 1. Their black, zero-alpha
        // colour against the opaque white centre produces the fade.
        glowDisc.SetPosition(k + 1, std::cos(k * kPi / 16.0f), std::sin(k * kPi / 16.0f), 0.0f);
        glowDisc.SetColorAlpha(k + 1, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    for (int k = 0; k < 32; ++k)
        glowDisc.SetTriangle(k, static_cast<uint16_t>((k + 1) % 32 + 1), 0, static_cast<uint16_t>(k + 1));
    glowDisc.UnlockVertices();
    glowDisc.UnlockIndices();
}
