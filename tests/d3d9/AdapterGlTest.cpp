// The Direct3D object over OpenGL: its adapter, the modes SDL reports (and
// SDL's special answers), the checks the engine's video set-up makes and the
// capabilities it reads.
#include "GlDeviceFixture.h"

#include <SDL/SDL_opengl.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Both test hooks are set through free functions rather than on the device, so a hook left in
// place would still answer the next test in the same process. TearDown clears them whether or not
// the test got that far.
class AdapterTest : public GlDeviceFixture {
protected:
    void TearDown() override {
        D3D9SetModeListForTesting(nullptr);
        D3D9SetFactoryForTesting(nullptr);
        GlDeviceFixture::TearDown();
    }
    // Asks for the count first and then for each index below it, so the result holds the modes in
    // the order the adapter gives them. The checks inside are non-fatal: a refused index is
    // reported, and the walk goes on to the next one.
    std::vector<std::pair<UINT, UINT>> Modes(D3DFORMAT format) {
        std::vector<std::pair<UINT, UINT>> modes;
        const UINT count = d3d->GetAdapterModeCount(0, format);
        for (UINT i = 0; i < count; ++i) {
            // Zeroed on each turn, so a failed call cannot pass off the mode before it as its own
            // answer.
            D3DDISPLAYMODE mode = {};
            EXPECT_EQ(d3d->EnumAdapterModes(0, format, i, &mode), D3D_OK);
            EXPECT_EQ(mode.Format, format);
            modes.emplace_back(mode.Width, mode.Height);
        }
        return modes;
    }
};

// SDL 1.2 answers a mode query with the pointer value -1 when any size will do, and with null when
// no mode fits. Neither may be walked as a list.
SDL_Rect** AnySize(SDL_PixelFormat*, Uint32) { return reinterpret_cast<SDL_Rect**>(-1); }
SDL_Rect** NoModes(SDL_PixelFormat*, Uint32) { return nullptr; }
SDL_Rect** TwoModesAndAnEmptyOne(SDL_PixelFormat*, Uint32) {
    // The rectangles and the list are static because the caller reads them after this function has
    // returned. The 0 x 0 entry sits between the two real ones, so code that took it for the end
    // of the list would lose 800 x 600.
    static SDL_Rect large = {0, 0, 1024, 768}, empty = {0, 0, 0, 0}, small = {0, 0, 800, 600};
    static SDL_Rect* list[] = {&large, &empty, &small, nullptr};
    return list;
}

TEST_F(AdapterTest, OneAdapterThatIsNoPerformanceTool) {
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER9 identifier;
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
    EXPECT_EQ(std::strstr(identifier.Description, "PerfHUD"), nullptr);
    EXPECT_GT(std::strlen(identifier.Description), 0u);
    // With one adapter, index 0 is the last valid one.
    EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &identifier), D3DERR_INVALIDCALL);
}

TEST_F(AdapterTest, ModesFollowSdlsListInItsOrder) {
    D3D9SetModeListForTesting(TwoModesAndAnEmptyOne);
    const std::vector<std::pair<UINT, UINT>> expected = {{1024, 768}, {800, 600}};
    EXPECT_EQ(Modes(D3DFMT_X8R8G8B8), expected);
    EXPECT_EQ(Modes(D3DFMT_R5G6B5), expected);
    // A format with alpha is no display format, so it has no modes, even though the same list
    // serves the two formats above.
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);
    D3DDISPLAYMODE mode;
    // Two of the three listed sizes are kept, so index 2 is one past the end. It would be accepted
    // if the empty entry had been counted.
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 2, &mode), D3DERR_INVALIDCALL);
}

TEST_F(AdapterTest, SdlsSpecialAnswersBecomeUsableModeLists) {
    D3DDISPLAYMODE desktop;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    // The expected lists below are built from the desktop size, so a zero here would make them
    // meaningless.
    ASSERT_GT(desktop.Width, 0u);
    ASSERT_GT(desktop.Height, 0u);

    // No list at all: the desktop size.
    D3D9SetModeListForTesting(NoModes);
    const std::vector<std::pair<UINT, UINT>> desktopOnly = {{desktop.Width, desktop.Height}};
    EXPECT_EQ(Modes(D3DFMT_X8R8G8B8), desktopOnly);

    // Any size: the desktop first, then common sizes that fit on it, never 0 x 0.
    D3D9SetModeListForTesting(AnySize);
    const auto modes = Modes(D3DFMT_X8R8G8B8);
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.front(), desktopOnly.front());
    bool has800x600 = false;
    for (const auto& m : modes) {
        EXPECT_GT(m.first, 0u);
        EXPECT_LE(m.first, desktop.Width);
        EXPECT_LE(m.second, desktop.Height);
        // Gathers over the whole list, since the place of 800 x 600 in it is not fixed. As each
        // mode must also fit on the desktop, the test needs a desktop of at least that size.
        has800x600 |= m == std::make_pair(800u, 600u);
    }
    EXPECT_TRUE(has800x600);
}

TEST_F(AdapterTest, ChecksAcceptWhatTheContextCanDo) {
    D3DDISPLAYMODE desktop;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    const D3DFORMAT f = desktop.Format;
    // The last row is a colour format offered as depth; it gets the same answer as a depth format
    // that is not supported.
    const struct {
        D3DFORMAT depth;
        HRESULT result;
    } depthCases[] = {{D3DFMT_D24S8, D3D_OK},
                      {D3DFMT_D24X8, D3D_OK},
                      {D3DFMT_D16, D3D_OK},
                      {D3DFMT_D32, D3DERR_NOTAVAILABLE},
                      {D3DFMT_D15S1, D3DERR_NOTAVAILABLE},
                      {D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE}};
    for (const auto& c : depthCases)
        EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, f, f, c.depth), c.result) << "depth " << c.depth;
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK);
    // Each format passes above when display and back buffer agree; mixing them does not. A bad
    // pairing gives NOTAVAILABLE, while an adapter that does not exist gives INVALIDCALL, as the
    // next check shows.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, FALSE), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3DERR_INVALIDCALL);
    const struct {
        D3DFORMAT format;
        HRESULT result;
    } targetCases[] = {{D3DFMT_A8R8G8B8, D3D_OK}, {D3DFMT_X8R8G8B8, D3D_OK}, {D3DFMT_R8G8B8, D3DERR_NOTAVAILABLE}};
    for (const auto& c : targetCases)
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, f, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, c.format),
                  c.result)
            << "target " << c.format;
    // Usage 0 asks about sampling alone, so a 16-bit texture format is accepted here without being
    // a render target.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, f, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4), D3D_OK);
}

TEST_F(AdapterTest, CapsReportTheContext) {
    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // The limit is asked of OpenGL itself, so the expected number follows the driver the test runs
    // on. The query needs a current context, which the fixture has opened by now.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    EXPECT_EQ(caps.MaxTextureWidth, static_cast<DWORD>(maxSize));
    EXPECT_GT(caps.MaxSimultaneousTextures, 1u);
    EXPECT_TRUE(caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3);
    EXPECT_TRUE(caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED);
    EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS);
    D3DCAPS9 deviceCaps;
    ASSERT_EQ(device->GetDeviceCaps(&deviceCaps), D3D_OK);
    EXPECT_EQ(deviceCaps.MaxTextureWidth, caps.MaxTextureWidth);
}

TEST_F(AdapterTest, FailedCreationLeavesNoDevice) {
    D3DPRESENT_PARAMETERS params = WindowedParameters(kWidth, kHeight);
    params.AutoDepthStencilFormat = D3DFMT_UNKNOWN;  // what windowed set-up leaves when no depth matched
    // A non-null start value shows that the failing call itself writes null, and does not just
    // leave the pointer as it was.
    IDirect3DDevice9* second = reinterpret_cast<IDirect3DDevice9*>(1);
    // Failure codes of an HRESULT are negative, so any error passes, whatever its exact code.
    EXPECT_LT(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &params, &second), 0);
    EXPECT_EQ(second, nullptr);
    // Rebuilt with a good depth format, so that the adapter index 3 is the one thing left to
    // refuse.
    params = WindowedParameters(kWidth, kHeight);
    EXPECT_LT(d3d->CreateDevice(3, D3DDEVTYPE_HAL, nullptr, 0, &params, &second), 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
}

// The hook is a plain function pointer and can capture nothing, so its answer and the version it
// was given pass through these two variables.
IDirect3D9* factoryResult = nullptr;
UINT factoryVersion = 0;
IDirect3D9* RecordingFactory(UINT sdkVersion) {
    factoryVersion = sdkVersion;
    return factoryResult;
}

TEST_F(AdapterTest, AnInstalledFactoryTakesOverCreation) {
    factoryResult = d3d;
    D3D9SetFactoryForTesting(RecordingFactory);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), d3d);
    EXPECT_EQ(factoryVersion, static_cast<UINT>(D3D_SDK_VERSION));
    D3D9SetFactoryForTesting(nullptr);
    // With the hook removed, creation makes an object of its own again. The test owns that one and
    // releases it, while d3d stays the fixture's to release.
    IDirect3D9* own = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, d3d);
    own->Release();
}

}  // namespace
