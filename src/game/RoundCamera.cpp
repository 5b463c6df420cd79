/*
 * Keeps the round's camera as azimuth, elevation and distance, and turns these into an eye
 * position and view matrix. Keys, wheel and drags change only the three values; PlaceCamera
 * rebuilds the rest, at the end of each pass or at once for a preset. A mouse drag moves the
 * camera only if it began with the left Ctrl flag set.
 */
#include "RoundCamera.h"

#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;

float Clamped(float value, float low, float high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

// Changes are worked out in double precision and stored back as floats.
float Added(float value, double change) { return static_cast<float>(static_cast<double>(value) + change); }

void ChangeDistance(RoundCamera& camera, double change) {
    camera.cameraDistance =
        Clamped(Added(camera.cameraDistance, change), RoundCamera::kMinDistance, RoundCamera::kMaxDistance);
}

float Sin(float radians) { return static_cast<float>(std::sin(static_cast<double>(radians))); }
float Cos(float radians) { return static_cast<float>(std::cos(static_cast<double>(radians))); }

}  // namespace

void PlaceCamera(RoundCamera& camera) {
    float az = camera.cameraAzimuth * kPi / 180.0f;
    float el = camera.cameraElevation * kPi / 180.0f;
    float d = camera.cameraDistance;
    // The eye circles the origin, with y up and azimuth 0 on the +z side: azimuth 0, elevation 60
    // and distance 30 give about (0, 26, 15). cameraTarget affects only the viewing direction.
    camera.cameraEye.Set(Sin(az) * Cos(el) * d, Sin(el) * d, Cos(az) * Cos(el) * d);
    Vector3 direction = camera.cameraTarget - camera.cameraEye;
    camera.viewMatrix.SetIdentity();
    camera.viewMatrix.LookAt(camera.cameraEye.x, camera.cameraEye.y, camera.cameraEye.z, direction.x, direction.y,
                             direction.z, 0.0f);
}

void ApplyCameraPreset(RoundCamera& camera) {
    static constexpr float kPresetElevation[3] = {45.0f, 60.0f, 89.0f};
    // Any other preset number keeps the current angles and distance, and the camera is merely
    // placed again.
    if (camera.cameraPreset >= 1 && camera.cameraPreset <= 3) {
        camera.cameraAzimuth = 0.0f;
        camera.cameraElevation = kPresetElevation[camera.cameraPreset - 1];
        camera.cameraDistance = 30.0f;
    }
    PlaceCamera(camera);
}

// Each call moves by a fixed amount, whatever the frame time. Azimuth is neither clamped nor
// wrapped, as sine and cosine accept any angle.
void CameraHeldKeys(RoundCamera& camera, int zoomIn, int zoomOut, int turnLeft, int turnRight) {
    if (zoomIn) ChangeDistance(camera, -0.2);
    if (zoomOut) ChangeDistance(camera, 0.2);
    if (turnLeft) camera.cameraAzimuth = Added(camera.cameraAzimuth, -1.0);
    if (turnRight) camera.cameraAzimuth = Added(camera.cameraAzimuth, 1.0);
}

void CameraButtonPressed(RoundCamera& camera, int button) {
    switch (button) {
    case CameraButtonLeft:
        camera.orbitDrag = 1;
        // The Ctrl state is latched at the press, so letting go of the key during the drag does
        // not stop the movement.
        camera.orbitGesture = camera.leftCtrl != 0 ? 1 : 0;
        break;
    case CameraButtonRight:
        camera.zoomDrag = 1;
        camera.zoomGesture = camera.leftCtrl != 0 ? 1 : 0;
        break;
    case CameraButtonWheelUp:
        ChangeDistance(camera, -4.0);
        break;
    case CameraButtonWheelDown:
        ChangeDistance(camera, 4.0);
        break;
    default:
        break;
    }
}

int CameraButtonReleased(RoundCamera& camera, int button) {
    int gesture = 0;
    if (button == CameraButtonLeft) {
        // Read before it is cleared, so the caller learns whether the button now released had been
        // moving the camera.
        gesture = camera.orbitGesture;
        camera.orbitDrag = 0;
        camera.orbitGesture = 0;
    }
    if (button == CameraButtonRight) {
        gesture = camera.zoomGesture;
        camera.zoomDrag = 0;
        camera.zoomGesture = 0;
    }
    return gesture;
}

void CameraPresetKey(RoundCamera& camera, int preset) {
    if (preset >= 1 && preset <= 3) {
        camera.cameraPreset = preset;
        camera.presetNoticeTime = RoundCamera::kPresetNotice;
    }
    ApplyCameraPreset(camera);
}

void EndCameraPass(RoundCamera& camera, int dx, int dy, float frameStep) {
    if (camera.orbitDrag && camera.orbitGesture) {
        // Dragging 10 pixels to the right turns the azimuth by -2 degrees. Elevation follows dy at
        // the same rate, but is held within its limits.
        camera.cameraAzimuth = Added(camera.cameraAzimuth, -dx * 0.2);
        camera.cameraElevation =
            Clamped(Added(camera.cameraElevation, -dy * 0.2), RoundCamera::kMinElevation, RoundCamera::kMaxElevation);
    }
    // A dy of 20 adds 1.0 to the distance before clamping.
    if (camera.zoomDrag && camera.zoomGesture) ChangeDistance(camera, dy * 0.05);
    PlaceCamera(camera);
    if (camera.presetNoticeTime != 0.0f) {
        double left = static_cast<double>(camera.presetNoticeTime) - static_cast<double>(frameStep) * 0.1;
        // Stopping at exactly 0.0 matters, because the test above treats any other value as a
        // notice still running. A frameStep of 1.0 takes off 0.1.
        camera.presetNoticeTime = left < 0.0 ? 0.0f : static_cast<float>(left);
    }
}
