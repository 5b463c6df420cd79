#pragma once

#include "Matrix.h"

// The round's orbit camera: an azimuth, an elevation and a distance around a
// fixed target on the table, from which the eye and the view matrix are
// rebuilt. User changes keep the elevation in 10..89 and the distance in
// 0.5..100; the azimuth is never wrapped.
struct RoundCamera {
    static constexpr float kMinElevation = 10.0f;
    static constexpr float kMaxElevation = 89.0f;
    static constexpr float kMinDistance = 0.5f;
    static constexpr float kMaxDistance = 100.0f;
    // A preset key shows its notice for 40 units, counted down at 0.1 a step.
    static constexpr float kPresetNotice = 40.0f;

    float cameraAzimuth = 0.0f;     // degrees; 0 looks from +z at the target
    float cameraElevation = 45.0f;  // degrees above the table
    float cameraDistance = 30.0f;
    Vector3 cameraEye;
    Vector3 cameraTarget;  // (0, 0, 0)
    Matrix viewMatrix;
    int cameraPreset = 1;  // 1, 2 or 3; any other value is no preset
    float presetNoticeTime = 0.0f;
    int orbitDrag = 0;  // left button held during play
    int zoomDrag = 0;   // right button held during play
    // The left Ctrl as the key events handled so far leave it: SDL's own
    // key state runs ahead of the queue, to the last event it pumped.
    int leftCtrl = 0;
    // The left (right) button was pressed with the left Ctrl held: a camera
    // gesture, which orbits (zooms) until the button's release and whose
    // release is no click, whatever the keys are by then.
    int orbitGesture = 0;
    int zoomGesture = 0;
};

// Mouse buttons as the event queue numbers them.
enum CameraButton : int {
    CameraButtonLeft = 1,
    CameraButtonRight = 3,
    CameraButtonWheelUp = 4,
    CameraButtonWheelDown = 5,
};

// Rebuilds the eye and the view matrix from the orbit values.
void PlaceCamera(RoundCamera& camera);

// Sets the orbit values of the current preset (1: elevation 45, 2: 60,
// 3: 89, all at azimuth 0 and distance 30) and places the camera.
void ApplyCameraPreset(RoundCamera& camera);

// The camera steps of one play pass, in the order the pass runs them.
// Held keys, once a pass and not scaled by the frame step.
void CameraHeldKeys(RoundCamera& camera, int zoomIn, int zoomOut, int turnLeft, int turnRight);
// A mouse button pressed or released: the drag flags, the gestures and the
// wheel. A press decides from leftCtrl whether it begins a gesture; the
// release returns 1 when it ends one (the release is then no click).
void CameraButtonPressed(RoundCamera& camera, int button);
int CameraButtonReleased(RoundCamera& camera, int button);
// A preset key released: 0 returns to the current preset (F5), 1..3 chooses
// one and starts its notice (F6, F7, F8).
void CameraPresetKey(RoundCamera& camera, int preset);
// The gestures' drags, PlaceCamera and the notice countdown, with (dx, dy)
// the pointer's motion since the previous pass.
void EndCameraPass(RoundCamera& camera, int dx, int dy, float frameStep);
