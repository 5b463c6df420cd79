// The menus' frame held to what it may cost the rasteriser, on the recording
// device (no display): the models a frame leaves out or draws in part, and
// the pointer they take. Models past the frame's cost share it, those below
// their share handing on what they leave; a model none of whose faces fits
// its share is left out and takes no pointer; what a model costs is found
// again when it or the camera moves. MenuSceneGlTest draws the same scenes
// for real and reads back what they show.
#include <gtest/gtest.h>

#include <string>

#include "LightCamera.h"
#include "RecordingMenuRig.h"
#include "SharingScene.h"

namespace {

using menutest::FacesShown;

class MenuFrameBound : public RecordingMenuRig {
protected:
    MenuFrameBound() {
        width = 320;
        height = 240;
    }

    void SetUp() override {
        RecordingMenuRig::SetUp();
        ASSERT_TRUE(menutest::WritePlate(plate));
        menutest::WriteHalves(halves, 255, 0);
        menutest::WriteHalves(green, 0, 255);
    }

    void TearDown() override {
        RecordingMenuRig::TearDown();
        for (const std::string& f : {plate, halves, green}) std::remove(f.c_str());
    }

    // A frame as the menus' loop runs it.
    void Frame() {
        manager->Update(0.02f);
        ASSERT_TRUE(engine->BeginFrame());
        manager->Render();
        engine->EndFrame();
    }

    std::string plate = menutest::PrivateFile("plate") + ".3ds";
    std::string halves = menutest::PrivateFile("halves") + ".png";
    std::string green = menutest::PrivateFile("green") + ".png";
};

// See MenuSceneGlTest's case of the same name for the figures.
TEST_F(MenuFrameBound, ModelsPastTheFramesPixelsShareThem) {
    ASSERT_NO_FATAL_FAILURE(menutest::RunSharingScene(manager.get(), plate, green, halves));
    testing::internal::CaptureStderr();
    Frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(menutest::kFrameBoundLine) + "0 left out, 2 drawn in part\n");
    menutest::ExpectTheSharingScenesShares(manager.get(), width, height);
}

// SECOND put behind the camera costs nothing and leaves FIRST the rest of
// the bound; the camera turned away from them all leaves every model whole.
// A model's cost kept from the frame before would hold both at their
// shares.
TEST_F(MenuFrameBound, AModelsCostFollowsTheModelAndTheCamera) {
    ASSERT_NO_FATAL_FAILURE(menutest::RunSharingScene(manager.get(), plate, green, halves));
    testing::internal::CaptureStderr();
    Frame();
    ASSERT_EQ(FacesShown(manager.get(), "FIRST"), 105);
    Object* second = manager->FindObjectByName("SECOND");
    second->channels[kTranslationZ] = 2000.0f;
    Frame();
    EXPECT_EQ(FacesShown(manager.get(), "SECOND"), -1) << "SECOND behind the camera still costs";
    EXPECT_GT(FacesShown(manager.get(), "FIRST"), 200) << "FIRST kept its share of SECOND's cost";
    second->channels[kTranslationZ] = 10.0f;
    Frame();
    EXPECT_EQ(FacesShown(manager.get(), "FIRST"), 105);
    manager->FindObjectByName("CAMERA")->channels[kRotationY] = 180.0f;
    Frame();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(FacesShown(manager.get(), "FIRST"), -1) << "the models behind the camera still cost";
    EXPECT_EQ(FacesShown(manager.get(), "SECOND"), -1) << "the models behind the camera still cost";
}

// Past 270 models of screen fillers, a model's share is less than one of
// its faces: each shows nothing, and so none takes the pointer, the button
// made last included.
TEST_F(MenuFrameBound, AModelOfNoFaceWithinItsShareTakesNoPointer) {
    const std::string fillers = menutest::PrivateFile("fillers") + ".3ds";
    ASSERT_TRUE(menutest::WriteScreenFillers(fillers, 2));
    std::string script = "createCamera('CAMERA', 1, 3000, 0, 60)\nsetPosition(0, 0, 520)\n";
    for (int i = 1; i < 300; ++i)
        script += "createGraphic('F" + std::to_string(i) + "')\nloadMesh('" + fillers + "')\n";
    script += "createButton('LAST')\nloadMesh('" + fillers + "')\nsetTexture('" + halves + "', 'ID_BUTTON_NORMAL')\n";
    RunMenuScriptText(manager.get(), script, "scene");
    std::remove(fillers.c_str());
    testing::internal::CaptureStderr();
    Frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(menutest::kFrameBoundLine) + "300 left out, 0 drawn in part\n");
    EXPECT_EQ(manager->modelsLeftOut, 300);
    EXPECT_EQ(FacesShown(manager.get(), "LAST"), 0);
    EXPECT_FALSE(manager->FindObjectByName("LAST")->HitTest(width / 2, height / 2));
}

}  // namespace
