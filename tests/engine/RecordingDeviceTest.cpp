// The recording Direct3D that the engine's tests run against: it must answer
// as Direct3D 9 does (defaults, reference counts, locks, loss and reset), or
// the engine's tests would check the wrong thing.
#include "RecordingDevice.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Direct3DDefaults.h"

namespace {

// Parameters for a windowed device with a D24S8 depth buffer made along with it. A size of 0 by 0
// leaves the device to fill in the size itself. Each caller needs its own copy, because
// CreateDevice writes the values it chose back into the structure.
D3DPRESENT_PARAMETERS WindowedParameters(UINT width = 640, UINT height = 480) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_FLIP;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferCount = 1;
    // Without this flag the back buffer refuses LockRect; PaddedPitchAndBackBufferLocks reads a
    // pixel with it, then resets with Flags of 0 to see the refusal.
    parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    return parameters;
}

// Gives each test a session, a factory and a 640x480 device, and checks afterwards that nothing
// made in the session is still alive. A test drives the device through its Direct3D interface, as
// the engine does, and reads the outcome through the recording class. Whatever a test creates it
// must release before it ends.
class RecordingDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS parameters = WindowedParameters();
        // A fatal failure here skips the test body but not TearDown, which is why the pointers
        // start null and are tested before their release.
        ASSERT_EQ(
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device),
            D3D_OK);
        recording = rec.Device();
        // Both pointers name one object. `recording` is borrowed and holds no reference of its
        // own, so it must not be released, nor used once the device is gone.
        ASSERT_EQ(static_cast<IDirect3DDevice9*>(recording), device);
    }

    // The device is released before the factory. A test that gives up the device itself must set
    // `device` to null, or it would be released twice here.
    void TearDown() override {
        if (device) device->Release();
        if (d3d) d3d->Release();
        // The back buffer and the depth buffer belong to the device and must vanish with it;
        // whatever a test forgot to release is printed by name.
        EXPECT_TRUE(rec.LiveObjects().empty()) << ::testing::PrintToString(rec.LiveObjects());
    }

    // The session must exist before SetUp calls Direct3DCreate9 and must last through TearDown,
    // which still asks it for the live objects. As a member of the fixture it does both.
    RecordingSession rec;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    RecordingDevice* recording = nullptr;
};

TEST(RecordingSessionTest, FactoryAnswersDirect3DCreate9AsScripted) {
    RecordingSession rec;
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(rec.D3D(), d3d);
    EXPECT_EQ(rec.log.Texts(), std::vector<std::string>{"Direct3DCreate9(32)"});
    // A count of 0 shows that the session's own D3D() pointer adds no reference.
    EXPECT_EQ(d3d->Release(), 0u);

    EXPECT_EQ(Direct3DCreate9(31), nullptr);  // only the SDK version 32 is known
    // The right SDK version is passed next, so the null comes from the queued failure and not from
    // the version check.
    rec.Results().Queue("Direct3DCreate9", E_FAIL);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    EXPECT_TRUE(rec.LiveObjects().empty());
}

TEST(RecordingSessionTest, AdapterAnswersComeFromTheProfile) {
    RecordingProfile profile = RecordingProfile::FixedFunction();
    profile.adapterCount = 2;
    profile.adapterDescriptions = {"Main", "NVIDIA PerfHUD"};
    // Two of the three modes are X8R8G8B8, with an R5G6B5 one between them. Enumeration counts
    // within one format: index 1 must skip the 640x480 entry and give 1024x768 at 75 Hz, and index
    // 2 is already past the end.
    profile.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_R5G6B5}, {1024, 768, 75, D3DFMT_X8R8G8B8}};
    profile.depthFormats = {D3DFMT_D16};
    RecordingSession rec(profile);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);

    EXPECT_EQ(d3d->GetAdapterCount(), 2u);
    D3DADAPTER_IDENTIFIER9 identifier;
    ASSERT_EQ(d3d->GetAdapterIdentifier(1, 0, &identifier), D3D_OK);
    EXPECT_STREQ(identifier.Description, "NVIDIA PerfHUD");
    // With two adapters the valid numbers are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(d3d->GetAdapterIdentifier(2, 0, &identifier), D3DERR_INVALIDCALL);

    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 2u);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1024u);
    EXPECT_EQ(mode.RefreshRate, 75u);
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 2, &mode), D3DERR_INVALIDCALL);

    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // The fixed-function profile has no pixel shaders, two texture stages and no DOT3 operation,
    // which lets a test run the engine's paths for such a card.
    EXPECT_EQ(caps.PixelShaderVersion, 0u);
    EXPECT_EQ(caps.MaxSimultaneousTextures, 2u);
    EXPECT_EQ(caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3, 0u);

    struct Check {
        D3DFORMAT depth;
        HRESULT expected;
    } checks[] = {{D3DFMT_D16, D3D_OK}, {D3DFMT_D24S8, D3DERR_NOTAVAILABLE}, {D3DFMT_D32, D3DERR_NOTAVAILABLE}};
    // Only D16 is listed in the profile, so the other two depth formats must be refused although
    // they are valid Direct3D formats.
    for (const Check& check : checks) {
        EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, check.depth),
                  check.expected);
    }
    // Formats are logged by name but the device type as a number: D3DDEVTYPE_HAL is 1.
    EXPECT_TRUE(rec.log.Contains("CheckDepthStencilMatch(0, 1, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8)"));
    // The last call of the loop asked for D32; the log keeps the result of a call beside its
    // arguments.
    EXPECT_EQ(rec.log.calls.back().result, D3DERR_NOTAVAILABLE);
    d3d->Release();
}

// Three ways to script a result, tried in this order: queued results, each used up by the calls it
// was queued for, then a function of the call, then a fixed result. With none of them the device
// gives its own answer.
TEST(RecordingSessionTest, ScriptedResultsComeQueuedThenByFunctionThenFixed) {
    RecordingSession rec;
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    auto check = [&] { return d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE); };
    EXPECT_EQ(check(), D3D_OK);
    rec.Results().Set("CheckDeviceType", D3DERR_NOTAVAILABLE);
    // The fixed refusal was set first, yet the two queued successes are served before it. The
    // third call finds the queue empty and gets the refusal.
    rec.Results().Queue("CheckDeviceType", D3D_OK, 2);
    EXPECT_EQ(check(), D3D_OK);
    EXPECT_EQ(check(), D3D_OK);
    EXPECT_EQ(check(), D3DERR_NOTAVAILABLE);
    // The fixed refusal is still in place, so the success of the next check shows that the
    // function outranks it. args[3] is the back buffer format, counted from 0 for the adapter.
    rec.Results().SetFunction("CheckDeviceType", [](const RecordedCall& call) {
        return call.args[3] == "D3DFMT_R5G6B5" ? D3DERR_NOTAVAILABLE : D3D_OK;
    });
    EXPECT_EQ(check(), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3DERR_NOTAVAILABLE);
    // Clear must drop both the function and the fixed result: either one left behind would refuse
    // R5G6B5 in the next call.
    rec.Results().Clear("CheckDeviceType");
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK);

    rec.Results().Queue("CreateDevice", D3DERR_NOTAVAILABLE);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    // A junk value that is not null, so that finding null afterwards proves the failed call wrote
    // to it. The pointer must not be used in between.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(0x1);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &parameters, &device), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);  // a failed creation hands out nothing
    EXPECT_EQ(rec.Device(), nullptr);
    d3d->Release();
    EXPECT_TRUE(rec.LiveObjects().empty());
}

// In a windowed device, a zero size, an unknown format and a zero count mean "choose for me". The
// device takes the size from the profile's window, and writes all it chose back into the caller's
// parameters.
TEST(RecordingSessionTest, WindowedDeviceFillsInTheBackBufferItWasNotGiven) {
    RecordingProfile profile;  // a new profile is the capable one
    EXPECT_EQ(profile.caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
    profile.windowWidth = 320;
    profile.windowHeight = 200;
    RecordingSession rec(profile);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(0, 0);
    parameters.BackBufferFormat = D3DFMT_UNKNOWN;
    parameters.BackBufferCount = 0;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &parameters, &device), D3D_OK);
    EXPECT_EQ(parameters.BackBufferWidth, 320u);
    EXPECT_EQ(parameters.BackBufferHeight, 200u);
    EXPECT_EQ(parameters.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(parameters.BackBufferCount, 1u);
    D3DVIEWPORT9 viewport;
    // The first viewport covers the whole back buffer, so it follows the size filled in, 320 wide,
    // and not the 0 that was asked for.
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 320u);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
    device->Release();
    d3d->Release();
}

// An engine test that ends its session before the engine lets go of the
// device must neither crash nor write into the next test's session.
TEST(RecordingSessionTest, ObjectsOutlivingTheirSessionStaySilent) {
    // Declared outside the block, so that the three objects are still held when the first session
    // is destroyed.
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* texture = nullptr;
    {
        RecordingSession first;
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters = WindowedParameters();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &parameters, &device), D3D_OK);
        ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    }
    // A new session now stands where the old one's objects could wrongly report. The calls below
    // go to objects of the first session, and the checks at the end want the second one's log and
    // live list untouched.
    RecordingSession second;
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    IDirect3DVertexBuffer9* buffer = reinterpret_cast<IDirect3DVertexBuffer9*>(0x1);
    // State calls on an orphaned device are harmless, but creation has to fail, and with a null
    // result, since no session is left to own the new object.
    EXPECT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer, nullptr);
    texture->Release();
    device->Release();
    d3d->Release();
    EXPECT_TRUE(second.log.calls.empty());
    EXPECT_TRUE(second.LiveObjects().empty());
}

TEST_F(RecordingDeviceTest, StartsWithDirect3DDefaults) {
    // Goes through the whole table of defaults, so a state added there is checked here without
    // further work.
    for (const DefaultRenderState& c : kDirect3DDefaultRenderStates) {
        EXPECT_EQ(recording->RenderState(c.state), c.value) << RenderStateName(c.state);
    }
    // Stage 0 starts enabled with MODULATE and the stage after it disabled, so the stages cannot
    // share one set of defaults.
    EXPECT_EQ(recording->TextureStageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(recording->TextureStageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
    EXPECT_EQ(recording->TextureStageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(recording->TextureStageState(0, D3DTSS_COLORARG1), static_cast<DWORD>(D3DTA_TEXTURE));
    EXPECT_EQ(recording->TextureStageState(0, D3DTSS_COLORARG2), static_cast<DWORD>(D3DTA_CURRENT));
    // The default coordinate set of a stage is the stage's own number, hence 3 for stage 3.
    EXPECT_EQ(recording->TextureStageState(3, D3DTSS_TEXCOORDINDEX), 3u);
    EXPECT_EQ(recording->SamplerState(0, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
    EXPECT_EQ(recording->SamplerState(5, D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(recording->SamplerState(5, D3DSAMP_MIPFILTER), static_cast<DWORD>(D3DTEXF_NONE));
    D3DMATRIX world = recording->Transform(D3DTS_WORLD);
    EXPECT_EQ(world.m[0][0], 1.0f);
    EXPECT_EQ(world.m[3][0], 0.0f);
    EXPECT_FALSE(recording->LightEnabled(0));
    EXPECT_EQ(recording->BoundTexture(0), nullptr);
}

// ChangesSince compares two states, not two lists of calls, so setting a value already in force
// leaves no trace in it. The log is the other view, and holds each call made after the mark.
TEST_F(RecordingDeviceTest, ChangesSinceNamesOnlyWhatChanged) {
    DeviceState before = recording->State();
    std::size_t mark = rec.log.Mark();
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);  // already the default
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    // The tween factor is a float passed through a DWORD. Its bits have to be copied; a plain
    // conversion would turn 0.5 into 0.
    float tween = 0.5f;
    DWORD tweenBits;
    std::memcpy(&tweenBits, &tween, sizeof tweenBits);
    device->SetRenderState(D3DRS_TWEENFACTOR, tweenBits);
    device->SetRenderState(D3DRS_AMBIENT, 0xff202020);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    device->LightEnable(3, TRUE);

    // The order is by kind of state and not by time: AMBIENT comes before TWEENFACTOR though it
    // was set after it. Light 3 was never set, but enabling it creates a default light, so a
    // SetLight entry appears. That the log also counts seven calls is chance: it has the redundant
    // cull mode and lacks this SetLight.
    std::vector<std::string> expected = {
        "SetRenderState(D3DRS_ZENABLE, 0)",
        "SetRenderState(D3DRS_AMBIENT, 0xff202020)",
        "SetRenderState(D3DRS_TWEENFACTOR, 0.5)",
        "SetTextureStageState(1, D3DTSS_COLOROP, 7)",
        "SetSamplerState(0, D3DSAMP_MIPFILTER, 2)",
        "SetLight(3, " + LightText(*recording->Light(3)) + ")",
        "LightEnable(3, 1)",
    };
    EXPECT_EQ(recording->ChangesSince(before), expected);
    EXPECT_EQ(recording->Light(3)->Type, D3DLIGHT_DIRECTIONAL);  // Direct3D's stand-in light
    // The log keeps every call, the redundant one too.
    EXPECT_EQ(rec.log.SetCallsSince(mark).size(), 7u);
    EXPECT_TRUE(rec.log.Contains(RenderStateCall(D3DRS_CULLMODE, D3DCULL_CCW), mark));
    EXPECT_TRUE(rec.log.Contains(TextureStageStateCall(1, D3DTSS_COLOROP, D3DTOP_ADD)));
    EXPECT_TRUE(rec.log.InOrder(
        {"SetRenderState(D3DRS_ZENABLE, 0)", "SetRenderState(D3DRS_TWEENFACTOR, 0.5)", "LightEnable(3, 1)"}, mark));
    // The same two calls in reverse: InOrder must look at their order, not only at their presence.
    EXPECT_FALSE(rec.log.InOrder({"LightEnable(3, 1)", "SetRenderState(D3DRS_ZENABLE, 0)"}, mark));
}

TEST_F(RecordingDeviceTest, ReferenceCountsAreReal) {
    IDirect3DTexture9* texture = nullptr;
    // Zero levels asks for the full chain: 64x32, 32x16, 16x8, 8x4, 4x2, 2x1 and 1x1, seven in
    // all.
    ASSERT_EQ(device->CreateTexture(64, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 7u);  // 64x32 down to 1x1
    RecordingTexture* recorded = dynamic_cast<RecordingTexture*>(texture);
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->References(), 1u);
    EXPECT_EQ(recording->References(), 2u);  // the texture holds its device

    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(2, &level), D3D_OK);
    EXPECT_EQ(recorded->References(), 2u);  // levels count through their texture
    D3DSURFACE_DESC desc;
    level->GetDesc(&desc);
    // Level 2 halves each side twice: 64 to 16 and 32 to 8.
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Height, 8u);

    // Binding adds no reference, but GetTexture does. The count of 3 below is the test's own
    // reference, the one through the level and the one through `bound`.
    device->SetTexture(0, texture);
    IDirect3DBaseTexture9* bound = nullptr;
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, texture);
    EXPECT_EQ(recorded->References(), 3u);
    bound->Release();
    level->Release();
    EXPECT_EQ(rec.LiveCount(), 5);  // d3d, device, back buffer, depth buffer, texture

    // A last release while bound must also empty the stage, or the device would keep a dangling
    // pointer. The texture's hold on the device ends too, and its count falls from 2 to 1.
    EXPECT_EQ(texture->Release(), 0u);  // binding keeps nothing alive; the stage is emptied
    EXPECT_EQ(recording->BoundTexture(0), nullptr);
    EXPECT_EQ(recording->References(), 1u);
    // Objects are named by kind and number. The factory, the device and its two buffers take the
    // first four, so the first object a test creates is number 5.
    EXPECT_TRUE(rec.log.Contains("SetTexture(0, texture5)"));
}

TEST_F(RecordingDeviceTest, DeviceOutlivesItsLastReferenceWhileResourcesHoldIt) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0x142, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    // The one reference left is the vertex buffer's, so the device lives on.
    EXPECT_EQ(device->Release(), 1u);
    // Keeps TearDown from releasing the device a second time.
    device = nullptr;
    std::vector<std::string> live = rec.LiveObjects();
    // Factory, device, back buffer, depth buffer and the vertex buffer, which as the newest comes
    // last.
    ASSERT_EQ(live.size(), 5u);
    EXPECT_NE(live.back().find("96 bytes fvf 0x142 D3DPOOL_MANAGED"), std::string::npos) << live.back();
    buffer->Release();  // the device goes with it
    EXPECT_EQ(rec.Device(), nullptr);
    EXPECT_EQ(rec.LiveCount(), 1);
}

TEST_F(RecordingDeviceTest, LockedMemoryKeepsWhatWasWritten) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    // Left 1, top 2, right 3, bottom 4. The pointer returned is that of pixel (1, 2), while the
    // pitch stays that of the full row: 4 pixels of 4 bytes, 16.
    RECT lower = {1, 2, 3, 4};
    ASSERT_EQ(texture->LockRect(0, &locked, &lower, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 16);
    static_cast<std::uint32_t*>(locked.pBits)[0] = 0xff112233;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    std::vector<std::uint8_t>& bytes = dynamic_cast<RecordingTexture*>(texture)->Level(0)->Bytes();
    std::uint32_t pixel;
    // Pixel (1, 2) lies at byte 2 * 16 + 1 * 4 = 36 of the level. Finding the value there shows
    // that the lock gave out the texture's own memory, moved to the rectangle's corner.
    std::memcpy(&pixel, bytes.data() + 2 * 16 + 1 * 4, 4);
    EXPECT_EQ(pixel, 0xff112233u);
    EXPECT_TRUE(rec.log.InOrder({"texture5.LockRect(0, {1 2 3 4}, 0x0)", "texture5.UnlockRect(0)"}));
    // The right edge of 5 is past the width of 4. The texture is unlocked by now, so the refusal
    // can only come from the rectangle.
    RECT outside = {0, 0, 5, 4};
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    texture->Release();

    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    EXPECT_EQ(target->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // DEFAULT pool, not dynamic
    target->Release();

    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
              D3D_OK);
    void* data = nullptr;
    // Ranges within a buffer of 12 bytes. A size of 0 means up to the end, so {6, 0} is bytes 6 to
    // 11; {4, 10} would end at 14, and {13, 0} starts past the end.
    struct Range {
        UINT offset, size;
        HRESULT expected;
    } ranges[] = {
        {0, 0, D3D_OK}, {4, 8, D3D_OK}, {6, 0, D3D_OK}, {4, 10, D3DERR_INVALIDCALL}, {13, 0, D3DERR_INVALIDCALL}};
    for (const Range& range : ranges) {
        EXPECT_EQ(indices->Lock(range.offset, range.size, &data, 0), range.expected)
            << range.offset << "+" << range.size;
        if (range.expected == D3D_OK) {
            // Writes offset + 1 at the start of the range, so byte 6 must hold 7 once the loop is
            // done.
            static_cast<std::uint8_t*>(data)[0] = static_cast<std::uint8_t>(range.offset + 1);
            indices->Unlock();
        } else {
            // An earlier lock left its address in `data`, so null here shows that a refused lock
            // clears the pointer.
            EXPECT_EQ(data, nullptr);
        }
    }
    EXPECT_EQ(dynamic_cast<RecordingIndexBuffer*>(indices)->Bytes()[6], 7);
    indices->Release();
}

TEST_F(RecordingDeviceTest, PaddedPitchAndBackBufferLocks) {
    // Padding is changed on the running session and applies to the texture created next. Code that
    // takes the pitch to be width times pixel size would then go wrong: 8 * 2 is 16, the pitch is
    // 28.
    rec.profile.pitchPadding = 12;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 8 * 2 + 12);
    texture->UnlockRect(0);
    texture->Release();

    // The clear colour lands in the back buffer, which the lockable flag lets us read.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff336699, 1.0f, 0);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::uint32_t pixel;
    // Reads the far corner, pixel (639, 479), which only a clear of the whole surface reaches.
    std::memcpy(&pixel, static_cast<std::uint8_t*>(locked.pBits) + 479 * locked.Pitch + 639 * 4, 4);
    EXPECT_EQ(pixel, 0xff336699u);
    back->UnlockRect();
    // Must come before the Reset below, which is refused while a back buffer reference is held.
    back->Release();

    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    parameters.Flags = 0;
    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    back->Release();
}

TEST_F(RecordingDeviceTest, LostDeviceResetsOnlyOnceDefaultPoolObjectsAreGone) {
    IDirect3DTexture9* managed = nullptr;
    IDirect3DVertexBuffer9* dynamic = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    ASSERT_EQ(
        device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &dynamic, nullptr),
        D3D_OK);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTexture(0, managed);

    // The 2 counts answers of TestCooperativeLevel, not calls in general: two say DEVICELOST, and
    // from the third on it says DEVICENOTRESET. The Present and the Reset made in between use up
    // none of them.
    recording->LoseDevice(2);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(800, 600);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&parameters), D3DERR_DEVICELOST);  // still lost
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    // A refused Reset also leaves an entry in `problems` that names the pool, and the device goes
    // on waiting for a reset.
    EXPECT_EQ(device->Reset(&parameters), D3DERR_INVALIDCALL);  // the DEFAULT-pool buffer is alive
    ASSERT_EQ(rec.problems.size(), 1u);
    EXPECT_NE(rec.problems[0].find("D3DPOOL_DEFAULT"), std::string::npos) << rec.problems[0];
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    dynamic->Release();
    EXPECT_EQ(device->Reset(&parameters), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // Three resets were tried and one succeeded; only that one counts.
    EXPECT_EQ(recording->ResetCount(), 1);
    // Lighting was switched off and a texture bound before the loss. A reset returns both to their
    // defaults, so the engine has to set its states again.
    EXPECT_EQ(recording->RenderState(D3DRS_LIGHTING), static_cast<DWORD>(TRUE));  // defaults again
    EXPECT_EQ(recording->BoundTexture(0), nullptr);
    EXPECT_EQ(recording->Viewport().Width, 800u);
    EXPECT_EQ(recording->BackBuffer()->Width(), 800u);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);  // MANAGED survives
    managed->UnlockRect(0);
    managed->Release();
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(RecordingDeviceTest, FailedResetLeavesTheDeviceWaitingForAnother) {
    // The device was not lost before this. The scripted failure alone must leave it in need of a
    // reset, which the next successful one ends.
    rec.Results().Queue("Reset", D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    EXPECT_EQ(device->Reset(&parameters), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Reset(&parameters), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // The same rule as for DEFAULT-pool resources, on a device that is otherwise well. Releasing
    // the surface is enough for the next try to succeed.
    EXPECT_EQ(device->Reset(&parameters), D3DERR_INVALIDCALL);  // a back buffer reference is held
    back->Release();
    EXPECT_EQ(device->Reset(&parameters), D3D_OK);
}

TEST_F(RecordingDeviceTest, ScriptedResetSuccessWithoutParametersChangesNothing) {
    EXPECT_EQ(device->Reset(nullptr), D3DERR_INVALIDCALL);
    // A script decides the result even where the device's own check would refuse. With no
    // parameters to apply, the success changes neither the reset count nor the back buffer.
    rec.Results().Queue("Reset", D3D_OK);
    EXPECT_EQ(device->Reset(nullptr), D3D_OK);
    EXPECT_EQ(recording->ResetCount(), 0);
    EXPECT_EQ(recording->BackBuffer()->Width(), 640u);
    EXPECT_TRUE(rec.log.Contains("Reset(null)"));
}

TEST_F(RecordingDeviceTest, DrawsAreCheckedAsADebugRuntimeWould) {
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    // Room for exactly 4 vertices of 24 bytes and 6 indices of 2 bytes; the draws below are
    // measured against these sizes.
    ASSERT_EQ(device->CreateVertexBuffer(4 * 24, 0, 0x142, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    device->SetStreamSource(0, vertices, 0, 24);
    device->SetIndices(indices);
    device->SetFVF(0x142);

    // The draw itself is correct, so the missing BeginScene is the only ground for the refusal.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    ASSERT_EQ(rec.problems.size(), 1u);
    EXPECT_NE(rec.problems[0].find("outside BeginScene"), std::string::npos);

    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(rec.problems.size(), 1u);
    // Two triangles from index 3 need six indices, 3 to 8, and the buffer ends at 5. In the next
    // draw the vertices start at 1, and four of them reach number 4 where the last is 3. Each adds
    // one problem.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2);  // indices 3..8 of 6
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 1, 4, 0, 2);  // vertices 1..4 of 4
    EXPECT_EQ(rec.problems.size(), 3u);

    struct Sprite {
        float x, y, z, rhw;
        DWORD colour;
        float u, v;
    } quad[4] = {{0, 0, 0, 1, 0xffffffff, 0, 0},
                 {8, 0, 0, 1, 0xffffffff, 1, 0},
                 {8, 8, 0, 1, 0xffffffff, 1, 1},
                 {0, 8, 0, 1, 0xff00ff00, 0, 1}};
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Sprite)), D3D_OK);
    const RecordedCall& draw = rec.log.calls.back();
    EXPECT_EQ(draw.Text(), "DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, ptr, 28)");
    // The text shows the pointer only as "ptr", but the vertices are copied into the call. A fan
    // of 2 triangles has 4 vertices, so 4 * 28 = 112 bytes.
    ASSERT_EQ(draw.data.size(), 4 * sizeof(Sprite));
    Sprite last;
    std::memcpy(&last, draw.data.data() + 3 * sizeof(Sprite), sizeof last);
    EXPECT_EQ(last.colour, 0xff00ff00u);
    EXPECT_EQ(recording->BoundStream(0), nullptr);  // a draw from user memory unsets stream 0
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);

    // Stream 0 was emptied by the draw from user memory, and that must not show up as a
    // SetStreamSource the engine never made.
    EXPECT_EQ(rec.log.TextsOf("SetStreamSource"), std::vector<std::string>{"SetStreamSource(0, vb5, 0, 24)"});
    vertices->Release();
    indices->Release();
    EXPECT_EQ(recording->BoundIndices(), nullptr);
}

TEST_F(RecordingDeviceTest, RenderTargetsAndViewports) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        device->CreateTexture(128, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
        D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    texture->GetSurfaceLevel(0, &surface);
    IDirect3DSurface9* saved = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &saved), D3D_OK);
    EXPECT_EQ(saved, static_cast<IDirect3DSurface9*>(recording->BackBuffer()));

    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    EXPECT_EQ(recording->Viewport().Width, 128u);  // the viewport follows a new target
    D3DVIEWPORT9 tooWide = {0, 0, 640, 480, 0, 1};
    // 640x480 would fit the back buffer but not the 128x64 target now set.
    EXPECT_EQ(device->SetViewport(&tooWide), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderTarget(1, surface), D3DERR_INVALIDCALL);  // one target in this profile

    device->SetRenderTarget(0, saved);
    EXPECT_EQ(recording->Viewport().Width, 640u);
    // GetRenderTarget added a reference to the back buffer; it has to be given back like one from
    // a creation call.
    saved->Release();
    surface->Release();
    texture->Release();

    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(256, 256, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &depth, nullptr),
              D3D_OK);
    DeviceState before = recording->State();
    device->SetDepthStencilSurface(depth);
    // The level surface fetched above took a number of its own after texture5, so this surface is
    // number 7.
    EXPECT_EQ(recording->ChangesSince(before), std::vector<std::string>{"SetDepthStencilSurface(surface7)"});
    // The last release unbinds the surface and leaves no depth buffer at all. The device does not
    // go back to the automatic one, so a change against `before` remains.
    EXPECT_EQ(depth->Release(), 0u);
    EXPECT_EQ(recording->ChangesSince(before), std::vector<std::string>{"SetDepthStencilSurface(null)"});
}

TEST_F(RecordingDeviceTest, CreationRefusesWhatTheProfileLacks) {
    // Narrows the profile of the running device, so X8R8G8B8, created without trouble in other
    // tests, is now refused.
    rec.profile.textureFormats = {D3DFMT_A8R8G8B8};
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(0x1);
    struct Case {
        UINT width, height, levels;
        D3DFORMAT format;
        HRESULT expected;
    } cases[] = {
        {256, 256, 1, D3DFMT_A8R8G8B8, D3D_OK},
        {256, 256, 1, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
        {4096, 16, 1, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},  // beyond MaxTextureWidth
        {0, 16, 1, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},
        {1, 1, 1, D3DFMT_A8R8G8B8, D3D_OK},
        {1, 1, 2, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},  // a 1x1 texture has one level
    };
    for (const Case& c : cases) {
        EXPECT_EQ(device->CreateTexture(c.width, c.height, c.levels, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr),
                  c.expected)
            << c.width << "x" << c.height << " " << FormatName(c.format);
        if (c.expected == D3D_OK) {
            texture->Release();
        } else {
            // After a successful case the pointer still holds the address of a released texture; a
            // refused creation must overwrite it with null.
            EXPECT_EQ(texture, nullptr);
        }
    }
    rec.Results().Queue("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    IDirect3DVertexBuffer9* buffer = reinterpret_cast<IDirect3DVertexBuffer9*>(0x1);
    EXPECT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_TRUE(rec.log.Contains("CreateVertexBuffer(64, 0x0, 0x0, D3DPOOL_MANAGED)"));
    // One of these two calls succeeded and one was refused, so refused calls are logged as well.
    EXPECT_EQ(rec.log.CountStartingWith("CreateTexture(256, 256, "), 2u);
    // Mark gives the present end of the log, so two before it are the last two calls.
    EXPECT_EQ(rec.log.Methods(rec.log.Mark() - 2), (std::vector<std::string>{"CreateTexture", "CreateVertexBuffer"}));
}

TEST_F(RecordingDeviceTest, ShadersAndTheirConstants) {
    // A version token, one token of content and the end token, which makes the "3 tokens" of the
    // log.
    const DWORD vertexTokens[] = {D3DVS_VERSION(1, 1), 0x12345678, 0x0000FFFF};
    const DWORD pixelTokens[] = {D3DPS_VERSION(1, 4), 0x0000FFFF};
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vertexTokens, &vertexShader), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(pixelTokens, &pixelShader), D3D_OK);
    EXPECT_TRUE(rec.log.Contains("CreateVertexShader(vs 1.1, 3 tokens)"));
    EXPECT_EQ(dynamic_cast<RecordingVertexShader*>(vertexShader)->Tokens()[1], 0x12345678u);
    IDirect3DVertexShader9* wrongKind = reinterpret_cast<IDirect3DVertexShader9*>(0x1);
    // The first token tells the kind of shader; a pixel shader's version must be refused here.
    EXPECT_EQ(device->CreateVertexShader(pixelTokens, &wrongKind), D3DERR_INVALIDCALL);
    EXPECT_EQ(wrongKind, nullptr);

    DeviceState before = recording->State();
    device->SetVertexShader(vertexShader);
    const float constants[8] = {1, 2, 3, 4, 0.5f, 0, 0, 1};
    device->SetVertexShaderConstantF(4, constants, 2);
    EXPECT_TRUE(rec.log.Contains("SetVertexShaderConstantF(4, [1 2 3 4, 0.5 0 0 1], 2)"));
    // One call that sets two registers is logged as one, but the changes name each register alone:
    // 4 and 5, four floats each.
    EXPECT_EQ(recording->ChangesSince(before),
              (std::vector<std::string>{"SetVertexShader(vs5)", "SetVertexShaderConstantF(4, [1 2 3 4], 1)",
                                        "SetVertexShaderConstantF(5, [0.5 0 0 1], 1)"}));
    // Registers 255 and 256 are asked for, and the last one is 255.
    EXPECT_EQ(device->SetVertexShaderConstantF(255, constants, 2), D3DERR_INVALIDCALL);  // 256 registers

    vertexShader->Release();
    EXPECT_EQ(recording->BoundVertexShader(), nullptr);
    pixelShader->Release();
}

TEST_F(RecordingDeviceTest, VertexDeclarationsKeepTheirElements) {
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 1},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    // With a null array only the count is given. It includes the end marker, so `copy` needs three
    // places for two elements.
    UINT count = 0;
    declaration->GetDeclaration(nullptr, &count);
    EXPECT_EQ(count, 3u);
    D3DVERTEXELEMENT9 copy[3];
    declaration->GetDeclaration(copy, &count);
    EXPECT_EQ(copy[1].Stream, 1);
    EXPECT_EQ(copy[1].UsageIndex, 1);
    EXPECT_EQ(copy[2].Stream, 0xFF);
    // The log leaves out the end marker. The third number of an element is its type:
    // D3DDECLTYPE_FLOAT3 is 2.
    EXPECT_TRUE(rec.log.Contains("CreateVertexDeclaration([{0 0 2 0 0 0} {1 0 2 0 0 1}])"));
    device->SetVertexDeclaration(declaration);
    // Released while still bound; TearDown then checks that the binding did not keep the
    // declaration alive.
    declaration->Release();
}

}  // namespace
