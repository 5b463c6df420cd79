// The round's scene as the game and the round rigs build it, on the
// recording device: the view set-up, the room lowered by half a unit with its
// lights switched on, the table, and the round's look.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "RecordingRoundRig.h"
#include "RoundScene.h"

namespace {

using roundassets::Box;
using roundassets::Colour;
using roundassets::Write3ds;
using roundassets::WritePicture;

class RoundScene : public RecordingRoundTest {
protected:
    // A room with one box whose floor is at y = 0 and two lamps; a table.
    void WriteScene() {
        WritePicture("data/gfx/3d/wall.png", 8, Colour{90, 90, 90});
        ASSERT_TRUE(
            Write3ds("data/gfx/3d/background.3ds", {{"WALL", "wall.png", false}},
                     {{"ROOM", Box{-30.0f, 30.0f, 0.0f, 10.0f, -30.0f, 30.0f}, "WALL"}},
                     {{"LAMP1", 1.0f, 8.0f, 2.0f, 1.0f, 0.5f, 0.25f}, {"LAMP2", -6.0f, 9.0f, 3.0f, 1.0f, 1.0f, 1.0f}}));
        WritePicture("data/gfx/3d/felt.png", 8, roundassets::kFelt);
        ASSERT_TRUE(Write3ds("data/gfx/3d/table.3ds", {{"FELT", "felt.png", true}},
                             {{"TABLE", Box{-20.0f, 20.0f, -0.5f, 0.0f, -20.0f, 20.0f}, "FELT"}}));
    }

    static float LowestY(const Scene3DS& scene) {
        float lowest = std::numeric_limits<float>::max();
        for (const SceneModel* model : scene.models)
            for (int v = 0; v < model->mesh.vertexCount; ++v)
                lowest = std::min(lowest, model->mesh.vertices[v].position.y);
        return lowest;
    }

    DWORD RenderState(D3DRENDERSTATETYPE state) {
        DWORD value = 0;
        engine->device->GetRenderState(state, &value);
        return value;
    }
};

TEST_F(RoundScene, IsBuiltWithTheViewSetUpTheLoweredRoomItsLightsAndTheTable) {
    ASSERT_NO_FATAL_FAILURE(WriteScene());
    // The rig's view set-up is the game's.
    EXPECT_EQ(engine->focal, static_cast<float>(kWidth));
    EXPECT_EQ(engine->nearPlane, 0.1f);
    EXPECT_EQ(engine->farPlane, 400.0f);
    EXPECT_EQ(engine->GetVar(EngineVarName::MipChain), 1);
    EXPECT_EQ(engine->GetVar(EngineVarName::ClampAddressing), 0);
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));

    ASSERT_TRUE(LoadScenes(engine.get()));
    ASSERT_EQ(background.models.size(), 1u);
    ASSERT_EQ(table.models.size(), 1u);
    EXPECT_NEAR(LowestY(background), -0.5f, 1e-4f);  // the room, half a unit down
    EXPECT_NEAR(LowestY(table), -0.5f, 1e-4f);       // the table, where its file puts it

    // Both lamps are engine lights, switched on; the last is the shadow light.
    ASSERT_EQ(background.lights.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(engine->lights[i].enabled, 1) << i;
        BOOL on = FALSE;
        engine->device->GetLightEnable(i, &on);
        EXPECT_EQ(on, TRUE) << i;
    }
    EXPECT_FALSE(engine->lights[2].enabled);
    EXPECT_NEAR(round.board.lightVector[0], -6.0f, 1e-4f);
    EXPECT_NEAR(round.board.lightVector[1], 9.0f, 1e-4f);
    EXPECT_NEAR(round.board.lightVector[2], 3.0f, 1e-4f);
    EXPECT_EQ(round.board.lightVector[3], 1.0f);

    // The round's look: lit, unblended, ambient 0.5 (0x7f on the device).
    EXPECT_EQ(engine->ambient[0], 0.5f);
    EXPECT_EQ(RenderState(D3DRS_AMBIENT), 0x007f7f7fu);
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), static_cast<DWORD>(TRUE));
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(FALSE));
}

// A round's start or resume: the same look with ambient 0.4, which the
// device holds as 0x666666.
TEST_F(RoundScene, TheRoundsLookSetsTheAmbientOnTheEngineAndTheDevice) {
    SetRoundLook(engine.get(), kRoundAmbient);
    EXPECT_EQ(engine->ambient[0], 0.4f);
    EXPECT_EQ(engine->ambient[2], 0.4f);
    EXPECT_EQ(RenderState(D3DRS_AMBIENT), 0x00666666u);
    EXPECT_EQ(RenderState(D3DRS_SPECULARENABLE), static_cast<DWORD>(FALSE));
}

TEST_F(RoundScene, ARoomWithoutALightStopsBeforeTheTable) {
    ASSERT_TRUE(Write3ds("data/gfx/3d/background.3ds", {}, {}, {}));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadScenes(engine.get()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Light source not found in background.3ds !\n");
    EXPECT_TRUE(table.models.empty());
}

}  // namespace
