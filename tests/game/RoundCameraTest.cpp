/*
 * Drives the orbit camera through its key, button and end-of-pass functions, without a window, and
 * checks the angles, the distance and the eye that follow from them. A button press sets drag
 * flags, EndCameraPass turns the pointer's motion into orbit or zoom, and the release clears the
 * flags and tells whether it ended a gesture or a click. CameraPresetKey leaves the eye and the
 * view matrix up to date, while after CameraHeldKeys the test calls PlaceCamera before it reads
 * the eye.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "RoundCamera.h"
#include "RoundRules.h"

namespace {

// The view matrix takes the eye to the origin and the target onto the view
// axis at the orbit distance, whatever the roll.
void ExpectViewLooksAtTarget(const RoundCamera& camera) {
    Vector3 eye = TransformPoint(camera.cameraEye, camera.viewMatrix);
    EXPECT_NEAR(eye.x, 0.0f, 1e-4f);
    EXPECT_NEAR(eye.y, 0.0f, 1e-4f);
    EXPECT_NEAR(eye.z, 0.0f, 1e-4f);
    // The target must come out at positive z: a matrix that looks down the negative axis would
    // give minus the distance and fail.
    Vector3 target = TransformPoint(camera.cameraTarget, camera.viewMatrix);
    EXPECT_NEAR(target.x, 0.0f, 1e-3f);
    EXPECT_NEAR(target.y, 0.0f, 1e-3f);
    EXPECT_NEAR(target.z, camera.cameraDistance, 1e-3f);
}

struct PresetCase {
    int preset;
    float elevation;
};

TEST(RoundCameraTest, PresetsOrbitAtTheirElevation) {
    const PresetCase cases[] = {{1, 45.0f}, {2, 60.0f}, {3, 89.0f}};
    for (const PresetCase& c : cases) {
        RoundCamera camera;
        // All three start values differ from what a preset sets. The azimuth must become exactly
        // 0, so taking one full turn off 370, which leaves 10, would fail.
        camera.cameraAzimuth = 370.0f;
        camera.cameraElevation = 12.0f;
        camera.cameraDistance = 3.0f;
        CameraPresetKey(camera, c.preset);
        EXPECT_EQ(camera.cameraPreset, c.preset);
        EXPECT_EQ(camera.presetNoticeTime, 40.0f);
        EXPECT_EQ(camera.cameraAzimuth, 0.0f);
        EXPECT_EQ(camera.cameraElevation, c.elevation);
        EXPECT_EQ(camera.cameraDistance, 30.0f);
        // At azimuth 0 the eye lies on the positive z side of the target: an elevation of 60 gives
        // a height of 25.98 and a z of 15.
        double el = c.elevation * M_PI / 180.0;
        EXPECT_NEAR(camera.cameraEye.x, 0.0f, 1e-5f);
        EXPECT_NEAR(camera.cameraEye.y, 30.0 * std::sin(el), 1e-4);
        EXPECT_NEAR(camera.cameraEye.z, 30.0 * std::cos(el), 1e-4);
        ExpectViewLooksAtTarget(camera);
    }
}

TEST(RoundCameraTest, ReturnToPresetAndNoPreset) {
    RoundCamera camera;
    camera.cameraPreset = 2;
    camera.cameraAzimuth = 50.0f;
    // Key 0 applies the current preset again, here 2, so the azimuth goes from 50 back to 0.
    CameraPresetKey(camera, 0);
    EXPECT_EQ(camera.cameraElevation, 60.0f);
    EXPECT_EQ(camera.cameraAzimuth, 0.0f);
    EXPECT_EQ(camera.presetNoticeTime, 0.0f) << "F5 shows no notice";

    // 7 matches no preset, so key 0 leaves angles and distance alone but still places the eye from
    // them, at about 8.64, 4.10, 7.25.
    camera.cameraPreset = 7;
    camera.cameraAzimuth = 50.0f;
    camera.cameraElevation = 20.0f;
    camera.cameraDistance = 12.0f;
    CameraPresetKey(camera, 0);
    EXPECT_EQ(camera.cameraAzimuth, 50.0f);
    EXPECT_EQ(camera.cameraElevation, 20.0f);
    EXPECT_EQ(camera.cameraDistance, 12.0f);
    double az = 50.0 * M_PI / 180.0, el = 20.0 * M_PI / 180.0;
    EXPECT_NEAR(camera.cameraEye.x, 12.0 * std::sin(az) * std::cos(el), 1e-4);
    EXPECT_NEAR(camera.cameraEye.y, 12.0 * std::sin(el), 1e-4);
    EXPECT_NEAR(camera.cameraEye.z, 12.0 * std::cos(az) * std::cos(el), 1e-4);
    ExpectViewLooksAtTarget(camera);
}

TEST(RoundCameraTest, ZoomStopsAtItsBounds) {
    RoundCamera camera;
    // A thousand passes are more than enough to run from the starting distance into the lower
    // bound of 0.5. The wheel must respect the same bounds as the keys.
    for (int pass = 0; pass < 1000; ++pass) CameraHeldKeys(camera, 1, 0, 0, 0);
    EXPECT_EQ(camera.cameraDistance, 0.5f);
    CameraButtonPressed(camera, CameraButtonWheelUp);
    EXPECT_EQ(camera.cameraDistance, 0.5f);
    for (int pass = 0; pass < 1000; ++pass) CameraHeldKeys(camera, 0, 1, 0, 0);
    EXPECT_EQ(camera.cameraDistance, 100.0f);
    CameraButtonPressed(camera, CameraButtonWheelDown);
    EXPECT_EQ(camera.cameraDistance, 100.0f);
    // One wheel notch takes 4 off the distance, and it works at once from the bound: nothing is
    // stored up from the steps that were cut off.
    CameraButtonPressed(camera, CameraButtonWheelUp);
    EXPECT_EQ(camera.cameraDistance, 96.0f);
    CameraHeldKeys(camera, 1, 1, 0, 0);
    EXPECT_FLOAT_EQ(camera.cameraDistance, 96.0f) << "both held: both steps";

    camera.cameraPreset = 1;
    // The Ctrl must be down before the press for the drag to zoom. One press then serves both
    // passes, and each motion is far larger than the whole range, so each ends on a bound.
    camera.leftCtrl = 1;
    CameraButtonPressed(camera, CameraButtonRight);
    EndCameraPass(camera, 0, 100000, 1.0f);
    EXPECT_EQ(camera.cameraDistance, 100.0f);
    EndCameraPass(camera, 0, -100000, 1.0f);
    EXPECT_EQ(camera.cameraDistance, 0.5f);
}

TEST(RoundCameraTest, AzimuthTurnsWithoutWrapping) {
    RoundCamera camera;
    camera.cameraAzimuth = 365.0f;
    // Each pass turns by one degree, so five lead from 365 to 370, which is kept as it is and not
    // brought back to 10. Both keys together cancel out.
    for (int pass = 0; pass < 5; ++pass) CameraHeldKeys(camera, 0, 0, 0, 1);
    EXPECT_EQ(camera.cameraAzimuth, 370.0f);
    CameraHeldKeys(camera, 0, 0, 1, 1);
    EXPECT_EQ(camera.cameraAzimuth, 370.0f);
    // The eye depends on the sine and cosine of the azimuth, so 370 degrees must place it where 10
    // would.
    PlaceCamera(camera);
    EXPECT_NEAR(camera.cameraEye.x,
                camera.cameraDistance * std::sin(10.0 * M_PI / 180.0) * std::cos(camera.cameraElevation * M_PI / 180.0),
                1e-3);
}

TEST(RoundCameraTest, OrbitDragNeedsCtrlAndClampsTheElevation) {
    RoundCamera camera;
    camera.cameraElevation = 45.0f;
    CameraButtonPressed(camera, CameraButtonLeft);
    EXPECT_EQ(camera.orbitDrag, 1);
    EndCameraPass(camera, 30, -30, 1.0f);
    EXPECT_EQ(camera.cameraElevation, 45.0f) << "no Ctrl, no orbit";
    EXPECT_EQ(camera.orbitDrag, 1) << "the flag stays until the release";
    EXPECT_EQ(CameraButtonReleased(camera, CameraButtonLeft), 0) << "a click";

    camera.leftCtrl = 1;
    CameraButtonPressed(camera, CameraButtonLeft);
    // A pixel is worth 0.2 degrees: 10 across turns the azimuth to -2, and 1000 up would raise 45
    // to 245, which is held at 89. The way back down stops at 10.
    EndCameraPass(camera, 10, -1000, 1.0f);
    EXPECT_EQ(camera.cameraElevation, 89.0f);
    EXPECT_EQ(camera.cameraAzimuth, -2.0f);
    EndCameraPass(camera, 0, 1000, 1.0f);
    EXPECT_EQ(camera.cameraElevation, 10.0f);
    ExpectViewLooksAtTarget(camera);

    EXPECT_EQ(CameraButtonReleased(camera, CameraButtonLeft), 1) << "the gesture's end";
    EXPECT_EQ(camera.orbitDrag, 0);
    // Had the drag outlived its release, these 10 pixels would raise the elevation to 12.
    EndCameraPass(camera, 0, -10, 1.0f);
    EXPECT_EQ(camera.cameraElevation, 10.0f);
    CameraPresetKey(camera, 3);
    EXPECT_EQ(camera.cameraElevation, 89.0f);
}

// The state of the left Ctrl when the button goes down and during the drag that follows, with the
// outcome expected for either button.
struct GestureCase {
    const char* what;
    int ctrlAtPress, ctrlAfterPress;
    bool gesture;  // the camera follows the pointer and the release is no click
};

// The press alone decides: the left Ctrl let go during the drag, or pressed
// after the button, changes neither the drag nor what its release is.
TEST(RoundCameraTest, APressWithTheLeftCtrlIsAGestureToItsRelease) {
    const GestureCase cases[] = {
        {"Ctrl held throughout", 1, 1, true},
        {"Ctrl let go during the drag", 1, 0, true},
        {"Ctrl pressed during the drag", 0, 1, false},
        {"no Ctrl", 0, 0, false},
    };
    for (const GestureCase& c : cases) {
        for (int button : {static_cast<int>(CameraButtonLeft), static_cast<int>(CameraButtonRight)}) {
            SCOPED_TRACE(testing::Message() << c.what << ", button " << button);
            RoundCamera camera;
            camera.leftCtrl = c.ctrlAtPress;
            CameraButtonPressed(camera, button);
            camera.leftCtrl = c.ctrlAfterPress;
            EndCameraPass(camera, 10, 20, 1.0f);
            // 0, 45 and 30 are the values a new RoundCamera starts with, so any difference means
            // that the drag moved it.
            const bool moved =
                camera.cameraAzimuth != 0.0f || camera.cameraElevation != 45.0f || camera.cameraDistance != 30.0f;
            EXPECT_EQ(moved, c.gesture);
            // 10 pixels across and 20 down turn the azimuth by -2 and lower the elevation by 4.
            if (c.gesture && button == CameraButtonLeft) {
                EXPECT_EQ(camera.cameraAzimuth, -2.0f);
                EXPECT_EQ(camera.cameraElevation, 41.0f);
            }
            // The zoom follows the vertical motion alone, at 0.05 a pixel: 20 down adds 1 to the
            // distance.
            if (c.gesture && button == CameraButtonRight) {
                EXPECT_EQ(camera.cameraDistance, 31.0f);
            }
            EXPECT_EQ(CameraButtonReleased(camera, button), c.gesture ? 1 : 0);
            // The release clears the drag and gesture flags of both buttons, also when it counts
            // as a click.
            EXPECT_EQ(camera.orbitDrag + camera.zoomDrag + camera.orbitGesture + camera.zoomGesture, 0);
        }
    }
}

TEST(RoundCameraTest, PresetNoticeLastsFourHundredStepUnits) {
    RoundCamera camera;
    CameraPresetKey(camera, 2);
    int passes = 0;
    // The notice starts at 40 and loses 0.1 for each step unit. Repeated float subtraction may
    // need one pass more or less, hence the tolerance; the limit of 10000 ends the loop if the
    // time never runs out.
    while (camera.presetNoticeTime > 0.0f && passes < 10000) {
        EndCameraPass(camera, 0, 0, 1.0f);
        ++passes;
    }
    EXPECT_NEAR(passes, 400, 1);
    EXPECT_EQ(camera.presetNoticeTime, 0.0f);
    CameraPresetKey(camera, 1);
    // A single step of 1000 would take 100 off the 40 that are left.
    EndCameraPass(camera, 0, 0, 1000.0f);
    EXPECT_EQ(camera.presetNoticeTime, 0.0f) << "never below 0";
}

TEST(RoundCameraTest, NewRoundOrbitsFromSixtyDegrees) {
    RoundState round;
    round.camera.cameraPreset = 3;
    round.camera.presetNoticeTime = 12.0f;
    // The kept preset 3 would mean 89 degrees, but a new round starts at 60 and distance 30, which
    // puts the eye at 25.98 high and 15 back. The running notice is cut off.
    NewRound(round);
    EXPECT_EQ(round.camera.cameraPreset, 3) << "the preset is kept for the start screen";
    EXPECT_EQ(round.camera.presetNoticeTime, 0.0f);
    EXPECT_NEAR(round.camera.cameraEye.y, 25.98f, 0.01f);
    EXPECT_NEAR(round.camera.cameraEye.z, 15.0f, 0.01f);
    ExpectViewLooksAtTarget(round.camera);
}

}  // namespace
