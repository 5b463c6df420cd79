// The Direct3D object of the OpenGL layer: one adapter, the modes SDL
// reports, checks and capabilities from what the OpenGL context offers.
#include "GlDevice.h"
#include "ShaderTranslate.h"

#include <D3D9Testing.h>
#include <D3D9Video.h>

#include <SDL/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kestrane::d3d9 {

// Answers Direct3D 9 adapter queries out of live SDL and OpenGL state and creates the device that
// draws. Apart from its reference count the adapter object holds nothing: desktop size, context
// limits and mode list are read again on each query, so answers can change once a window and its
// context exist. Mode counting and enumeration share one size list, and device creation applies
// the same format predicates as the check methods. The two globals here let other code replace the
// SDL mode list and lower the reported capabilities. CreateDevice succeeds only while there is a
// valid OpenGL context, so the SDL window has to be opened first.
SDL_Rect** (*listModesInstead)(SDL_PixelFormat*, Uint32) = nullptr;
// These limits can only take away from what the context offers: the flags are combined with AND or
// clear a bit, and the stage count goes through a minimum. They are read at each query, so a
// change does not reach a D3DCAPS9 that was filled earlier.
D3D9CapsLimits capsLimits;

namespace {
// Sizes offered when SDL answers that any size will do.
constexpr std::pair<int, int> kCommonSizes[] = {{1920, 1200}, {1920, 1080}, {1680, 1050}, {1600, 1200}, {1600, 900},
                                                {1440, 900},  {1400, 1050}, {1280, 1024}, {1280, 960},  {1280, 800},
                                                {1280, 720},  {1152, 864},  {1024, 768},  {800, 600},   {640, 480}};

// The replacement is asked before SDL's state is looked at, so it works without the video
// subsystem. SDL_ListModes needs that subsystem, and the null returned when it is not running is
// also SDL's own answer for "no modes"; the caller handles both alike.
SDL_Rect** ListModes(SDL_PixelFormat* format, Uint32 flags) {
    if (listModesInstead) return listModesInstead(format, flags);
    return SDL_WasInit(SDL_INIT_VIDEO) ? SDL_ListModes(format, flags) : nullptr;
}

// A display mode has no alpha channel, so A8R8G8B8 is missing here and appears only among the
// render target formats below.
bool IsDisplayFormat(D3DFORMAT format) { return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5; }

bool IsRenderTargetFormat(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5;
}

// Only a depth of exactly 16 gives R5G6B5; 24, 32 or an unknown depth gives X8R8G8B8. The result
// therefore always passes IsDisplayFormat.
D3DFORMAT DesktopFormat() {
    const int bpp = Desktop().bitsPerPixel;
    return bpp == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
}

// A depth-stencil format the context's depth buffer (24-bit depth, 8-bit
// stencil when SDL got what it asked for) can stand for.
bool DepthFormatAvailable(D3DFORMAT format) {
    const GlContextInfo& info = ContextInfo();
    const int depth = DepthBits(format);
    const int stencil = StencilBits(format);
    // These are refused whatever the context has: formats with no depth bits, those deeper than 24
    // bits, and 15-bit depth.
    if (depth == 0 || depth > 24 || depth == 15) return false;
    // Both have 24 depth bits and would pass the line above. They are refused by name because a
    // 4-bit stencil and a floating-point depth are not what a 24-bit depth, 8-bit stencil buffer
    // stores.
    if (format == D3DFMT_D24X4S4 || format == D3DFMT_D24FS8) return false;
    // The buffer may be larger than asked for, never smaller. With 24 depth and 0 stencil bits,
    // D16 and D24X8 pass while D24S8 fails on its 8 stencil bits.
    return depth <= info.depthBits && stencil <= info.stencilBits;
}

// The full-screen sizes (D3D9FullscreenSizes) as the adapter enumerates them.
std::vector<std::pair<int, int>> ModeSizes() {
    std::vector<std::pair<int, int>> sizes;
    for (const D3D9ModeSize& size : D3D9FullscreenSizes()) sizes.emplace_back(size.width, size.height);
    return sizes;
}

// Lives on the heap and deletes itself when the last reference is released, so it must not be
// placed on the stack or deleted by a caller.
class GlDirect3D final : public IDirect3D9 {
public:
    ULONG AddRef() override { return refs_.AddRefCount(); }
    ULONG Release() override {
        // The count is kept in a local because refs_ is gone once the object has deleted itself.
        const ULONG count = refs_.ReleaseCount();
        if (count == 0) delete this;
        return count;
    }

    UINT GetAdapterCount() override { return 1; }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override {
        if (adapter != 0 || !identifier) return D3DERR_INVALIDCALL;
        *identifier = {};
        std::snprintf(identifier->Driver, sizeof identifier->Driver, "kestrane-opengl");
        // Without a valid context the description stays just "OpenGL". glGetString needs a current
        // context and can return null, hence the two tests before the renderer name is appended.
        std::string description = "OpenGL";
        if (ContextInfo().valid) {
            if (const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER)))
                description += std::string(" ") + renderer;
        }
        // The engine takes an adapter whose description names a performance
        // tool as a reference device: this one never is.
        for (size_t at; (at = description.find("PerfHUD")) != std::string::npos;) description.erase(at, 7);
        // Passing the text through "%s" keeps a percent sign in the renderer name from being read
        // as a format directive. A long name is cut to the field size and still terminated.
        std::snprintf(identifier->Description, sizeof identifier->Description, "%s", description.c_str());
        std::snprintf(identifier->DeviceName, sizeof identifier->DeviceName, "DISPLAY0");
        return D3D_OK;
    }

    // There is no error code in this return type, so a wrong adapter or format is reported as zero
    // modes. Both display formats get the same count.
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        if (adapter != 0 || !IsDisplayFormat(format)) return 0;
        return static_cast<UINT>(ModeSizes().size());
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override {
        if (adapter != 0 || !displayMode) return D3DERR_INVALIDCALL;
        if (!IsDisplayFormat(format)) return D3DERR_NOTAVAILABLE;
        // The list is built anew for each call, so an index is valid only against the sizes
        // current at that moment. A caller looping up to an earlier GetAdapterModeCount can still
        // get D3DERR_INVALIDCALL if the list has become shorter.
        const auto sizes = ModeSizes();
        if (mode >= sizes.size()) return D3DERR_INVALIDCALL;
        displayMode->Width = static_cast<UINT>(sizes[mode].first);
        displayMode->Height = static_cast<UINT>(sizes[mode].second);
        // Zero stands for the adapter's default rate in Direct3D; the SDL mode list carries sizes
        // only.
        displayMode->RefreshRate = 0;
        displayMode->Format = format;
        return D3D_OK;
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override {
        if (adapter != 0 || !displayMode) return D3DERR_INVALIDCALL;
        const DesktopMode desktop = Desktop();
        // An unknown desktop size is reported as unavailable here, whereas D3D9FullscreenSizes
        // substitutes 640x480 for it.
        if (desktop.width <= 0 || desktop.height <= 0) return D3DERR_NOTAVAILABLE;
        displayMode->Width = static_cast<UINT>(desktop.width);
        displayMode->Height = static_cast<UINT>(desktop.height);
        displayMode->RefreshRate = 0;
        displayMode->Format = DesktopFormat();
        return D3D_OK;
    }

    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override {
        if (adapter != 0) return D3DERR_INVALIDCALL;
        if (deviceType != D3DDEVTYPE_HAL && deviceType != D3DDEVTYPE_REF) return D3DERR_NOTAVAILABLE;
        if (!IsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
        // An unknown back buffer format means "use the display's format", which Direct3D allows
        // for windowed devices only.
        if (backBufferFormat == D3DFMT_UNKNOWN) return windowed ? D3D_OK : D3DERR_INVALIDCALL;
        // The back buffer must equal the display format, except that an X8R8G8B8 display also
        // takes A8R8G8B8, which has the same colour layout plus alpha. An R5G6B5 display takes
        // only R5G6B5.
        const bool matches = backBufferFormat == adapterFormat ||
                             (adapterFormat == D3DFMT_X8R8G8B8 && backBufferFormat == D3DFMT_A8R8G8B8);
        return matches ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override {
        if (adapter != 0) return D3DERR_INVALIDCALL;
        if (!IsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
        switch (resourceType) {
        case D3DRTYPE_SURFACE:
        case D3DRTYPE_TEXTURE:
            // The usage bits are tested in this order and the first one found decides, so mipmap
            // generation is refused even when combined with render target usage.
            if (usage & D3DUSAGE_AUTOGENMIPMAP) return D3DERR_NOTAVAILABLE;
            if (usage & D3DUSAGE_DEPTHSTENCIL) return DepthFormatAvailable(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
            // Narrower than IsRenderTargetFormat: R5G6B5 is accepted as a back buffer but not as a
            // render target surface or texture.
            if (usage & D3DUSAGE_RENDERTARGET)
                return (checkFormat == D3DFMT_A8R8G8B8 || checkFormat == D3DFMT_X8R8G8B8) ? D3D_OK
                                                                                          : D3DERR_NOTAVAILABLE;
            return FindTextureFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        case D3DRTYPE_VERTEXBUFFER:
            return checkFormat == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
        case D3DRTYPE_INDEXBUFFER:
            return (checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32) ? D3D_OK : D3DERR_NOTAVAILABLE;
        // Cube and volume textures end up here, in line with TextureCaps, which sets no cube or
        // volume bits.
        default:
            return D3DERR_NOTAVAILABLE;
        }
    }

    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthStencilFormat) override {
        if (adapter != 0) return D3DERR_INVALIDCALL;
        if (!IsDisplayFormat(adapterFormat) || !IsRenderTargetFormat(renderTargetFormat)) return D3DERR_NOTAVAILABLE;
        // Colour and depth are judged separately, with no rule about pairing their sizes: R5G6B5
        // goes with D24S8 whenever the context has 24 depth and 8 stencil bits.
        return DepthFormatAvailable(depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override {
        if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
        FillCaps(deviceType, caps);
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD,
                         D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice9** device) override {
        // The out pointer is the first thing checked because it is cleared before the remaining
        // tests, so each failure after this one leaves the caller with a null device.
        if (!device) return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (adapter != 0 || !presentationParameters) return D3DERR_INVALIDCALL;
        if (deviceType != D3DDEVTYPE_HAL && deviceType != D3DDEVTYPE_REF) return D3DERR_NOTAVAILABLE;
        // The device draws on the window SDL opened with SDL_OPENGL.
        if (!ContextInfo().valid) return D3DERR_NOTAVAILABLE;
        // Defaults are filled in on a copy. A refused call leaves the caller's structure
        // untouched, and a successful one writes back the values the device was really given.
        D3DPRESENT_PARAMETERS params = *presentationParameters;
        // Only a windowed device gets the desktop's format. A full-screen request with an unknown
        // format stays unknown and is refused by the next test.
        if (params.BackBufferFormat == D3DFMT_UNKNOWN && params.Windowed) params.BackBufferFormat = DesktopFormat();
        if (!IsRenderTargetFormat(params.BackBufferFormat)) return D3DERR_INVALIDCALL;
        if (params.EnableAutoDepthStencil && !DepthFormatAvailable(params.AutoDepthStencilFormat))
            return D3DERR_INVALIDCALL;
        // Each zero dimension is taken from the SDL surface on its own: a request of 1024x0 on a
        // 1280x720 surface becomes 1024x720.
        if (params.BackBufferWidth == 0 || params.BackBufferHeight == 0) {
            const SDL_Surface* screen = SDL_GetVideoSurface();
            if (!screen) return D3DERR_INVALIDCALL;
            if (params.BackBufferWidth == 0) params.BackBufferWidth = static_cast<UINT>(screen->w);
            if (params.BackBufferHeight == 0) params.BackBufferHeight = static_cast<UINT>(screen->h);
        }
        // Direct3D treats a request for zero back buffers as one.
        if (params.BackBufferCount == 0) params.BackBufferCount = 1;
        *presentationParameters = params;
        *device = new GlDevice(this, focusWindow, params);
        return D3D_OK;
    }

private:
    // The structure is cleared first, so a capability not set below reads as absent. The device
    // type is only echoed and changes no other field.
    static void FillCaps(D3DDEVTYPE deviceType, D3DCAPS9* caps) {
        const GlContextInfo& info = ContextInfo();
        *caps = {};
        caps->DeviceType = deviceType;
        caps->AdapterOrdinal = 0;
        caps->Caps2 = D3DCAPS2_DYNAMICTEXTURES;
        caps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE |
                                      D3DPRESENT_INTERVAL_TWO | D3DPRESENT_INTERVAL_THREE | D3DPRESENT_INTERVAL_FOUR;
        caps->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                        D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_DRAWPRIMITIVES2 |
                        D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION;
        caps->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                                  D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPTLVERTS |
                                  D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_SEPARATEALPHABLEND;
        caps->RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
                           D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ZFOG |
                           D3DPRASTERCAPS_COLORPERSPECTIVE | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS |
                           D3DPRASTERCAPS_DEPTHBIAS;
        const DWORD allCompares = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_LESSEQUAL |
                                  D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL | D3DPCMPCAPS_GREATEREQUAL |
                                  D3DPCMPCAPS_ALWAYS;
        caps->ZCmpCaps = allCompares;
        caps->AlphaCmpCaps = allCompares;
        const DWORD allBlends = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR |
                                D3DPBLENDCAPS_INVSRCCOLOR | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA |
                                D3DPBLENDCAPS_DESTALPHA | D3DPBLENDCAPS_INVDESTALPHA | D3DPBLENDCAPS_DESTCOLOR |
                                D3DPBLENDCAPS_INVDESTCOLOR | D3DPBLENDCAPS_SRCALPHASAT | D3DPBLENDCAPS_BOTHSRCALPHA |
                                D3DPBLENDCAPS_BOTHINVSRCALPHA | D3DPBLENDCAPS_BLENDFACTOR;
        caps->SrcBlendCaps = allBlends;
        caps->DestBlendCaps = allBlends;
        caps->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                          D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
        // Texture transforms are not applied, so projected coordinates are
        // not offered; filtering is point or linear (no anisotropy).
        caps->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
        caps->TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                                  D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
        caps->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                                   D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV |
                                   D3DPTADDRESSCAPS_MIRRORONCE;
        caps->LineCaps =
            D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP | D3DLINECAPS_ANTIALIAS;
        caps->MaxTextureWidth = static_cast<DWORD>(info.maxTextureSize);
        caps->MaxTextureHeight = static_cast<DWORD>(info.maxTextureSize);
        caps->MaxTextureRepeat = 8192;
        // Equal to the largest side, so a texture of maximum width and height 1 is allowed.
        caps->MaxTextureAspectRatio = static_cast<DWORD>(info.maxTextureSize);
        caps->MaxAnisotropy = 1;
        caps->MaxVertexW = 1e10f;
        caps->GuardBandLeft = -8192.0f;
        caps->GuardBandTop = -8192.0f;
        caps->GuardBandRight = 8192.0f;
        caps->GuardBandBottom = 8192.0f;
        caps->StencilCaps = info.stencilBits > 0
                                ? (D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE |
                                   D3DSTENCILCAPS_INCRSAT | D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT |
                                   D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR | D3DSTENCILCAPS_TWOSIDED)
                                : 0;
        // Clearing the bit is harmless when the context has no stencil and the whole mask is
        // already 0.
        if (!capsLimits.twoSidedStencil) caps->StencilCaps &= ~static_cast<DWORD>(D3DSTENCILCAPS_TWOSIDED);
        // The low bits of FVFCaps hold the number of texture coordinate sets a vertex may carry,
        // here 8.
        caps->FVFCaps = 8 | D3DFVFCAPS_DONOTSTRIPELEMENTS;
        // The texture-stage operations the combiner set-up expresses exactly.
        caps->TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                              D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X |
                              D3DTEXOPCAPS_ADD | D3DTEXOPCAPS_ADDSIGNED | D3DTEXOPCAPS_ADDSIGNED2X |
                              D3DTEXOPCAPS_SUBTRACT | D3DTEXOPCAPS_BLENDDIFFUSEALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHA |
                              D3DTEXOPCAPS_BLENDFACTORALPHA | D3DTEXOPCAPS_BLENDCURRENTALPHA |
                              D3DTEXOPCAPS_DOTPRODUCT3 | D3DTEXOPCAPS_LERP;
        if (!capsLimits.dotProduct3) caps->TextureOpCaps &= ~static_cast<DWORD>(D3DTEXOPCAPS_DOTPRODUCT3);
        const DWORD units = static_cast<DWORD>(TextureStagesRun());
        caps->MaxTextureBlendStages = units;
        caps->MaxSimultaneousTextures = units;
        caps->VertexProcessingCaps = D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                     D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER | D3DVTXPCAPS_TWEENING;
        caps->MaxActiveLights = 8;
        // Lights past the eighth, user clip planes and vertex blending by
        // matrices are not drawn (tweening is).
        caps->MaxUserClipPlanes = 0;
        caps->MaxVertexBlendMatrices = 0;
        caps->MaxPointSize = 64.0f;
        caps->MaxPrimitiveCount = 0xfffff;
        // A value above 0xffff is how Direct3D announces 32-bit indices, so this has to agree with
        // CheckDeviceFormat accepting D3DFMT_INDEX32.
        caps->MaxVertexIndex = 0xffffff;
        caps->MaxStreams = GlDevice::kStreams;
        caps->MaxStreamStride = 255;
        // The shaders the effect translator takes: vs.1.1 with its 96
        // constants, and ps.1.4 with its six samplers.
        const bool vertexShaders = info.glsl120 && capsLimits.vertexShaders;
        // Pixel shaders also depend on the sampler count, so a context with GLSL 1.20 but too few
        // samplers reports vertex shaders 1.1 and pixel shaders 0.0.
        const bool pixelShaders = info.glsl120 && capsLimits.pixelShaders && info.samplerUnits >= kPixelShaderSamplers;
        // Version 0.0 means no shader support, and the constant count and value range below drop
        // to zero along with it.
        caps->VertexShaderVersion = vertexShaders ? D3DVS_VERSION(1, 1) : D3DVS_VERSION(0, 0);
        caps->MaxVertexShaderConst = vertexShaders ? kVertexConstants : 0;
        caps->PixelShaderVersion = pixelShaders ? D3DPS_VERSION(1, 4) : D3DPS_VERSION(0, 0);
        caps->PixelShader1xMaxValue = pixelShaders ? 8.0f : 0.0f;
        caps->MasterAdapterOrdinal = 0;
        caps->AdapterOrdinalInGroup = 0;
        caps->NumberOfAdaptersInGroup = 1;
        caps->DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N;
        caps->NumSimultaneousRTs = 1;
    }

    RefCounted refs_;
};
}  // namespace

// The caller owns the result through its reference and gives it up with Release, not delete.
IDirect3D9* CreateGlDirect3D() { return new GlDirect3D; }

// The smaller of the context's units and the configured limit, held between 1 and
// GlDevice::kStages. A context reporting 0 units still yields 1, so the capabilities never claim
// zero stages.
int TextureStagesRun() {
    return std::clamp(std::min<int>(ContextInfo().textureUnits, capsLimits.textureStages), 1, GlDevice::kStages);
}

}  // namespace kestrane::d3d9

// The result is never empty: when no usable mode is reported, it holds the desktop size, or
// 640x480 if that is unknown too.
std::vector<D3D9ModeSize> D3D9FullscreenSizes() {
    using namespace kestrane::d3d9;
    const DesktopMode desktop = Desktop();
    const int desktopWidth = desktop.width > 0 ? desktop.width : 640;
    const int desktopHeight = desktop.height > 0 ? desktop.height : 480;
    std::vector<D3D9ModeSize> sizes;
    SDL_Rect** modes = ListModes(nullptr, SDL_FULLSCREEN | SDL_OPENGL);
    // SDL 1.2 returns the pointer value -1 to say that any size will do. It is not an array, so it
    // must be recognised before anything dereferences it.
    if (modes == reinterpret_cast<SDL_Rect**>(-1)) {
        sizes.push_back({desktopWidth, desktopHeight});
        // The desktop size is already first in the list, so it is skipped here, as is any size too
        // wide or too tall. A 1280x800 desktop gives 1280x800, 1280x720, 1024x768, 800x600 and
        // 640x480; 1152x864 drops out because 864 exceeds 800.
        for (const auto& size : kCommonSizes)
            if (size.first <= desktopWidth && size.second <= desktopHeight &&
                (size.first != desktopWidth || size.second != desktopHeight))
                sizes.push_back({size.first, size.second});
    } else if (modes) {
        // SDL ends the array with a null pointer and keeps ownership of it, so the sizes are
        // copied and nothing is freed. They keep SDL's order and are not compared with the desktop
        // size.
        for (int i = 0; modes[i]; ++i)
            if (modes[i]->w > 0 && modes[i]->h > 0) sizes.push_back({modes[i]->w, modes[i]->h});
    }
    // Reached with an empty list when SDL gave null or no entry had a positive width and height.
    if (sizes.empty()) sizes.push_back({desktopWidth, desktopHeight});
    return sizes;
}
