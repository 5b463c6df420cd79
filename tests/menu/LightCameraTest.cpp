// Menu cameras and lights: the projection and view a camera gives the
// engine, the transforms lights pass to their children, and the engine
// light a menu light programs.
#include <gtest/gtest.h>

#include <cmath>

#include "LightCamera.h"
#include "Objects3D.h"
#include "RecordingMenuRig.h"

namespace {

// Holds menu cameras and lights to matrices and light records worked out by hand. The camera cases
// and the first light case use bare objects without a manager and call ProjectionMatrix, Update or
// Draw directly. The last case takes a manager and an engine from RecordingMenuRig, so what Draw
// sends can be read back from the engine's light table and the device's log.
TEST(Camera, PerspectiveProjectionUsesAWholeNumberAspect) {
    Camera3D camera;
    camera.fov = 80.0f;
    camera.nearPlane = 1.0f;
    camera.farPlane = 1001.0f;
    const Matrix p = camera.ProjectionMatrix();
    EXPECT_NEAR(p.m[5], 1.1918f, 1e-4f);  // cot 40 degrees
    EXPECT_FLOAT_EQ(p.m[0], p.m[5]);      // 800 / 600 is 1 in whole numbers
    // Depth is scaled by far / (far - near), shifted by -near * far / (far - near) and divided by
    // w, which is z: z = 1 gives 1.001 - 1.001 = 0, z = 1001 gives 1001 / 1001 = 1.
    EXPECT_FLOAT_EQ(p.m[10], 1001.0f / 1000.0f);
    EXPECT_FLOAT_EQ(p.m[11], 1.0f);
    EXPECT_FLOAT_EQ(p.m[14], 1001.0f / -1000.0f);
    EXPECT_FLOAT_EQ(p.m[15], 0.0f);
    camera.height = 0;  // never set by a script for a perspective camera
    EXPECT_TRUE(std::isfinite(camera.ProjectionMatrix().m[0]));
}

TEST(Camera, OrthographicProjection) {
    Camera3D camera;
    camera.projection = 1;
    camera.width = 800;
    camera.height = 600;
    camera.nearPlane = 1.0f;
    camera.farPlane = 101.0f;
    const Matrix p = camera.ProjectionMatrix();
    EXPECT_FLOAT_EQ(p.m[0], 0.0025f);
    EXPECT_FLOAT_EQ(p.m[5], 2.0f / 600.0f);
    // 1 / (101 - 1); with the shift of -0.01, z = 1 lands on 0 and z = 101 on 1, and w stays 1.
    EXPECT_FLOAT_EQ(p.m[10], 0.01f);
    EXPECT_FLOAT_EQ(p.m[14], -0.01f);
    EXPECT_FLOAT_EQ(p.m[15], 1.0f);
    EXPECT_FLOAT_EQ(p.m[11], 0.0f);
}

TEST(Camera, UnrotatedCameraLooksDownMinusZWithYUp) {
    // Draw has to leave viewDirection and UpVector set even with no manager to draw for.
    ASSERT_EQ(MenuManager::instance, nullptr);
    Camera3D camera;
    camera.Draw();
    EXPECT_FLOAT_EQ(camera.viewDirection.x, 0.0f);
    EXPECT_FLOAT_EQ(camera.viewDirection.y, 0.0f);
    EXPECT_FLOAT_EQ(camera.viewDirection.z, -1.0f);
    EXPECT_FLOAT_EQ(UpVector.x, 0.0f);
    EXPECT_FLOAT_EQ(UpVector.y, 1.0f);
    EXPECT_FLOAT_EQ(UpVector.z, 0.0f);
}

TEST(Light, ChildrenFollowTheLightButItsFatherDoesNotTintIt) {
    Null father;
    Light3D light;
    Null child;
    father.channels[kColourR] = 0.5f;
    light.channels[kTranslationX] = 10.0f;
    light.channels[kColourG] = 0.25f;
    child.channels[kTranslationX] = 5.0f;
    father.AddChild(&light);
    light.SetFather(&father);
    light.AddChild(&child);
    child.SetFather(&light);

    // Updating the father reaches the whole chain: the child's x is 10 + 5.
    father.Update();
    EXPECT_FLOAT_EQ(child.worldMatrix.m[12], 15.0f);
    EXPECT_FLOAT_EQ(light.worldColour[0], 0.5f);
    EXPECT_FLOAT_EQ(child.worldColour[1], 0.25f);
    Matrix before = light.worldMatrix;
    // World matrices are rebuilt from the channels; one multiplied onto the last would move the
    // light from x 10 to 20.
    father.Update();
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(light.worldMatrix.m[i], before.m[i]);
    light.Draw();
    EXPECT_FLOAT_EQ(light.colour[0], 1.0f);  // its own channel, not the tinted one
    EXPECT_FLOAT_EQ(light.colour[1], 0.25f);
}

class LightDrawTest : public RecordingMenuRig {};

TEST_F(LightDrawTest, DrawProgramsAPointLightFromItsOwnChannels) {
    auto* light = new Light3D;
    manager->AddObject(light, "");
    // Set by hand because no Render runs here to number the lights.
    light->slot = 3;
    light->attenuation = 0.01f;
    light->range = 500.0f;
    light->channels[kTranslationY] = 40.0f;
    light->channels[kColourB] = 0.5f;
    // The channels changed after AddObject and no Update followed, so Draw itself has to pick them
    // up.
    light->Draw();
    const LightRecord& record = engine->lights[3];
    EXPECT_EQ(record.enabled, 1);
    EXPECT_FLOAT_EQ(record.position.y, 40.0f);
    EXPECT_FLOAT_EQ(record.colour[2], 0.5f);
    EXPECT_FLOAT_EQ(record.attenuation, 0.01f);
    EXPECT_FLOAT_EQ(record.range, 500.0f);
    EXPECT_TRUE(rec.log.Contains(LightEnableCall(3, TRUE))) << rec.log.Dump();
}

}  // namespace
