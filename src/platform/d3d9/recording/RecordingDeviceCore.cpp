// The recording device: life (scenes, presents, loss and reset), resource
// creation, render targets and drawing. Its fixed-function state lives in
// RecordingDeviceState.cpp.
#include <algorithm>
#include <cstring>

#include <D3D9Defaults.h>

#include "RecordingLocal.h"

namespace {

// Imitates a Direct3D 9 device in memory: it keeps bindings, scene and loss state, creates
// recorded resources and notes misuse as problems. A typical call works out its natural result,
// lets the session replace it through Decide, changes state according to the decided result and
// logs the call. Record joins Decide and Log; calls that must name an object in their entry or act
// between the two use them separately. Bound objects are plain pointers without references, so
// Forget has to clear them when an object goes. After a loss, TestCooperativeLevel counts down to
// the point where Reset may succeed.
bool HasStencil(D3DFORMAT format) {
    return format == D3DFMT_D24S8 || format == D3DFMT_D15S1 || format == D3DFMT_D24X4S4 || format == D3DFMT_D24FS8;
}

// Halves both sides, rounding down and stopping each at 1, until both are 1. A 256x64 texture goes
// through 128x32, 64x16, 32x8, 16x4, 8x2, 4x1 and 2x1 to 1x1, which makes 9 levels with the first.
UINT FullMipCount(UINT width, UINT height) {
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++levels;
    }
    return levels;
}

// What CreateDevice and Reset fill in: a windowed device without a back
// buffer size or format takes the window's client size and the desktop's
// format, and every device has at least one back buffer.
void FillPresentDefaults(D3DPRESENT_PARAMETERS* parameters, const RecordingProfile& profile) {
    if (parameters->Windowed) {
        if (parameters->BackBufferWidth == 0) parameters->BackBufferWidth = profile.windowWidth;
        if (parameters->BackBufferHeight == 0) parameters->BackBufferHeight = profile.windowHeight;
        if (parameters->BackBufferFormat == D3DFMT_UNKNOWN) parameters->BackBufferFormat = profile.desktopMode.Format;
    }
    // GetBackBuffer checks its index against this count, so with zero even the first back buffer
    // would be refused.
    if (parameters->BackBufferCount == 0) parameters->BackBufferCount = 1;
}

}  // namespace

// The order matters: the defaults must be filled in before the surfaces are made, because the
// surfaces take their size and format from the parameters. It needs a live session, which
// CreateDevice checks before coming here.
RecordingDevice::RecordingDevice(RecordingD3D9* d3d, UINT adapter, D3DDEVTYPE type, DWORD behaviorFlags,
                                 const D3DPRESENT_PARAMETERS& parameters)
    : RecordingObjectBase(d3d->Session(), "device"), d3d_(d3d), adapter_(adapter), deviceType_(type),
      behaviorFlags_(behaviorFlags), parameters_(parameters) {
    // Keeps the Direct3D object alive as long as the device; Destroy gives the reference back.
    // AddReference is used so that the log shows no AddRef the program didn't make.
    d3d_->AddReference();
    FillPresentDefaults(&parameters_, session_->profile);
    CreateImplicitSurfaces();
    SetDefaults();
    session_->DeviceCreated(this);
}

RecordingDevice::~RecordingDevice() = default;

// Tears down in reverse of the constructor. The implicit surfaces go first, while the device's
// bindings still exist for Forget to clear.
void RecordingDevice::Destroy() {
    ReleaseImplicitSurfaces();
    if (RecordingSession* session = LiveSession()) session->DeviceDestroyed(this);
    // Copied to a local because the member is gone after the delete. The reference is dropped
    // last, so the Direct3D object outlives the device.
    RecordingD3D9* d3d = d3d_;
    delete this;
    d3d->ReleaseReference();
}

// Makes one back buffer surface whatever BackBufferCount says, and a depth surface of the same
// size if the parameters ask for it. Any earlier surfaces must have been released first, or their
// pointers would be overwritten.
void RecordingDevice::CreateImplicitSurfaces() {
    // The back buffer can be locked only if the parameters asked for it; the automatic depth
    // surface is never lockable.
    bool lockable = (parameters_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    backBuffer_ =
        new RecordingSurface(this, nullptr, parameters_.BackBufferWidth, parameters_.BackBufferHeight,
                             parameters_.BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, true, lockable);
    autoDepthStencil_ = nullptr;
    if (parameters_.EnableAutoDepthStencil) {
        autoDepthStencil_ = new RecordingSurface(this, nullptr, parameters_.BackBufferWidth,
                                                 parameters_.BackBufferHeight, parameters_.AutoDepthStencilFormat,
                                                 D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, true, false);
    }
}

void RecordingDevice::ReleaseImplicitSurfaces() {
    // Loops over the addresses of the members, so that each can be set to null after its surface
    // is destroyed.
    for (RecordingSurface** surface : {&backBuffer_, &autoDepthStencil_}) {
        if (*surface == nullptr) continue;
        // Bindings are dropped before the surface is destroyed, or a later call could use a dead
        // pointer. The cast hands Forget the same interface pointer that the bindings hold, since
        // it compares IUnknown addresses.
        Forget(static_cast<IDirect3DSurface9*>(*surface));
        (*surface)->DestroyOwned();
        *surface = nullptr;
    }
}

// Adds an entry with the result as given, without asking the session for a decision. After the
// session has ended it does nothing.
void RecordingDevice::Log(const std::string& object, const std::string& method, std::vector<std::string> args,
                          HRESULT result, const std::string& created) {
    RecordingSession* session = LiveSession();
    if (session == nullptr) return;
    session->log.calls.push_back(RecordedCall{object, method, std::move(args), result, created});
}

// Asks the session for the result but writes no entry, so a caller must follow it with Log for the
// call to appear.
HRESULT RecordingDevice::Decide(const std::string& object, const std::string& method,
                                const std::vector<std::string>& args, HRESULT natural) {
    RecordingSession* session = LiveSession();
    if (session == nullptr) return natural;
    return session->Decide(RecordedCall{object, method, args, D3D_OK, ""}, natural);
}

// The arguments are moved only in the second step, because Decide still has to read them.
HRESULT RecordingDevice::Record(const std::string& method, std::vector<std::string> args, HRESULT natural,
                                const std::string& created) {
    HRESULT hr = Decide(name_, method, args, natural);
    Log(name_, method, std::move(args), hr, created);
    return hr;
}

// A problem is a note beside the call log. Adding one does not change the call's result; the
// caller sets a failure itself where one is due.
void RecordingDevice::AddProblem(const std::string& problem) {
    if (RecordingSession* session = LiveSession()) session->problems.push_back(name_ + ": " + problem);
}

ULONG RecordingDevice::AddRef() {
    Log(name_, "AddRef", {}, D3D_OK);
    return AddReference();
}

// Logged first, because dropping the last reference can end the device and its name with it.
ULONG RecordingDevice::Release() {
    Log(name_, "Release", {}, D3D_OK);
    return ReleaseReference();
}

// ---- Device life ------------------------------------------------------------------

void RecordingDevice::LoseDevice(int lostCalls) {
    // The number says how many TestCooperativeLevel calls still answer that the device is lost.
    // Zero or less skips that stage, and the device can be reset at once.
    lostCallsLeft_ = lostCalls > 0 ? lostCalls : 0;
    lostState_ = lostCallsLeft_ > 0 ? LostState::Lost : LostState::NotReset;
}

// Moves the loss along as it answers. After LoseDevice(2) the first two calls give
// D3DERR_DEVICELOST, and later ones give D3DERR_DEVICENOTRESET until a Reset succeeds. The
// countdown runs before the session decides, so a scripted result doesn't hold it back.
HRESULT RecordingDevice::TestCooperativeLevel() {
    HRESULT natural = D3D_OK;
    if (lostState_ == LostState::Lost) {
        natural = D3DERR_DEVICELOST;
        if (--lostCallsLeft_ <= 0) lostState_ = LostState::NotReset;
    } else if (lostState_ == LostState::NotReset) {
        natural = D3DERR_DEVICENOTRESET;
    }
    return Record("TestCooperativeLevel", {}, natural);
}

// Returns an amount and not an HRESULT, so the call is logged without a decision. Without a
// session the answer is 0.
UINT RecordingDevice::GetAvailableTextureMem() {
    Log(name_, "GetAvailableTextureMem", {}, D3D_OK);
    RecordingSession* session = LiveSession();
    return session ? session->profile.availableTextureMemory : 0;
}

HRESULT RecordingDevice::EvictManagedResources() { return Record("EvictManagedResources", {}, D3D_OK); }

HRESULT RecordingDevice::GetDirect3D(IDirect3D9** d3d) {
    HRESULT hr = Record("GetDirect3D", {}, d3d ? D3D_OK : D3DERR_INVALIDCALL, d3d ? d3d_->Name() : "");
    if (d3d) {
        *d3d = nullptr;
        if (SUCCEEDED(hr)) {
            // This reference belongs to the caller, who must release it.
            d3d_->AddReference();
            *d3d = d3d_;
        }
    }
    return hr;
}

HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS9* caps) {
    HRESULT hr = Record("GetDeviceCaps", {}, caps ? D3D_OK : D3DERR_INVALIDCALL);
    RecordingSession* session = LiveSession();
    if (SUCCEEDED(hr) && caps && session) {
        *caps = session->profile.caps;
        // As in the Direct3D object's version, the shared capabilities are marked with the adapter
        // and type this device was created with.
        caps->AdapterOrdinal = adapter_;
        caps->DeviceType = deviceType_;
    }
    return hr;
}

HRESULT RecordingDevice::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    HRESULT hr = Record("GetDisplayMode", {Text(swapChain)}, (mode && swapChain == 0) ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(hr) && mode) {
        RecordingSession* session = LiveSession();
        // A windowed device shows the desktop's mode; a full-screen one has switched the display,
        // so its own back buffer size, refresh rate and format are the answer.
        if (parameters_.Windowed && session) {
            *mode = session->profile.desktopMode;
        } else {
            *mode = {parameters_.BackBufferWidth, parameters_.BackBufferHeight, parameters_.FullScreen_RefreshRateInHz,
                     parameters_.BackBufferFormat};
        }
    }
    return hr;
}

// Rebuilds the device with new parameters after a loss or a mode change. Success depends on the
// loss state and, if the profile says so, on which objects are still alive. All state changes
// follow the decided result, so a scripted failure leaves the surfaces and parameters as they
// were.
HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* presentationParameters) {
    RecordingSession* session = LiveSession();
    if (session == nullptr) return D3DERR_INVALIDCALL;
    // Taken before the work starts, because a successful reset writes the filled-in values back
    // into the caller's structure.
    std::vector<std::string> args = {presentationParameters ? PresentParametersText(*presentationParameters)
                                                            : std::string("null")};
    HRESULT natural = D3D_OK;
    if (presentationParameters == nullptr) {
        natural = D3DERR_INVALIDCALL;
    } else if (lostState_ == LostState::Lost) {
        natural = D3DERR_DEVICELOST;
    } else if (session->profile.resetNeedsDefaultPoolReleased) {
        std::string blocking;
        // Asks every live object whether it stands in the way of this device and joins the
        // descriptions with commas, so that one problem names all the blockers.
        for (const RecordingObjectBase* object : session->Live()) {
            if (object->BlocksReset(this)) blocking += (blocking.empty() ? "" : ", ") + object->Description();
        }
        if (!blocking.empty()) {
            natural = D3DERR_INVALIDCALL;
            AddProblem("Reset while these are alive: " + blocking);
        }
    }
    HRESULT hr = Decide(name_, "Reset", args, natural);
    // A scripted success for a call without parameters resets nothing.
    if (SUCCEEDED(hr) && presentationParameters) {
        // The old surfaces go before the parameters change, and the new ones are made only once
        // the defaults are filled in, as in the constructor.
        ReleaseImplicitSurfaces();
        parameters_ = *presentationParameters;
        FillPresentDefaults(&parameters_, session->profile);
        *presentationParameters = parameters_;
        CreateImplicitSurfaces();
        SetDefaults();
        // A reset ends any open scene, so the next drawing has to start with BeginScene.
        inScene_ = false;
        lostState_ = LostState::None;
        lostCallsLeft_ = 0;
        // Counts successful resets only.
        ++resets_;
    } else if (lostState_ == LostState::None) {
        // A failed Reset leaves the device lost until a Reset succeeds.
        lostState_ = LostState::NotReset;
    }
    Log(name_, "Reset", std::move(args), hr);
    return hr;
}

HRESULT RecordingDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                 const RGNDATA* dirtyRegion) {
    HRESULT natural = D3D_OK;
    // Present answers D3DERR_DEVICELOST in both loss states; only TestCooperativeLevel tells them
    // apart. A lost device is tested first, so an open scene is then not reported as a problem.
    if (lostState_ != LostState::None) {
        natural = D3DERR_DEVICELOST;
    } else if (inScene_) {
        AddProblem("Present inside BeginScene/EndScene");
        natural = D3DERR_INVALIDCALL;
    }
    HRESULT hr = Record("Present",
                        {sourceRect ? RectText(*sourceRect) : Pointer(sourceRect), Pointer(destRect),
                         Pointer(destWindowOverride), Pointer(dirtyRegion)},
                        natural);
    // Counts frames that were really presented, by the decided result.
    if (SUCCEEDED(hr)) ++presents_;
    return hr;
}

// Each valid index returns the same surface, since only one is kept. The decision and the log
// entry are separate so that the entry can name the surface handed out.
HRESULT RecordingDevice::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                       IDirect3DSurface9** surface) {
    bool valid = surface && swapChain == 0 && backBuffer < parameters_.BackBufferCount && backBuffer_;
    HRESULT hr = Decide(name_, "GetBackBuffer", {Text(swapChain), Text(backBuffer), std::to_string(type)},
                        valid ? D3D_OK : D3DERR_INVALIDCALL);
    // Cleared first, so that a failure, or a scripted success for an invalid request, leaves null.
    if (surface) *surface = nullptr;
    std::string created;
    if (SUCCEEDED(hr) && valid) {
        // The caller receives its own reference and must release it, though the device goes on
        // owning the surface.
        backBuffer_->AddReference();
        *surface = backBuffer_;
        created = backBuffer_->Name();
    }
    Log(name_, "GetBackBuffer", {Text(swapChain), Text(backBuffer), std::to_string(type)}, hr, created);
    return hr;
}

// A nested call is reported and fails, but the scene already open stays open. If the session
// scripts a failure, no scene starts, and the draws that follow are reported as outside one.
HRESULT RecordingDevice::BeginScene() {
    HRESULT natural = D3D_OK;
    if (inScene_) {
        AddProblem("BeginScene inside a scene");
        natural = D3DERR_INVALIDCALL;
    }
    HRESULT hr = Record("BeginScene", {}, natural);
    if (SUCCEEDED(hr)) inScene_ = true;
    return hr;
}

// The scene closes only when the decided result is a success. After a scripted failure it stays
// open, and a following Present is reported as a problem.
HRESULT RecordingDevice::EndScene() {
    HRESULT natural = D3D_OK;
    if (!inScene_) {
        AddProblem("EndScene without BeginScene");
        natural = D3DERR_INVALIDCALL;
    }
    HRESULT hr = Record("EndScene", {}, natural);
    if (SUCCEEDED(hr)) inScene_ = false;
    return hr;
}

HRESULT RecordingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    HRESULT natural = D3D_OK;
    RecordingSurface* depth = dynamic_cast<RecordingSurface*>(depthStencil_);
    if (count > 0 && rects == nullptr) natural = D3DERR_INVALIDCALL;
    // Clearing depth or stencil needs a bound depth surface, and the stencil also needs a format
    // that has stencil bits, as checked next.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && depthStencil_ == nullptr) natural = D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && depth && !HasStencil(depth->Format())) natural = D3DERR_INVALIDCALL;
    HRESULT hr =
        Record("Clear", {Text(count), Pointer(rects), Hex(flags), Hex(color), FloatText(z), Hex(stencil)}, natural);
    // The colour lands in the render target's memory, inside the viewport,
    // so that reading the back buffer shows what was cleared.
    // Only 16- and 32-bit targets are filled.
    RecordingSurface* target = dynamic_cast<RecordingSurface*>(renderTargets_[0]);
    // Zero without a recorded target, which skips the fill below.
    UINT bytes = target ? BytesPerPixel(target->Format()) : 0;
    if (SUCCEEDED(hr) && (flags & D3DCLEAR_TARGET) && (bytes == 2 || bytes == 4)) {
        std::uint32_t value = color;
        if (bytes == 2) {
            // Packs the 8-bit channels into 5, 6 and 5 bits by dropping their low bits. The colour
            // 0xFFFF8040 gives 0xF800 for red, 0x0400 for green and 0x0008 for blue, together
            // 0xFC08.
            value = ((color >> 8) & 0xf800) | ((color >> 5) & 0x07e0) | ((color >> 3) & 0x001f);
        }
        // The viewport may reach past the target, so both ends are cut to its size to keep the
        // writes inside its memory. A viewport that starts beyond the edge fills nothing.
        UINT right = std::min(viewport_.X + viewport_.Width, target->Width());
        UINT bottom = std::min(viewport_.Y + viewport_.Height, target->Height());
        for (UINT y = viewport_.Y; y < bottom; ++y) {
            // Rows are found by pitch and not by width times pixel size, since the two may differ.
            std::uint8_t* row = target->Bytes().data() + static_cast<std::size_t>(y) * target->Pitch();
            // Copies the low bytes of the value: two for a 16-bit target, all four for a 32-bit
            // one.
            for (UINT x = viewport_.X; x < right; ++x) std::memcpy(row + x * bytes, &value, bytes);
        }
    }
    return hr;
}

// ---- Resources ------------------------------------------------------------------------

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) {
    RecordingSession* session = LiveSession();
    if (session == nullptr) return NothingCreated(texture);
    const RecordingProfile& profile = session->profile;
    // The usage chooses the list, as in CheckDeviceFormat, except that here render target is
    // tested before depth-stencil.
    const std::vector<D3DFORMAT>& formats = (usage & D3DUSAGE_RENDERTARGET)   ? profile.renderTargetFormats
                                            : (usage & D3DUSAGE_DEPTHSTENCIL) ? profile.depthFormats
                                                                              : profile.textureFormats;
    // Zero levels is valid and asks for the full chain, while more levels than the chain has are
    // refused. Render targets and depth textures must be in the default pool, and shared handles
    // are not supported.
    bool valid = texture && width > 0 && height > 0 && sharedHandle == nullptr && Listed(formats, format) &&
                 width <= profile.caps.MaxTextureWidth && height <= profile.caps.MaxTextureHeight &&
                 levels <= FullMipCount(width, height) &&
                 !((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT);
    return HandOutCreated(this, "CreateTexture",
                          {Text(width), Text(height), Text(levels), Hex(usage), FormatName(format), PoolName(pool)},
                          valid, width > 0 && height > 0, texture, [&] {
                              // A 256x64 texture gets 9 levels for a request of 0 and 4 for a
                              // request of 4. The clamp matters only for a count that was refused
                              // above, should the texture be made all the same.
                              UINT levelCount = levels == 0 ? FullMipCount(width, height)
                                                            : std::min(levels, FullMipCount(width, height));
                              return new RecordingTexture(this, width, height, levelCount, usage, format, pool);
                          });
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) {
    if (LiveSession() == nullptr) return NothingCreated(vertexBuffer);
    // Usage, vertex format and pool are not judged here; they go into the log and on to the
    // buffer.
    bool valid = vertexBuffer && length > 0 && sharedHandle == nullptr;
    return HandOutCreated(this, "CreateVertexBuffer", {Text(length), Hex(usage), Hex(fvf), PoolName(pool)}, valid,
                          length > 0, vertexBuffer,
                          [&] { return new RecordingVertexBuffer(this, length, usage, fvf, pool); });
}

HRESULT RecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) {
    if (LiveSession() == nullptr) return NothingCreated(indexBuffer);
    // Indices are 16 or 32 bits wide; DrawIndexedPrimitive relies on this when it works out the
    // size of an index.
    bool valid =
        indexBuffer && length > 0 && sharedHandle == nullptr && (format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32);
    return HandOutCreated(this, "CreateIndexBuffer", {Text(length), Hex(usage), FormatName(format), PoolName(pool)},
                          valid, length > 0, indexBuffer,
                          [&] { return new RecordingIndexBuffer(this, length, usage, format, pool); });
}

// The multisample type and quality are logged but not passed on, so the surface is the same with
// or without them.
HRESULT RecordingDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                            DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                                            HANDLE* sharedHandle) {
    RecordingSession* session = LiveSession();
    if (session == nullptr) return NothingCreated(surface);
    bool valid = surface && width > 0 && height > 0 && sharedHandle == nullptr &&
                 Listed(session->profile.renderTargetFormats, format);
    return HandOutCreated(this, "CreateRenderTarget",
                          {Text(width), Text(height), FormatName(format), std::to_string(multiSample),
                           Text(multisampleQuality), std::to_string(lockable)},
                          valid, width > 0 && height > 0, surface, [&] {
                              return new RecordingSurface(this, nullptr, width, height, format, D3DUSAGE_RENDERTARGET,
                                                          D3DPOOL_DEFAULT, false, lockable != 0);
                          });
}

// Checks against the profile's depth formats. The surface can't be locked, and the discard flag is
// only logged.
HRESULT RecordingDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                   D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                                   BOOL discard, IDirect3DSurface9** surface, HANDLE* sharedHandle) {
    RecordingSession* session = LiveSession();
    if (session == nullptr) return NothingCreated(surface);
    bool valid =
        surface && width > 0 && height > 0 && sharedHandle == nullptr && Listed(session->profile.depthFormats, format);
    return HandOutCreated(this, "CreateDepthStencilSurface",
                          {Text(width), Text(height), FormatName(format), std::to_string(multiSample),
                           Text(multisampleQuality), std::to_string(discard)},
                          valid, width > 0 && height > 0, surface, [&] {
                              return new RecordingSurface(this, nullptr, width, height, format, D3DUSAGE_DEPTHSTENCIL,
                                                          D3DPOOL_DEFAULT, false, false);
                          });
}

HRESULT RecordingDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                 IDirect3DVertexDeclaration9** declaration) {
    if (LiveSession() == nullptr) return NothingCreated(declaration);
    std::string elementText = "[";
    int count = 0;
    if (elements) {
        // Stream 0xFF marks the end of a declaration. The limit stops the walk through an array
        // that has no end marker.
        for (; count < MAXD3DDECLLENGTH && elements[count].Stream != 0xFF; ++count) {
            const D3DVERTEXELEMENT9& e = elements[count];
            if (count > 0) elementText += " ";
            // An element on stream 0 at offset 12 with type 2, method 0, usage 3 and usage index 0
            // is written as {0 12 2 0 3 0}.
            elementText += "{" + std::to_string(e.Stream) + " " + std::to_string(e.Offset) + " " +
                           std::to_string(e.Type) + " " + std::to_string(e.Method) + " " + std::to_string(e.Usage) +
                           " " + std::to_string(e.UsageIndex) + "}";
        }
    }
    elementText += "]";
    // Reaching the limit means that no end marker was found, and the declaration is refused. An
    // array holding just the marker is accepted and logged as [].
    bool terminated = elements && count < MAXD3DDECLLENGTH;
    return HandOutCreated(this, "CreateVertexDeclaration", {elementText}, terminated && declaration, terminated,
                          declaration, [&] { return new RecordingVertexDeclaration(this, elements); });
}

// ---- Render targets -------------------------------------------------------------------

HRESULT RecordingDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* renderTarget) {
    RecordingSession* session = LiveSession();
    // Between one and four slots, since renderTargets_ has room for four and the first target
    // always exists. With the Capable profile the answer is 1.
    DWORD slots = session ? std::max<DWORD>(1, std::min<DWORD>(4, session->profile.caps.NumSimultaneousRTs)) : 1;
    RecordingSurface* surface = dynamic_cast<RecordingSurface*>(renderTarget);
    HRESULT natural = D3D_OK;
    // The first target can be replaced but not removed; null is accepted only for the other slots.
    if (index >= slots || (index == 0 && renderTarget == nullptr)) natural = D3DERR_INVALIDCALL;
    // The cast gives null for a surface that isn't a recording one, which is refused along with
    // surfaces made for other uses.
    if (renderTarget && (surface == nullptr || !(surface->Usage() & D3DUSAGE_RENDERTARGET))) {
        natural = D3DERR_INVALIDCALL;
    }
    HRESULT hr = Record("SetRenderTarget", {Text(index), ObjectName(renderTarget)}, natural);
    // The index is checked again because the session can script a success for an index that was
    // refused, and the array must not be written past its end.
    if (SUCCEEDED(hr) && index < 4) {
        renderTargets_[index] = renderTarget;
        // Direct3D sets the viewport to the whole of a new first target.
        if (index == 0 && surface) viewport_ = {0, 0, surface->Width(), surface->Height(), 0.0f, 1.0f};
    }
    return hr;
}

HRESULT RecordingDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** renderTarget) {
    // An index out of range reads as an empty slot, so both answer D3DERR_NOTFOUND.
    IDirect3DSurface9* current = index < 4 ? renderTargets_[index] : nullptr;
    HRESULT natural = renderTarget == nullptr ? D3DERR_INVALIDCALL : current ? D3D_OK : D3DERR_NOTFOUND;
    return HandOutBound(this, "GetRenderTarget", {Text(index)}, natural, current, renderTarget);
}

HRESULT RecordingDevice::SetDepthStencilSurface(IDirect3DSurface9* newZStencil) {
    RecordingSurface* surface = dynamic_cast<RecordingSurface*>(newZStencil);
    HRESULT natural = D3D_OK;
    // Null is valid here and unbinds the depth surface, after which clearing depth or stencil
    // fails.
    if (newZStencil && (surface == nullptr || !(surface->Usage() & D3DUSAGE_DEPTHSTENCIL))) {
        natural = D3DERR_INVALIDCALL;
    }
    HRESULT hr = Record("SetDepthStencilSurface", {ObjectName(newZStencil)}, natural);
    if (SUCCEEDED(hr)) depthStencil_ = newZStencil;
    return hr;
}

HRESULT RecordingDevice::GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) {
    HRESULT natural = zStencilSurface == nullptr ? D3DERR_INVALIDCALL : depthStencil_ ? D3D_OK : D3DERR_NOTFOUND;
    return HandOutBound(this, "GetDepthStencilSurface", {}, natural, depthStencil_, zStencilSurface);
}

// ---- Drawing ---------------------------------------------------------------------------------

bool RecordingDevice::CheckDrawInScene(const char* method) {
    // Reports the problem but leaves the result to the draw method, which turns false into
    // D3DERR_INVALIDCALL.
    if (inScene_) return true;
    AddProblem(std::string(method) + " outside BeginScene/EndScene");
    return false;
}

// Fails outside a scene or without a vertex buffer on stream 0. Reading too far or drawing from a
// locked buffer is only noted as a problem and doesn't change the result.
HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) {
    HRESULT natural = CheckDrawInScene("DrawPrimitive") ? D3D_OK : D3DERR_INVALIDCALL;
    RecordingVertexBuffer* stream = dynamic_cast<RecordingVertexBuffer*>(streams_[0]);
    if (stream == nullptr) {
        AddProblem("DrawPrimitive without a vertex buffer on stream 0");
        natural = D3DERR_INVALIDCALL;
    } else if (streamStrides_[0] > 0) {
        // The byte just after the last vertex read. Starting at vertex 3 with 6 vertices of 24
        // bytes and no offset gives 216, so a buffer of 216 bytes is just large enough.
        std::size_t end = streamOffsets_[0] +
                          (static_cast<std::size_t>(startVertex) + D3D9VertexCount(primitiveType, primitiveCount)) *
                              streamStrides_[0];
        if (end > stream->Bytes().size()) AddProblem("DrawPrimitive reads past the end of " + stream->Name());
        if (stream->Locked()) AddProblem("DrawPrimitive with " + stream->Name() + " locked");
    }
    return Record("DrawPrimitive", {PrimitiveName(primitiveType), Text(startVertex), Text(primitiveCount)}, natural);
}

HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex,
                                              UINT numVertices, UINT startIndex, UINT primitiveCount) {
    HRESULT natural = CheckDrawInScene("DrawIndexedPrimitive") ? D3D_OK : D3DERR_INVALIDCALL;
    RecordingVertexBuffer* stream = dynamic_cast<RecordingVertexBuffer*>(streams_[0]);
    RecordingIndexBuffer* indexBuffer = dynamic_cast<RecordingIndexBuffer*>(indices_);
    if (stream == nullptr || indexBuffer == nullptr) {
        AddProblem("DrawIndexedPrimitive without a vertex buffer on stream 0 and an index buffer");
        natural = D3DERR_INVALIDCALL;
    } else {
        // The size follows the buffer's own format, which CreateIndexBuffer limits to the two
        // index formats.
        std::size_t indexSize = indexBuffer->Format() == D3DFMT_INDEX32 ? 4 : 2;
        // Starting at index 6 and reading 12 indices of 16 bits ends at byte 36, which the index
        // buffer must hold.
        std::size_t indexEnd =
            (static_cast<std::size_t>(startIndex) + D3D9VertexCount(primitiveType, primitiveCount)) * indexSize;
        if (indexEnd > indexBuffer->Bytes().size()) {
            AddProblem("DrawIndexedPrimitive reads past the end of " + indexBuffer->Name());
        }
        if (streamStrides_[0] > 0) {
            // Signed 64-bit sums keep a negative base index from wrapping to a huge value. Despite
            // its name this is one past the last vertex: base 100, minimum 0 and 24 vertices give
            // 124, and with a stride of 32 the range ends at byte 3968.
            long long lastVertex = static_cast<long long>(baseVertexIndex) + minVertexIndex + numVertices;
            long long end = streamOffsets_[0] + lastVertex * streamStrides_[0];
            if (baseVertexIndex < 0 || end > static_cast<long long>(stream->Bytes().size())) {
                AddProblem("DrawIndexedPrimitive's vertex range lies outside " + stream->Name());
            }
        }
        if (stream->Locked()) AddProblem("DrawIndexedPrimitive with " + stream->Name() + " locked");
        if (indexBuffer->Locked()) AddProblem("DrawIndexedPrimitive with " + indexBuffer->Name() + " locked");
    }
    return Record("DrawIndexedPrimitive",
                  {PrimitiveName(primitiveType), std::to_string(baseVertexIndex), Text(minVertexIndex),
                   Text(numVertices), Text(startIndex), Text(primitiveCount)},
                  natural);
}

// Ends a draw whose vertices came from the caller's memory. It must directly follow the Record of
// that draw, because it attaches the data to the newest log entry.
void RecordingDevice::FinishDrawFromMemory(const void* vertices, std::size_t size) {
    RecordingSession* session = LiveSession();
    if (session && vertices) {
        const std::uint8_t* bytes = static_cast<const std::uint8_t*>(vertices);
        // Copies the vertices, since the caller is free to change or release its memory once the
        // draw returns.
        session->log.calls.back().data.assign(bytes, bytes + size);
    }
    // Direct3D leaves stream 0 unset after such a draw. This happens whatever the result was, so a
    // following DrawPrimitive needs a new SetStreamSource.
    streams_[0] = nullptr;
    streamOffsets_[0] = 0;
    streamStrides_[0] = 0;
}

HRESULT RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                                         const void* vertexStreamZeroData, UINT vertexStreamZeroStride) {
    HRESULT natural = CheckDrawInScene("DrawPrimitiveUP") ? D3D_OK : D3DERR_INVALIDCALL;
    if (vertexStreamZeroData == nullptr || vertexStreamZeroStride == 0) natural = D3DERR_INVALIDCALL;
    HRESULT hr = Record("DrawPrimitiveUP",
                        {PrimitiveName(primitiveType), Text(primitiveCount), Pointer(vertexStreamZeroData),
                         Text(vertexStreamZeroStride)},
                        natural);
    // The size is the number of vertices times the stride: 4 vertices of 28 bytes store 112 bytes.
    FinishDrawFromMemory(vertexStreamZeroData,
                         static_cast<std::size_t>(D3D9VertexCount(primitiveType, primitiveCount)) *
                             vertexStreamZeroStride);
    return hr;
}

HRESULT RecordingDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertices,
                                                UINT primitiveCount, const void* indexData, D3DFORMAT indexDataFormat,
                                                const void* vertexStreamZeroData, UINT vertexStreamZeroStride) {
    HRESULT natural = CheckDrawInScene("DrawIndexedPrimitiveUP") ? D3D_OK : D3DERR_INVALIDCALL;
    // The index format is checked here because the indices come from plain memory and there is no
    // buffer that was checked when it was created.
    if (indexData == nullptr || vertexStreamZeroData == nullptr || vertexStreamZeroStride == 0 ||
        (indexDataFormat != D3DFMT_INDEX16 && indexDataFormat != D3DFMT_INDEX32)) {
        natural = D3DERR_INVALIDCALL;
    }
    HRESULT hr = Record("DrawIndexedPrimitiveUP",
                        {PrimitiveName(primitiveType), Text(minVertexIndex), Text(numVertices), Text(primitiveCount),
                         Pointer(indexData), FormatName(indexDataFormat), Pointer(vertexStreamZeroData),
                         Text(vertexStreamZeroStride)},
                        natural);
    // Indices count from the start of the vertex data, so the copy includes the vertices before
    // minVertexIndex: a minimum of 2 with 4 vertices of 20 bytes stores 120 bytes. The indices
    // themselves are not kept.
    FinishDrawFromMemory(vertexStreamZeroData,
                         static_cast<std::size_t>(minVertexIndex + numVertices) * vertexStreamZeroStride);
    indices_ = nullptr;  // the indexed draw unsets the index buffer as well
    return hr;
}

HRESULT RecordingDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    HRESULT hr = Record("SetVertexDeclaration", {ObjectName(declaration)}, D3D_OK);
    // Like the other bindings this takes no reference; Forget clears it when the object goes.
    if (SUCCEEDED(hr)) declaration_ = declaration;
    return hr;
}

HRESULT RecordingDevice::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
    return HandOutBound(this, "GetVertexDeclaration", {}, declaration ? D3D_OK : D3DERR_INVALIDCALL, declaration_,
                        declaration);
}

HRESULT RecordingDevice::SetFVF(DWORD fvf) {
    HRESULT hr = Record("SetFVF", {Hex(fvf)}, D3D_OK);
    if (SUCCEEDED(hr)) fvf_ = fvf;
    return hr;
}

HRESULT RecordingDevice::GetFVF(DWORD* fvf) {
    HRESULT hr = Record("GetFVF", {}, fvf ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(hr) && fvf) *fvf = fvf_;
    return hr;
}

HRESULT RecordingDevice::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                         UINT stride) {
    HRESULT natural = streamNumber < kStreams ? D3D_OK : D3DERR_INVALIDCALL;
    HRESULT hr = Record("SetStreamSource",
                        {Text(streamNumber), ObjectName(streamData), Text(offsetInBytes), Text(stride)}, natural);
    // Tests the number again, because a scripted success for a stream out of range must not write
    // outside the arrays. A null buffer unbinds the stream but still stores the offset and stride.
    if (SUCCEEDED(hr) && streamNumber < kStreams) {
        streams_[streamNumber] = streamData;
        streamOffsets_[streamNumber] = offsetInBytes;
        streamStrides_[streamNumber] = stride;
    }
    return hr;
}

HRESULT RecordingDevice::GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes,
                                         UINT* stride) {
    // All three outputs are required. The same flag later guards the copies, so a scripted success
    // can't write through a null pointer.
    bool valid = streamNumber < kStreams && streamData && offsetInBytes && stride;
    HRESULT hr = HandOutBound(this, "GetStreamSource", {Text(streamNumber)}, valid ? D3D_OK : D3DERR_INVALIDCALL,
                              valid ? streams_[streamNumber] : nullptr, streamData);
    if (SUCCEEDED(hr) && valid) {
        *offsetInBytes = streamOffsets_[streamNumber];
        *stride = streamStrides_[streamNumber];
    }
    return hr;
}

HRESULT RecordingDevice::SetIndices(IDirect3DIndexBuffer9* indexData) {
    HRESULT hr = Record("SetIndices", {ObjectName(indexData)}, D3D_OK);
    if (SUCCEEDED(hr)) indices_ = indexData;
    return hr;
}

// An empty binding still succeeds and hands back null, unlike GetRenderTarget, which answers
// D3DERR_NOTFOUND.
HRESULT RecordingDevice::GetIndices(IDirect3DIndexBuffer9** indexData) {
    return HandOutBound(this, "GetIndices", {}, indexData ? D3D_OK : D3DERR_INVALIDCALL, indices_, indexData);
}

// Clears every binding of an object that is about to go. Nothing stops at the first match, because
// one object may be bound in several places, such as a texture on two stages. A new kind of
// binding must be added here, or it could be left pointing at a destroyed object.
void RecordingDevice::Forget(IUnknown* object) {
    for (IDirect3DBaseTexture9*& texture : textures_) {
        if (static_cast<IUnknown*>(texture) == object) texture = nullptr;
    }
    // Only the buffer pointer is cleared; the stream's offset and stride stay until the next
    // SetStreamSource.
    for (UINT i = 0; i < kStreams; ++i) {
        if (static_cast<IUnknown*>(streams_[i]) == object) streams_[i] = nullptr;
    }
    if (static_cast<IUnknown*>(indices_) == object) indices_ = nullptr;
    if (static_cast<IUnknown*>(declaration_) == object) declaration_ = nullptr;
    // This can empty even the first slot, which SetRenderTarget never allows; Clear then finds no
    // target and skips its fill.
    for (IDirect3DSurface9*& target : renderTargets_) {
        if (static_cast<IUnknown*>(target) == object) target = nullptr;
    }
    if (static_cast<IUnknown*>(depthStencil_) == object) depthStencil_ = nullptr;
    if (static_cast<IUnknown*>(vertexShader_) == object) vertexShader_ = nullptr;
    if (static_cast<IUnknown*>(pixelShader_) == object) pixelShader_ = nullptr;
}
