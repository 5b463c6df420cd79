// Video initialisation against the recording device: the first-time path
// (parameters, capabilities, basic resources), the reset of an existing
// device, the 16-bit retry, the mode walk, render targets and FreeVideo.
#include <SDL/SDL.h>

#include <D3D9Testing.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineRecordingHarness.h"
#include "TextureContainer.h"

namespace {

// Methods of the Direct3D object and the device, in call order.
std::vector<std::string> Methods(const CallLog& log, size_t from = 0) {
    std::vector<std::string> methods;
    for (size_t i = from; i < log.calls.size(); ++i) {
        const RecordedCall& call = log.calls[i];
        // rfind with position 0 is a starts-with test, so calls on objects with other labels drop
        // out of the list.
        if (call.object.rfind("device", 0) == 0 || call.object.rfind("d3d", 0) == 0) methods.push_back(call.method);
    }
    return methods;
}

// True when `wanted` appears in `all` in order, other entries between.
bool Subsequence(const std::vector<std::string>& all, const std::vector<std::string>& wanted) {
    // Index of the next wanted entry. Each match uses up one entry of the log, so a name wanted
    // twice has to occur twice; an empty wanted list gives true.
    size_t next = 0;
    for (const std::string& item : all)
        if (next < wanted.size() && item == wanted[next]) ++next;
    return next == wanted.size();
}

// Matches against the call's full text, arguments included, so calls of one method can be told
// apart by their leading arguments. The match is on plain characters: the prefix
// "CreateVertexBuffer(96, " needs its comma, or a size of 960 would count too.
size_t CallsStartingWith(const CallLog& log, const std::string& prefix, size_t from = 0) {
    size_t count = 0;
    for (size_t i = from; i < log.calls.size(); ++i)
        if (log.calls[i].Text().rfind(prefix, 0) == 0) ++count;
    return count;
}

// Refresh rate and format are fixed, so the modes in the tables below differ in size alone.
D3DDISPLAYMODE Mode(UINT width, UINT height) { return D3DDISPLAYMODE{width, height, 60, D3DFMT_X8R8G8B8}; }

using EngineVideo = EngineRecordingTest;

TEST_F(EngineVideo, WindowedFirstTimeCreatesTheDeviceWithItsParameters) {
    engine->SetState(EngineState::PresentInterval, PresentIntervalValue::Three);  // "L" = 3: not used in a window
    // A stale mark, set so that the check further down can show that first-time initialisation
    // clears it.
    engine->lightDefined[7] = 1;
    ASSERT_TRUE(engine->InitVideoWindowed(1024, 768, 3)) << rec.log.Dump();

    // Asserted rather than expected, as the next lines dereference the surface. The same goes for
    // the device below.
    ASSERT_NE(SDL_GetVideoSurface(), nullptr);
    EXPECT_EQ(SDL_GetVideoSurface()->format->BitsPerPixel, 24);
    EXPECT_EQ(SDL_GetVideoSurface()->w, 1024);
    ASSERT_NE(Device(), nullptr);
    EXPECT_EQ(engine->device, static_cast<IDirect3DDevice9*>(Device()));
    const D3DPRESENT_PARAMETERS& pp = Device()->PresentParameters();
    EXPECT_EQ(pp.Windowed, TRUE);
    EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_FLIP);
    EXPECT_EQ(pp.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24X8);  // D32 is not offered
    EXPECT_EQ(pp.BackBufferWidth, 1024u);
    EXPECT_EQ(pp.BackBufferHeight, 768u);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    EXPECT_EQ(pp.Flags, static_cast<DWORD>(D3DPRESENTFLAG_LOCKABLE_BACKBUFFER));
    // "L" was set to three above, yet a window gets interval one. The full-screen path does follow
    // "L", as its own test shows.
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
    EXPECT_EQ(Device()->DeviceType(), D3DDEVTYPE_HAL);
    EXPECT_EQ(Device()->Adapter(), 0u);
    EXPECT_EQ(Device()->BehaviorFlags(), static_cast<DWORD>(D3DCREATE_SOFTWARE_VERTEXPROCESSING));

    EXPECT_EQ(engine->adapter, 0);
    EXPECT_EQ(engine->width, 1024);
    EXPECT_EQ(engine->height, 768);
    EXPECT_EQ(engine->displayFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(engine->renderTarget, kBackBufferTarget);
    EXPECT_EQ(engine->lightDefined[7], 0);
    EXPECT_EQ(VertexBuffer::defaultDevice, engine->device);
    EXPECT_EQ(VertexBuffer::defaultEngine, engine.get());
    EXPECT_NE(engine->backBuffer, nullptr);

    // Checks order, not completeness, as other calls may sit between these. The format and
    // capability queries have to come before CreateDevice because its parameters are chosen from
    // them, and the resources can be made only once the device exists.
    EXPECT_TRUE(Subsequence(Methods(rec.log),
                            {"GetAdapterCount", "GetAdapterDisplayMode", "CheckDepthStencilMatch", "GetDeviceCaps",
                             "GetAdapterIdentifier", "CreateDevice", "CreateVertexBuffer", "CreateVertexBuffer",
                             "CreateTexture", "GetViewport", "GetBackBuffer", "SetRenderState", "SetSamplerState"}))
        << rec.log.Dump();
    EXPECT_EQ(CallsStartingWith(rec.log, "CreateVertexBuffer(96, "), 1u) << rec.log.Dump();
    EXPECT_EQ(CallsStartingWith(rec.log, "CreateVertexBuffer(64, "), 1u);

    EXPECT_EQ(Device()->RenderState(D3DRS_LIGHTING), static_cast<DWORD>(FALSE));
    // Stages 0 and 1 are read back, both with linear filtering and no mipmaps.
    for (DWORD sampler = 0; sampler < 2; ++sampler) {
        EXPECT_EQ(Device()->SamplerState(sampler, D3DSAMP_MAGFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
        EXPECT_EQ(Device()->SamplerState(sampler, D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
        EXPECT_EQ(Device()->SamplerState(sampler, D3DSAMP_MIPFILTER), static_cast<DWORD>(D3DTEXF_NONE));
    }

    // The basic buffers, registered in creation order 1, 2, 0, 3.
    ASSERT_EQ(VertexBufferList::count, 4);
    const VertexBuffer* expected[] = {&engine->basicBuffers[1], &engine->basicBuffers[2], &engine->basicBuffers[0],
                                      &engine->basicBuffers[3]};
    // Lines up with the array above, not with the buffer index: basicBuffers[1] has 0x83, [2] has
    // 0x87, [0] has 3 and [3] has 0x687.
    const uint32_t flags[] = {0x83, 0x87, 3, 0x687};
    int i = 0;
    // i has no bound of its own here. The assert that the count is 4 is what keeps it inside the
    // two four-entry arrays, so a new basic buffer needs a new entry in both.
    for (VertexBufferNode* node = VertexBufferList::head; node; node = node->next, ++i) {
        EXPECT_EQ(node->buffer, expected[i]) << i;
        EXPECT_EQ(node->buffer->flags, flags[i]) << i;
        EXPECT_EQ(node->buffer->vertexCapacity, 20000) << i;
        EXPECT_EQ(node->buffer->indexCapacity, 20000) << i;
    }
}

struct CapabilityCase {
    const char* name;
    bool fixedFunction;
    int allowShaders;  // "R"
    bool windowed;
    // Expected results. t, a and ps20 are read back from the variables "T", "A" and "Pixel Shaders
    // 2.0", the others from the static EngineCaps fields. As "T" is preset to 7, an expected 7
    // means that the initialisation left it alone, which happens in a window with shaders refused;
    // full screen writes 0 there.
    int vertexShaders, t, a, ps20, multiTexture, dot3, ps14;
};

TEST_F(EngineVideo, CapabilitiesBecomeFlagsAndVariables) {
    const CapabilityCase cases[] = {
        {"capable, window", false, 1, true, 1, 1, 1, 1, 1, 1, 1},
        {"capable, full screen", false, 1, false, 1, 1, 0, 1, 1, 1, 1},
        {"capable, shaders refused, window", false, 0, true, 0, 7, 1, 1, 1, 1, 1},
        {"capable, shaders refused, full screen", false, 0, false, 0, 0, 0, 1, 1, 1, 1},
        {"fixed function", true, 1, true, 0, 0, 0, 0, 1, 0, 0},
    };
    for (const CapabilityCase& c : cases) {
        // Releases the device and the registered buffers of the previous case before its engine is
        // replaced, as the buffer list is static and outlives an engine. On the first pass there
        // is no video yet and the call does nothing.
        engine->FreeVideo();
        // A new engine starts from the default variables, so values written for one case don't
        // reach the next.
        engine = std::make_unique<Engine3D>();
        // Has to be set before the initialisation, which reads the capabilities from it. Assigning
        // a whole profile also drops the mode list a full-screen case put in.
        rec.profile = c.fixedFunction ? RecordingProfile::FixedFunction() : RecordingProfile::Capable();
        // The one listed mode equals the request, so the mode walk can't influence a capability
        // case.
        if (!c.windowed) rec.profile.modes = {Mode(1024, 768)};
        *engine->VarSlot("R") = c.allowShaders;
        *engine->VarSlot("T") = 7;  // shows whether the initialisation writes "T"
        const bool opened =
            c.windowed ? engine->InitVideoWindowed(1024, 768, 3) : engine->InitVideoFullscreen(1024, 768, 3);
        ASSERT_TRUE(opened) << c.name << "\n" << rec.log.Dump();
        const D3DCAPS9& caps = rec.profile.caps;
        // Expected values for "D" and "S" are computed from the profile's caps, so they hold for
        // both profiles without a column in the table.
        EXPECT_EQ(engine->GetVar("D"), static_cast<int>(caps.MaxTextureWidth)) << c.name;
        EXPECT_EQ(EngineCaps::vertexShaders, c.vertexShaders) << c.name;
        EXPECT_EQ(engine->GetVar("T"), c.t) << c.name;
        EXPECT_EQ(engine->GetVar("A"), c.a) << c.name;
        EXPECT_EQ(engine->GetVar("Pixel Shaders 2.0"), c.ps20) << c.name;
        EXPECT_EQ(EngineCaps::multiTexture, c.multiTexture) << c.name;
        EXPECT_EQ(EngineCaps::dot3, c.dot3) << c.name;
        EXPECT_EQ(EngineCaps::pixelShader14, c.ps14) << c.name;
        EXPECT_EQ(engine->GetVar("S"), (caps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS) ? 1 : 0) << c.name;
        // With shaders the basic buffers live in the default pool.
        EXPECT_EQ(engine->basicBuffers[1].vertexCopy != nullptr, c.vertexShaders == 1) << c.name;
    }
}

// Colour mode 1 changes the depth of the SDL surface, while a windowed back buffer keeps the
// desktop's format: 16 bits on one side and X8R8G8B8 on the other. Mode 3 gives a 24-bit surface
// instead.
TEST_F(EngineVideo, ColourModeOneAsksSdlForSixteenBits) {
    ASSERT_TRUE(engine->InitVideoWindowed(640, 480, 1));
    EXPECT_EQ(SDL_GetVideoSurface()->format->BitsPerPixel, 16);
    EXPECT_EQ(engine->width, 640);
    EXPECT_EQ(Device()->PresentParameters().BackBufferFormat, D3DFMT_X8R8G8B8);  // the desktop's
}

TEST_F(EngineVideo, WindowedStencilIsKeptOnlyWithAStencilFormat) {
    // Set before the initialisation as a request; the depth format found decides whether it stays
    // set.
    engine->stencilInUse = 1;
    ASSERT_TRUE(engine->InitVideoWindowed(1024, 768, 3));
    EXPECT_EQ(Device()->PresentParameters().AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(engine->stencilInUse, 1);
    // The mark limits the comparison to calls made after it, leaving out whatever the
    // initialisation logged.
    size_t mark = rec.log.Mark();
    engine->Clear();
    // The flags are target 1, depth 2 and stencil 4, together 7. Without a stencil format the same
    // call below passes 1 + 2 = 3.
    EXPECT_EQ(rec.log.TextsOf("Clear", mark), std::vector<std::string>{"Clear(0, null, 0x7, 0x0, 1, 0x0)"});

    engine->FreeVideo();
    engine = std::make_unique<Engine3D>();
    engine->stencilInUse = 1;
    // Offers depth formats without stencil bits, so the request has to be dropped.
    rec.profile.depthFormats = {D3DFMT_D24X8, D3DFMT_D16};
    ASSERT_TRUE(engine->InitVideoWindowed(1024, 768, 3));
    EXPECT_EQ(Device()->PresentParameters().AutoDepthStencilFormat, D3DFMT_D24X8);
    // The field must follow the real format, because Clear builds its flags from it and Direct3D 9
    // refuses a stencil clear on a depth buffer that has no stencil.
    EXPECT_EQ(engine->stencilInUse, 0);
    mark = rec.log.Mark();
    engine->Clear();
    EXPECT_EQ(rec.log.TextsOf("Clear", mark), std::vector<std::string>{"Clear(0, null, 0x3, 0x0, 1, 0x0)"});
}

TEST_F(EngineVideo, FailedDeviceCreationLeavesNothingSoTheRetryStartsAfresh) {
    // The queued error answers the next CreateDevice call and is then used up, so the second
    // attempt further down gets the normal result.
    rec.Results().Queue("CreateDevice", D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(engine->InitVideoWindowed(1024, 768, 3));
    // -1 marks an engine without video. A failed attempt has to restore it, or the next one would
    // not go through the first-time path again.
    EXPECT_EQ(engine->adapter, -1);
    EXPECT_EQ(engine->d3d, nullptr);
    EXPECT_EQ(engine->device, nullptr);
    // Nothing may stay referenced after the failure, the Direct3D object included.
    EXPECT_EQ(rec.LiveCount(), 0) << ::testing::PrintToString(rec.LiveObjects());

    const size_t mark = rec.log.Mark();
    ASSERT_TRUE(engine->InitVideoWindowed(1024, 768, 1));
    // Both searches run again from the mark on, which shows that no choice was carried over from
    // the failed attempt.
    EXPECT_EQ(rec.log.CountMethod("GetAdapterCount", mark), 2u);  // adapter and device choice
    EXPECT_EQ(rec.log.CountMethod("CreateDevice", mark), 1u);
}

// The desktop mode is needed to fill in the device's parameters, so the failure comes before a
// device exists. The Direct3D object made for the query is released as well.
TEST_F(EngineVideo, UnreadableDesktopModeFailsWithoutADevice) {
    rec.Results().Queue("GetAdapterDisplayMode", D3DERR_INVALIDCALL);
    EXPECT_FALSE(engine->InitVideoWindowed(1024, 768, 3));
    EXPECT_EQ(engine->adapter, -1);
    EXPECT_EQ(rec.LiveCount(), 0);
}

TEST_F(EngineVideo, FailedDirect3DCreationFails) {
    // The factory stands in for the creation of the Direct3D object and returns null, so both ways
    // of opening video meet the failure at their first step.
    D3D9SetFactoryForTesting([](UINT) -> IDirect3D9* { return nullptr; });
    EXPECT_FALSE(engine->InitVideoWindowed(1024, 768, 3));
    EXPECT_FALSE(engine->InitVideoFullscreen(1024, 768, 3));
    EXPECT_EQ(engine->adapter, -1);
}

// Two separate choices are at work. The device goes to adapter 1, picked by its description, while
// engine->adapter stays at 0. Code that needs the adapter the device was created on can't take it
// from that field.
TEST_F(EngineVideo, PerfHudAdapterIsUsedWithTheReferenceRasteriser) {
    rec.profile.adapterCount = 3;
    rec.profile.adapterDescriptions = {"Card A", "NVIDIA NVPerfHUD", "Card C"};
    ASSERT_TRUE(engine->InitVideoWindowed(1024, 768, 3));
    EXPECT_EQ(Device()->Adapter(), 1u);
    EXPECT_EQ(Device()->DeviceType(), D3DDEVTYPE_REF);
    EXPECT_EQ(engine->adapter, 0);  // the first adapter that takes the format
}

TEST_F(EngineVideo, SecondWindowedInitialisationResetsTheDevice) {
    OpenWindowed();
    // Kept to tell a reset from a new device: after the second call the same pointers must come
    // back.
    RecordingDevice* first = Device();
    IDirect3DTexture9* black = engine->blackTexture;
    engine->SetPointLight(3, 1, 2, 3, 0.5f, 0.25f, 1.0f, 0.0f, 1000.0f);
    engine->EnableLight(3);
    // Light 4 is defined but not switched on, in contrast to light 3, so the test can see that the
    // reset restores each light's own on or off state.
    engine->SetPointLight(4, 4, 5, 6, 1, 1, 1, 0.0f, 50.0f);
    const size_t mark = rec.log.Mark();

    ASSERT_TRUE(engine->InitVideoWindowed(800, 600, 3)) << rec.log.Dump(mark);
    EXPECT_EQ(Device(), first);
    EXPECT_EQ(first->ResetCount(), 1);
    EXPECT_EQ(first->PresentParameters().BackBufferWidth, 800u);
    EXPECT_EQ(engine->width, 800);
    EXPECT_EQ(engine->blackTexture, black);
    // The basic textures are 16 by 16 and live in the managed pool, which Direct3D keeps across a
    // reset. Making them again would leave the old ones unreleased.
    EXPECT_EQ(CallsStartingWith(rec.log, "CreateTexture(16, 16", mark), 0u);
    EXPECT_EQ(rec.log.CountMethod("CreateDevice", mark), 0u);
    // The windowed path asks for the device's state before it resets. Buffers come back after the
    // reset, and lights have to be set again because a reset discards the device's state.
    EXPECT_TRUE(Subsequence(Methods(rec.log, mark), {"TestCooperativeLevel", "Reset", "CreateVertexBuffer", "SetLight",
                                                     "LightEnable", "GetViewport", "GetBackBuffer"}))
        << rec.log.Dump(mark);
    ASSERT_NE(first->Light(3), nullptr);
    // SetPointLight(3, 1, 2, 3, ...) puts light 3 at (1, 2, 3), so y is 2.
    EXPECT_FLOAT_EQ(first->Light(3)->Position.y, 2.0f);
    EXPECT_TRUE(first->LightEnabled(3));
    EXPECT_FALSE(first->LightEnabled(4));
    EXPECT_EQ(engine->lights[4].enabled, 0);
    // Default-pool buffers come back from their system copies.
    EXPECT_EQ(VertexBufferList::count, 4);
    for (const VertexBuffer& buffer : engine->basicBuffers) EXPECT_NE(buffer.vertexBuffer, nullptr);
}

// The state query made before a windowed reset fails here, so the call returns false before it
// gets to Reset, and the four buffers stay registered.
TEST_F(EngineVideo, WindowedResetOfADeviceThatIsNotReadyFails) {
    OpenWindowed();
    Device()->LoseDevice(3);
    EXPECT_FALSE(engine->InitVideoWindowed(800, 600, 3));
    EXPECT_EQ(Device()->ResetCount(), 0);
    EXPECT_EQ(rec.log.CountMethod("Reset"), 0u);
    EXPECT_EQ(VertexBufferList::count, 4);
}

// A reset that the device refuses stops before anything is re-created: the
// buffers stay registered, to be restored by a later reset.
TEST_F(EngineVideo, RefusedResetKeepsTheBuffersRegistered) {
    OpenWindowed();
    // The refusal comes from Reset itself, by which time the default-pool buffers have already
    // been given up, as Direct3D demands before a reset.
    rec.Results().Queue("Reset", D3DERR_DEVICELOST);
    EXPECT_FALSE(engine->InitVideoFullscreen(1024, 768, 3));
    EXPECT_EQ(VertexBufferList::count, 4);
    // Counts over the whole log, so the zero also relies on OpenWindowed leaving no
    // CreateVertexBuffer call in it.
    EXPECT_EQ(rec.log.CountMethod("CreateVertexBuffer"), 0u);
    // The state between a refused reset and a good one: the device buffer is gone, and the system
    // copy holds the contents it will be rebuilt from. Code that uses a basic buffer in this state
    // meets a null vertexBuffer.
    EXPECT_EQ(engine->basicBuffers[1].vertexBuffer, nullptr);
    EXPECT_NE(engine->basicBuffers[1].vertexCopy, nullptr);

    // The next reset of the device restores them.
    const size_t mark = rec.log.Mark();
    // This call performs the pending reset and still returns false, so the caller skips one frame.
    // The next call returns true with the buffers in place.
    EXPECT_FALSE(engine->BeginFrame());  // the device was left not reset
    EXPECT_EQ(rec.log.CountMethod("Reset", mark), 1u) << rec.log.Dump(mark);
    EXPECT_TRUE(engine->BeginFrame());
    for (const VertexBuffer& buffer : engine->basicBuffers) EXPECT_NE(buffer.vertexBuffer, nullptr);
}

// modes is the adapter's list in the order it is enumerated, followed by the size asked for and
// the size the engine should settle on.
struct ModeWalkCase {
    std::vector<D3DDISPLAYMODE> modes;
    int requestWidth, requestHeight;
    int width, height;
};

// For 1024x768 the first list gives 800x600, the widest that fits, as 1280 is too wide. An exact
// match is kept wherever it stands: 1280x1024 comes first in the third list and the later 640x480
// doesn't replace it. In the last list nothing fits, and 1280x960 wins as the smallest.
TEST_F(EngineVideo, FullScreenTakesTheExactModeOrTheWidestNotWiderThanAsked) {
    const ModeWalkCase cases[] = {
        {{Mode(640, 480), Mode(800, 600), Mode(1280, 1024)}, 1024, 768, 800, 600},
        {{Mode(640, 480), Mode(1024, 768), Mode(1280, 1024)}, 1024, 768, 1024, 768},
        {{Mode(1280, 1024), Mode(640, 480)}, 1280, 1024, 1280, 1024},
        // A taller mode is taken even when narrower: the walk compares either side.
        {{Mode(800, 600), Mode(640, 1024)}, 1024, 768, 640, 1024},
        // Every listed mode is wider than asked: the smallest of them, never 0x0
        // (a screen listing only 1280x1024 froze the game at 800x600).
        {{Mode(1280, 1024)}, 800, 600, 1280, 1024},
        {{Mode(1600, 1200), Mode(1280, 1024), Mode(1280, 960)}, 1024, 768, 1280, 960},
    };
    for (const ModeWalkCase& c : cases) {
        // Without this and the new engine, each case after the first would reset the existing
        // device instead of going through a first-time initialisation.
        engine->FreeVideo();
        engine = std::make_unique<Engine3D>();
        rec.profile.modes = c.modes;
        ASSERT_TRUE(engine->InitVideoFullscreen(c.requestWidth, c.requestHeight, 3));
        // Engine size, back buffer and viewport must all carry the chosen mode, not the requested
        // one.
        EXPECT_EQ(engine->width, c.width);
        EXPECT_EQ(engine->height, c.height);
        const D3DPRESENT_PARAMETERS& pp = Device()->PresentParameters();
        EXPECT_EQ(pp.BackBufferWidth, static_cast<UINT>(c.width));
        EXPECT_EQ(pp.BackBufferHeight, static_cast<UINT>(c.height));
        EXPECT_EQ(pp.Windowed, FALSE);
        // Zero asks Direct3D for the default rate, although the listed modes say 60.
        EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
        EXPECT_EQ(engine->viewport.Width, static_cast<DWORD>(c.width));
    }
}

TEST_F(EngineVideo, FullScreenWithoutAnyListedModeRunsAtTheDesktopSize) {
    rec.profile.modes.clear();
    ASSERT_TRUE(engine->InitVideoFullscreen(800, 600, 3));
    D3DDISPLAYMODE desktop = {};
    // Read from the same Direct3D object, so the expected size isn't tied to the profile's
    // numbers.
    ASSERT_EQ(engine->d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    // Needed beside the comparison below, which would also pass if both widths were 0.
    EXPECT_GT(engine->width, 0);
    EXPECT_EQ(engine->width, static_cast<int>(desktop.Width));
    EXPECT_EQ(engine->height, static_cast<int>(desktop.Height));
    EXPECT_EQ(Device()->PresentParameters().BackBufferWidth, desktop.Width);
}

TEST_F(EngineVideo, FullScreenPresentationIntervalFollowsL) {
    const struct {
        int l;  // -1: no "L" at all
        UINT interval;
    } cases[] = {
        {0, D3DPRESENT_INTERVAL_IMMEDIATE}, {1, D3DPRESENT_INTERVAL_ONE},       {2, D3DPRESENT_INTERVAL_TWO},
        {3, D3DPRESENT_INTERVAL_THREE},     {9, D3DPRESENT_INTERVAL_IMMEDIATE}, {-1, D3DPRESENT_INTERVAL_IMMEDIATE},
    };
    for (const auto& c : cases) {
        engine->FreeVideo();
        engine = std::make_unique<Engine3D>();
        // A new engine already has "L" at 1, so testing its absence takes emptying the list.
        // GetVar then yields -666, which ends in immediate presentation just as the out-of-range 9
        // does.
        if (c.l < 0)
            engine->ClearVars();
        else
            *engine->VarSlot("L") = c.l;
        rec.profile.modes = {Mode(1024, 768)};
        ASSERT_TRUE(engine->InitVideoFullscreen(1024, 768, 3));
        EXPECT_EQ(Device()->PresentParameters().PresentationInterval, c.interval) << c.l;
    }
}

TEST_F(EngineVideo, FullScreenFallsBackToSixteenBitsWhenThirtyTwoAreRefused) {
    rec.profile.displayFormats = {D3DFMT_R5G6B5};
    rec.profile.backBufferFormats = {D3DFMT_R5G6B5};
    // D24X8 is on offer too, so the D16 expected below is a choice that goes with the 16-bit back
    // buffer and not the sole format left.
    rec.profile.depthFormats = {D3DFMT_D16, D3DFMT_D24X8};
    rec.profile.modes = {Mode(1024, 768)};
    // Colour mode 3 asks for 32 bits first. The profile knows R5G6B5 alone, so the call can
    // succeed only through the second, 16-bit attempt.
    ASSERT_TRUE(engine->InitVideoFullscreen(1024, 768, 3)) << rec.log.Dump();
    EXPECT_EQ(Device()->PresentParameters().BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(Device()->PresentParameters().AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(engine->displayFormat, D3DFMT_R5G6B5);
    // The pair that worked is written back to modeFormats, so the entry describes the fallback and
    // not the first attempt.
    EXPECT_EQ(engine->modeFormats[0].backBuffer, D3DFMT_R5G6B5);
    EXPECT_EQ(engine->modeFormats[0].depth, D3DFMT_D16);
}

TEST_F(EngineVideo, SixteenBitsWithoutR5G6B5TakeX1R5G5B5) {
    // X8R8G8B8 stays available, which shows that colour mode 1 keeps to 16-bit formats: with
    // R5G6B5 absent it takes X1R5G5B5 and doesn't move up to 32 bits.
    rec.profile.displayFormats = {D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8};
    rec.profile.backBufferFormats = {D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8};
    rec.profile.modes = {Mode(1024, 768)};
    ASSERT_TRUE(engine->InitVideoFullscreen(1024, 768, 1)) << rec.log.Dump();
    EXPECT_EQ(Device()->PresentParameters().BackBufferFormat, D3DFMT_X1R5G5B5);
    EXPECT_EQ(SDL_GetVideoSurface()->format->BitsPerPixel, 16);
}

TEST_F(EngineVideo, FullScreenEndsWithAClearAndAPresent) {
    rec.profile.modes = {Mode(1024, 768)};
    // Set by hand, without a device, to show that full-screen initialisation clears the flag.
    engine->lights[2].enabled = 1;
    ASSERT_TRUE(engine->InitVideoFullscreen(1024, 768, 3));
    EXPECT_EQ(engine->lights[2].enabled, 0);
    EXPECT_EQ(Device()->PresentCount(), 1);
    EXPECT_EQ(Device()->RenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));
    EXPECT_TRUE(Subsequence(Methods(rec.log), {"GetBackBuffer", "SetRenderState", "Clear", "Present"}));
    // Four nulls present the whole back buffer to the device's own window. Exactly one is
    // expected.
    EXPECT_EQ(rec.log.Count("Present(null, null, null, null)"), 1u) << rec.log.Dump();
}

TEST_F(EngineVideo, FullScreenOverAnExistingDeviceResetsItAndReappliesLights) {
    // Both sizes used below are listed, so each request gets its exact mode.
    rec.profile.modes = {Mode(800, 600), Mode(1024, 768)};
    ASSERT_TRUE(engine->InitVideoFullscreen(1024, 768, 3));
    RecordingDevice* first = Device();
    // The direction (0, 3, 0) has length 3 and is stored as a unit vector, which is why y is
    // expected to be 1 after the reset.
    engine->SetDirectionalLight(0, 0, 3, 0, 1, 0.5f, 0.25f);
    engine->SetPointLight(1, 1, 1, 1, 1, 1, 1, 0.0f, 1000.0f);
    engine->EnableLight(1);
    const size_t mark = rec.log.Mark();

    ASSERT_TRUE(engine->InitVideoFullscreen(800, 600, 3));
    EXPECT_EQ(Device(), first);
    EXPECT_EQ(first->ResetCount(), 1);
    EXPECT_EQ(first->PresentParameters().BackBufferWidth, 800u);
    // Unlike the windowed path, full screen goes to Reset without asking for the device's state
    // first.
    EXPECT_EQ(rec.log.CountMethod("TestCooperativeLevel", mark), 0u);
    EXPECT_EQ(CallsStartingWith(rec.log, "CreateTexture(16, 16", mark), 0u);
    // Full screen switches every light off; the defined ones are set again.
    ASSERT_NE(first->Light(0), nullptr);
    EXPECT_EQ(first->Light(0)->Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(first->Light(0)->Direction.y, 1.0f);
    // Light 1 was on before the reset. The windowed path would have switched it on again; here its
    // definition returns but the caller has to enable it anew.
    EXPECT_FALSE(first->LightEnabled(1));
    EXPECT_EQ(engine->lights[1].enabled, 0);
    // Two defined lights times two SetLight calls each make 4.
    EXPECT_EQ(rec.log.CountMethod("SetLight", mark), 4u);  // each set, then set again by DisableLight
}

TEST_F(EngineVideo, FreeVideoReleasesEverythingAndTheNextInitialisationStartsAfresh) {
    OpenWindowed();
    const unsigned char pixels[4 * 4 * 4] = {};
    // Adds a texture owned by the container, so that the live-object check below covers more than
    // the basic resources. A valid handle is 0 or more.
    ASSERT_GE(engine->CreateTexture(4, pixels, 4, 0), 0);
    engine->FreeVideo();
    EXPECT_EQ(engine->device, nullptr);
    EXPECT_EQ(engine->d3d, nullptr);
    EXPECT_EQ(engine->adapter, -1);
    EXPECT_EQ(engine->backBuffer, nullptr);
    EXPECT_EQ(engine->blackTexture, nullptr);
    EXPECT_EQ(VertexBufferList::count, 0);
    // The container itself outlives FreeVideo and is merely emptied, so engine->textures can still
    // be used here.
    EXPECT_EQ(engine->textures->count, 0);
    EXPECT_EQ(rec.LiveCount(), 0) << ::testing::PrintToString(rec.LiveObjects());

    engine->FreeVideo();  // twice is harmless
    ASSERT_TRUE(engine->InitVideoWindowed(1024, 768, 3));
    // defaultDevice is static and held the released device; a new initialisation has to replace it
    // before further buffers are made.
    EXPECT_EQ(VertexBuffer::defaultDevice, engine->device);
    EXPECT_EQ(VertexBufferList::count, 4);
}

TEST_F(EngineVideo, FreeVideoWithoutVideoDoesNothing) {
    engine->FreeVideo();
    EXPECT_EQ(engine->adapter, -1);
    // An empty log means that not even a Direct3D object was asked for.
    EXPECT_EQ(rec.log.calls.size(), 0u);
}

// The basic textures are filled row by row at the surface's pitch, rounded
// down to an even number of bytes.
TEST_F(EngineVideo, BasicTexturesAreFilledAtTheRowPitch) {
    // Makes the pitch differ from the 32 bytes of a row's texels, so a fill that took the rows as
    // contiguous would put bytes in the wrong place.
    rec.profile.pitchPadding = 6;
    OpenWindowed();
    const struct {
        IDirect3DTexture9* texture;
        unsigned char value;
    } textures[] = {{engine->blackTexture, 0x00}, {engine->whiteTexture, 0xFF}};
    for (const auto& t : textures) {
        auto* texture = static_cast<RecordingTexture*>(t.texture);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->Format(), D3DFMT_R5G6B5);
        EXPECT_EQ(texture->Pool(), D3DPOOL_MANAGED);
        RecordingSurface* level = texture->Level(0);
        ASSERT_EQ(level->Width(), 16u);
        // Clears the lowest bit, as the texels are two bytes wide: a pitch of 39 would count as
        // 38. The rows are then looked up at the same step the fill uses.
        const UINT pitch = level->Pitch() & ~1u;
        ASSERT_GE(pitch, 32u);
        // 16 texels of two bytes make 32 bytes per row. The padding behind them isn't compared.
        for (UINT row = 0; row < 16; ++row)
            for (UINT x = 0; x < 32; ++x) ASSERT_EQ(level->Bytes()[row * pitch + x], t.value) << row << "," << x;
        // The fill has to unlock the level again, or the texture could not be drawn with.
        EXPECT_FALSE(level->Locked());
    }
}

TEST_F(EngineVideo, RenderTargetSizesAreClampedToTheLargestTexture) {
    // Lowered before the device is opened, since the target sizes are worked out from the caps
    // during the initialisation.
    rec.profile.caps.MaxTextureWidth = 128;
    OpenWindowed();
    for (int size : engine->targetSize) EXPECT_EQ(size, 128);
}

TEST_F(EngineVideo, FullScreenRenderTargetsAreMadeAndClearedOnce) {
    rec.profile.modes = {Mode(1024, 768)};
    // The wanted number of targets goes in through the state call and must be set before the
    // initialisation that makes them.
    engine->SetState(EngineState::RenderToTexture, TargetCountCode(2));
    ASSERT_TRUE(engine->InitVideoFullscreen(1024, 768, 3)) << rec.log.Dump();
    EXPECT_EQ(engine->renderToTexture, 1);
    EXPECT_EQ(engine->targetFormat, D3DFMT_X8R8G8B8);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(engine->targetTexture[i], nullptr) << i;
        ASSERT_NE(engine->targetSurface[i], nullptr) << i;
        ASSERT_NE(engine->targetDepth[i], nullptr) << i;
        // Each target has a viewport of its own size, independent of the 1024x768 screen.
        EXPECT_EQ(engine->targetViewport[i].Width, static_cast<DWORD>(engine->targetSize[i]));
        EXPECT_EQ(static_cast<RecordingTexture*>(engine->targetTexture[i])->Usage(),
                  static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
    }
    // Two targets were asked for, so the third slot stays empty; code that walks the targets must
    // expect null there.
    EXPECT_EQ(engine->targetTexture[2], nullptr);
    EXPECT_EQ(engine->targetDepthFormat, D3DFMT_D24S8);
    EXPECT_EQ(rec.log.CountMethod("SetRenderTarget"), 3u);  // target 0, target 1, back buffer
    // One clear for each of the two targets and the closing one for the back buffer.
    EXPECT_EQ(rec.log.CountMethod("Clear"), 3u);
    EXPECT_EQ(engine->renderTarget, kBackBufferTarget);
    // "J" follows renderTarget, so it too must name the back buffer once the targets have been
    // cleared.
    EXPECT_EQ(engine->GetVar("J"), kBackBufferTarget);
    // The back buffer's surface is saved while a target is in use; with the switch back made, no
    // reference may remain.
    EXPECT_EQ(engine->savedColourSurface, nullptr);
}

TEST_F(EngineVideo, ATargetThatCannotBeMadeSwitchesRenderToTextureOff) {
    rec.profile.modes = {Mode(1024, 768)};
    engine->SetState(EngineState::RenderToTexture, TargetCountCode(3));
    // The second target's depth surface fails.
    rec.Results().Queue("CreateDepthStencilSurface", D3D_OK);
    // Results are used in the order queued: the first target gets its depth surface and the second
    // doesn't. The first target is complete by then and still has to be undone.
    rec.Results().Queue("CreateDepthStencilSurface", E_OUTOFMEMORY);
    // Missing targets don't fail the initialisation; the engine opens without them and
    // renderToTexture tells callers so.
    ASSERT_TRUE(engine->InitVideoFullscreen(1024, 768, 3));
    EXPECT_EQ(engine->renderToTexture, 0);
    for (int i = 0; i < kRenderTargets; ++i) {
        EXPECT_EQ(engine->targetTexture[i], nullptr);
        EXPECT_EQ(engine->targetSurface[i], nullptr);
        EXPECT_EQ(engine->targetDepth[i], nullptr);
    }
    // Null pointers alone would not show a leak, so the device's live objects are searched for
    // render targets too.
    for (const std::string& live : rec.LiveObjects()) EXPECT_EQ(live.find("RENDERTARGET"), std::string::npos) << live;
}

}  // namespace
