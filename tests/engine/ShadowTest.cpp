// Planar shadows against the recording device: the projection from light
// 0, the faces kept, the shadow buffer's contents, and meshes that do not
// fit the buffer.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "Mesh.h"
#include "RendererTestRig.h"

namespace {

// Draws small hand-made meshes as planar shadows and checks what reached the shadow buffer and the
// recorded device calls. The fixture sizes that buffer and puts light 0 ten units above the
// origin; each case fills the shared mesh, draws it onto the plane y = 0, then reads back
// vertices, indices, marks left in the mesh and log entries. A log mark has to be taken before the
// draw, since the log queries look only at what follows it. Most cases use height 5, where the
// projection doubles x and z.
class ShadowTest : public RecordedEngine {
protected:
    void SetUp() override {
        RecordedEngine::SetUp();
        shadow().flags = 0x83;
        shadow().Create(20000, 20000);
        engine.lights[0].position.Set(0.0f, 10.0f, 0.0f);
    }
    void TearDown() override {
        mesh.Free();
        RecordedEngine::TearDown();
    }

    VertexBuffer& shadow() { return engine.basicBuffers[1]; }

    // One triangle per face, all three vertices given, with its normal.
    void Triangles(std::initializer_list<std::array<Vector3, 4>> faces) {
        // Vertices are not shared between faces, so face f owns 3f to 3f + 2 and an index found in
        // the shadow buffer tells which face it came from: 3 is the first corner of face 1.
        mesh.Free();
        mesh.Allocate(int(faces.size()) * 3, int(faces.size()));
        int f = 0;
        for (const auto& face : faces) {
            for (int k = 0; k < 3; ++k) {
                mesh.vertices[3 * f + k].position = face[k];
                mesh.faces[f].indices[k] = 3 * f + k;
            }
            mesh.faces[f].normal = face[3];
            ++f;
        }
        mesh.ResolveFacePointers();
    }

    // Reads the triangle count from the last draw logged after the mark, taking the number behind
    // the text's final space, so the count must stay the last argument in the log's wording.
    // Without a draw it gives 0.
    DWORD DrawnTriangles(size_t mark) {
        const auto draws = rec.log.TextsOf("DrawIndexedPrimitive", mark);
        if (draws.empty()) return 0;
        const std::string& text = draws.back();
        return DWORD(std::stoul(text.substr(text.rfind(' ') + 1)));
    }

    Mesh mesh;
};

// Normals are passed by hand, not worked out from the corners, so two faces with the same three
// points can differ only in which way they look.
const Vector3 kDown{0, -1, 0};
const Vector3 kUp{0, 1, 0};

}  // namespace

TEST_F(ShadowTest, FacesTurnedAwayFromTheLightAreProjectedOntoThePlane) {
    Triangles({{Vector3{1, 5, 0}, Vector3{-1, 5, 0}, Vector3{0, 5, 1}, kDown},
               {Vector3{1, 5, 0}, Vector3{-1, 5, 0}, Vector3{0, 5, 1}, kUp}});
    const size_t mark = rec.log.Mark();
    engine.DrawPlanarShadow(&mesh, 0, 1, 0, 0);

    // t = -(10 / (5 - 10)) = 2: (1, 5, 0) lands on (2, 0, 0).
    EXPECT_FLOAT_EQ(VertexFloat(shadow(), 0, 0), 2.0f);
    EXPECT_FLOAT_EQ(VertexFloat(shadow(), 0, 4), 0.0f);
    // The last argument is a byte offset into the vertex: x at 0, y at 4, z at 8, colour at 12.
    // Vertex 2 is (0, 5, 1), so its z of 1 doubles to 2.
    EXPECT_FLOAT_EQ(VertexFloat(shadow(), 2, 8), 2.0f);
    EXPECT_EQ(VertexWord(shadow(), 0, 12), 0x99000000u);  // black, alpha 0.6
    // The draw leaves its verdicts in the mesh: a counter of 0 for a vertex below the light, and
    // the face's material overwritten with 1 if kept or 0 if dropped.
    EXPECT_EQ(mesh.vertices[0].counter, 0);
    EXPECT_EQ(mesh.faces[0].material, 1);  // turned away
    EXPECT_EQ(mesh.faces[1].material, 0);

    // Only the face looking away from the light, its winding reversed.
    EXPECT_EQ(shadow().vertexCount, 6);
    // All six vertices are written, the dropped face's too; faces are chosen through the indices
    // alone.
    EXPECT_EQ(shadow().indexCount, 3);
    EXPECT_EQ(Index(shadow(), 0), 0);
    EXPECT_EQ(Index(shadow(), 1), 2);
    EXPECT_EQ(Index(shadow(), 2), 1);
    EXPECT_EQ(DrawnTriangles(mark), 1u);
    EXPECT_EQ(engine.currentVertexBuffer, &shadow());
    EXPECT_EQ(Recorded()->RenderState(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
    EXPECT_EQ(Recorded()->State().textures.at(0), "null");
    const D3DMATRIX world = Recorded()->Transform(D3DTS_WORLD);
    EXPECT_EQ(world._11, 1.0f);
    EXPECT_EQ(world._41, 0.0f);
}

// Each shadow sends only its own mesh's vertices and the indices of the
// faces it keeps, not the buffer's whole room, which is far larger.
TEST_F(ShadowTest, EachShadowLocksOnlyWhatItWrites) {
    Triangles({{Vector3{1, 5, 0}, Vector3{-1, 5, 0}, Vector3{0, 5, 1}, kDown},
               {Vector3{1, 5, 0}, Vector3{-1, 5, 0}, Vector3{0, 5, 1}, kUp}});
    const size_t mark = rec.log.Mark();
    engine.DrawPlanarShadow(&mesh, 0, 1, 0, 0);
    const std::vector<std::string> locks = rec.log.TextsOf("Lock", mark);
    // An assertion, because the next checks index both entries: vertices are locked first, then
    // indices.
    ASSERT_EQ(locks.size(), 2u);
    // Six vertices of the shadow's layout, then one triangle's three indices.
    EXPECT_NE(locks[0].find("Lock(0, " + std::to_string(6 * shadow().stride) + ","), std::string::npos) << locks[0];
    // Three 16-bit indices take 6 bytes.
    EXPECT_NE(locks[1].find("Lock(0, 6,"), std::string::npos) << locks[1];
}

TEST_F(ShadowTest, VertexLevelWithOrAboveTheLightDropsItsFaces) {
    // At height 12 the factor would be -(10 / (12 - 10)) = -5, throwing the point to the opposite
    // side. That one vertex drops its whole face, so the first index left is 3, from the second
    // face.
    Triangles({{Vector3{1, 12, 0}, Vector3{-1, 5, 0}, Vector3{0, 5, 1}, kDown},
               {Vector3{1, 4, 0}, Vector3{-1, 4, 0}, Vector3{0, 4, 1}, kDown}});
    engine.DrawPlanarShadow(&mesh, 0, 1, 0, 0);
    EXPECT_EQ(mesh.vertices[0].counter, 1);
    EXPECT_EQ(shadow().indexCount, 3);
    EXPECT_EQ(Index(shadow(), 0), 3);
}

TEST_F(ShadowTest, PlacementRotatesThenTranslatesTheMesh) {
    Triangles({{Vector3{1, 5, 0}, Vector3{-1, 5, 0}, Vector3{0, 5, 1}, kDown}});
    mesh.position.Set(0.0f, 0.0f, 3.0f);
    mesh.rotation.Set(0.0f, 90.0f, 0.0f);
    engine.DrawPlanarShadow(&mesh, 0, 1, 0, 0);
    Matrix placement;
    placement.RotateDeg(0.0f, 90.0f, 0.0f);
    placement.Translate(0.0f, 0.0f, 3.0f);
    // Turning about y and moving along z keep the height at 5, so the factor stays 2 and the
    // expected point is simply twice the placed one.
    const Vector3 q = TransformPoint(Vector3{1, 5, 0}, placement);
    EXPECT_NEAR(VertexFloat(shadow(), 0, 0), 2 * q.x, 1e-5f);
    EXPECT_NEAR(VertexFloat(shadow(), 0, 8), 2 * q.z, 1e-5f);
}

TEST_F(ShadowTest, NoFaceAwayFromTheLightDrawsNothing) {
    Triangles({{Vector3{1, 5, 0}, Vector3{-1, 5, 0}, Vector3{0, 5, 1}, kUp}});
    const size_t mark = rec.log.Mark();
    engine.DrawPlanarShadow(&mesh, 0, 1, 0, 0);
    EXPECT_EQ(shadow().indexCount, 0);
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 0u);
}

TEST_F(ShadowTest, MeshesLargerThanTheShadowBufferCastNoShadow) {
    // More vertices than the buffer holds.
    mesh.Allocate(20001, 1);
    mesh.faces[0].indices[0] = 0, mesh.faces[0].indices[1] = 1, mesh.faces[0].indices[2] = 2;
    mesh.faces[0].normal = kDown;
    for (int i = 0; i < 3; ++i) mesh.vertices[i].position.Set(float(i), 5.0f, float(i == 2));
    size_t mark = rec.log.Mark();
    engine.DrawPlanarShadow(&mesh, 0, 1, 0, 0);
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 0u);
    EXPECT_EQ(rec.log.CountMethod("Lock", mark), 0u);
    // Still the count the buffer was created with: the mesh is refused before anything is locked
    // or counted.
    EXPECT_EQ(shadow().indexCount, 20000);

    // More kept faces than its 20000 indices hold (6667 x 3 = 20001).
    mesh.Free();
    // Three shared vertices keep the vertex limit out of play, so only the index count can refuse
    // this mesh.
    mesh.Allocate(3, 6667);
    for (int i = 0; i < 3; ++i) mesh.vertices[i].position.Set(float(i), 5.0f, float(i == 2));
    for (int f = 0; f < 6667; ++f) {
        for (int k = 0; k < 3; ++k) mesh.faces[f].indices[k] = k;
        mesh.faces[f].normal = kDown;
    }
    mark = rec.log.Mark();
    engine.DrawPlanarShadow(&mesh, 0, 1, 0, 0);
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 0u);
    EXPECT_EQ(shadow().indexCount, 20000);

    // 6666 faces fit exactly.
    mesh.faceCount = 6666;
    engine.DrawPlanarShadow(&mesh, 0, 1, 0, 0);
    // 19998 is the largest multiple of three within 20000, and the count now moves from the 20000
    // that the refused draws left.
    EXPECT_EQ(shadow().indexCount, 19998);
}
