// Drawing the board on the recording device: where a tile lands in the world
// for each angle, face down or lifted; the red tint and its undoing; the
// reflection's two mirrored draws; the shadow matrix; the markers and the
// glow with the states they leave.
#include <cmath>

#include "RecordingRoundRig.h"

namespace {

class BoardDraw : public RecordingRoundTest {
protected:
    void SetUp() override {
        RecordingRoundTest::SetUp();
        ASSERT_TRUE(roundassets::WriteBoardFiles(/*litTiles=*/true));
        ASSERT_EQ(board.InitBoard(), 1);
        ASSERT_EQ(board.tileModel.materials.size(), 1u);
        material = board.tileModel.materials[0];
    }

    DWORD RenderState(D3DRENDERSTATETYPE state) { return Device()->State().renderStates[state]; }

    Board& board = round.board;
    SceneMaterial* material = nullptr;
};

struct Placement {
    float angle;
    int faceDown;
    float dx, dz;  // where the model's +x unit lands, from its first half
};

TEST_F(BoardDraw, PlacesTheModelByCellAngleLiftAndFace) {
    const Placement cases[] = {
        {0, 0, 1, 0}, {90, 0, 0, 1}, {180, 0, -1, 0}, {270, 0, 0, -1},
        {0, 1, 1, 0}, {90, 1, 0, 1}, {180, 1, -1, 0}, {270, 1, 0, -1},
    };
    Domino* tile = FindTile(round, 3, 4);
    tile->x = 10.0f;
    tile->z = 12.0f;
    for (const Placement& c : cases) {
        SCOPED_TRACE(::testing::Message() << "angle " << c.angle << " face down " << c.faceDown);
        tile->angle = c.angle;
        board.DrawDomino(tile, c.faceDown, 0.5f, 1, 0, 1);
        const Matrix& world = engine->worldMatrix;
        // The first half stays on its cell, 16 cells from the world origin.
        const Vector3 first = TransformPoint({0, 0, 0}, world);
        const float base = 0.5f + (c.faceDown ? Board::kTileThickness : 0.0f);
        EXPECT_NEAR(first.x, -6.0f, 1e-5f);
        EXPECT_NEAR(first.y, base, 1e-5f);
        EXPECT_NEAR(first.z, -4.0f, 1e-5f);
        const Vector3 second = TransformPoint({1, 0, 0}, world);
        EXPECT_NEAR(second.x - first.x, c.dx, 1e-5f);
        EXPECT_NEAR(second.z - first.z, c.dz, 1e-5f);
        // Face down, the tile's top rests at the lift height.
        if (c.faceDown) {
            EXPECT_NEAR(TransformPoint({0, Board::kTileThickness, 0}, world).y, 0.5f, 1e-5f);
        }
        // The shadow reads the same placement from the meshes.
        const Mesh& mesh = board.tileModel.models[0]->mesh;
        EXPECT_FLOAT_EQ(mesh.position.x, -6.0f);
        EXPECT_FLOAT_EQ(mesh.position.y, 0.5f);
        EXPECT_FLOAT_EQ(mesh.rotation.y, c.angle);
        EXPECT_EQ(material->texture, board.tileTextureByValues[3 * 7 + 4]);
        EXPECT_EQ(material->depth, 1);
    }
}

TEST_F(BoardDraw, ARefusedTileIsDrawnRedAndTheColoursComeBack) {
    Domino* tile = FindTile(round, 1, 6);
    const float diffuse[4] = {material->diffuse[0], material->diffuse[1], material->diffuse[2], material->diffuse[3]};
    board.DrawDomino(tile, 0, 0.0f, 1, 0, 0);
    D3DMATERIAL9 drawn = Device()->State().material;
    EXPECT_FLOAT_EQ(drawn.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(drawn.Diffuse.g, 0.25f);
    EXPECT_FLOAT_EQ(drawn.Diffuse.b, 0.25f);
    EXPECT_FLOAT_EQ(drawn.Ambient.g, 0.25f);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(material->diffuse[i], diffuse[i]) << i;

    board.DrawDomino(tile, 0, 0.0f, 1, 0, 1);
    drawn = Device()->State().material;
    EXPECT_FLOAT_EQ(drawn.Diffuse.g, diffuse[1]) << "a valid tile is not tinted";
}

TEST_F(BoardDraw, TheReflectionIsMirroredAndDrawnWithBothCullings) {
    Domino* tile = LayOnBoard(round, 2, 2, 15, 15, 90);
    (void)tile;
    const size_t mark = rec.log.Mark();
    board.DrawDominoes(2);
    EXPECT_EQ(IndexedDraws(mark), 2u);
    const std::vector<std::string> culls = rec.log.TextsOf("SetRenderState", mark);
    std::vector<std::string> cullModes;
    for (const std::string& text : culls) {
        if (text.find("D3DRS_CULLMODE") != std::string::npos) cullModes.push_back(text);
    }
    ASSERT_GE(cullModes.size(), 2u);
    EXPECT_EQ(cullModes.front(), RenderStateCall(D3DRS_CULLMODE, D3DCULL_CW));
    EXPECT_EQ(cullModes.back(), RenderStateCall(D3DRS_CULLMODE, D3DCULL_CCW));
    // y is mirrored: a point above the table lands below it.
    EXPECT_LT(TransformPoint({0, 0.4f, 0}, engine->worldMatrix).y, 0.0f);
    EXPECT_EQ(material->cull, 5);
    EXPECT_EQ(material->depth, 1);
}

TEST_F(BoardDraw, TheShadowMatrixProjectsFromTheLightOntoTheTable) {
    board.lightVector[0] = 0.0f;
    board.lightVector[1] = 10.0f;
    board.lightVector[2] = 0.0f;
    board.lightVector[3] = 1.0f;
    board.BuildShadowMatrix();
    const float points[][3] = {{1, 2, 3}, {-4, 0, 2.5f}, {0.5f, 5, -1}};
    for (const auto& p : points) {
        const float* m = board.shadowMatrix.m;
        float out[4];
        for (int j = 0; j < 4; ++j) out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
        const float ly = 10.0f;
        EXPECT_NEAR(out[1], 0.0f, 1e-6f);
        EXPECT_NEAR(out[0] / out[3], p[0] * ly / (ly - p[1]), 1e-5f);
        EXPECT_NEAR(out[2] / out[3], p[2] * ly / (ly - p[1]), 1e-5f);
    }
}

TEST_F(BoardDraw, ShadowsAreOneDrawPerTileWithTheMatrixRebuilt) {
    LayOnBoard(round, 2, 5, 15, 15, 0);
    LayOnBoard(round, 5, 6, 17, 15, 0);
    board.lightVector[1] = 30.0f;
    board.lightVector[3] = 1.0f;
    engine->SetPointLight(0, 4, 30, 2, 1, 1, 1, 0, 1000);
    const size_t mark = rec.log.Mark();
    board.DrawDominoes(1);
    EXPECT_EQ(IndexedDraws(mark), 2u);
    EXPECT_FLOAT_EQ(board.shadowMatrix.m[0], 30.0f);
    EXPECT_EQ(RenderState(D3DRS_ZENABLE), 1u);
}

TEST_F(BoardDraw, MarkersOnEveryOpenEndAndTheStatesRestored) {
    for (int tiles = 0; tiles < 2; ++tiles) {
        SCOPED_TRACE(tiles ? "six open ends" : "no open ends");
        if (tiles) LayOnBoard(round, 2, 5, 10, 10, 0);
        const size_t mark = rec.log.Mark();
        board.DrawOpenEnds(0.5f);
        EXPECT_EQ(IndexedDraws(mark), board.openEnds.size());
        EXPECT_EQ(RenderState(D3DRS_ZENABLE), 1u);
        EXPECT_EQ(RenderState(D3DRS_LIGHTING), 1u);
        EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 0u);
        EXPECT_EQ(RenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE)) << "culling is left off";
    }
    // The last marker: a square of side 0.5 on its cell, at the height a
    // held tile is drawn, where the pointer's ray names the cell.
    const OpenEnd& last = board.openEnds.back();
    const Vector3 corner = TransformPoint({0.5f, 0, 0.5f}, engine->worldMatrix);
    EXPECT_NEAR(corner.x, last.x - 16.0f + 0.25f, 1e-5f);
    EXPECT_NEAR(corner.y, 0.3f, 1e-5f);
    EXPECT_NEAR(corner.z, last.z - 16.0f + 0.25f, 1e-5f);
}

TEST_F(BoardDraw, TheGlowLiesUnderThePickedTile) {
    Domino* tile = FindTile(round, 0, 3);
    tile->x = 20.0f;
    tile->z = 8.0f;
    tile->angle = 270.0f;
    const size_t mark = rec.log.Mark();
    board.DrawSelection(tile);
    EXPECT_EQ(IndexedDraws(mark), 1u);
    // The glow's middle is the tile's middle, half a cell towards -z.
    const Vector3 middle = TransformPoint({0.5f, 0, 0}, engine->worldMatrix);
    EXPECT_NEAR(middle.x, 4.0f, 1e-5f);
    EXPECT_NEAR(middle.y, 0.25f, 1e-5f);
    EXPECT_NEAR(middle.z, -8.5f, 1e-5f);
    EXPECT_EQ(RenderState(D3DRS_ZENABLE), 1u);
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), 1u);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 0u);
}

}  // namespace
