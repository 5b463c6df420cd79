/*
 * Computes world transforms for menu objects and hands lights and the camera to the engine. Update
 * walks the tree through sibling and child links, and ComposeWorld multiplies by the father's
 * world matrix and colour, so a father has to be updated before its children. The Draw methods
 * work from the object's own channels, and without a manager or renderer they send nothing to the
 * engine.
 */
#include "LightCamera.h"

#include <cmath>

#include "Engine3D.h"
#include "MenuManager.h"

namespace {

Engine3D* Renderer() {
    MenuManager* manager = MenuManager::instance;
    return manager ? manager->GetRenderer() : nullptr;
}

}  // namespace

void ComposeWorld(Object& object, Matrix* world) {
    const float* ch = object.channels;
    Matrix m;
    m.Scale(ch[kScaleX], ch[kScaleY], ch[kScaleZ]);
    m.RotateDeg(ch[kRotationX], ch[kRotationY], ch[kRotationZ]);
    m.Translate(ch[kTranslationX], ch[kTranslationY], ch[kTranslationZ]);
    for (int i = 0; i < 4; ++i) object.worldColour[i] = ch[kColourR + i];
    if (object.father) {
        // A father that returns no matrix passes on neither its transform nor its colour; the
        // object then counts as a root.
        if (const Matrix* fatherWorld = object.father->GetWorldMatrix()) {
            Matrix product;
            // The object's own matrix stands on the left, so its transform applies first and the
            // father's after it.
            MatrixMultiply(&product, &m, fatherWorld);
            m = product;
            for (int i = 0; i < 4; ++i) object.worldColour[i] *= object.father->worldColour[i];
        }
    }
    *world = m;
}

void UpdateLinks(Object& object) {
    if (object.nextSibling) object.nextSibling->Update();
    if (object.firstChild) object.firstChild->Update();
}

void Light3D::Update() {
    // This must precede UpdateLinks, because the children reached from there multiply by this
    // matrix.
    ComposeWorld(*this, &worldMatrix);
    UpdateLinks(*this);
}

void Light3D::Draw() {
    colour[0] = channels[kColourR];
    colour[1] = channels[kColourG];
    colour[2] = channels[kColourB];
    Engine3D* renderer = Renderer();
    if (!renderer) return;
    renderer->SetState(EngineState::Lighting, StateValue::On);
    renderer->SetPointLight(slot, channels[kTranslationX], channels[kTranslationY], channels[kTranslationZ], colour[0],
                            colour[1], colour[2], attenuation, range);
    renderer->EnableLight(slot);
}

void Camera3D::Update() { UpdateLinks(*this); }

Matrix Camera3D::ProjectionMatrix() const {
    Matrix p;
    for (float& e : p.m) e = 0.0f;
    if (projection != 0) {
        p.m[0] = 2.0f / static_cast<float>(width);
        p.m[5] = 2.0f / static_cast<float>(height);
        p.m[10] = 1.0f / (farPlane - nearPlane);
        // Together with m[10] this maps depth z to (z - nearPlane) / (farPlane - nearPlane): 0 at
        // the near plane, 1 at the far one.
        p.m[14] = nearPlane / (nearPlane - farPlane);
        p.m[15] = 1.0f;
    } else {
        const float a = fov * 3.14159f / 180.0f * 0.5f;
        const float h =
            static_cast<float>(std::cos(static_cast<double>(a))) / static_cast<float>(std::sin(static_cast<double>(a)));
        // The aspect is a whole-number quotient, as the camera always was;
        // a zero height (never set by the script for a perspective camera)
        // counts as an aspect of 1 instead of dividing by zero.
        const float aspect = height != 0 ? static_cast<float>(width / height) : 1.0f;
        p.m[0] = h / aspect;
        p.m[5] = h;
        p.m[10] = farPlane / (farPlane - nearPlane);
        // Copies the view depth into w, so the later division by w makes distant things smaller.
        p.m[11] = 1.0f;
        p.m[14] = nearPlane * farPlane / (nearPlane - farPlane);
    }
    return p;
}

void Camera3D::Draw() {
    Engine3D* renderer = Renderer();
    const Matrix projectionMatrix = ProjectionMatrix();
    if (renderer) renderer->SetProjectionMatrix(projectionMatrix);
    const float eyeX = channels[kTranslationX];
    const float eyeY = channels[kTranslationY];
    const float eyeZ = channels[kTranslationZ];
    Matrix r;
    r.RotateDeg(channels[kRotationX], channels[kRotationY], channels[kRotationZ]);
    Vector3 dir;
    // The fourth row minus the third: the camera looks along its own negative z axis, turned by
    // the rotation channels.
    dir.Set(r.m[12] - r.m[8], r.m[13] - r.m[9], r.m[14] - r.m[10]);
    dir.Normalize();
    SetUpVector(r.m[4] + r.m[12], r.m[5] + r.m[13], r.m[6] + r.m[14]);
    Matrix view;
    view.LookAt(eyeX, eyeY, eyeZ, dir.x, dir.y, dir.z, 0.0f);
    viewDirection = dir;
    if (renderer) renderer->SetViewMatrix(view);
}
