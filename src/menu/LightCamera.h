// The menu scene's camera and lights, menu objects themselves so that the
// script can place and animate them. The renderer draws the camera first,
// then up to eight visible lights in engine slots 0 to 7.
#pragma once

#include "Matrix.h"
#include "Object.h"

class Light : public Object {
public:
    float colour[3] = {0.8f, 0.8f, 0.8f};
    float attenuation = 0.0f;
    float range = 10000.0f;
    int slot = 0;

    Light() { kind = ObjectKind::Light; }
};

class Camera : public Object {
public:
    int projection = 0;  // 0 perspective, any other value orthographic
    float fov = 80.0f;   // vertical, degrees
    int width = 800;
    int height = 600;
    float nearPlane = 0.0f;
    float farPlane = 1000.0f;
    Vector3 viewDirection;

    Camera() { kind = ObjectKind::Camera; }
};

class Light3D : public Light {
public:
    Matrix worldMatrix;

    void Update() override;
    void Draw() override;
    Matrix* GetWorldMatrix() override { return &worldMatrix; }
};

class Camera3D : public Camera {
public:
    void Update() override;
    void Draw() override;
    // The projection Draw gives the engine.
    Matrix ProjectionMatrix() const;
};

// The world transform of the 3D classes: scale, then rotation, then
// translation from the channels, then the father's transform; the colour
// channels times the father's world colour.
void ComposeWorld(Object& object, Matrix* world);
// Updates the next sibling, then the first child.
void UpdateLinks(Object& object);
