// Segment against mesh faces, in the space TransformToWorld last wrote: the
// menus' picking of 3D widgets under the pointer.
#include "Mesh.h"

bool Mesh::IntersectSegmentFace(Vector3 p0, Vector3 p1, const MeshFace& face) {
    const MeshVertex* a = face.vertex[0];
    const MeshVertex* b = face.vertex[1];
    const MeshVertex* c = face.vertex[2];
    if (a == nullptr || b == nullptr || c == nullptr) return false;

    // The stored normal is used as it is, not normalised again.
    const Vector3 normal = face.transformedNormal;
    float planeDistance = Dot(normal, a->transformedPosition);
    float d0 = Dot(normal, p0) - planeDistance;
    float d1 = Dot(normal, p1) - planeDistance;
    // Only ends strictly on opposite sides cross: an end on the plane, a
    // segment in the plane and a zero normal give no hit.
    if (!(d0 * d1 < 0.0f)) return false;

    float t = -(d0 / (d1 - d0));
    Vector3 crossing = {t * p1.x + (1.0f - t) * p0.x, t * p1.y + (1.0f - t) * p0.y, t * p1.z + (1.0f - t) * p0.z};

    // Inside when the crossing lies on the inner side of every edge; on an
    // edge counts as inside.
    const Vector3* corners[3] = {&a->transformedPosition, &b->transformedPosition, &c->transformedPosition};
    for (int edge = 0; edge < 3; ++edge) {
        const Vector3& start = *corners[edge];
        const Vector3& end = *corners[(edge + 1) % 3];
        if (Dot(normal, Cross(crossing - start, end - start)) < 0.0f) return false;
    }

    hitPoint = crossing;
    hitT = t;
    hitNormal = normal;
    return true;
}

bool Mesh::IntersectSegment(Vector3 p0, Vector3 p1, Vector3 reference) {
    float referenceDistance = Distance(p0, reference);
    // The first face in face order beyond the reference wins, not the nearest.
    for (int f = 0; f < faceCount; ++f) {
        if (!IntersectSegmentFace(p0, p1, faces[f])) continue;
        hitFace = f;
        if (Distance(p0, hitPoint) > referenceDistance) return true;
    }
    return false;
}
