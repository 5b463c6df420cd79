// A freshly constructed engine: no device, the default video mode and
// camera, nothing bound, every light slot undefined, both containers made.
#include <gtest/gtest.h>

#include "Engine3D.h"
#include "TextureContainer.h"

namespace {

TEST(EngineObject, StartsWithoutADeviceAndWithItsDefaults) {
    Engine3D engine;
    EXPECT_EQ(engine.adapter, -1);
    // BeginFrame and ScreenToWorldRay are called on an engine in this state in other tests and
    // rely on the null pointer to notice that there is no device.
    EXPECT_EQ(engine.device, nullptr);
    EXPECT_EQ(engine.d3d, nullptr);
    EXPECT_EQ(engine.width, 1024);
    EXPECT_EQ(engine.height, 768);
    // Equal to the default height, so the projection's vertical scale, 2 * focal / height, starts
    // at 2.
    EXPECT_FLOAT_EQ(engine.focal, 768.0f);
    EXPECT_FLOAT_EQ(engine.nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(engine.farPlane, 3000.0f);
    EXPECT_FLOAT_EQ(engine.aspectFactor, 1.0f);
    EXPECT_EQ(engine.boundTexture[0], -555);
    EXPECT_EQ(engine.boundTexture[1], -555);
    EXPECT_EQ(engine.textureIdBase, 1);
    EXPECT_EQ(engine.specularEnabled, 1);
    EXPECT_EQ(engine.stage0ColourOp, D3DTOP_MODULATE);
    EXPECT_EQ(engine.stage1ColourOp, D3DTOP_MODULATE);
    EXPECT_EQ(engine.defaultTargetSize, 256);
    // The first target is smaller than defaultTargetSize, which is why the loop below starts at 1.
    EXPECT_EQ(engine.targetSize[0], 128);
    for (int i = 1; i < kRenderTargets; ++i) EXPECT_EQ(engine.targetSize[i], 256) << i;
    for (int i = 0; i < kLightSlots; ++i) {
        // ASSERT stops at the first bad slot instead of reporting a failure for each one.
        ASSERT_EQ(engine.lightDefined[i], 0) << i;
        ASSERT_EQ(engine.lights[i].enabled, 0) << i;
    }
    EXPECT_EQ(engine.spriteBatch.vertices, nullptr);
    EXPECT_EQ(engine.spriteBatch.triangleCount, 0);
    EXPECT_EQ(engine.currentVertexBuffer, nullptr);
    ASSERT_NE(engine.textures, nullptr);
    ASSERT_NE(engine.lightmaps, nullptr);
    EXPECT_NE(engine.textures, engine.lightmaps);
    EXPECT_EQ(engine.textures->count, 0);
    EXPECT_EQ(engine.lightmaps->count, 0);
    // The container points back at this very object, so the pointer is good just as long as the
    // engine stays at its address.
    EXPECT_EQ(engine.textures->engine, &engine);
    const Matrix identity;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(engine.viewMatrix.m[i], identity.m[i]);
        EXPECT_EQ(engine.worldMatrix.m[i], identity.m[i]);
        EXPECT_EQ(engine.projectionMatrix.m[i], identity.m[i]);
        EXPECT_EQ(engine.baseMatrix.m[i], identity.m[i]);
    }
}

}  // namespace
