// Video mode and device: opening the window in a mode, creating the Direct3D
// device and the engine's device-bound resources, recording the device's
// capabilities, resetting an existing device to new parameters, and freeing
// everything again.
//
// Both initialisations have two paths, chosen by `adapter`: -1 means no
// device exists and the first-time path creates one; any other value means a
// device exists and it is reset with the new presentation parameters.
#include <SDL/SDL.h>
#include <SDL/SDL_syswm.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <D3D9Video.h>
#include <Process.h>

#include "EngineLocal.h"
#include "TextureContainer.h"
#include "VertexBufferList.h"

using namespace engine_detail;

namespace {

struct ModeSize {
    int width;
    int height;
};

// The exact size when listed; else the best one no larger: walking the list
// in order, a size is taken whenever its width or its height is larger than
// the best so far and its width is at most the requested width; else, when
// every listed size is wider than the request, the smallest of them. Only an
// empty list gives `fallback`: the walk never ends on a 0x0 screen, which
// would leave the engine drawing nothing and picking nothing.
template <typename NextSize>
ModeSize ChooseModeSize(int count, NextSize nextSize, int width, int height, ModeSize fallback) {
    ModeSize best = {0, 0};
    ModeSize smallestLarger = {0, 0};
    for (int i = 0; i < count; ++i) {
        const ModeSize size = nextSize(i);
        if (size.width <= 0 || size.height <= 0) continue;
        if (size.width == width && size.height == height) return size;
        if (size.width <= width) {
            if (size.width > best.width || size.height > best.height) best = size;
        } else if (smallestLarger.width == 0 || size.width < smallestLarger.width ||
                   (size.width == smallestLarger.width && size.height < smallestLarger.height)) {
            smallestLarger = size;
        }
    }
    if (best.width > 0) return best;
    if (smallestLarger.width > 0) return smallestLarger;
    return fallback;
}

// SDL's full-screen sizes as the rendering layer lists them for its adapter
// ("any size" and "no mode" already turned into sizes), so that the window
// SDL opens and the mode the adapter walk takes are the same size.
ModeSize ChooseSdlModeSize(int width, int height) {
    const std::vector<D3D9ModeSize> sizes = D3D9FullscreenSizes();
    return ChooseModeSize(
        static_cast<int>(sizes.size()),
        [&sizes](int i) {
            return ModeSize{sizes[i].width, sizes[i].height};
        },
        width, height, ModeSize{width, height});
}

HWND WindowHandle() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0) return nullptr;
#if defined(SDL_VIDEO_DRIVER_X11)
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(info.info.x11.window));
#else
    return nullptr;
#endif
}

const D3DFORMAT kWindowedStencilDepths[] = {D3DFMT_D24S8};
const D3DFORMAT kWindowedDepths[] = {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16};
const D3DFORMAT kFull16StencilDepths[] = {D3DFMT_D24S8, D3DFMT_D15S1};
const D3DFORMAT kFull16Depths[] = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32};
const D3DFORMAT kFull32StencilDepths[] = {D3DFMT_D24S8};
const D3DFORMAT kFull32Depths[] = {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16};
const D3DFORMAT kTargetDepths[] = {D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16};
const D3DFORMAT kWindowedTargetFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8};
const D3DFORMAT kFullscreenTargetFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R8G8B8};
const D3DFORMAT kBasicTextureFormats[] = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4};

const int kBasicBufferSize = 20000;
const int kBasicTextureSide = 16;

template <typename T, int N> constexpr int CountOf(const T (&)[N]) { return N; }

D3DVIEWPORT9 SquareViewport(int size) {
    D3DVIEWPORT9 viewport = {};
    viewport.Width = static_cast<DWORD>(size);
    viewport.Height = static_cast<DWORD>(size);
    viewport.MinZ = 0.0f;
    viewport.MaxZ = 1.0f;
    return viewport;
}

void EmptyTextureContainer(TextureContainer* container) {
    if (!container) return;
    container->FreeGroup();
    container->DropSlotTable();
    container->Clear();
}

// A full-screen window takes the pointer, and SDL's mode set waits for as
// long as another program holds it, where neither a word nor a termination
// request reaches the player. The wait happens here instead: it says why
// once, and false ends it on a termination request.
bool WaitForThePointer() {
    bool said = false;
    while (D3D9PointerHeldElsewhere()) {
        if (TerminationRequested()) return false;
        if (!said) std::fputs("Another program holds the pointer: the game waits for it to open full screen\n", stderr);
        said = true;
        SDL_Delay(100);
    }
    return true;
}

}  // namespace

// ---- Shared steps ------------------------------------------------------------

void Engine3D::ChooseAdapter(int colourMode) {
    adapter = 0;
    const UINT count = d3d->GetAdapterCount();
    if (count < 2) return;
    const D3DFORMAT formats16[] = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    const D3DFORMAT formats32[] = {D3DFMT_X8R8G8B8};
    const D3DFORMAT* formats = colourMode == 1 ? formats16 : formats32;
    const int formatCount = colourMode == 1 ? 2 : 1;
    for (UINT i = 0; i < count; ++i) {
        for (int f = 0; f < formatCount; ++f) {
            if (SUCCEEDED(d3d->CheckDeviceType(i, D3DDEVTYPE_HAL, formats[f], formats[f], FALSE))) {
                adapter = static_cast<int>(i);
                return;
            }
        }
    }
}

// The first depth format that CheckDepthStencilMatch accepts: the stencil
// formats first while stencilInUse is set (it stays set only when one of them
// is taken), then the plain ones. D3DFMT_UNKNOWN when none matches.
D3DFORMAT Engine3D::ChooseDepthFormat(UINT adapterIndex, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                                      const D3DFORMAT* withStencil, int withStencilCount, const D3DFORMAT* plain,
                                      int plainCount) {
    if (stencilInUse) {
        for (int i = 0; i < withStencilCount; ++i) {
            if (SUCCEEDED(d3d->CheckDepthStencilMatch(adapterIndex, D3DDEVTYPE_HAL, adapterFormat, backBufferFormat,
                                                      withStencil[i])))
                return withStencil[i];
        }
    }
    stencilInUse = 0;
    for (int i = 0; i < plainCount; ++i) {
        if (SUCCEEDED(
                d3d->CheckDepthStencilMatch(adapterIndex, D3DDEVTYPE_HAL, adapterFormat, backBufferFormat, plain[i])))
            return plain[i];
    }
    return D3DFMT_UNKNOWN;
}

void Engine3D::ReadCapabilities(D3DCAPS9& deviceCaps, bool windowed) {
    *VarSlot(EngineVarName::LargestTexture) = static_cast<int>(deviceCaps.MaxTextureWidth);
    EngineCaps::multiTexture = deviceCaps.MaxSimultaneousTextures > 1;
    EngineCaps::dot3 = (deviceCaps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3) != 0;
    EngineCaps::pixelShader14 = deviceCaps.PixelShaderVersion >= D3DPS_VERSION(1, 4);
    if (deviceCaps.PixelShaderVersion >= D3DPS_VERSION(2, 0)) *VarSlot(EngineVarName::PixelShaders20) = 1;
    if (windowed && (deviceCaps.StencilCaps & D3DSTENCILCAPS_TWOSIDED)) *VarSlot(EngineVarName::TwoSidedStencil) = 1;

    const EngineVar* allowShaders = FindVar(EngineVarName::VertexShadersAllowed);
    if (!allowShaders || allowShaders->value != 0) {
        EngineCaps::vertexShaders = 1;
        *VarSlot(EngineVarName::VertexShadersUsed) = 1;
        if (D3DSHADER_VERSION_MAJOR(deviceCaps.VertexShaderVersion) < 2) {
            EngineCaps::vertexShaders = 0;
            *VarSlot(EngineVarName::VertexShadersUsed) = 0;
        }
    } else {
        EngineCaps::vertexShaders = 0;
        if (!windowed) *VarSlot(EngineVarName::VertexShadersUsed) = 0;
    }
    *VarSlot(EngineVarName::LodBias) = (deviceCaps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS) ? 1 : 0;
}

// The first-time steps after the presentation parameters: textures emptied,
// capabilities, device creation on the chosen adapter (a "PerfHUD" adapter
// with the reference rasteriser), the small buffers, the basic resources and
// the light slots cleared. On failure nothing is left behind, so that a
// retry runs the first-time path again.
bool Engine3D::CreateDeviceFirstTime(bool windowed) {
    EmptyTextureContainer(textures);

    D3DCAPS9 fullscreenCaps = {};
    D3DCAPS9& deviceCaps = windowed ? caps : fullscreenCaps;
    d3d->GetDeviceCaps(static_cast<UINT>(adapter), D3DDEVTYPE_HAL, &deviceCaps);
    ReadCapabilities(deviceCaps, windowed);

    UINT deviceAdapter = 0;
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    const UINT count = d3d->GetAdapterCount();
    for (UINT i = 0; i < count; ++i) {
        D3DADAPTER_IDENTIFIER9 identifier = {};
        d3d->GetAdapterIdentifier(i, 0, &identifier);
        identifier.Description[sizeof identifier.Description - 1] = '\0';
        if (std::strstr(identifier.Description, "PerfHUD")) {
            deviceAdapter = i;
            deviceType = D3DDEVTYPE_REF;
            break;
        }
    }
    IDirect3DDevice9* created = nullptr;
    if (FAILED(d3d->CreateDevice(deviceAdapter, deviceType, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &presentParams,
                                 &created)) ||
        !created) {
        ReleaseAndNull(d3d);
        adapter = -1;
        return false;
    }
    device = created;
    VertexBuffer::defaultDevice = device;
    device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DPOOL_MANAGED, &vb,
                               nullptr);
    device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &vbShadow,
                               nullptr);
    CreateBasicResources();
    std::memset(lightDefined, 0, sizeof lightDefined);
    return true;
}

void Engine3D::ReleaseEffectsOnLost() {
    if (envMapEffectsCreated) {
        for (ID3DXEffect* effect : envMapEffects)
            if (effect) effect->OnLostDevice();
    }
    for (ID3DXEffect* effect : effects)
        if (effect) effect->OnLostDevice();
}

void Engine3D::ResetEffects() {
    if (envMapEffectsCreated) {
        for (ID3DXEffect* effect : envMapEffects)
            if (effect) effect->OnResetDevice();
    }
    for (ID3DXEffect* effect : effects)
        if (effect) effect->OnResetDevice();
}

void Engine3D::ReleaseRenderTargets() {
    for (int i = 0; i < kRenderTargets; ++i) {
        ReleaseAndNull(targetTexture[i]);
        ReleaseAndNull(targetSurface[i]);
        ReleaseAndNull(targetDepth[i]);
    }
}

// Makes every target below targetCount with targetFormat; any failure
// switches render to texture off and releases what was made, so either every
// target exists or none does.
bool Engine3D::CreateTargetObjects() {
    const int count = targetCount < kRenderTargets ? targetCount : kRenderTargets;
    for (int i = 0; i < count && renderToTexture; ++i) {
        const int size = targetSize[i];
        if (FAILED(device->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, targetFormat, D3DPOOL_DEFAULT,
                                         &targetTexture[i], nullptr)) ||
            !targetTexture[i]) {
            renderToTexture = 0;
            break;
        }
        if (FAILED(targetTexture[i]->GetSurfaceLevel(0, &targetSurface[i])) || !targetSurface[i]) {
            renderToTexture = 0;
            break;
        }
        targetDepthFormat = D3DFMT_UNKNOWN;
        for (D3DFORMAT depth : kTargetDepths) {
            if (SUCCEEDED(d3d->CheckDepthStencilMatch(static_cast<UINT>(adapter), D3DDEVTYPE_HAL, displayFormat,
                                                      targetFormat, depth))) {
                targetDepthFormat = depth;
                break;
            }
        }
        if (FAILED(device->CreateDepthStencilSurface(size, size, targetDepthFormat, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                     &targetDepth[i], nullptr)) ||
            !targetDepth[i]) {
            renderToTexture = 0;
            break;
        }
        targetViewport[i] = SquareViewport(size);
    }
    if (!renderToTexture) ReleaseRenderTargets();
    return renderToTexture != 0;
}

bool Engine3D::CreateRenderTargets(const D3DFORMAT* formats, int formatCount) {
    bool found = false;
    for (int i = 0; i < formatCount && !found; ++i) {
        if (SUCCEEDED(d3d->CheckDeviceFormat(static_cast<UINT>(adapter), D3DDEVTYPE_HAL, displayFormat,
                                             D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, formats[i]))) {
            targetFormat = formats[i];
            found = true;
        }
    }
    if (!found) {
        renderToTexture = 0;
        return false;
    }
    for (int i = 0; i < kRenderTargets; ++i) {
        targetTexture[i] = nullptr;
        targetSurface[i] = nullptr;
        targetDepth[i] = nullptr;
    }
    return CreateTargetObjects();
}

// Each target is cleared once with depth on, then drawing returns to the
// back buffer.
void Engine3D::ClearRenderTargetsOnce() {
    if (!renderToTexture) return;
    for (int i = 0; i < targetCount && i < kRenderTargets; ++i) {
        SetState(EngineState::RenderTarget, StateValue::FirstTarget + i);
        SetState(EngineState::Depth, StateValue::On);
        Clear();
    }
    SetState(EngineState::RenderTarget, kBackBufferTarget);
}

// The reset of an existing device by a video initialisation. Returns false,
// with the registry and every buffer left as they are, when the device does
// not take the reset (it is still lost): a later reset restores them.
bool Engine3D::ResetExistingDevice() {
    VertexBufferList::LoseDevice(device);
    if (EngineCaps::vertexShaders) VertexBufferList::ReleaseDevice(device);
    ReleaseAndNull(backBuffer);
    if (renderToTexture) ReleaseRenderTargets();
    ReleaseEffectsOnLost();
    if (FAILED(device->Reset(&presentParams))) return false;
    if (EngineCaps::vertexShaders) VertexBufferList::RestoreDevice(device);
    VertexBufferList::ResetDevice(device);
    ResetEffects();
    ReapplyLights();
    return true;
}

void Engine3D::FinishVideoInit() {
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    for (DWORD sampler = 0; sampler < 2; ++sampler) {
        device->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    }
    renderTarget = kBackBufferTarget;
}

// ---- Windowed -------------------------------------------------------------------

bool Engine3D::InitVideoWindowed(int requestedWidth, int requestedHeight, int colourMode) {
    if (!VertexBuffer::defaultEngine) VertexBuffer::defaultEngine = this;
    const int mode = colourMode == 1 ? 1 : 2;
    const bool firstTime = adapter == -1;

    if (!D3D9SetVideoMode(requestedWidth, requestedHeight, mode == 1 ? 16 : 24, 0)) return false;
    window = WindowHandle();
    width = requestedWidth;
    height = requestedHeight;

    if (firstTime) {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d) return false;
        ChooseAdapter(mode);
    }

    presentParams = D3DPRESENT_PARAMETERS();
    presentParams.Windowed = TRUE;
    presentParams.SwapEffect = D3DSWAPEFFECT_FLIP;
    presentParams.EnableAutoDepthStencil = TRUE;
    D3DDISPLAYMODE desktop = {};
    if (FAILED(d3d->GetAdapterDisplayMode(0, &desktop))) {
        if (firstTime) {
            ReleaseAndNull(d3d);
            adapter = -1;
        }
        return false;
    }
    presentParams.BackBufferFormat = desktop.Format;
    displayFormat = desktop.Format;
    presentParams.AutoDepthStencilFormat =
        ChooseDepthFormat(0, desktop.Format, desktop.Format, kWindowedStencilDepths, CountOf(kWindowedStencilDepths),
                          kWindowedDepths, CountOf(kWindowedDepths));
    presentParams.BackBufferWidth = static_cast<UINT>(width);
    presentParams.BackBufferHeight = static_cast<UINT>(height);
    presentParams.BackBufferCount = 1;
    presentParams.hDeviceWindow = window;
    presentParams.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    presentParams.PresentationInterval = D3DPRESENT_INTERVAL_ONE;

    if (firstTime) {
        if (!CreateDeviceFirstTime(true)) return false;
    } else {
        if (device->TestCooperativeLevel() != D3D_OK) return false;
        if (!ResetExistingDevice()) return false;
    }

    device->GetViewport(&viewport);
    if (renderToTexture) CreateRenderTargets(kWindowedTargetFormats, CountOf(kWindowedTargetFormats));
    FinishVideoInit();
    return true;
}

// ---- Full screen ---------------------------------------------------------------

bool Engine3D::InitVideoFullscreen(int requestedWidth, int requestedHeight, int colourMode) {
    if (!VertexBuffer::defaultEngine) VertexBuffer::defaultEngine = this;
    int mode = colourMode == 1 ? 1 : 2;
    const bool firstTime = adapter == -1;

    const ModeSize sdlSize = ChooseSdlModeSize(requestedWidth, requestedHeight);
    if (!WaitForThePointer()) return false;
    if (!D3D9SetVideoMode(sdlSize.width, sdlSize.height, mode == 1 ? 16 : 24, SDL_FULLSCREEN)) return false;
    window = WindowHandle();

    for (LightRecord& light : lights) light.enabled = 0;

    if (firstTime) {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d) return false;
    }

    const int modeCount = static_cast<int>(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8));
    ModeSize size = ChooseModeSize(
        modeCount,
        [this](int i) {
            D3DDISPLAYMODE displayMode = {};
            d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, static_cast<UINT>(i), &displayMode);
            return ModeSize{static_cast<int>(displayMode.Width), static_cast<int>(displayMode.Height)};
        },
        requestedWidth, requestedHeight, ModeSize{0, 0});
    // An adapter that lists no mode runs at the desktop's size, or at the
    // window's when even that is unknown.
    if (size.width == 0) {
        D3DDISPLAYMODE desktop = {};
        if (SUCCEEDED(d3d->GetAdapterDisplayMode(0, &desktop)) && desktop.Width > 0 && desktop.Height > 0)
            size = ModeSize{static_cast<int>(desktop.Width), static_cast<int>(desktop.Height)};
        else
            size = sdlSize;
    }
    width = size.width;
    height = size.height;

    if (firstTime) ChooseAdapter(mode);
    const UINT adapterIndex = static_cast<UINT>(adapter);

    if (mode == 2 &&
        FAILED(d3d->CheckDeviceType(adapterIndex, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE)))
        mode = 1;
    D3DFORMAT backBufferFormat = D3DFMT_X8R8G8B8;
    D3DFORMAT depth;
    if (mode == 1) {
        backBufferFormat =
            SUCCEEDED(d3d->CheckDeviceType(adapterIndex, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE))
                ? D3DFMT_R5G6B5
                : D3DFMT_X1R5G5B5;
        depth = ChooseDepthFormat(adapterIndex, backBufferFormat, backBufferFormat, kFull16StencilDepths,
                                  CountOf(kFull16StencilDepths), kFull16Depths, CountOf(kFull16Depths));
    } else {
        depth = ChooseDepthFormat(adapterIndex, backBufferFormat, backBufferFormat, kFull32StencilDepths,
                                  CountOf(kFull32StencilDepths), kFull32Depths, CountOf(kFull32Depths));
    }
    ModeFormats& formats = modeFormats[mode - 1];
    formats.backBuffer = backBufferFormat;
    if (depth != D3DFMT_UNKNOWN) formats.depth = depth;

    presentParams = D3DPRESENT_PARAMETERS();
    presentParams.Windowed = FALSE;
    presentParams.SwapEffect = D3DSWAPEFFECT_FLIP;
    presentParams.EnableAutoDepthStencil = TRUE;
    presentParams.BackBufferFormat = formats.backBuffer;
    presentParams.AutoDepthStencilFormat = formats.depth;
    displayFormat = formats.backBuffer;
    presentParams.BackBufferWidth = static_cast<UINT>(width);
    presentParams.BackBufferHeight = static_cast<UINT>(height);
    presentParams.BackBufferCount = 1;
    presentParams.hDeviceWindow = window;
    presentParams.FullScreen_RefreshRateInHz = 0;
    presentParams.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    switch (GetVar(EngineVarName::PresentInterval)) {
    case 1:
        presentParams.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        break;
    case 2:
        presentParams.PresentationInterval = D3DPRESENT_INTERVAL_TWO;
        break;
    case 3:
        presentParams.PresentationInterval = D3DPRESENT_INTERVAL_THREE;
        break;
    default:
        presentParams.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        break;
    }
    viewport = D3DVIEWPORT9();
    viewport.Width = static_cast<DWORD>(width);
    viewport.Height = static_cast<DWORD>(height);
    viewport.MinZ = 0.0f;
    viewport.MaxZ = 1.0f;

    if (firstTime) {
        if (!CreateDeviceFirstTime(false)) return false;
    } else {
        if (!ResetExistingDevice()) return false;
    }

    if (renderToTexture) {
        const int maxSize = GetVar(EngineVarName::LargestTexture);
        for (int i = 0; i < targetCount && i < kRenderTargets; ++i)
            if (targetSize[i] > maxSize) targetSize[i] = maxSize;
        CreateRenderTargets(kFullscreenTargetFormats, CountOf(kFullscreenTargetFormats));
    }

    FinishVideoInit();
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    renderTarget = kBackBufferTarget;
    Clear();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    ClearRenderTargetsOnce();
    return true;
}

// ---- Basic resources and shut-down -------------------------------------------

void Engine3D::CreateBasicResources() {
    if (!targetSizesSet) {
        targetSize[0] = defaultTargetSize / 2;
        for (int i = 1; i < kRenderTargets; ++i) targetSize[i] = defaultTargetSize;
        targetSizesSet = 1;
    }
    const int maxSize = GetVar(EngineVarName::LargestTexture);
    for (int& size : targetSize)
        if (size > maxSize) size = maxSize;

    static const struct {
        int buffer;
        uint32_t flags;
    } kBuffers[] = {{1, 0x83}, {2, 0x87}, {0, 3}, {3, 0x687}};
    for (const auto& entry : kBuffers) {
        basicBuffers[entry.buffer].flags = entry.flags;
        basicBuffers[entry.buffer].CreateWithFrames(kBasicBufferSize, kBasicBufferSize, 0);
    }

    // Two 16x16 textures of one colour in a 16-bit format; rows start at the
    // row pitch rounded down to an even byte count.
    IDirect3DTexture9** basicTextures[2] = {&blackTexture, &whiteTexture};
    const unsigned char fill[2] = {0x00, 0xFF};
    for (int t = 0; t < std::ssize(basicTextures); ++t) {
        IDirect3DTexture9*& texture = *basicTextures[t];
        for (D3DFORMAT format : kBasicTextureFormats) {
            if (SUCCEEDED(device->CreateTexture(kBasicTextureSide, kBasicTextureSide, 1, 0, format, D3DPOOL_MANAGED,
                                                &texture, nullptr)) &&
                texture)
                break;
            texture = nullptr;
        }
        if (!texture) continue;
        D3DLOCKED_RECT locked = {};
        if (FAILED(texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits) continue;
        const int rowBytes = kBasicTextureSide * 2;
        const int pitch = locked.Pitch & ~1;
        if (pitch >= rowBytes) {
            for (int row = 0; row < kBasicTextureSide; ++row)
                std::memset(static_cast<unsigned char*>(locked.pBits) + row * pitch, fill[t], rowBytes);
        }
        texture->UnlockRect(0);
    }
}

void Engine3D::FreeVideo() {
    // A screenshot still being written is finished before the game goes.
    FinishScreenshots();
    for (int i = kBasicBuffers - 1; i >= 0; --i) basicBuffers[i].Release();
    ReleaseAndNull(blackTexture);
    ReleaseAndNull(whiteTexture);
    if (device) {
        VertexBufferList::ReleaseDevice(device);
        VertexBufferList::RemoveDevice(device);
    }
    if (envMapEffectsCreated) {
        for (ID3DXEffect*& effect : envMapEffects) ReleaseAndNull(effect);
    }
    for (ID3DXEffect*& effect : effects) ReleaseAndNull(effect);
    envMapEffects[0] = envMapEffects[1] = nullptr;
    envMapEffectsCreated = 0;
    // The current effects point into the released ones.
    currentEffects[0] = currentEffects[1] = nullptr;

    FreeLightmaps();
    if (textures) textures->FreeGroup();
    ReleaseAndNull(vb);
    ReleaseAndNull(vbShadow);
    ReleaseAndNull(backBuffer);
    if (renderToTexture) ReleaseRenderTargets();

    if (VertexBuffer::defaultDevice == device) VertexBuffer::defaultDevice = nullptr;
    ReleaseAndNull(device);
    ReleaseAndNull(d3d);
    adapter = -1;
}
