// The recording Direct3D object: adapters, modes and format checks answered
// from the session's profile.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "RecordingLocal.h"

namespace {

// Answers adapter, mode, format and capability queries from a session's profile and creates
// recording devices. A query works out its natural result from the profile and passes it to
// Record, where the session may replace it before the call is logged; outputs are then filled
// according to the decided result. CreateDevice does the same steps by hand because its log entry
// also names the new device. Once the session has ended, queries fall back on a shared Capable
// profile and log nothing, and CreateDevice fails.
const RecordingProfile& ProfileOf(RecordingSession* session) {
    static const RecordingProfile kDetached = RecordingProfile::Capable();
    return session ? session->profile : kDetached;
}

}  // namespace

// ---- Profiles --------------------------------------------------------------------

RecordingProfile RecordingProfile::Capable() { return RecordingProfile(); }

// Fills the capabilities and the mode list that Capable hands out and FixedFunction narrows. Some
// values are more than reported figures: the recording device checks texture sizes and render
// target slots against them.
RecordingProfile::RecordingProfile() {
    D3DCAPS9& caps = this->caps;
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.Caps2 = D3DCAPS2_DYNAMICTEXTURES;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_DRAWPRIMITIVES2EX;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                             D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP;
    caps.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
                      D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_DEPTHBIAS | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS |
                      D3DPRASTERCAPS_SCISSORTEST;
    caps.ZCmpCaps = caps.AlphaCmpCaps = 0xff;
    caps.SrcBlendCaps = caps.DestBlendCaps = 0x1fff;
    caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                     D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    // POW2 without the conditional non-power-of-two flag tells callers to keep texture sizes to
    // powers of two.
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA |
                       D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_PROJECTED | D3DPTEXTURECAPS_CUBEMAP;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                             D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                              D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV;
    caps.MaxTextureWidth = caps.MaxTextureHeight = 2048;
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = 2048;
    caps.MaxAnisotropy = 1;
    caps.MaxVertexW = 1e10f;
    caps.StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE | D3DSTENCILCAPS_INCRSAT |
                       D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT | D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR |
                       D3DSTENCILCAPS_TWOSIDED;
    caps.FVFCaps = 8;
    caps.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                         D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X | D3DTEXOPCAPS_ADD |
                         D3DTEXOPCAPS_ADDSIGNED | D3DTEXOPCAPS_SUBTRACT | D3DTEXOPCAPS_BLENDDIFFUSEALPHA |
                         D3DTEXOPCAPS_BLENDTEXTUREALPHA | D3DTEXOPCAPS_BLENDCURRENTALPHA | D3DTEXOPCAPS_DOTPRODUCT3 |
                         D3DTEXOPCAPS_MULTIPLYADD | D3DTEXOPCAPS_LERP;
    caps.MaxTextureBlendStages = 8;
    // Fewer textures than blend stages: a caller may chain eight stages but sample only four
    // different textures in one pass.
    caps.MaxSimultaneousTextures = 4;
    caps.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER | D3DVTXPCAPS_TWEENING;
    caps.MaxActiveLights = 8;
    caps.MaxUserClipPlanes = 6;
    caps.MaxVertexBlendMatrices = 4;
    caps.MaxPointSize = 64.0f;
    caps.MaxPrimitiveCount = 0xfffff;
    caps.MaxVertexIndex = 0xfffff;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    caps.MaxVertexShaderConst = 256;
    caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    caps.PixelShader1xMaxValue = 8.0f;
    // SetRenderTarget on the device takes its slot count from here, so with one target index 1 is
    // refused.
    caps.NumSimultaneousRTs = 1;
    caps.DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N;

    // Two formats times four sizes give eight modes, all at 60 Hz. The order matters because
    // EnumAdapterModes numbers modes by their place in this list: mode 2 of D3DFMT_X8R8G8B8 is
    // 1024x768.
    const UINT sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
        for (const auto& size : sizes) modes.push_back({size[0], size[1], 60, format});
    }
}

// Takes the Capable profile and removes abilities, so whatever is not changed here, such as the
// mode list, stays the same in both profiles.
RecordingProfile RecordingProfile::FixedFunction() {
    RecordingProfile profile = Capable();
    D3DCAPS9& caps = profile.caps;
    // Version zero is how Direct3D 9 reports that a device has no shaders of that kind.
    caps.VertexShaderVersion = 0;
    caps.PixelShaderVersion = 0;
    caps.MaxSimultaneousTextures = 2;
    caps.MaxTextureBlendStages = 2;
    caps.TextureOpCaps &= ~D3DTEXOPCAPS_DOTPRODUCT3;
    caps.StencilCaps &= ~D3DSTENCILCAPS_TWOSIDED;
    caps.RasterCaps &= ~D3DPRASTERCAPS_MIPMAPLODBIAS;
    // CreateTexture enforces this limit, so a 2048-wide texture that passes under Capable fails
    // here.
    caps.MaxTextureWidth = caps.MaxTextureHeight = 1024;
    return profile;
}

// ---- The Direct3D object -------------------------------------------------------

RecordingD3D9::RecordingD3D9(RecordingSession* session) : RecordingObjectBase(session, "d3d") {
    session->D3DCreated(this);
}

// Builds the log entry first because Decide needs the call to choose a result. The D3D_OK in it is
// a placeholder, replaced before the entry is stored, so the log shows what the caller received.
// Without a live session the natural result comes back unchanged.
HRESULT RecordingD3D9::Record(const std::string& method, std::vector<std::string> args, HRESULT natural,
                              const std::string& created) {
    RecordingSession* session = LiveSession();
    if (session == nullptr) return natural;
    RecordedCall call{name_, method, std::move(args), D3D_OK, created};
    call.result = session->Decide(call, natural);
    session->log.calls.push_back(call);
    return call.result;
}

// The result of Record is dropped: the session can't change a reference count, only see that the
// call was made.
ULONG RecordingD3D9::AddRef() {
    ULONG count = AddReference();
    Record("AddRef", {}, D3D_OK);
    return count;
}

// Logs before letting go, because the object may no longer exist after ReleaseReference.
ULONG RecordingD3D9::Release() {
    Record("Release", {}, D3D_OK);
    // A count of one means the call below drops the last reference, so the session is told while
    // the object still exists.
    if (references_ == 1) {
        if (RecordingSession* session = LiveSession()) session->D3DDestroyed(this);
    }
    return ReleaseReference();
}

// Returns the profile's count whatever the session decides, since this call has no HRESULT to
// carry a failure.
UINT RecordingD3D9::GetAdapterCount() {
    UINT count = ProfileOf(LiveSession()).adapterCount;
    Record("GetAdapterCount", {}, D3D_OK);
    return count;
}

HRESULT RecordingD3D9::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) {
    const RecordingProfile& profile = ProfileOf(LiveSession());
    // The flags take no part in the result; they are only logged.
    HRESULT natural = (adapter < profile.adapterCount && identifier) ? D3D_OK : D3DERR_INVALIDCALL;
    HRESULT hr = Record("GetAdapterIdentifier", {Text(adapter), Hex(flags), Pointer(identifier)}, natural);
    if (SUCCEEDED(hr) && identifier) {
        std::memset(identifier, 0, sizeof *identifier);
        std::snprintf(identifier->Driver, sizeof identifier->Driver, "recording");
        // An adapter without a description of its own gets a numbered one: with two descriptions
        // in the profile, adapter 2 becomes "Recording Adapter 2".
        std::string description = adapter < profile.adapterDescriptions.size()
                                      ? profile.adapterDescriptions[adapter]
                                      : "Recording Adapter " + std::to_string(adapter);
        std::snprintf(identifier->Description, sizeof identifier->Description, "%s", description.c_str());
        // Adapters count from 0 but display names from 1, so adapter 0 is \\.\DISPLAY1.
        std::snprintf(identifier->DeviceName, sizeof identifier->DeviceName, "\\\\.\\DISPLAY%u", adapter + 1);
    }
    return hr;
}

// Counts with the same exact format match as EnumAdapterModes, so mode numbers from 0 to this
// count minus one are the ones found there. An adapter out of range has no modes.
UINT RecordingD3D9::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    const RecordingProfile& profile = ProfileOf(LiveSession());
    UINT count = 0;
    if (adapter < profile.adapterCount) {
        for (const D3DDISPLAYMODE& mode : profile.modes) count += mode.Format == format ? 1 : 0;
    }
    Record("GetAdapterModeCount", {Text(adapter), FormatName(format)}, D3D_OK);
    return count;
}

HRESULT RecordingD3D9::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) {
    const RecordingProfile& profile = ProfileOf(LiveSession());
    const D3DDISPLAYMODE* found = nullptr;
    UINT index = 0;
    if (adapter < profile.adapterCount) {
        for (const D3DDISPLAYMODE& candidate : profile.modes) {
            if (candidate.Format != format) continue;
            // The index moves on only for modes of the wanted format. With the Capable list, mode
            // 1 of D3DFMT_R5G6B5 skips the four X8R8G8B8 entries, passes 640x480 as index 0 and
            // stops at 800x600.
            if (index++ == mode) {
                found = &candidate;
                break;
            }
        }
    }
    HRESULT natural = (found && displayMode) ? D3D_OK : D3DERR_INVALIDCALL;
    HRESULT hr =
        Record("EnumAdapterModes", {Text(adapter), FormatName(format), Text(mode), Pointer(displayMode)}, natural);
    // Checking found again matters when the session turns a failure into a success: there is then
    // no mode to copy.
    if (SUCCEEDED(hr) && found && displayMode) *displayMode = *found;
    return hr;
}

// Every adapter in range reports the same desktop mode.
HRESULT RecordingD3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) {
    const RecordingProfile& profile = ProfileOf(LiveSession());
    HRESULT natural = (adapter < profile.adapterCount && displayMode) ? D3D_OK : D3DERR_INVALIDCALL;
    HRESULT hr = Record("GetAdapterDisplayMode", {Text(adapter), Pointer(displayMode)}, natural);
    if (SUCCEEDED(hr) && displayMode) *displayMode = profile.desktopMode;
    return hr;
}

HRESULT RecordingD3D9::CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                       D3DFORMAT backBufferFormat, BOOL windowed) {
    const RecordingProfile& profile = ProfileOf(LiveSession());
    // A windowed device may leave the back buffer format unknown, because creating the device then
    // fills in the desktop's format. A full-screen one must name a listed format.
    bool ok = adapter < profile.adapterCount && Listed(profile.displayFormats, adapterFormat) &&
              (Listed(profile.backBufferFormats, backBufferFormat) || (windowed && backBufferFormat == D3DFMT_UNKNOWN));
    return Record("CheckDeviceType",
                  {Text(adapter), std::to_string(deviceType), FormatName(adapterFormat), FormatName(backBufferFormat),
                   std::to_string(windowed)},
                  ok ? D3D_OK : D3DERR_NOTAVAILABLE);
}

// The usage picks which of the profile's lists is searched. The device type, adapter format and
// resource type are logged but don't affect the answer.
HRESULT RecordingD3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                         D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    const RecordingProfile& profile = ProfileOf(LiveSession());
    bool ok = adapter < profile.adapterCount;
    // Depth-stencil usage is tested first, so a usage with both bits set is looked up among the
    // depth formats.
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
        ok = ok && Listed(profile.depthFormats, checkFormat);
    } else if (usage & D3DUSAGE_RENDERTARGET) {
        ok = ok && Listed(profile.renderTargetFormats, checkFormat);
    } else {
        ok = ok && Listed(profile.textureFormats, checkFormat);
    }
    return Record("CheckDeviceFormat",
                  {Text(adapter), std::to_string(deviceType), FormatName(adapterFormat), Hex(usage),
                   std::to_string(resourceType), FormatName(checkFormat)},
                  ok ? D3D_OK : D3DERR_NOTAVAILABLE);
}

// Only D3DMULTISAMPLE_NONE succeeds naturally, whatever the adapter or format.
HRESULT RecordingD3D9::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                                  BOOL windowed, D3DMULTISAMPLE_TYPE multiSample,
                                                  DWORD* qualityLevels) {
    HRESULT hr = Record("CheckDeviceMultiSampleType",
                        {Text(adapter), std::to_string(deviceType), FormatName(surfaceFormat), std::to_string(windowed),
                         std::to_string(multiSample), Pointer(qualityLevels)},
                        multiSample == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE);
    // Written on failure too, and taken from the decided result: a scripted success reports one
    // quality level for any sample type.
    if (qualityLevels) *qualityLevels = SUCCEEDED(hr) ? 1 : 0;
    return hr;
}

HRESULT RecordingD3D9::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                              D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    const RecordingProfile& profile = ProfileOf(LiveSession());
    // The match rests on the depth format alone; the adapter and render target formats are just
    // logged.
    bool ok = adapter < profile.adapterCount && Listed(profile.depthFormats, depthStencilFormat);
    return Record("CheckDepthStencilMatch",
                  {Text(adapter), std::to_string(deviceType), FormatName(adapterFormat), FormatName(renderTargetFormat),
                   FormatName(depthStencilFormat)},
                  ok ? D3D_OK : D3DERR_NOTAVAILABLE);
}

HRESULT RecordingD3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) {
    const RecordingProfile& profile = ProfileOf(LiveSession());
    HRESULT natural = (adapter < profile.adapterCount && caps) ? D3D_OK : D3DERR_INVALIDCALL;
    HRESULT hr = Record("GetDeviceCaps", {Text(adapter), std::to_string(deviceType), Pointer(caps)}, natural);
    if (SUCCEEDED(hr) && caps) {
        *caps = profile.caps;
        // The profile holds one set of capabilities for all adapters, so the copy is marked with
        // the adapter and device type that were asked for.
        caps->AdapterOrdinal = adapter;
        caps->DeviceType = deviceType;
    }
    return hr;
}

// There is no real monitor behind a recorded adapter, so callers must cope with a null handle.
HMONITOR RecordingD3D9::GetAdapterMonitor(UINT adapter) {
    Record("GetAdapterMonitor", {Text(adapter)}, D3D_OK);
    return nullptr;
}

HRESULT RecordingD3D9::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                    D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** returnedDevice) {
    RecordingSession* session = LiveSession();
    if (session == nullptr) {  // a leftover of an ended session creates nothing
        if (returnedDevice) *returnedDevice = nullptr;
        return D3DERR_INVALIDCALL;
    }
    const RecordingProfile& profile = session->profile;
    // The parameters are turned into text now, as passed in, because a successful creation
    // overwrites them below.
    std::vector<std::string> args = {Text(adapter),
                                     std::to_string(deviceType),
                                     Pointer(focusWindow),
                                     Hex(behaviorFlags),
                                     parameters ? PresentParametersText(*parameters) : std::string("null"),
                                     Pointer(returnedDevice)};
    HRESULT natural = D3D_OK;
    if (adapter >= profile.adapterCount || parameters == nullptr || returnedDevice == nullptr) {
        natural = D3DERR_INVALIDCALL;
    } else if (parameters->EnableAutoDepthStencil &&
               !Listed(profile.depthFormats, parameters->AutoDepthStencilFormat)) {
        natural = D3DERR_INVALIDCALL;
    } else if (!parameters->Windowed && !Listed(profile.backBufferFormats, parameters->BackBufferFormat)) {
        natural = D3DERR_INVALIDCALL;
    }
    // Decided and logged in separate steps, because the name of the created device is known only
    // after the decision.
    RecordedCall call{name_, "CreateDevice", args, D3D_OK, ""};
    call.result = session->Decide(call, natural);
    // Cleared before anything is created, so a failed call leaves the caller with null and not an
    // old pointer.
    if (returnedDevice) *returnedDevice = nullptr;
    // A scripted success still creates nothing when there are no parameters to build from or
    // nowhere to put the device.
    if (SUCCEEDED(call.result) && parameters && returnedDevice) {
        RecordingDevice* device = new RecordingDevice(this, adapter, deviceType, behaviorFlags, *parameters);
        // Direct3D writes back the sizes and formats it filled in.
        *parameters = device->PresentParameters();
        *returnedDevice = device;
        call.created = device->Name();
    }
    session->log.calls.push_back(call);
    return call.result;
}
