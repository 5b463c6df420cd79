// Device life: the loss test control, Reset (new size, Direct3D's default
// state, DEFAULT-pool objects first released), MANAGED resources surviving a
// new OpenGL context (kept by SDL, rebuilt by the test control, or made by a
// mode set that replaced the context), Present and scenes.
#include "Direct3DDefaults.h"
#include "GlDeviceFixture.h"

#include <cstring>

namespace {

class DeviceLifeTest : public GlDeviceFixture {
protected:
    // A MANAGED textured quad in buffers: the things a context rebuild must keep.
    struct Vertex {
        // The order of the fields must match the FVF the buffer is drawn with: position, diffuse
        // colour, then one texture coordinate pair.
        float x, y, z;
        D3DCOLOR color;
        float u, v;
    };

    // Its fatal checks leave this method alone, not the test that called it, so some of the three
    // objects may still be null afterwards. TearDown allows for that.
    void MakeManagedQuad() {
        texture = SolidTexture(0xff00ff00, D3DFMT_X8R8G8B8);
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_WRITEONLY,
                                             D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DPOOL_MANAGED, &vertices,
                                             nullptr),
                  D3D_OK);
        ASSERT_EQ(
            device->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
            D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(vertices->Lock(0, 0, &data, 0), D3D_OK);
        // Under the default identity transforms these positions are already clip coordinates, so
        // -1 to 1 covers the window at whatever size it has.
        const Vertex quad[4] = {{-1, 1, 0.5f, 0xffffffff, 0, 0},
                                {1, 1, 0.5f, 0xffffffff, 1, 0},
                                {1, -1, 0.5f, 0xffffffff, 1, 1},
                                {-1, -1, 0.5f, 0xffffffff, 0, 1}};
        std::memcpy(data, quad, sizeof quad);
        vertices->Unlock();
        ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
        // Two triangles share the diagonal from corner 0 to corner 2. Both run clockwise on the
        // screen, which Direct3D's default culling keeps.
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(data, triangles, sizeof triangles);
        indices->Unlock();
    }

    // Draws the quad over the whole window with the state the engine sets.
    Rgba DrawManagedQuad() {
        // Set anew on each draw, because a Reset between two draws puts lighting and the texture
        // stages back to their defaults.
        UseDiffuseTimesTexture();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        device->SetTexture(0, texture);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        device->SetStreamSource(0, vertices, 0, sizeof(Vertex));
        device->SetIndices(indices);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
        return Pixel(8, 8);
    }

    void TearDown() override {
        // The bindings go first, then the test's own references, and the device last in the base
        // class, so no resource is released after the device it belongs to. The device is null
        // when the fixture could not open.
        if (device) {
            device->SetTexture(0, nullptr);
            device->SetStreamSource(0, nullptr, 0, 0);
            device->SetIndices(nullptr);
        }
        if (texture) texture->Release();
        if (vertices) vertices->Release();
        if (indices) indices->Release();
        GlDeviceFixture::TearDown();
    }

    // One reference each, taken by MakeManagedQuad and given back in TearDown. They stay null in
    // tests that do not call it.
    IDirect3DTexture9* texture = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
};

constexpr Rgba kGreen = {0, 255, 0, 255};

TEST_F(DeviceLifeTest, ForcedLossReportsLostThenNotResetUntilReset) {
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // The number is how many times the device answers DEVICELOST. With 2, the third and fourth
    // calls give DEVICENOTRESET, and that answer stays until a Reset succeeds.
    D3D9ForceDeviceLoss(device, 2);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Present goes on reporting the loss even once the device could be reset, so a caller has to
    // learn that from TestCooperativeLevel.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // Drawing on a lost device fails silently.
    DrawRect(0, 0, 64, 64, 0xffffffff);
    D3DPRESENT_PARAMETERS params = WindowedParameters(kWidth, kHeight);
    EXPECT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceLifeTest, LossWithNoLostCallsGoesStraightToNotReset) {
    // With a count of 0 the very first answer is DEVICENOTRESET.
    D3D9ForceDeviceLoss(device, 0);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
}

TEST_F(DeviceLifeTest, ResetNeedsEveryDefaultPoolObjectReleased) {
    MakeManagedQuad();
    // Two DEFAULT-pool objects of different kinds are released one at a time, so Reset is seen to
    // fail with both alive and again with just the buffer left. The MANAGED quad lives through all
    // three calls and does not block the last.
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(
        device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
        D3D_OK);
    IDirect3DVertexBuffer9* dynamic = nullptr;
    ASSERT_EQ(
        device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &dynamic, nullptr),
        D3D_OK);
    // One lost answer is used up by the next line, so the device is ready for a Reset when the
    // refusals are tested.
    D3D9ForceDeviceLoss(device, 1);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS params = WindowedParameters(kWidth, kHeight);
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);
    target->Release();
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);
    dynamic->Release();
    // A texture the device itself still holds does not count.
    EXPECT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_TRUE(Near(DrawManagedQuad(), kGreen)) << "MANAGED objects survive the reset";
}

TEST_F(DeviceLifeTest, ResetTakesTheNewSizeAndRestoresDirect3DDefaults) {
    // Each group of state gets a value that is not its default, so the defaults read back below
    // must come from the Reset.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // The window changes size first, and the Reset then names the same size for the device.
    ASSERT_NE(D3D9SetVideoMode(48, 40, 0, 0), nullptr);
    // Pixel passes this height on to count y from the top, so a test that changes the mode has to
    // keep it in step with the window.
    height_ = 40;
    D3DPRESENT_PARAMETERS params = WindowedParameters(48, 40);
    ASSERT_EQ(device->Reset(&params), D3D_OK);

    D3DVIEWPORT9 viewport;
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 48u);
    EXPECT_EQ(viewport.Height, 40u);
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    D3DSURFACE_DESC desc;
    backBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 48u);
    EXPECT_EQ(desc.Height, 40u);
    // GetBackBuffer hands out a reference of its own, which the caller must give back.
    backBuffer->Release();

    for (const DefaultRenderState& d : kDirect3DDefaultRenderStates) {
        DWORD value = 0;
        device->GetRenderState(d.state, &value);
        EXPECT_EQ(value, d.value) << "render state " << d.state;
    }
    DWORD value = 0;
    // Stage 0 is the exception among the stages: it modulates by default, where the stages above
    // it are disabled, as the check of stage 1 shows.
    device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_MODULATE));
    device->GetTextureStageState(0, D3DTSS_ALPHAOP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_SELECTARG1));
    device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_DISABLE));
    // Each stage reads the coordinate set of its own number by default, so stage 3 gives 3. A
    // table filled with zeros would pass for stage 0 but not here.
    device->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, &value);
    EXPECT_EQ(value, 3u);
    device->GetSamplerState(0, D3DSAMP_MAGFILTER, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_POINT));

    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xffff0000, 1.0f, 0);
    // The last pixel of a 48 x 40 window. A clear still limited to another size or viewport could
    // miss it.
    EXPECT_TRUE(Near(Pixel(47, 39), {255, 0, 0, 255}));
}

TEST_F(DeviceLifeTest, ManagedResourcesSurviveANewVideoMode) {
    MakeManagedQuad();
    ASSERT_TRUE(Near(DrawManagedQuad(), kGreen));
    // Whether SDL made a new context or kept its own, the resources draw alike.
    const int rebuildsBefore = D3D9ContextRebuildCount();
    ASSERT_NE(D3D9SetVideoMode(56, 48, 0, 0), nullptr);
    height_ = 48;
    D3DPRESENT_PARAMETERS params = WindowedParameters(56, 48);
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_TRUE(Near(DrawManagedQuad(), kGreen));
    RecordProperty("context rebuilds on SDL_SetVideoMode", D3D9ContextRebuildCount() - rebuildsBefore);
}

// A texture's levels live only in OpenGL once uploaded: a mode set that
// replaces the context must read them back first, or they come back black.
TEST_F(DeviceLifeTest, TextureLevelsSurviveAModeSetThatReplacesTheContext) {
    // Two levels, 4 x 4 and 2 x 2, so that a rebuild which brought back the first level alone
    // would be noticed.
    IDirect3DTexture9* quarters = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 2, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &quarters, nullptr), D3D_OK);
    // Level 0 in four quarters of four colours, level 1 one colour a texel.
    const D3DCOLOR level0[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00};
    const D3DCOLOR level1[4] = {0xff00ffff, 0xffff00ff, 0xff804020, 0xff204080};
    for (UINT level = 0; level < 2; ++level) {
        // 4 for level 0 and 2 for level 1.
        const UINT side = 4 >> level;
        D3DLOCKED_RECT locked;
        ASSERT_EQ(quarters->LockRect(level, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < side; ++y) {
            // Rows start Pitch bytes apart, which need not be the width times four, so the step is
            // taken in bytes before the cast.
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (UINT x = 0; x < side; ++x) {
                // Integer division halves each axis: at side 4, x = 3 and y = 1 give 0 x 2 + 1 =
                // 1, the upper right quarter. At side 2, x = 1 and y = 1 give 2 + 1 = 3, so each
                // texel is a quarter of its own.
                const UINT quarter = (y * 2 / side) * 2 + x * 2 / side;
                row[x] = level == 0 ? level0[quarter] : level1[quarter];
            }
        }
        quarters->UnlockRect(level);
    }

    const int rebuildsBefore = D3D9ContextRebuildCount();
    // Has to come before the mode set it is meant to affect.
    D3D9DropContextAtNextModeSetForTesting();
    ASSERT_NE(D3D9SetVideoMode(kWidth, kHeight, 0, 0), nullptr) << SDL_GetError();
    D3DPRESENT_PARAMETERS params = WindowedParameters(kWidth, kHeight);
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    // Fatal, because with the old context still there the checks below would pass without anything
    // having been read back.
    ASSERT_EQ(D3D9ContextRebuildCount(), rebuildsBefore + 1) << "the mode set kept its context";

    UseDiffuseTimesTexture();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->SetTexture(0, quarters);
    DrawRect(0, 0, kWidth, kHeight, 0xffffffff);
    device->SetTexture(0, nullptr);
    const struct {
        int x, y;
        Rgba colour;
    } quarterPixels[4] = {{16, 16, {255, 0, 0, 255}},
                          {48, 16, {0, 255, 0, 255}},
                          {16, 48, {0, 0, 255, 255}},
                          {48, 48, {255, 255, 0, 255}}};
    for (const auto& q : quarterPixels)
        EXPECT_TRUE(Near(Pixel(q.x, q.y), q.colour)) << "level 0 at " << q.x << ", " << q.y;

    D3DLOCKED_RECT locked;
    // Magnified like this, the draw samples level 0, so level 1 is read through a lock instead.
    // Its texels pass through no blending or filtering, and so are compared exactly, without the
    // tolerance for drawn pixels.
    ASSERT_EQ(quarters->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (UINT texel = 0; texel < 4; ++texel) {
        // Texel 3 is row 3 / 2 = 1, column 3 % 2 = 1, the same order in which level1 was written.
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + (texel / 2) * locked.Pitch);
        EXPECT_EQ(row[texel % 2], level1[texel]) << "level 1 texel " << texel;
    }
    quarters->UnlockRect(1);
    quarters->Release();
}

TEST_F(DeviceLifeTest, ManagedResourcesAreRebuiltFromTheirCopies) {
    MakeManagedQuad();
    const int rebuildsBefore = D3D9ContextRebuildCount();
    // No mode set and no Reset here: the context is rebuilt under a live device, which must be
    // able to draw straight away.
    D3D9RebuildContextForTesting();
    EXPECT_EQ(D3D9ContextRebuildCount(), rebuildsBefore + 1);
    EXPECT_TRUE(Near(DrawManagedQuad(), kGreen));
    // A lock after the rebuild still changes what is drawn.
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Writes the 4 x 4 texels as one run, which relies on a Pitch of exactly 16 bytes.
    for (int i = 0; i < 16; ++i) static_cast<uint32_t*>(locked.pBits)[i] = 0xffff0000;
    texture->UnlockRect(0);
    EXPECT_TRUE(Near(DrawManagedQuad(), {255, 0, 0, 255}));
}

TEST_F(DeviceLifeTest, ScenesPairAndPresentWaitsForTheEndOfTheScene) {
    // Each call is tried in the wrong state before the right one: an end without a begin, a begin
    // inside a scene, a Present inside a scene. The successes at the end show that the refused
    // calls did not disturb the pairing.
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceLifeTest, TransformsAndViewportReadBackAsSet) {
    D3DMATRIX m = {};
    // Sixteen different values make a transposed copy show: [0][1] is 0.5 where [1][0] is 2.
    // Multiples of one half are exact in a float, so the bytes can be compared.
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i) * 0.5f;
    for (const D3DTRANSFORMSTATETYPE state : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) {
        ASSERT_EQ(device->SetTransform(state, &m), D3D_OK);
        D3DMATRIX read = {};
        ASSERT_EQ(device->GetTransform(state, &read), D3D_OK);
        EXPECT_EQ(std::memcmp(&read, &m, sizeof m), 0) << "transform " << state;
    }
    // It starts at 32 and is 40 wide, so it would end at 72, past the 64-pixel target.
    const D3DVIEWPORT9 tooLarge = {32, 0, 40, 10, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&tooLarge), D3DERR_INVALIDCALL);
    // Ends at x = 24 and y = 16, inside the target, with a depth range that differs from the
    // default 0 to 1.
    const D3DVIEWPORT9 viewport = {4, 6, 20, 10, 0.25f, 0.75f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    D3DVIEWPORT9 read = {};
    device->GetViewport(&read);
    EXPECT_EQ(read.X, 4u);
    EXPECT_EQ(read.Height, 10u);
    EXPECT_EQ(read.MaxZ, 0.75f);
}

}  // namespace
