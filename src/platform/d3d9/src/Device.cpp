// The OpenGL device: its life, its resources and the state it records.
//
// Setters only record Direct3D's state and mark what changed; DeviceApply.cpp
// turns it into OpenGL state when something is drawn.
#include "GlDevice.h"

#include <D3D9Defaults.h>

#include <SDL/SDL.h>

#include <algorithm>
#include <thread>

namespace kestrane::d3d9 {

namespace {
// Highest index that SetLight and LightEnable accept. The getters need no such check, because an
// index that was never stored is simply not found in lights_.
constexpr DWORD kMaxLightIndex = 1023;

D3DMATRIX Identity() {
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Internal references to the device's own surfaces are not counted: they
// count on the device, which would then keep itself alive.
void HoldSurface(GlSurface*& slot, GlSurface* surface) {
    // The same test decides both the AddRef and the Release, so a slot can move between a counted
    // and an uncounted surface without unbalancing either. It depends on a surface's kind staying
    // the same while it is held.
    auto counted = [](GlSurface* s) {
        return s && s->SurfaceKind() != GlSurface::Kind::BackBuffer &&
               s->SurfaceKind() != GlSurface::Kind::AutoDepthStencil;
    };
    // The new surface is referenced before the old one is released. If both are the same object
    // and the slot holds its last reference, the other order would destroy it before it is stored
    // again.
    if (counted(surface)) surface->AddRef();
    if (counted(slot)) slot->Release();
    slot = surface;
}
}  // namespace

// The order matters: the back buffer surfaces must exist before SetDefaultState, which binds them
// through ReleaseBindings, and the swap interval comes last because setting it may draw and swap
// real frames.
GlDevice::GlDevice(IDirect3D9* d3d, HWND window, const D3DPRESENT_PARAMETERS& presentParameters)
    : d3d_(d3d), window_(window), present_(presentParameters) {
    // Held for the whole life of the device and given back as the destructor's last step, since
    // GetDirect3D and GetDeviceCaps go through it.
    d3d_->AddRef();
    RegisterDevice(this);
    CreateOwnGlObjects();
    MakeBackBufferSurfaces();
    SetDefaultState();
    SetSwapInterval();
}

GlDevice::~GlDevice() {
    // This puts the back buffer and the automatic depth surface back into the target slots. The
    // two HoldSurface calls after it then empty the slots, so neither points at a surface deleted
    // below.
    ReleaseBindings();
    HoldSurface(renderTarget_, nullptr);
    HoldSurface(depthStencil_, nullptr);
    // Objects the application still holds outlive the device without OpenGL names.
    std::set<GlResource*> remaining;
    // Emptying the member first means that a RemoveResource call made while the loop runs erases
    // from an empty set and cannot invalidate the loop's iterator.
    remaining.swap(resources_);
    for (GlResource* resource : remaining) resource->Orphan();
    // The device owns these two surfaces outright and deletes them whatever their reference counts
    // are; the bindings never counted them.
    delete backBuffer_;
    delete autoDepthStencil_;
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (keptFramebuffer_) glDeleteFramebuffers(1, &keptFramebuffer_);
    if (keptColour_) glDeleteRenderbuffers(1, &keptColour_);
    if (keptDepthStencil_) glDeleteRenderbuffers(1, &keptDepthStencil_);
    // No test for zero is needed here, as OpenGL ignores sampler name 0 when deleting.
    glDeleteSamplers(kStages, samplers_);
    if (whiteTexture_) glDeleteTextures(1, &whiteTexture_);
    UnregisterDevice(this);
    d3d_->Release();
}

ULONG GlDevice::Release() {
    // The count is kept in a local because no member may be read once the object has deleted
    // itself.
    const ULONG count = refs_.ReleaseCount();
    if (count == 0) delete this;
    return count;
}

// Makes the objects the device needs whatever the application creates. It runs from the
// constructor and again from RebuildOnNewContext, and overwrites the stored names without deleting
// them, so those must already be void.
void GlDevice::CreateOwnGlObjects() {
    // A stage with no texture samples this texel: opaque white.
    const uint8_t white[4] = {0xff, 0xff, 0xff, 0xff};
    glGenTextures(1, &whiteTexture_);
    BeginTextureUpload(whiteTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    EndTextureUpload();
    glGenSamplers(kStages, samplers_);
    // Sampler i stays bound to unit i. A bound sampler object overrides the filtering and wrapping
    // parameters of the texture on that unit, so sampler state belongs to the stage, as in
    // Direct3D, and not to the texture.
    for (int i = 0; i < kStages; ++i) glBindSampler(static_cast<GLuint>(i), samplers_[i]);
    glGenFramebuffers(1, &framebuffer_);
    ApplyInitialGlState();
}

// Sets the state that does not depend on anything the application records. A new context starts
// with OpenGL's own defaults, so this has to run again whenever the context is replaced.
void GlDevice::ApplyInitialGlState() {
    // Rows are tightly packed. With OpenGL's default alignment of 4, a row of three 16-bit pixels
    // would be read as 8 bytes instead of 6, and each following row would start too late.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Flat shading takes the colour of the first vertex, as on Direct3D.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Keeps the specular colour apart until after texturing, so that highlights are added on top
    // of the texture instead of being multiplied by it.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    // Direct3D's front faces are the ones clockwise on screen.
    glFrontFace(GL_CW);
    glDisable(GL_SCISSOR_TEST);
    // OpenGL keeps a current texture coordinate for each unit, used when no array supplies one. A
    // q of 1 leaves the others unchanged by the projective divide.
    for (int i = 0; i < kStages; ++i) glMultiTexCoord4f(GL_TEXTURE0 + i, 0.0f, 0.0f, 0.0f, 1.0f);
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    enabledUnits_ = -1;
    enabledArrays_ = 0;
}

// Makes the surfaces on the first call and resizes the same objects on later ones, so pointers to
// them stay valid across a Reset. It reads present_, which must already hold the new parameters.
void GlDevice::MakeBackBufferSurfaces() {
    // An unknown format gets X8R8G8B8 here, but present_ itself keeps what was asked for.
    const D3DFORMAT format = present_.BackBufferFormat == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8 : present_.BackBufferFormat;
    if (!backBuffer_)
        backBuffer_ = new GlSurface(this, GlSurface::Kind::BackBuffer, present_.BackBufferWidth,
                                    present_.BackBufferHeight, format, D3DPOOL_DEFAULT);
    else
        backBuffer_->Resize(present_.BackBufferWidth, present_.BackBufferHeight, format);
    backBuffer_->KeepLockCopy((present_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0);
    // When the new parameters ask for no automatic depth surface, an existing one is kept but left
    // unbound: ReleaseBindings looks at the same flag. A later Reset can then take it up again.
    if (present_.EnableAutoDepthStencil) {
        if (!autoDepthStencil_)
            autoDepthStencil_ =
                new GlSurface(this, GlSurface::Kind::AutoDepthStencil, present_.BackBufferWidth,
                              present_.BackBufferHeight, present_.AutoDepthStencilFormat, D3DPOOL_DEFAULT);
        else
            autoDepthStencil_->Resize(present_.BackBufferWidth, present_.BackBufferHeight,
                                      present_.AutoDepthStencilFormat);
    }
}

// Turns the presentation interval into a number of refreshes and falls back on timed pacing where
// swaps turn out not to wait for the display. The default interval and any value not listed count
// as one refresh.
void GlDevice::SetSwapInterval() {
    int interval = 1;
    switch (present_.PresentationInterval) {
    case D3DPRESENT_INTERVAL_IMMEDIATE:
        interval = 0;
        break;
    case D3DPRESENT_INTERVAL_TWO:
        interval = 2;
        break;
    case D3DPRESENT_INTERVAL_THREE:
        interval = 3;
        break;
    case D3DPRESENT_INTERVAL_FOUR:
        interval = 4;
        break;
    default:
        break;
    }
    using SwapIntervalFunction = int (*)(int);
    for (const char* name : {"glXSwapIntervalMESA", "glXSwapIntervalSGI"}) {
        auto swapInterval = reinterpret_cast<SwapIntervalFunction>(SDL_GL_GetProcAddress(name));
        // The SGI form refuses 0; the driver's default then stays.
        if (swapInterval && (interval > 0 || name[11] == 'M')) {
            swapInterval(interval);
            break;
        }
    }
    // Pacing is off until the end of this function proves it necessary, so a spacing from before a
    // Reset does not linger.
    presentSpacing_ = {};
    if (interval == 0) return;
    // A negative swapTest_ means not yet measured. The result is kept, so a later Reset does not
    // show the black test frames again once the test has run.
    if (swapTest_ < 0) swapTest_ = SwapsWaitForTheDisplay() ? 1 : 0;
    if (swapTest_ == 1) return;
    // The spacing in seconds is the interval divided by the refresh rate: an interval of 2 at 60
    // Hz gives 2 / 60, about 33.3 ms.
    presentSpacing_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(interval / DisplayRefreshRate()));
    // The first present after this may go at once; the spacing applies from the second on.
    nextPresent_ = std::chrono::steady_clock::now();
}

// A few swaps of a black frame, timed: where the swap interval takes
// effect, no two of them come closer than most of a refresh period.
bool GlDevice::SwapsWaitForTheDisplay() {
    using Clock = std::chrono::steady_clock;
    constexpr int kSwaps = 4;
    // The length of one refresh, which the threshold at the end scales: at 60 Hz it is 16.7 ms, so
    // the shortest gap has to be at least 12.5 ms.
    const std::chrono::duration<double> period(1.0 / DisplayRefreshRate());
    // The window's own buffers, whatever target and masks are in place.
    GLint drawFramebuffer = 0;
    // The binding, the write mask and the clear colour are read back from OpenGL and restored at
    // the end, so the test leaves them as the rest of the device expects and needs no dirty bits.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    GLboolean colourMask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    GLfloat clearColour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapBuffers();
    Clock::duration shortest = Clock::duration::max();
    Clock::time_point last = Clock::now();
    for (int i = 0; i < kSwaps; ++i) {
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapBuffers();
        // The swap is queued; the next one waits for it where the driver paces.
        glFinish();
        const Clock::time_point now = Clock::now();
        // The shortest gap decides, not the average: one slow swap could make an unpaced driver
        // look as if it waited, while a single quick one shows that it does not.
        shortest = std::min(shortest, now - last);
        last = now;
    }
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    return shortest >= period * 0.75;
}

// At most one present a spacing: the present waits for the slot after the
// one it had before, or goes at once when it comes late.
void GlDevice::WaitForPresentSlot() {
    if (presentSpacing_ == std::chrono::steady_clock::duration::zero() || !PresentsPaced()) return;
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (now < nextPresent_) std::this_thread::sleep_until(nextPresent_);
    // Counting from the later of the two times keeps a steady rhythm without catching up. With a
    // spacing of 16 ms and a slot at 100, a present at 95 waits until 100 and the next slot is
    // 116; one at 130 goes at once and the next slot is 146.
    nextPresent_ = std::max(now, nextPresent_) + presentSpacing_;
}

// Drops the references the device holds on application objects and returns the target slots to the
// device's own surfaces. Reset needs this before it looks for live DEFAULT-pool objects, since a
// bound object could otherwise be kept alive by the device alone.
void GlDevice::ReleaseBindings() {
    for (IDirect3DBaseTexture9*& texture : textures_) SafeRelease(texture);
    for (Stream& stream : streams_) {
        SafeRelease(stream.buffer);
        // Clears the offset and stride too, so nothing of the old binding remains.
        stream = {};
    }
    SafeRelease(indices_);
    SafeRelease(declaration_);
    // Needs backBuffer_ to exist; neither of these surfaces is counted by HoldSurface.
    HoldSurface(renderTarget_, backBuffer_);
    HoldSurface(depthStencil_, present_.EnableAutoDepthStencil ? autoDepthStencil_ : nullptr);
}

// Direct3D's state after CreateDevice and after Reset.
void GlDevice::SetDefaultState() {
    std::fill(std::begin(renderStates_), std::end(renderStates_), 0u);
    renderStates_[D3DRS_ZENABLE] = present_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    for (const D3D9RenderStateDefault& entry : kD3D9RenderStateDefaults) renderStates_[entry.state] = entry.value;
    for (int stage = 0; stage < kStages; ++stage) {
        D3D9DefaultStageStates(static_cast<DWORD>(stage), stageStates_[stage]);
        D3D9DefaultSamplerStates(samplerStates_[stage]);
        textureTransforms_[stage] = Identity();
    }
    // The light map is emptied as well, so after a Reset GetLight fails for an index until
    // SetLight or LightEnable stores it again.
    world_ = view_ = projection_ = Identity();
    lights_.clear();
    material_ = {};
    fvf_ = 0;
    // Run here as well as at the start of Reset, because only now does present_ say whether the
    // automatic depth surface is to be bound.
    ReleaseBindings();
    viewport_ = {0, 0, present_.BackBufferWidth, present_.BackBufferHeight, 0.0f, 1.0f};
    scissor_ = {0, 0, static_cast<LONG>(present_.BackBufferWidth), static_cast<LONG>(present_.BackBufferHeight)};
    // Marks everything as changed, so that the next draw does not rely on OpenGL state left from
    // before. The sampler mask holds one bit for each sampler, and 0xff sets the lowest eight.
    dirty_ = kDirtyAll;
    dirtySamplers_ = 0xff;
}

// ---- device life -------------------------------------------------------------------
void GlDevice::ForceLoss(int lostCalls) {
    lost_ = true;
    lostCallsLeft_ = std::max(0, lostCalls);
}

HRESULT GlDevice::TestCooperativeLevel() {
    if (!lost_) return D3D_OK;
    // Each call uses up one of the remaining reports. After ForceLoss(2) the answers are
    // DEVICELOST, DEVICELOST and then DEVICENOTRESET until a Reset succeeds.
    if (lostCallsLeft_ > 0) {
        --lostCallsLeft_;
        return D3DERR_DEVICELOST;
    }
    return D3DERR_DEVICENOTRESET;
}

HRESULT GlDevice::GetDirect3D(IDirect3D9** d3d) {
    if (!d3d) return D3DERR_INVALIDCALL;
    d3d_->AddRef();
    *d3d = d3d_;
    return D3D_OK;
}

// The device always stands for adapter 0, and the null check is left to the interface that
// answers.
HRESULT GlDevice::GetDeviceCaps(D3DCAPS9* caps) { return d3d_->GetDeviceCaps(0, D3DDEVTYPE_HAL, caps); }

// Reports the size of the back buffer, not that of the desktop. A refresh rate of 0 is Direct3D's
// value for the adapter's default rate.
HRESULT GlDevice::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    if (swapChain != 0 || !mode) return D3DERR_INVALIDCALL;
    mode->Width = present_.BackBufferWidth;
    mode->Height = present_.BackBufferHeight;
    mode->RefreshRate = 0;
    // Taken from the surface and not from present_, whose format may still be D3DFMT_UNKNOWN.
    mode->Format = backBuffer_->Format();
    return D3D_OK;
}

// Looks only at the pool, so a DEFAULT-pool object counts whether or not it is bound. MANAGED
// objects may live through a Reset.
bool GlDevice::LiveDefaultResources() const {
    for (GlResource* resource : resources_)
        if (resource->Pool() == D3DPOOL_DEFAULT) return true;
    return false;
}

// Goes from releasing and checking to storing the parameters, renewing the context's objects if
// needed, and setting default state. A refusal for live objects leaves present_ and the lost flag
// alone, but the bindings are already gone by then.
HRESULT GlDevice::Reset(D3DPRESENT_PARAMETERS* presentationParameters) {
    if (!presentationParameters) return D3DERR_INVALIDCALL;
    // What the device itself holds goes first; then Direct3D refuses a reset
    // while the application still holds DEFAULT-pool objects.
    ReleaseBindings();
    if (LiveDefaultResources()) return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS params = *presentationParameters;
    // A size of 0 takes the current SDL window's size, each dimension on its own: 0 by 600 in a
    // window of 800 by 600 becomes 800 by 600. With no SDL surface the zero stays.
    if (params.BackBufferWidth == 0 || params.BackBufferHeight == 0) {
        if (const SDL_Surface* screen = SDL_GetVideoSurface()) {
            if (params.BackBufferWidth == 0) params.BackBufferWidth = static_cast<UINT>(screen->w);
            if (params.BackBufferHeight == 0) params.BackBufferHeight = static_cast<UINT>(screen->h);
        }
    }
    // The completed parameters go back to the caller too, as Direct3D does, so the application can
    // read the size that was chosen.
    present_ = params;
    *presentationParameters = params;
    // Has to come before the surfaces are resized and the state is set, because the OpenGL names
    // held until now mean nothing in a new context.
    if (ContextWasReplaced()) RebuildOnNewContext();
    MakeBackBufferSurfaces();
    SetDefaultState();
    SetSwapInterval();
    // Cleared only after everything above is done. A scene left open before the Reset is closed as
    // well, so the application can call BeginScene straight away.
    lost_ = false;
    lostCallsLeft_ = 0;
    inScene_ = false;
    return D3D_OK;
}

// With a source rectangle only that part of the back buffer is shown, the
// rest of the window keeping what it showed, as Direct3D's copy swap effect
// does; the rectangle lands where it is (a destination rectangle or another
// window is refused). Where the driver cannot copy a part the call fails
// and shows nothing, so that the caller can present the whole frame instead.
HRESULT GlDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const RGNDATA*) {
    if (lost_) return D3DERR_DEVICELOST;
    // Presenting is refused between BeginScene and EndScene, so EndScene must come first.
    if (inScene_) return D3DERR_INVALIDCALL;
    if (destRect || destWindow) return D3DERR_INVALIDCALL;
    if (sourceRect) {
        const LONG width = static_cast<LONG>(present_.BackBufferWidth);
        const LONG height = static_cast<LONG>(present_.BackBufferHeight);
        // Clamps to the back buffer, with right and bottom never below left and top. For 640 by
        // 480, a rectangle from (-10, 20) to (700, 500) becomes (0, 20) to (640, 480); an inverted
        // one becomes empty rather than negative.
        const LONG left = std::clamp(sourceRect->left, LONG{0}, width);
        const LONG right = std::clamp(sourceRect->right, left, width);
        const LONG top = std::clamp(sourceRect->top, LONG{0}, height);
        const LONG bottom = std::clamp(sourceRect->bottom, top, height);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The window's framebuffer was bound behind the recorded state's back, so the next draw
        // has to bind the render target again.
        dirty_ |= kDirtyFramebuffer;
        WaitForPresentSlot();
        return CopyBackBufferRect(left, top, right, bottom, height) ? D3D_OK : D3DERR_INVALIDCALL;
    }
    WaitForPresentSlot();
    SDL_GL_SwapBuffers();
    return D3D_OK;
}

HRESULT GlDevice::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (swapChain != 0 || backBuffer != 0) return D3DERR_INVALIDCALL;
    // The caller receives its own reference and must release it, as with the other getters that
    // return an object.
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return D3D_OK;
}

// Scenes do not nest: a second BeginScene fails without closing the first. The flag is what
// Present checks.
HRESULT GlDevice::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT GlDevice::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

// ---- resources ---------------------------------------------------------------------
void GlDevice::AddResource(GlResource* resource) { resources_.insert(resource); }

// The set holds plain pointers and owns nothing, so a resource must leave it before it dies.
// Erasing one that is not there does nothing.
void GlDevice::RemoveResource(GlResource* resource) { resources_.erase(resource); }

// Checks everything before anything is made, with *texture already null, so a refused call never
// leaves the caller a stale pointer. The limit on the size is the one reported for the OpenGL
// context.
HRESULT GlDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, HANDLE*) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    const PixelFormat* pixelFormat = FindTextureFormat(format);
    const UINT maxSize = static_cast<UINT>(ContextInfo().maxTextureSize);
    if (!pixelFormat || width == 0 || height == 0 || width > maxSize || height > maxSize) return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    const bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
    // Render targets are limited to the DEFAULT pool and the two 32-bit RGB formats. A MANAGED one
    // is refused, as on Direct3D.
    if (renderTarget && (pool != D3DPOOL_DEFAULT || (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8)))
        return D3DERR_INVALIDCALL;
    *texture = new GlTexture(this, width, height, levels, usage, pixelFormat, pool);
    return D3D_OK;
}

HRESULT GlDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** vertexBuffer, HANDLE*) {
    if (!vertexBuffer) return D3DERR_INVALIDCALL;
    *vertexBuffer = nullptr;
    if (length == 0 || (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED)) return D3DERR_INVALIDCALL;
    // Direct3D does not allow dynamic buffers in the MANAGED pool; the same rule is applied to
    // index buffers below.
    if (pool == D3DPOOL_MANAGED && (usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    *vertexBuffer = new GlVertexBuffer(this, length, usage, fvf, pool);
    return D3D_OK;
}

HRESULT GlDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** indexBuffer, HANDLE*) {
    if (!indexBuffer) return D3DERR_INVALIDCALL;
    *indexBuffer = nullptr;
    // The length is in bytes and is not compared with the index size here.
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    if (pool == D3DPOOL_MANAGED && (usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    *indexBuffer = new GlIndexBuffer(this, length, usage, format, pool);
    return D3D_OK;
}

HRESULT GlDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                            DWORD, BOOL, IDirect3DSurface9** surface, HANDLE*) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    const UINT maxSize = static_cast<UINT>(ContextInfo().maxTextureSize);
    // Only depth formats of at most 24 bits without multisampling are accepted, so D24S8 passes
    // and D32 does not. The surface goes into the DEFAULT pool and the application has to release
    // it before a Reset.
    if (!IsDepthFormat(format) || DepthBits(format) > 24 || multiSample != D3DMULTISAMPLE_NONE || width == 0 ||
        height == 0 || width > maxSize || height > maxSize)
        return D3DERR_INVALIDCALL;
    *surface = new GlSurface(this, GlSurface::Kind::DepthStencil, width, height, format, D3DPOOL_DEFAULT);
    return D3D_OK;
}

// Copies the elements into a list of its own, without the end marker, so the caller's array need
// not outlive the call.
HRESULT GlDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                          IDirect3DVertexDeclaration9** declaration) {
    if (!declaration) return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    if (!elements) return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> list;
    // The array carries no length; the element with stream 0xFF ends it. The limit inside the loop
    // stops a list that is too long, and an unknown type refuses the whole declaration, not just
    // that element.
    for (const D3DVERTEXELEMENT9* e = elements; e->Stream != 0xFF; ++e) {
        if (list.size() >= MAXD3DDECLLENGTH || e->Type > D3DDECLTYPE_UNUSED) return D3DERR_INVALIDCALL;
        list.push_back(*e);
    }
    *declaration = new GlVertexDeclaration(std::move(list));
    return D3D_OK;
}

// ---- render targets ----------------------------------------------------------------
HRESULT GlDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* renderTarget) {
    if (index != 0 || !renderTarget) return D3DERR_INVALIDCALL;
    auto* surface = static_cast<GlSurface*>(renderTarget);
    // The container is asked only when the surface is a texture level; the order of the tests
    // keeps other kinds from reaching Container().
    const bool isTarget =
        surface->SurfaceKind() == GlSurface::Kind::BackBuffer ||
        (surface->SurfaceKind() == GlSurface::Kind::TextureLevel && surface->Container()->IsRenderTarget());
    if (!isTarget) return D3DERR_INVALIDCALL;
    HoldSurface(renderTarget_, surface);
    // A new render target brings a viewport and a scissor rectangle
    // covering all of it.
    viewport_ = {0, 0, surface->Width(), surface->Height(), 0.0f, 1.0f};
    scissor_ = {0, 0, static_cast<LONG>(surface->Width()), static_cast<LONG>(surface->Height())};
    dirty_ |= kDirtyFramebuffer | kDirtyViewport;
    return D3D_OK;
}

HRESULT GlDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** renderTarget) {
    if (!renderTarget) return D3DERR_INVALIDCALL;
    *renderTarget = nullptr;
    if (index != 0 || !renderTarget_) return D3DERR_NOTFOUND;
    renderTarget_->AddRef();
    *renderTarget = renderTarget_;
    return D3D_OK;
}

// Null is allowed and unbinds the depth buffer, unlike a null render target. Both the
// application's own depth surfaces and the automatic one are accepted.
HRESULT GlDevice::SetDepthStencilSurface(IDirect3DSurface9* newZStencil) {
    auto* surface = static_cast<GlSurface*>(newZStencil);
    if (surface && surface->SurfaceKind() != GlSurface::Kind::DepthStencil &&
        surface->SurfaceKind() != GlSurface::Kind::AutoDepthStencil)
        return D3DERR_INVALIDCALL;
    HoldSurface(depthStencil_, surface);
    // Depth and stencil state are marked along with the framebuffer, because whether there is a
    // buffer to test against may just have changed.
    dirty_ |= kDirtyFramebuffer | kDirtyDepth | kDirtyStencil;
    return D3D_OK;
}

HRESULT GlDevice::GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) {
    if (!zStencilSurface) return D3DERR_INVALIDCALL;
    *zStencilSurface = nullptr;
    if (!depthStencil_) return D3DERR_NOTFOUND;
    depthStencil_->AddRef();
    *zStencilSurface = depthStencil_;
    return D3D_OK;
}

// Falls back on the back buffer's size when no target is bound. SetViewport measures against
// these, not against the window.
UINT GlDevice::TargetWidth() const { return renderTarget_ ? renderTarget_->Width() : present_.BackBufferWidth; }

UINT GlDevice::TargetHeight() const { return renderTarget_ ? renderTarget_->Height() : present_.BackBufferHeight; }

bool GlDevice::DrawingToTexture() const {
    return renderTarget_ && renderTarget_->SurfaceKind() == GlSurface::Kind::TextureLevel;
}

// ---- state ---------------------------------------------------------------------------
HRESULT GlDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    if (state == D3DTS_WORLD)
        world_ = *matrix;
    else if (state == D3DTS_VIEW) {
        view_ = *matrix;
        // OpenGL transforms a light's position and direction by the modelview matrix at the moment
        // they are set, so a new view matrix means the lights have to be given again.
        dirty_ |= kDirtyLights;
    } else if (state == D3DTS_PROJECTION)
        projection_ = *matrix;
    else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        textureTransforms_[state - D3DTS_TEXTURE0] = *matrix;
    else if (state >= D3DTS_WORLDMATRIX(1) && state <= D3DTS_WORLDMATRIX(255))
        return D3D_OK;  // blend matrices: vertex blending draws with the world matrix alone
    else
        return D3DERR_INVALIDCALL;
    dirty_ |= kDirtyTransforms;
    return D3D_OK;
}

// Blend matrices past the first are refused here although SetTransform accepts them, since their
// values are not stored.
HRESULT GlDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    if (state == D3DTS_WORLD)
        *matrix = world_;
    else if (state == D3DTS_VIEW)
        *matrix = view_;
    else if (state == D3DTS_PROJECTION)
        *matrix = projection_;
    else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        *matrix = textureTransforms_[state - D3DTS_TEXTURE0];
    else
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// Measured against the current target, so the application must set the render target first;
// SetRenderTarget also replaces whatever viewport was there.
HRESULT GlDevice::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    if (viewport->Width == 0 || viewport->Height == 0 || viewport->X + viewport->Width > TargetWidth() ||
        viewport->Y + viewport->Height > TargetHeight())
        return D3DERR_INVALIDCALL;
    viewport_ = *viewport;
    dirty_ |= kDirtyViewport | kDirtyTransforms;
    return D3D_OK;
}

HRESULT GlDevice::SetScissorRect(const RECT* rect) {
    // An empty rectangle is valid, with left equal to right or top equal to bottom; only an
    // inverted one is refused. Whether the scissor is used at all is the separate
    // D3DRS_SCISSORTESTENABLE state.
    if (!rect || rect->left > rect->right || rect->top > rect->bottom) return D3DERR_INVALIDCALL;
    scissor_ = *rect;
    dirty_ |= kDirtyViewport;
    return D3D_OK;
}

HRESULT GlDevice::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = viewport_;
    return D3D_OK;
}

// Kept as a copy, so changes the caller makes to its structure later have no effect until it is
// set again.
HRESULT GlDevice::SetMaterial(const D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    material_ = *material;
    dirty_ |= kDirtyMaterial;
    return D3D_OK;
}

HRESULT GlDevice::GetMaterial(D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    *material = material_;
    return D3D_OK;
}

HRESULT GlDevice::SetLight(DWORD index, const D3DLIGHT9* light) {
    if (!light || index > kMaxLightIndex) return D3DERR_INVALIDCALL;
    if (light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
    // Creates the slot if the index is new. For a light already there only the description
    // changes, so one that is enabled stays enabled.
    lights_[index].light = *light;
    dirty_ |= kDirtyLights;
    return D3D_OK;
}

HRESULT GlDevice::GetLight(DWORD index, D3DLIGHT9* light) {
    const auto it = lights_.find(index);
    if (!light || it == lights_.end()) return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT GlDevice::LightEnable(DWORD index, BOOL enable) {
    if (index > kMaxLightIndex) return D3DERR_INVALIDCALL;
    auto it = lights_.find(index);
    // Disabling an unknown light creates it as well, so GetLight succeeds for that index
    // afterwards.
    if (it == lights_.end()) {
        // Enabling a light never set gives Direct3D's default light: white, directional, along +z.
        LightSlot slot;
        slot.light = {};
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        slot.light.Direction = {0.0f, 0.0f, 1.0f};
        it = lights_.emplace(index, slot).first;
    }
    it->second.enabled = enable != FALSE;
    dirty_ |= kDirtyLights;
    return D3D_OK;
}

HRESULT GlDevice::GetLightEnable(DWORD index, BOOL* enable) {
    const auto it = lights_.find(index);
    if (!enable || it == lights_.end()) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}

// Groups render states by the part of the OpenGL state that has to be renewed, so that a change to
// one blend state costs nothing in depth or fog. A state newly supported when drawing needs a case
// here, or changing it will not mark anything.
uint32_t GlDevice::DirtyBitsOfRenderState(D3DRENDERSTATETYPE state) const {
    switch (state) {
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC:
        return kDirtyDepth;
    case D3DRS_SCISSORTESTENABLE:
        return kDirtyViewport;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_BLENDOP:
    case D3DRS_SEPARATEALPHABLENDENABLE:
    case D3DRS_SRCBLENDALPHA:
    case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA:
    case D3DRS_BLENDFACTOR:
    case D3DRS_COLORWRITEENABLE:
        return kDirtyBlend;
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAREF:
    case D3DRS_ALPHAFUNC:
        return kDirtyAlphaTest;
    case D3DRS_FILLMODE:
    case D3DRS_SHADEMODE:
    case D3DRS_CULLMODE:
    case D3DRS_DITHERENABLE:
    case D3DRS_DEPTHBIAS:
    case D3DRS_SLOPESCALEDEPTHBIAS:
    case D3DRS_ANTIALIASEDLINEENABLE:
    case D3DRS_POINTSIZE:
        return kDirtyRaster;
    case D3DRS_STENCILENABLE:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
    case D3DRS_TWOSIDEDSTENCILMODE:
    case D3DRS_CCW_STENCILFAIL:
    case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS:
    case D3DRS_CCW_STENCILFUNC:
        return kDirtyStencil;
    case D3DRS_TEXTUREFACTOR:
        return kDirtyStages;
    case D3DRS_FOGENABLE:
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_FOGVERTEXMODE:
        return kDirtyFog;
    case D3DRS_LIGHTING:
    case D3DRS_AMBIENT:
    case D3DRS_COLORVERTEX:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_SPECULARENABLE:
        // Two groups are marked, because these states bear on both the lighting model and where
        // material colours come from.
        return kDirtyLightModel | kDirtyMaterial;
    default:
        // The value is still recorded and can be read back; it just marks nothing for the next
        // draw.
        return 0;
    }
}

HRESULT GlDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state < 0 || state >= D3D9_RENDERSTATE_COUNT) return D3DERR_INVALIDCALL;
    DWORD& current = renderStates_[state];
    // Setting a value again is common and costs nothing this way: no bits are marked. The stage
    // and sampler setters below do the same.
    if (current == value) return D3D_OK;
    current = value;
    dirty_ |= DirtyBitsOfRenderState(state);
    return D3D_OK;
}

HRESULT GlDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || state < 0 || state >= D3D9_RENDERSTATE_COUNT) return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT GlDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (stage >= kStages) return D3DERR_INVALIDCALL;
    // An empty stage is not an error: the caller gets null and D3D_OK.
    if (textures_[stage]) textures_[stage]->AddRef();
    *texture = textures_[stage];
    return D3D_OK;
}

// A null texture unbinds the stage. The device keeps a reference on the bound texture until it is
// replaced or ReleaseBindings drops it, so the application may release its own at once.
HRESULT GlDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= kStages) return D3DERR_INVALIDCALL;
    if (textures_[stage] == texture) return D3D_OK;
    ReplaceReference(textures_[stage], texture);
    dirty_ |= kDirtyStages;
    return D3D_OK;
}

HRESULT GlDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= kStages || type < 0 || type >= D3D9_TEXTURESTAGESTATE_COUNT) return D3DERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return D3D_OK;
}

HRESULT GlDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= kStages || type < 0 || type >= D3D9_TEXTURESTAGESTATE_COUNT) return D3DERR_INVALIDCALL;
    DWORD& current = stageStates_[stage][type];
    if (current == value) return D3D_OK;
    current = value;
    dirty_ |= kDirtyStages;
    return D3D_OK;
}

HRESULT GlDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (!value || sampler >= kStages || type < 0 || type >= D3D9_SAMPLERSTATE_COUNT) return D3DERR_INVALIDCALL;
    *value = samplerStates_[sampler][type];
    return D3D_OK;
}

HRESULT GlDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= kStages || type < 0 || type >= D3D9_SAMPLERSTATE_COUNT) return D3DERR_INVALIDCALL;
    DWORD& current = samplerStates_[sampler][type];
    if (current == value) return D3D_OK;
    current = value;
    // Two levels of marking: the bit in dirtySamplers_ says which sampler changed, 1 << 3 = 8 for
    // sampler 3, and kDirtySamplers says that there is something to look at.
    dirtySamplers_ |= 1u << sampler;
    dirty_ |= kDirtySamplers;
    return D3D_OK;
}

HRESULT GlDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    auto* decl = static_cast<GlVertexDeclaration*>(declaration);
    // Returning early is sound because a stored declaration always has its layout worked out
    // already; SetFVF with a format drops the declaration, so setting it again afterwards does the
    // work anew.
    if (decl == declaration_) return D3D_OK;
    ReplaceReference(declaration_, decl);
    // The layout is worked out once here, not at each draw. A null declaration leaves the previous
    // layout and FVF in place.
    if (declaration_) {
        declarationLayout_ = LayoutFromDeclaration(declaration_->Elements());
        fvf_ = 0;
    }
    return D3D_OK;
}

HRESULT GlDevice::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
    if (!declaration) return D3DERR_INVALIDCALL;
    if (declaration_) declaration_->AddRef();
    *declaration = declaration_;
    return D3D_OK;
}

// Declaration and FVF shut each other out: a nonzero FVF releases the declaration, and a
// declaration sets the FVF to 0.
HRESULT GlDevice::SetFVF(DWORD fvf) {
    // An FVF replaces the declaration, as on Direct3D; FVF 0 leaves it alone.
    if (fvf != 0) SafeRelease(declaration_);
    fvf_ = fvf;
    return D3D_OK;
}

HRESULT GlDevice::GetFVF(DWORD* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return D3D_OK;
}

// A null buffer unbinds the stream, but its offset and stride are still recorded. Like the index
// buffer and the vertex format, a stream marks no dirty bit.
HRESULT GlDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset, UINT stride) {
    if (stream >= kStreams) return D3DERR_INVALIDCALL;
    ReplaceReference(streams_[stream].buffer, static_cast<GlVertexBuffer*>(data));
    streams_[stream].offset = offset;
    streams_[stream].stride = stride;
    return D3D_OK;
}

HRESULT GlDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** data, UINT* offset, UINT* stride) {
    if (stream >= kStreams || !data || !offset || !stride) return D3DERR_INVALIDCALL;
    if (streams_[stream].buffer) streams_[stream].buffer->AddRef();
    *data = streams_[stream].buffer;
    *offset = streams_[stream].offset;
    *stride = streams_[stream].stride;
    return D3D_OK;
}

HRESULT GlDevice::SetIndices(IDirect3DIndexBuffer9* indexData) {
    ReplaceReference(indices_, static_cast<GlIndexBuffer*>(indexData));
    return D3D_OK;
}

HRESULT GlDevice::GetIndices(IDirect3DIndexBuffer9** indexData) {
    if (!indexData) return D3DERR_INVALIDCALL;
    if (indices_) indices_->AddRef();
    *indexData = indices_;
    return D3D_OK;
}

// ---- the layer's own interface -----------------------------------------------------
void GlDevice::BeginTextureUpload(GLuint name) {
    // The last unit is kept for uploads, so stage bindings stay as applied.
    glActiveTexture(GL_TEXTURE0 + kStages);
    glBindTexture(GL_TEXTURE_2D, name);
}

void GlDevice::EndTextureUpload() {
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

// Uses the white texture as a marker: a context that does not know its name is not the one it was
// made in. The same holds after DropGlObjects, which deletes the texture but leaves its name
// stored, so the next Reset rebuilds.
bool GlDevice::ContextWasReplaced() const { return whiteTexture_ != 0 && glIsTexture(whiteTexture_) == GL_FALSE; }

// Deletes OpenGL objects while the resources themselves live on. The device's stored names are not
// cleared, so nothing may draw until RebuildOnNewContext has replaced them.
void GlDevice::DropGlObjects() {
    for (GlResource* resource : resources_) resource->DestroyGlObjects();
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    glDeleteSamplers(kStages, samplers_);
    if (whiteTexture_) glDeleteTextures(1, &whiteTexture_);
}

void GlDevice::KeepTextureContents() {
    for (GlResource* resource : resources_)
        if (auto* texture = dynamic_cast<GlTexture*>(resource)) texture->KeepContents();
}

void GlDevice::DropSpareTextureContents() {
    for (GlResource* resource : resources_)
        if (auto* texture = dynamic_cast<GlTexture*>(resource)) texture->DropSpareContents();
}

// Forgets the old names without deleting them: the context they belonged to is gone, and in the
// new one the same numbers could belong to other objects.
void GlDevice::RebuildOnNewContext() {
    whiteTexture_ = 0;
    framebuffer_ = 0;
    keptFramebuffer_ = keptColour_ = keptDepthStencil_ = 0;
    keptWidth_ = keptHeight_ = 0;
    boxKept_ = false;
    for (GLuint& sampler : samplers_) sampler = 0;
    // Comes before the resources, so the unpack alignment and the upload unit are set up by the
    // time they make their own objects.
    CreateOwnGlObjects();
    for (GlResource* resource : resources_) {
        // Forgetting comes first, so that a resource does not take a name from the old context for
        // one it can still use.
        resource->ForgetGlObjects();
        resource->CreateGlObjects();
    }
    dirty_ = kDirtyAll;
    dirtySamplers_ = 0xff;
}

}  // namespace kestrane::d3d9
