// The frame cycle against the recording device: BeginFrame on each
// cooperative-level result, the reset sequence of a device that needs one
// (and what happens when the Reset itself fails), the lights that come back,
// Clear and EndFrame.
#include <string>
#include <vector>

#include "EngineRecordingHarness.h"

namespace {

// Returns the text of the calls from index `from` to the end of the log, so a whole stretch can be
// compared in one check: comparing the vectors tests order, arguments and the absence of extra
// calls. A `from` at or past the end gives an empty vector.
std::vector<std::string> Methods(const CallLog& log, size_t from = 0) {
    std::vector<std::string> methods;
    for (size_t i = from; i < log.calls.size(); ++i) methods.push_back(log.calls[i].Text());
    return methods;
}

// Index of the first call at or after `from` whose text starts with prefix.
long FindPrefix(const CallLog& log, const std::string& prefix, size_t from = 0) {
    for (size_t i = from; i < log.calls.size(); ++i)
        if (log.calls[i].Text().rfind(prefix, 0) == 0) return static_cast<long>(i);
    return -1;
}

using EngineFrame = EngineRecordingTest;

TEST_F(EngineFrame, ReadyDeviceBeginsASceneAndZeroesTheCounters) {
    OpenWindowed();
    // Non-zero values go in first, so the zeros checked below must have been written by
    // BeginFrame.
    engine->frameVertices = 12;
    engine->frameTriangles = 4;
    EXPECT_TRUE(engine->BeginFrame());
    EXPECT_TRUE(Device()->InScene());
    EXPECT_EQ(engine->frameVertices, 0);
    EXPECT_EQ(engine->frameTriangles, 0);
    // Compared from index 0, so the log has to be empty when OpenWindowed returns.
    EXPECT_EQ(Methods(rec.log), (std::vector<std::string>{"TestCooperativeLevel()", "BeginScene()"}));
    engine->EndFrame();
    EXPECT_FALSE(Device()->InScene());
}

TEST_F(EngineFrame, LostDeviceSkipsTheFrameAndReleasesNothing) {
    OpenWindowed();
    // The argument is how many cooperative-level tests answer "lost" before the device asks for a
    // reset; the cases below use 1 and 0. With 2, both turns of the loop see a lost device and no
    // reset is due yet.
    Device()->LoseDevice(2);
    for (int frame = 0; frame < 2; ++frame) {
        const size_t mark = rec.log.Mark();
        EXPECT_FALSE(engine->BeginFrame()) << frame;
        EXPECT_EQ(Methods(rec.log, mark), std::vector<std::string>{"TestCooperativeLevel()"});
    }
    EXPECT_FALSE(Device()->InScene());
    EXPECT_EQ(Device()->ResetCount(), 0);
}

TEST_F(EngineFrame, OtherCooperativeLevelResultsSkipTheFrame) {
    OpenWindowed();
    // The queued result is used up by one call, so the second BeginFrame below gets the ordinary
    // answer and succeeds. An error that is neither "lost" nor "not reset" skips the frame without
    // starting the reset sequence.
    rec.Results().Queue("TestCooperativeLevel", D3DERR_DRIVERINTERNALERROR);
    EXPECT_FALSE(engine->BeginFrame());
    EXPECT_EQ(Methods(rec.log), std::vector<std::string>{"TestCooperativeLevel()"});
    EXPECT_TRUE(engine->BeginFrame());
}

// No window is opened here, so the device pointer is still null and BeginFrame has to return
// before using it.
TEST_F(EngineFrame, NoDeviceNoFrame) { EXPECT_FALSE(engine->BeginFrame()); }

// The reset sequence in its order: buffers told of the loss and released,
// the back buffer released, Reset, the back buffer and states again, the
// buffers re-created from their copies, then the lights.
TEST_F(EngineFrame, DeviceThatNeedsAResetIsResetAndTheFrameSkipped) {
    OpenWindowed();
    // The order checked below depends on this: with vertex shaders the buffers have to be released
    // before the Reset and created again after it. Without them there would be no
    // CreateVertexBuffer call to find.
    ASSERT_EQ(EngineCaps::vertexShaders, 1);
    engine->SetPointLight(2, 1, 2, 3, 0.5f, 0.5f, 0.5f, 0.25f, 900.0f);
    engine->EnableLight(2);
    engine->SetPointLight(6, 7, 8, 9, 1, 0, 0, 0.0f, 100.0f);  // defined, switched off
    // The direction has length 2, so the z of 1 found after the reset is the normalised value.
    engine->SetDirectionalLight(9, 0, 0, 2, 0, 1, 0);
    engine->EnableLight(9);
    Device()->LoseDevice(1);
    EXPECT_FALSE(engine->BeginFrame());  // lost
    // Taken after the lost frame, so the searches below see just the calls of the frame that
    // resets.
    const size_t mark = rec.log.Mark();
    EXPECT_FALSE(engine->BeginFrame());  // not reset: the reset sequence runs
    EXPECT_EQ(Device()->ResetCount(), 1) << rec.log.Dump(mark);
    EXPECT_FALSE(Device()->InScene());

    const long test = FindPrefix(rec.log, "TestCooperativeLevel", mark);
    // Matches the first logged call whose text begins with "vb", whatever its method, so it marks
    // where the work on the old vertex buffers starts.
    const long releaseVb = FindPrefix(rec.log, "vb", mark);
    const long reset = FindPrefix(rec.log, "Reset(", mark);
    const long backBuffer = FindPrefix(rec.log, "GetBackBuffer(", mark);
    // One state, matched with its value, stands for the block of states set again after the Reset.
    const long lighting = rec.log.Find(RenderStateCall(D3DRS_LIGHTING, FALSE), mark);
    const long recreate = FindPrefix(rec.log, "CreateVertexBuffer(", mark);
    const long light = FindPrefix(rec.log, "SetLight(", mark);
    // FindPrefix gives -1 for a call that was not made, and -1 cannot be greater than the index
    // before it. The strict chain therefore also fails when a later call is missing, not just when
    // it is out of place.
    EXPECT_LT(test, releaseVb);
    EXPECT_LT(releaseVb, reset);
    EXPECT_LT(reset, backBuffer);
    EXPECT_LT(backBuffer, lighting);
    EXPECT_LT(lighting, recreate);
    EXPECT_LT(recreate, light);
    EXPECT_GE(light, 0) << rec.log.Dump(mark);
    // A Reset puts sampler states back to the Direct3D defaults, which are point filters, so
    // linear filtering has to be set again.
    EXPECT_TRUE(rec.log.Contains(SamplerStateCall(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), mark));
    EXPECT_TRUE(rec.log.Contains(SamplerStateCall(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR), mark));

    // Lights: the enabled ones on with their own values, the other one off.
    const D3DLIGHT9* point = Device()->Light(2);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->Type, D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(point->Position.z, 3.0f);
    EXPECT_FLOAT_EQ(point->Attenuation1, 0.25f);
    EXPECT_FLOAT_EQ(point->Range, 900.0f);
    EXPECT_TRUE(Device()->LightEnabled(2));
    EXPECT_EQ(engine->lights[2].enabled, 1);
    // Slot 6 was defined but not switched on. A restore that enabled each defined light would turn
    // it on here.
    EXPECT_FALSE(Device()->LightEnabled(6));
    EXPECT_EQ(engine->lights[6].enabled, 0);
    ASSERT_NE(Device()->Light(9), nullptr);
    EXPECT_EQ(Device()->Light(9)->Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(Device()->Light(9)->Direction.z, 1.0f);
    EXPECT_TRUE(Device()->LightEnabled(9));

    // Everything is back, and the next frame is drawn.
    EXPECT_EQ(VertexBufferList::count, 4);
    for (const VertexBuffer& buffer : engine->basicBuffers) {
        EXPECT_NE(buffer.vertexBuffer, nullptr);
        EXPECT_NE(buffer.indexBuffer, nullptr);
    }
    EXPECT_NE(engine->backBuffer, nullptr);
    EXPECT_TRUE(engine->BeginFrame());
    engine->EndFrame();
}

// A Reset that fails (the device is lost again) stops the sequence: nothing
// is re-created on the lost device, no buffer leaves the registry, and the
// whole sequence runs again at the next D3DERR_DEVICENOTRESET.
TEST_F(EngineFrame, FailedResetKeepsTheRegistryAndIsTriedAgain) {
    OpenWindowed();
    engine->SetPointLight(0, 0, 5, 0, 1, 1, 1, 0.0f, 1000.0f);
    engine->EnableLight(0);
    Device()->LoseDevice(0);  // not reset at once
    // Fails one Reset call; the next one, in the second BeginFrame, goes through.
    rec.Results().Queue("Reset", D3DERR_DEVICELOST);
    size_t mark = rec.log.Mark();
    EXPECT_FALSE(engine->BeginFrame());
    EXPECT_EQ(rec.log.CountMethod("Reset", mark), 1u);
    EXPECT_EQ(rec.log.CountMethod("CreateVertexBuffer", mark), 0u) << rec.log.Dump(mark);
    EXPECT_EQ(rec.log.CountMethod("CreateIndexBuffer", mark), 0u);
    EXPECT_EQ(rec.log.CountMethod("GetBackBuffer", mark), 0u);
    EXPECT_EQ(VertexBufferList::count, 4);
    // The device buffer is gone but its copy in memory has to stay, since the next attempt fills
    // the new buffer from it.
    for (const VertexBuffer& buffer : engine->basicBuffers) {
        EXPECT_EQ(buffer.vertexBuffer, nullptr);
        EXPECT_NE(buffer.vertexCopy, nullptr);
    }

    mark = rec.log.Mark();
    EXPECT_FALSE(engine->BeginFrame());
    // Reset has been called twice by now, yet the count is 1: ResetCount counts the resets that
    // succeeded, while CountMethod above counts calls in the log.
    EXPECT_EQ(Device()->ResetCount(), 1);
    EXPECT_EQ(rec.log.CountMethod("CreateVertexBuffer", mark), 4u);
    for (const VertexBuffer& buffer : engine->basicBuffers) EXPECT_NE(buffer.vertexBuffer, nullptr);
    EXPECT_TRUE(Device()->LightEnabled(0));
    EXPECT_TRUE(engine->BeginFrame());
    engine->EndFrame();
}

// Without vertex shaders the buffers live in the managed pool and survive a
// reset: only the registry's effect walks run.
TEST_F(EngineFrame, ResetWithoutVertexShadersKeepsTheManagedBuffers) {
    // Has to come before OpenWindowed, because the caps asserted below are set from the profile
    // when the device is opened.
    rec.profile = RecordingProfile::FixedFunction();
    OpenWindowed();
    ASSERT_EQ(EngineCaps::vertexShaders, 0);
    // Kept to compare after the reset: the same pointer, together with no CreateVertexBuffer call,
    // shows that the buffer was left in place.
    IDirect3DVertexBuffer9* kept = engine->basicBuffers[1].vertexBuffer;
    Device()->LoseDevice(0);
    const size_t mark = rec.log.Mark();
    EXPECT_FALSE(engine->BeginFrame());
    EXPECT_EQ(Device()->ResetCount(), 1) << rec.log.Dump(mark);
    EXPECT_EQ(rec.log.CountMethod("CreateVertexBuffer", mark), 0u);
    EXPECT_EQ(engine->basicBuffers[1].vertexBuffer, kept);
    EXPECT_TRUE(engine->BeginFrame());
    engine->EndFrame();
}

TEST_F(EngineFrame, ClearPreparesBothStages) {
    OpenWindowed();
    // Differs from the MODULATE that Clear sends to stage 0, so the last check can tell whether
    // Clear touches this field.
    engine->stage0ColourOp = D3DTOP_ADD;
    engine->Clear();
    // The flags 0x3 are D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER: colour goes to 0 and depth to 1, and
    // the stencil is not cleared. The list is the whole log, so the order of the stage states
    // counts too.
    const std::vector<std::string> expected = {
        "Clear(0, null, 0x3, 0x0, 1, 0x0)",
        TextureStageStateCall(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
        TextureStageStateCall(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
        TextureStageStateCall(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
        TextureStageStateCall(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
        TextureStageStateCall(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
        TextureStageStateCall(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
        TextureStageStateCall(1, D3DTSS_COLOROP, D3DTOP_DISABLE),
        TextureStageStateCall(1, D3DTSS_COLORARG1, D3DTA_TEXTURE),
        TextureStageStateCall(1, D3DTSS_COLORARG2, D3DTA_CURRENT),
        TextureStageStateCall(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE),
        TextureStageStateCall(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
        TextureStageStateCall(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT),
    };
    EXPECT_EQ(rec.log.Texts(), expected);
    // The device now has MODULATE while the field still says ADD: Clear neither takes the
    // operation from the field nor updates it.
    EXPECT_EQ(engine->stage0ColourOp, D3DTOP_ADD);
}

TEST_F(EngineFrame, EndFrameWithNothingQueuedOnlyEndsTheScene) {
    OpenWindowed();
    ASSERT_TRUE(engine->BeginFrame());
    const size_t mark = rec.log.Mark();
    engine->EndFrame();
    EXPECT_EQ(rec.log.Texts(mark), std::vector<std::string>{"EndScene()"});
}

TEST_F(EngineFrame, EndFrameAfterARenderTargetReturnsToTheBackBuffer) {
    // The profile offers just the mode that the full-screen call below asks for.
    rec.profile.modes = {D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8}};
    engine->SetState(EngineState::RenderToTexture, StateValue::On);
    ASSERT_TRUE(engine->InitVideoFullscreen(1024, 768, 3));
    ASSERT_EQ(engine->renderToTexture, 1);
    ASSERT_TRUE(engine->BeginFrame());
    // Taken before the target is switched, so the surface bound after EndFrame can be compared by
    // name with the original back buffer.
    IDirect3DSurface9* colour = Device()->BackBuffer();
    engine->SetState(EngineState::RenderTarget, StateValue::FirstTarget);
    ASSERT_EQ(engine->renderTarget, 0x26);
    ASSERT_NE(engine->savedColourSurface, nullptr);
    // Switching the target also sets the viewport to the target's size; EndFrame has to bring back
    // the screen's 1024.
    EXPECT_EQ(Device()->Viewport().Width, static_cast<DWORD>(engine->targetSize[0]));
    engine->EndFrame();
    EXPECT_EQ(engine->renderTarget, kBackBufferTarget);
    EXPECT_EQ(engine->savedColourSurface, nullptr);
    EXPECT_EQ(engine->savedDepthSurface, nullptr);
    EXPECT_EQ(Device()->Viewport().Width, 1024u);
    EXPECT_EQ(Device()->State().renderTargets[0], static_cast<RecordingSurface*>(colour)->Name());
    EXPECT_EQ(Device()->State().depthStencil, Device()->AutoDepthStencil()->Name());
}

TEST_F(EngineFrame, SetFullViewportCoversTheScreen) {
    // A size other than the engine's default 1024 x 768, so a viewport built from the defaults
    // would fail.
    OpenWindowed(800, 600);
    engine->SetFullViewport();
    EXPECT_EQ(Device()->Viewport().X, 0u);
    EXPECT_EQ(Device()->Viewport().Width, 800u);
    EXPECT_EQ(Device()->Viewport().Height, 600u);
    EXPECT_FLOAT_EQ(Device()->Viewport().MaxZ, 1.0f);
    EXPECT_EQ(engine->viewport.Width, 800u);
}

}  // namespace
