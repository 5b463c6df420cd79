// Building buffers from meshes: what each creation flag copies from the
// mesh, and the edge quads whose halves carry the normals of the two faces
// meeting at each edge.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

#include "Mesh.h"
#include "RendererTestRig.h"

namespace {

class VertexBufferBuildTest : public RecordedEngine {
protected:
    void ReleaseTestBuffers() override {
        buffer.Release();
        mesh.Free();
    }

    // Vertices 0..n-1 at (i, 2i, 3i) with uv0 (i, -i), uv1 (10 + i, 20 + i),
    // normal (0, 1, 0), colour (1, 0.5, 0, 0.25), and the given faces.
    void MakeMesh(int vertices, std::initializer_list<std::array<int, 3>> faces) {
        mesh.Free();
        mesh.Allocate(vertices, int(faces.size()));
        for (int i = 0; i < vertices; ++i) {
            MeshVertex& v = mesh.vertices[i];
            v.position.Set(float(i), float(2 * i), float(3 * i));
            v.transformedPosition.Set(float(-i), 0.0f, 0.0f);
            v.normal.Set(0.0f, 1.0f, 0.0f);
            v.uv0.Set(float(i), float(-i));
            v.uv1.Set(float(10 + i), float(20 + i));
            v.colour[0] = 1.0f, v.colour[1] = 0.5f, v.colour[2] = 0.0f, v.colour[3] = 0.25f;
        }
        int f = 0;
        for (const auto& face : faces) {
            for (int k = 0; k < 3; ++k) {
                mesh.faces[f].indices[k] = face[k];
                mesh.faces[f].uv[k].Set(float(100 * f + k), 0.5f);
            }
            mesh.faces[f].normal.Set(float(f), 0.0f, 1.0f);
            ++f;
        }
        mesh.ResolveFacePointers();
    }

    VertexBuffer buffer;
    Mesh mesh;
};

}  // namespace

TEST_F(VertexBufferBuildTest, TexturedUnlitModelsGetPositionsUvAndTheWhiteOfCreation) {
    MakeMesh(4, {{0, 1, 2}, {0, 2, 3}});
    buffer.BuildFromMesh(&mesh, 0x85);
    EXPECT_EQ(buffer.format, 1);
    EXPECT_EQ(buffer.vertexCount, 4);
    EXPECT_EQ(buffer.indexCount, 6);
    EXPECT_EQ(VertexFloat(buffer, 3, 4), 6.0f);
    EXPECT_EQ(VertexFloat(buffer, 3, 16), 3.0f);
    EXPECT_EQ(VertexFloat(buffer, 3, 20), -3.0f);
    EXPECT_EQ(VertexWord(buffer, 2, 12), 0xFFFFFFFFu);
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Index(buffer, i), indices[i]);
    EXPECT_FALSE(Recorded(buffer.vertexBuffer)->Locked());
    EXPECT_FALSE(Recorded(buffer.indexBuffer)->Locked());
}

TEST_F(VertexBufferBuildTest, EachFlagCopiesItsPartOfTheMesh) {
    MakeMesh(4, {{0, 1, 2}, {0, 2, 3}});

    // Without 0x80 the corner coordinates of the last face using a vertex win.
    buffer.BuildFromMesh(&mesh, 0x05);
    EXPECT_EQ(VertexFloat(buffer, 0, 16), 100.0f);
    EXPECT_EQ(VertexFloat(buffer, 1, 16), 1.0f);
    EXPECT_EQ(VertexFloat(buffer, 3, 16), 102.0f);
    buffer.Release();

    // Lit layout: the normal at 12, the uv at 24 (uv1 with 0xC0 set).
    buffer.BuildFromMesh(&mesh, 0x8d);
    EXPECT_EQ(buffer.format, 5);
    EXPECT_EQ(VertexFloat(buffer, 2, 16), 1.0f);
    EXPECT_EQ(VertexFloat(buffer, 2, 24), 2.0f);
    buffer.Release();
    buffer.BuildFromMesh(&mesh, 0xcd);
    EXPECT_EQ(VertexFloat(buffer, 2, 24), 12.0f);
    buffer.Release();

    // Vertex colours, and the transformed positions.
    buffer.BuildFromMesh(&mesh, 0x103);
    EXPECT_EQ(buffer.format, 2);
    EXPECT_EQ(VertexWord(buffer, 1, 12), 0x3FFF7F00u);
    EXPECT_EQ(VertexFloat(buffer, 3, 0), -3.0f);
    buffer.Release();

    // Two coordinate sets: uv1 at 24.
    buffer.BuildFromMesh(&mesh, 0xc1);
    EXPECT_EQ(buffer.format, 4);
    EXPECT_EQ(VertexFloat(buffer, 1, 16), 1.0f);
    EXPECT_EQ(VertexFloat(buffer, 1, 24), 11.0f);
    EXPECT_EQ(VertexFloat(buffer, 1, 28), 21.0f);
}

TEST_F(VertexBufferBuildTest, IndicesKeepTheirLow16Bits) {
    MakeMesh(3, {{0, 1, 2}});
    mesh.faces[0].indices[2] = 65538;  // not resolved again: only its bits matter here
    buffer.BuildFromMesh(&mesh, 0x01);
    EXPECT_EQ(Index(buffer, 2), 2);
}

TEST_F(VertexBufferBuildTest, EdgeQuadsListEachEdgeOnceWithBothFacesNormals) {
    MakeMesh(4, {{0, 1, 2}, {0, 2, 3}});
    buffer.BuildEdgeQuads(&mesh);
    EXPECT_EQ(buffer.flags, 0x8du);
    EXPECT_EQ(buffer.vertexCount, 20);
    EXPECT_EQ(buffer.indexCount, 30);
    // Edges in order of first appearance: (0,1), (1,2), (2,0), (2,3), (3,0).
    // The third quad is the shared edge, met as (2, 0) in face 0.
    EXPECT_EQ(VertexFloat(buffer, 8, 0), 2.0f);   // a = 2
    EXPECT_EQ(VertexFloat(buffer, 9, 0), 0.0f);   // b = 0
    EXPECT_EQ(VertexFloat(buffer, 10, 0), 0.0f);  // b
    EXPECT_EQ(VertexFloat(buffer, 11, 0), 2.0f);  // a
    EXPECT_EQ(VertexFloat(buffer, 8, 12), 0.0f);  // face 0's normal on the first half
    EXPECT_EQ(VertexFloat(buffer, 9, 12), 0.0f);
    EXPECT_EQ(VertexFloat(buffer, 10, 12), 1.0f);  // face 1's (0 -> 2) on the second
    EXPECT_EQ(VertexFloat(buffer, 11, 12), 1.0f);
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(VertexFloat(buffer, 8 + v, 24), uvs[v][0]);
        EXPECT_EQ(VertexFloat(buffer, 8 + v, 28), uvs[v][1]);
    }
    const uint16_t indices[] = {8, 9, 10, 8, 10, 11};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Index(buffer, 12 + i), indices[i]);
    // A border edge has one face: both halves carry its normal.
    EXPECT_EQ(VertexFloat(buffer, 0, 12), 0.0f);
    EXPECT_EQ(VertexFloat(buffer, 2, 12), 0.0f);
    EXPECT_EQ(VertexFloat(buffer, 14, 12), 1.0f);
    EXPECT_EQ(VertexFloat(buffer, 12, 12), 1.0f);
}

TEST_F(VertexBufferBuildTest, ClosedTetrahedronHasSixEdgesOfTwoFacesEach) {
    MakeMesh(4, {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}});
    buffer.BuildEdgeQuads(&mesh);
    EXPECT_EQ(buffer.vertexCount, 24);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NE(VertexFloat(buffer, 4 * k, 12), VertexFloat(buffer, 4 * k + 2, 12)) << k;
    }
}
