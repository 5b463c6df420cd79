/*
 * Exercises a Mesh through its life: allocation and reuse, rejection of faces with bad indices,
 * edge lookup, extraction of one material, and transformation either into separate fields or in
 * place. Meshes are built from lists of positions and index triples, and the tests then compare
 * counts, indices, pointers and vectors with values worked out by hand. Face pointers must lead
 * into the mesh's own vertex array, so they are checked after allocating again, compacting and
 * extracting. Tests that declare a plain Mesh call Free themselves, and a mesh returned by
 * ExtractMaterial belongs to the caller, who frees and then deletes it.
 */
#include "Mesh.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "MeshFixtures.h"

namespace {

// Compares component by component. Callers pass a tolerance of 0 where the value should be
// untouched or copied, which makes the comparison exact; the default leaves room for rounding in
// matrix arithmetic.
void ExpectVectorNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(MeshTest, NewMeshIsEmptyAndFreeKeepsItEmpty) {
    Mesh mesh;
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_EQ(mesh.faceCount, 0);
    EXPECT_EQ(mesh.frameCount, 0);
    EXPECT_EQ(mesh.vertices, nullptr);
    EXPECT_EQ(mesh.faces, nullptr);
    EXPECT_EQ(mesh.coincidentTable, nullptr);
    EXPECT_EQ(mesh.children[0], nullptr);
    EXPECT_EQ(mesh.children[1], nullptr);
    EXPECT_EQ(mesh.frameNames, nullptr);
    ExpectVectorNear(mesh.position, {0, 0, 0}, 0);
    ExpectVectorNear(mesh.rotation, {0, 0, 0}, 0);

    // Free must also accept a mesh that was never allocated, whose pointers are all null.
    mesh.Free();
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_EQ(mesh.vertices, nullptr);
}

TEST(MeshTest, FreedMeshCanBeAllocatedAgain) {
    Mesh mesh;
    FillMesh(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    mesh.Free();
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_EQ(mesh.faceCount, 0);
    EXPECT_EQ(mesh.faces, nullptr);
    // The second fill is smaller than the first, 3 vertices after 4 and 1 face after 2, so counts
    // left over from before would show.
    FillMesh(mesh, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}});
    EXPECT_EQ(mesh.vertexCount, 3);
    EXPECT_EQ(mesh.faceCount, 1);
    EXPECT_EQ(mesh.faces[0].vertex[1], &mesh.vertices[1]);
    mesh.Free();
}

// A loader that fills fewer texture coordinates than points relies on this.
TEST(MeshTest, AllocateZeroFillsRecords) {
    OwnedMesh mesh;
    mesh.Allocate(3, 2);
    // Stops here if the counts are wrong, since the loops below index the arrays by them.
    ASSERT_EQ(mesh.vertexCount, 3);
    ASSERT_EQ(mesh.faceCount, 2);
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(mesh.vertices[v].uv0.u, 0.0f);
        EXPECT_EQ(mesh.vertices[v].uv0.v, 0.0f);
        EXPECT_EQ(mesh.vertices[v].uv1.u, 0.0f);
        EXPECT_EQ(mesh.vertices[v].smooth, 0);
    }
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(mesh.faces[f].material, 0);
        // Allocate leaves the corner pointers null; they are set from the indices in a later step.
        EXPECT_EQ(mesh.faces[f].vertex[0], nullptr);
    }
}

TEST(MeshTest, AllocateTreatsNegativeCountsAsZero) {
    OwnedMesh mesh;
    mesh.Allocate(-5, -1);
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_EQ(mesh.faceCount, 0);
}

// With three vertices the valid indices are 0 to 2, so 3 is the first one past the end. One flag
// per case drives all the checks: validity, corner pointers, segment hits and extraction must
// agree about the same face.
TEST(MeshTest, FacesNamingMissingVerticesAreNeverFollowed) {
    struct Case {
        const char* what;
        Triangle face;
        bool valid;
    } cases[] = {
        {"all in range", {0, 1, 2}, true},
        {"index equal to the vertex count", {0, 1, 3}, false},
        {"far beyond the points", {0, 70000, 2}, false},
        {"negative index", {-1, 1, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnedMesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {c.face});
        EXPECT_EQ(mesh.FaceIsValid(mesh.faces[0]), c.valid);
        // A face with a bad index must keep at least one null corner, which is what lets other
        // code recognise it without reading the vertex.
        bool allPointersSet = mesh.faces[0].vertex[0] && mesh.faces[0].vertex[1] && mesh.faces[0].vertex[2];
        EXPECT_EQ(allPointersSet, c.valid);
        // None of these may read through the bad index.
        mesh.ComputeNormals(-1);
        mesh.ComputeNormals(0);
        mesh.ComputeSmoothNormals();
        Matrix identity;
        mesh.TransformToWorld(&identity, &identity);
        // The segment runs along z through (0.25, 0.25). That lies inside the triangle because
        // 0.25 + 0.25 is below 1, so the valid face must be hit and a bad one must be passed over.
        EXPECT_EQ(mesh.IntersectSegment({0.25f, 0.25f, -1}, {0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}), c.valid);
        Mesh* extracted = mesh.ExtractMaterial(0);
        EXPECT_EQ(extracted->faceCount, c.valid ? 1 : 0);
        extracted->Free();
        delete extracted;
    }
}

TEST(MeshTest, RemoveInvalidFacesKeepsTheOrderOfTheRest) {
    OwnedMesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                   {{0, 1, 2, 10}, {0, 1, 9, 11}, {2, 1, 0, 12}, {-3, 1, 0, 13}, {1, 2, 0, 14}});
    // Indices 9 and -3 fall outside 0 to 2, so the faces of materials 11 and 13 go, and the return
    // value is the number removed.
    EXPECT_EQ(mesh.RemoveInvalidFaces(), 2);
    ASSERT_EQ(mesh.faceCount, 3);
    EXPECT_EQ(mesh.faces[0].material, 10);
    EXPECT_EQ(mesh.faces[1].material, 12);
    EXPECT_EQ(mesh.faces[2].material, 14);
    mesh.ResolveFacePointers();
    // This face moved from slot 4 to slot 2 with its indices 1, 2, 0, so its first corner is
    // vertex 1.
    EXPECT_EQ(mesh.faces[2].vertex[0], &mesh.vertices[1]);
}

// An edge belongs to a face only in the direction its corners run. Face 1, {1, 3, 2}, runs 1 to 3,
// 3 to 2 and 2 to 1, so 2 to 1 finds face 1 while 1 to 2 finds face 0. The result is -1 when no
// face matches.
TEST(MeshTest, FindFaceWithEdgeFollowsTheWinding) {
    // Two faces sharing the edge 1-2, wound against each other there.
    OwnedMesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    struct Case {
        int a, b, face;
    } cases[] = {
        {0, 1, 0},  {1, 2, 0},  {2, 0, 0},  // the three edges of face 0, the closing one included
        {2, 1, 1},  {3, 2, 1},              // face 1 holds 1-2 the other way round
        {1, 0, -1}, {0, 3, -1},             // no face runs that way, or holds the pair at all
    };
    for (const Case& c : cases) EXPECT_EQ(mesh.FindFaceWithEdge(c.a, c.b), c.face) << c.a << "->" << c.b;
}

// Owns an extracted mesh for the length of a scope, so a failed ASSERT, which returns from the
// test early, still releases it. Keep one holder per mesh, because the destructor deletes it.
struct ExtractedMesh {
    Mesh* mesh;
    explicit ExtractedMesh(Mesh* m) : mesh(m) {}
    ~ExtractedMesh() {
        mesh->Free();
        delete mesh;
    }
    Mesh* operator->() const { return mesh; }
};

TEST(MeshTest, ExtractMaterialOfMissingMaterialIsEmpty) {
    OwnedMesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    // A material no face uses still gives a mesh object, not null, and the caller must release it
    // as usual.
    ExtractedMesh extracted(mesh.ExtractMaterial(7));
    EXPECT_EQ(extracted->vertexCount, 0);
    EXPECT_EQ(extracted->faceCount, 0);
}

// Vertices 0..5; material 1 uses 1, 2, 4 and 5, material 2 uses 0, 2, 3; vertex
// 2 is shared, vertex 5 is only in material 1.
TEST(MeshTest, ExtractMaterialRenumbersDenselyInOriginalOrder) {
    OwnedMesh mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}},
                   {{4, 2, 1, 1}, {0, 2, 3, 2}, {5, 4, 2, 1}});
    // Most fields are derived from the vertex number, so each copied record reveals which source
    // vertex it came from.
    for (int v = 0; v < 6; ++v) {
        mesh.vertices[v].uv0.Set(0.1f * v, 0.5f);
        mesh.vertices[v].uv1.Set(0.2f * v, 0.25f);
        mesh.vertices[v].normal.Set(0, 0, static_cast<float>(v));
        mesh.vertices[v].colour[0] = 0.3f * v;
        mesh.vertices[v].blendWeights[1] = 0.4f;
        mesh.vertices[v].blendIndices[2] = static_cast<std::uint8_t>(v);
        // Not zero, so that a copy of this field would differ from the zero expected below.
        mesh.vertices[v].transformedPosition.Set(9, 9, 9);
    }
    mesh.faces[2].uv[1].Set(0.75f, 0.125f);
    mesh.faces[2].normal.Set(0, 1, 0);
    mesh.position.Set(1, 2, 3);
    mesh.rotation.Set(0, 90, 0);

    ExtractedMesh first(mesh.ExtractMaterial(1));
    ASSERT_EQ(first->vertexCount, 4);
    ASSERT_EQ(first->faceCount, 2);
    // Maps new numbers to old: vertices 1, 2, 4 and 5 become 0, 1, 2 and 3.
    const int firstSources[] = {1, 2, 4, 5};
    for (int v = 0; v < 4; ++v) {
        const MeshVertex& copy = first->vertices[v];
        int source = firstSources[v];
        EXPECT_EQ(copy.position.x, static_cast<float>(source));
        EXPECT_EQ(copy.uv0.u, 0.1f * source);
        EXPECT_EQ(copy.uv1.u, 0.2f * source);
        EXPECT_EQ(copy.normal.z, static_cast<float>(source));
        EXPECT_EQ(copy.colour[0], 0.3f * source);
        EXPECT_EQ(copy.blendWeights[1], 0.4f);
        EXPECT_EQ(copy.blendIndices[2], source);
        EXPECT_EQ(copy.transformedPosition.x, 0.0f);  // transformed fields are not copied
    }
    // By that mapping the face {4, 2, 1} becomes {2, 1, 0}, and {5, 4, 2} becomes {3, 2, 1}.
    EXPECT_EQ(first->faces[0].indices[0], 2);
    EXPECT_EQ(first->faces[0].indices[1], 1);
    EXPECT_EQ(first->faces[0].indices[2], 0);
    EXPECT_EQ(first->faces[1].indices[0], 3);
    EXPECT_EQ(first->faces[1].indices[1], 2);
    EXPECT_EQ(first->faces[1].indices[2], 1);
    EXPECT_EQ(first->faces[1].material, 1);
    EXPECT_EQ(first->faces[1].uv[1].u, 0.75f);
    EXPECT_EQ(first->faces[1].normal.y, 1.0f);
    // The corner must point into the extracted mesh's array, since the source may be freed first.
    EXPECT_EQ(first->faces[1].vertex[0], &first->vertices[3]);
    ExpectVectorNear(first->position, {1, 2, 3}, 0);
    ExpectVectorNear(first->rotation, {0, 90, 0}, 0);

    ExtractedMesh second(mesh.ExtractMaterial(2));
    ASSERT_EQ(second->vertexCount, 3);
    ASSERT_EQ(second->faceCount, 1);
    EXPECT_EQ(second->vertices[1].position.x, 2.0f);  // the shared vertex is in both
    // Vertices 0, 2 and 3 become 0, 1 and 2, so the face {0, 2, 3} ends in 2.
    EXPECT_EQ(second->faces[0].indices[2], 2);
    EXPECT_EQ(mesh.vertexCount, 6);  // the source keeps its records
    EXPECT_EQ(mesh.faces[1].indices[2], 3);
}

TEST(MeshTest, ExtractMaterialCopiesFramesAndTheirNames) {
    OwnedMesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{3, 1, 2, 1}, {0, 1, 2, 2}});
    mesh.frameCount = 2;
    for (int i = 0; i < 2; ++i) {
        // A frame holds one record per vertex, hence 4 here.
        mesh.frames[i] = new MeshFrame[4]();
        for (int v = 0; v < 4; ++v) mesh.frames[i][v].position.Set(static_cast<float>(10 * i + v), 0, 0);
    }
    // Names lie end to end, each closed by a zero byte. sizeof counts 9 bytes, both terminators
    // included, where strlen would stop after the first name; the second starts at offset 5.
    const char names[] = "walk\0run";
    mesh.frameNames = static_cast<char*>(std::malloc(sizeof names));
    std::memcpy(mesh.frameNames, names, sizeof names);

    ExtractedMesh extracted(mesh.ExtractMaterial(1));
    ASSERT_EQ(extracted->frameCount, 2);
    // Frames are renumbered like the vertices: 1, 2 and 3 become 0, 1 and 2. In frame 1 source
    // vertex 1 has x = 10 + 1 and source vertex 3 has x = 10 + 3.
    EXPECT_EQ(extracted->frames[1][0].position.x, 11.0f);
    EXPECT_EQ(extracted->frames[1][2].position.x, 13.0f);
    ASSERT_NE(extracted->frameNames, nullptr);
    EXPECT_STREQ(extracted->frameNames, "walk");
    EXPECT_STREQ(extracted->frameNames + 5, "run");
    // The names must be a separate buffer, because both meshes release theirs.
    EXPECT_NE(extracted->frameNames, mesh.frameNames);
}

TEST(MeshTest, FreeReleasesChildrenAndFrames) {
    Mesh mesh;
    FillMesh(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    mesh.children[0] = new Mesh();
    // The child gets arrays of its own, so deleting only the child object would leave them behind.
    FillMesh(*mesh.children[0], {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    mesh.frameCount = 1;
    mesh.frames[0] = new MeshFrame[3]();
    mesh.frameNames = static_cast<char*>(std::malloc(2));
    mesh.Free();  // the sanitizer build reports anything left behind
    EXPECT_EQ(mesh.children[0], nullptr);
    EXPECT_EQ(mesh.frameCount, 0);
    EXPECT_EQ(mesh.frameNames, nullptr);
}

TEST(MeshTest, TransformToWorldFillsTransformedFieldsOnly) {
    OwnedMesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    for (int v = 0; v < 3; ++v) mesh.vertices[v].normal.Set(0, 0, -1);
    mesh.faces[0].normal.Set(0, 0, -1);
    Matrix move, identity;
    move.Translate(5, -2, 1);
    mesh.TransformToWorld(&move, &identity);
    // (1, 0, 0) moved by (5, -2, 1) gives (6, -2, 1), while the source position below stays as it
    // was.
    ExpectVectorNear(mesh.vertices[1].transformedPosition, {6, -2, 1});
    ExpectVectorNear(mesh.vertices[1].position, {1, 0, 0});
    for (int v = 0; v < 3; ++v) ExpectVectorNear(mesh.vertices[v].transformedNormal, {0, 0, -1}, 0);
    ExpectVectorNear(mesh.faces[0].transformedNormal, {0, 0, -1}, 0);

    // The normal matrix is applied as to a point: its translation is added.
    Matrix shiftedNormals;
    shiftedNormals.Translate(0, 1, 0);
    mesh.TransformToWorld(&identity, &shiftedNormals);
    // (0, 0, -1) plus (0, 1, 0) gives (0, 1, -1), which is not scaled back to unit length. A
    // caller who wants directions only turned must pass a matrix without translation.
    ExpectVectorNear(mesh.faces[0].transformedNormal, {0, 1, -1});
}

TEST(MeshTest, BakeRotatesPositionsNormalsAndFramesInPlace) {
    OwnedMesh mesh({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    mesh.vertices[0].normal.Set(0, 1, 0);
    mesh.faces[0].normal.Set(0, 1, 0);
    mesh.frameCount = 1;
    mesh.frames[0] = new MeshFrame[3]();
    mesh.frames[0][0].position.Set(0, 0, 2);
    mesh.frames[0][0].normal.Set(0, 1, 0);
    Matrix rotation;
    rotation.RotateDeg(90, 0, 0);
    // A pure rotation turns positions and normals alike, so one matrix serves for both arguments.
    // Turning 90 degrees about x takes +z to +y and +y to -z, so the frame position (0, 0, 2)
    // becomes (0, 2, 0).
    mesh.Bake(rotation, rotation);
    ExpectVectorNear(mesh.vertices[0].position, {0, 1, 0});
    ExpectVectorNear(mesh.vertices[0].normal, {0, 0, -1});
    ExpectVectorNear(mesh.faces[0].normal, {0, 0, -1});
    ExpectVectorNear(mesh.frames[0][0].position, {0, 2, 0});
    ExpectVectorNear(mesh.frames[0][0].normal, {0, 0, -1});
    // Bake overwrites the source fields and leaves the transformed ones at the zero they were
    // allocated with.
    ExpectVectorNear(mesh.vertices[0].transformedPosition, {0, 0, 0}, 0);
}

}  // namespace
