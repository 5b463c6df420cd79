// A device lost in the middle of a frame, on the OpenGL layer: the frames
// while it is lost and the frame of the reset are skipped, the buffers and
// textures come back, the light is on again, and the next frame reads back
// the same pixels as the frame before the loss.
#include <gtest/gtest.h>

#include <D3D9Testing.h>

#include <cstdlib>

#include "SceneGlTestRig.h"
#include "VertexBufferList.h"

namespace {

class DeviceLossGlTest : public SceneGlRig {};

}  // namespace

TEST_F(DeviceLossGlTest, TheFrameAfterTheResetMatchesTheFrameBeforeTheLoss) {
    ApplyLights();
    ASSERT_TRUE(DrawFrame());
    SDL_Surface* before = Screenshot("device_loss_before");
    EndAndPresent();
    ASSERT_NE(before, nullptr);
    const int registered = VertexBufferList::count;
    ASSERT_GT(registered, 0);

    // Lost half-way through drawing: the rest of the frame goes to a lost
    // device, which must not crash or corrupt anything.
    ASSERT_TRUE(engine.BeginFrame());
    engine.Clear();
    table->Draw();
    D3D9ForceDeviceLoss(engine.device, 2);
    box->Draw();
    EndAndPresent();

    int skipped = 0;
    while (!engine.BeginFrame() && skipped < 10) ++skipped;
    EXPECT_EQ(skipped, 3);  // lost, lost, then the frame of the reset
    engine.EndFrame();

    // With vertex shaders in use the buffers live in the default pool, which
    // the loss empties: they came back through their system copies.
    EXPECT_EQ(VertexBufferList::count, registered);
    if (EngineCaps::vertexShaders) {
        for (SceneModel* model : scene.models) EXPECT_NE(model->buffer.vertexCopy, nullptr) << model->name;
    }
    for (SceneModel* model : scene.models) {
        EXPECT_NE(model->buffer.vertexBuffer, nullptr) << model->name;
        EXPECT_NE(model->buffer.indexBuffer, nullptr) << model->name;
        ASSERT_NE(model->material, nullptr);
        EXPECT_NE(engine.textures->Lookup(model->material->texture)->texture, nullptr) << model->name;
    }
    EXPECT_EQ(engine.lights[0].enabled, 1);

    // A reset puts the render states back to Direct3D's defaults, the
    // ambient colour among them, which the game sets again every frame. The
    // lights are left to the reset, which must have put light 0 back on.
    engine.SetAmbient(engine.ambient[0], engine.ambient[1], engine.ambient[2]);
    ASSERT_TRUE(DrawFrame());
    SDL_Surface* after = Screenshot("device_loss_after");
    EndAndPresent();
    ASSERT_NE(after, nullptr);

    int differing = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb a = PixelAt(before, x, y), b = PixelAt(after, x, y);
            if (std::abs(a.r - b.r) > 2 || std::abs(a.g - b.g) > 2 || std::abs(a.b - b.b) > 2) ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
    SDL_FreeSurface(before);
    SDL_FreeSurface(after);
}
