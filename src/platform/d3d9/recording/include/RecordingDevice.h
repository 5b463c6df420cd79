// A recording Direct3D 9: the interfaces of d3d9.h implemented without a GPU,
// for tests that check which calls the engine makes and with what values.
//
// Usage:
//
//   RecordingSession rec;                 // installs the factory; removed again at scope end
//   rec.profile.caps.PixelShaderVersion = D3DPS_VERSION(1, 1);   // before the engine starts
//   rec.Results().Queue("CreateDevice", D3DERR_NOTAVAILABLE);   // the next CreateDevice fails
//   ... engine code calls Direct3DCreate9, CreateDevice, SetRenderState ...
//   EXPECT_EQ(rec.log.Count("SetRenderState(D3DRS_ZENABLE, 1)"), 1);
//   RecordingDevice* device = rec.Device();                // the last device created
//   DeviceState before = device->State();
//   engine.SetState(EngineState::Depth, StateValue::Off);
//   EXPECT_EQ(device->ChangesSince(before),
//             std::vector<std::string>{RenderStateCall(D3DRS_ZENABLE, 0)});   // and nothing else
//   size_t mark = rec.log.Mark();  ...  rec.log.TextsSince(mark)          // calls since a point
//   device->LoseDevice(2);     // TestCooperativeLevel: LOST twice, then NOTRESET until Reset
//   EXPECT_TRUE(rec.LiveObjects().empty());               // everything was released
//
// Every call is logged as one RecordedCall whose Text() reads like the call:
// "SetRenderState(D3DRS_CULLMODE, 1)", "SetTexture(0, texture3)",
// "texture3.LockRect(0, null, 0)". Enumerations print by name (D3DRS_, D3DTSS_,
// D3DSAMP_, D3DFMT_, D3DPOOL_, D3DPT_, D3DTS_), plain values in decimal,
// colours, masks, usages and FVF codes in hex (0x...), float-valued states as
// floats (%g); objects by their names (d3d1, device2, texture3, surface4, vb5,
// ib6, decl7, vs8, ps9), null as "null". The Call helpers below build the same
// texts. DrawPrimitiveUP and DrawIndexedPrimitiveUP keep a copy of the
// vertices they were given in RecordedCall::data.
// Methods on the Direct3D object and the device carry no prefix; those on
// resources are prefixed with the resource's name. AddRef and Release are
// logged too ("texture3.Release()").
//
// Results: each call returns its natural result (what Direct3D would answer
// for the profile and the device's state) unless the session's ResultScript
// says otherwise: queued results first, then a result function, then a
// persistent result, all keyed by method name.
//
// Reference counts are real: Create* and Get* hand out a reference, bound
// objects are not kept alive by the device (a bound object whose count reaches
// zero is unbound), resources hold a reference on their device, and the
// mip levels of a texture share its count. Memory handed out by Lock and
// LockRect is real and stays with the object, so tests can read what the
// engine wrote.
#pragma once

#include <d3d9.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RecordingDevice;
class RecordingD3D9;
class RecordingSession;

struct RecordedCall {
    RecordedCall() = default;
    RecordedCall(std::string objectName, std::string methodName, std::vector<std::string> arguments,
                 HRESULT callResult = D3D_OK, std::string createdName = "")
        : object(std::move(objectName)), method(std::move(methodName)), args(std::move(arguments)), result(callResult),
          created(std::move(createdName)) {}

    std::string object;  // "d3d1", "device2", "texture3", ...
    std::string method;
    std::vector<std::string> args;
    HRESULT result = D3D_OK;
    std::string created;  // name of the object a Create*/Get* call handed out, or ""
    // The vertices a DrawPrimitiveUP call passed (its vertex count x stride bytes).
    std::vector<std::uint8_t> data;

    // "Method(arg, arg)", prefixed with "object." for resources.
    std::string Text() const;
};

class CallLog {
public:
    std::vector<RecordedCall> calls;

    void Clear() { calls.clear(); }
    std::size_t Mark() const { return calls.size(); }
    std::size_t Count(const std::string& text, std::size_t from = 0) const;
    std::size_t CountMethod(const std::string& method, std::size_t from = 0) const;
    // Calls whose text begins with prefix ("CreateVertexBuffer(96, ").
    std::size_t CountStartingWith(const std::string& prefix, std::size_t from = 0) const;
    // The method names in order, for checking a sequence of calls.
    std::vector<std::string> Methods(std::size_t from = 0) const;
    bool Contains(const std::string& text, std::size_t from = 0) const { return Count(text, from) > 0; }
    // Index of the first call at or after from with this text, or -1.
    long Find(const std::string& text, std::size_t from = 0) const;
    // True when the texts appear in this order (other calls may lie between).
    bool InOrder(const std::vector<std::string>& texts, std::size_t from = 0) const;
    std::vector<std::string> Texts(std::size_t from = 0) const;
    std::vector<std::string> TextsSince(std::size_t mark) const { return Texts(mark); }
    // Texts of the calls to one method, in order.
    std::vector<std::string> TextsOf(const std::string& method, std::size_t from = 0) const;
    // Texts of the state-setting calls (Set*, LightEnable) since a mark.
    std::vector<std::string> SetCallsSince(std::size_t mark) const;
    // The whole log, one call a line: for failure messages.
    std::string Dump(std::size_t from = 0) const;
};

class ResultScript {
public:
    using Function = std::function<HRESULT(const RecordedCall& call)>;

    // The next `times` calls of the method return hr.
    void Queue(const std::string& method, HRESULT hr, int times = 1);
    // Every later call returns hr (after the queue is used up).
    void Set(const std::string& method, HRESULT hr);
    // Consulted after the queue; its answer replaces the natural result.
    void SetFunction(const std::string& method, Function function);
    void Clear(const std::string& method);
    void ClearAll();

    // The result for this call, naturalResult when nothing is scripted.
    HRESULT Next(const RecordedCall& call, HRESULT naturalResult);

private:
    std::map<std::string, std::vector<HRESULT>> queued_;
    std::map<std::string, HRESULT> fixed_;
    std::map<std::string, Function> functions_;
};

// What the recording Direct3D reports about its adapters and formats. A new
// profile is the Capable one.
struct RecordingProfile {
    RecordingProfile();

    UINT adapterCount = 1;
    std::vector<std::string> adapterDescriptions = {"Recording Adapter"};
    D3DCAPS9 caps{};
    D3DDISPLAYMODE desktopMode{1024, 768, 60, D3DFMT_X8R8G8B8};
    std::vector<D3DDISPLAYMODE> modes;  // every adapter's, filtered by format
    std::vector<D3DFORMAT> displayFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    std::vector<D3DFORMAT> backBufferFormats = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5};
    std::vector<D3DFORMAT> depthFormats = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16};
    std::vector<D3DFORMAT> textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                             D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4};
    std::vector<D3DFORMAT> renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    // The client size a windowed device takes when the back buffer size is 0.
    UINT windowWidth = 800;
    UINT windowHeight = 600;
    // Extra bytes at the end of every surface row, so that code assuming a
    // pitch of width x bytes per pixel shows up.
    UINT pitchPadding = 0;
    UINT availableTextureMemory = 256u << 20;
    // Direct3D refuses Reset while DEFAULT-pool objects or references to the
    // back buffer are alive; false turns that check off.
    bool resetNeedsDefaultPoolReleased = true;

    // A DirectX 9 card with shader model 2, four textures, dot-product-3 and
    // two-sided stencil; modes 640x480 to 1280x1024 in X8R8G8B8 and R5G6B5.
    static RecordingProfile Capable();
    // A fixed-function card: no shaders, two textures, no dot-product-3, no
    // two-sided stencil, textures up to 1024.
    static RecordingProfile FixedFunction();
};

// Everything a device's Set* calls change, for "sets X and nothing else".
struct DeviceState {
    std::map<DWORD, DWORD> renderStates;
    std::map<std::pair<DWORD, DWORD>, DWORD> stageStates;    // (stage, type)
    std::map<std::pair<DWORD, DWORD>, DWORD> samplerStates;  // (sampler, type)
    std::map<DWORD, D3DMATRIX> transforms;
    std::map<DWORD, D3DLIGHT9> lights;
    std::map<DWORD, BOOL> lightEnabled;
    D3DMATERIAL9 material{};
    D3DVIEWPORT9 viewport{};
    std::map<DWORD, std::string> textures;  // stage -> name ("null" when none)
    std::map<UINT, std::string> streams;    // stream -> "vb5, offset, stride"
    std::string indices = "null";
    DWORD fvf = 0;
    std::string declaration = "null";
    std::map<DWORD, std::string> renderTargets;
    std::string depthStencil = "null";
    std::string vertexShader = "null";
    std::string pixelShader = "null";
    std::map<UINT, std::vector<float>> vertexConstants;  // register -> four floats
    std::map<UINT, std::vector<float>> pixelConstants;
};

// The differences from `before` to `after`, each written as the call that sets
// the new value ("SetRenderState(D3DRS_ZENABLE, 0)"), in a fixed order.
std::vector<std::string> StateChanges(const DeviceState& before, const DeviceState& after);

// Texts as the log writes them, for building expectations.
std::string RenderStateCall(D3DRENDERSTATETYPE state, DWORD value);
std::string TextureStageStateCall(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
std::string SamplerStateCall(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
std::string TransformCall(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix);
std::string LightEnableCall(DWORD index, BOOL enable);
std::string RenderStateValue(DWORD state, DWORD value);
std::string TextureStageStateValue(DWORD type, DWORD value);
std::string SamplerStateValue(DWORD type, DWORD value);
std::string RenderStateName(DWORD state);
std::string TextureStageStateName(DWORD type);
std::string SamplerStateName(DWORD type);
std::string FormatName(DWORD format);
std::string PoolName(DWORD pool);
std::string PrimitiveName(DWORD type);
std::string TransformName(DWORD state);
std::string ResultName(HRESULT hr);
std::string Hex(DWORD value);
std::string FloatText(float value);
std::string MatrixText(const D3DMATRIX& matrix);
std::string LightText(const D3DLIGHT9& light);
std::string MaterialText(const D3DMATERIAL9& material);
std::string ViewportText(const D3DVIEWPORT9& viewport);
// "{left top right bottom}".
std::string RectText(const RECT& rect);
std::string PresentParametersText(const D3DPRESENT_PARAMETERS& parameters);
UINT BytesPerPixel(D3DFORMAT format);
// A recording object's name, "null" for none, "foreign" for another layer's.
std::string ObjectName(IUnknown* object);

// The bookkeeping every recording object shares: its name, its reference
// count and the session it reports to.
class RecordingObjectBase {
public:
    const std::string& Name() const { return name_; }
    ULONG References() const { return references_; }
    virtual std::string Description() const { return name_; }
    // The session while it is still the installed one; objects that outlive
    // their session keep working but log nothing.
    RecordingSession* LiveSession() const;
    // True for what Direct3D wants released before the device's Reset:
    // DEFAULT-pool resources and references to the back buffer.
    virtual bool BlocksReset(const RecordingDevice* /*device*/) const { return false; }
    // False for a texture's levels, which live and die with their texture.
    virtual bool Standalone() const { return true; }

    // References the recording objects hold on one another (a resource on its
    // device, a device on its Direct3D object): counted, never logged.
    ULONG AddReference();
    // Lowers the count; destroys the object (through Destroy) at zero.
    ULONG ReleaseReference();

protected:
    RecordingObjectBase(RecordingSession* session, const std::string& kind);
    virtual ~RecordingObjectBase();
    virtual void Destroy() = 0;

    RecordingSession* session_;
    unsigned long sessionSerial_;
    std::string name_;
    ULONG references_ = 1;
};

// What every resource shares: the device it belongs to (holding a reference
// on it), AddRef and Release logged under its name, the body of GetDevice,
// and a destruction that unbinds it from the device and then lets go of the
// device.
template <class Interface> class RecordingResource : public Interface, public RecordingObjectBase {
public:
    ULONG AddRef() override;
    ULONG Release() override;

protected:
    // holdsDevice: false for the surfaces the device or a texture owns,
    // which keep no reference on the device.
    RecordingResource(RecordingDevice* device, const char* kind, bool holdsDevice = true);
    ~RecordingResource() override = default;
    void Destroy() override;
    // Hands out a new reference on the device, logged as GetDevice.
    HRESULT HandOutDevice(IDirect3DDevice9** device);
    void LogCall(const std::string& method, std::vector<std::string> args, HRESULT result,
                 const std::string& created = "");
    HRESULT Decide(const std::string& method, const std::vector<std::string>& args, HRESULT natural);

    RecordingDevice* device_;
};

class RecordingSurface;

class RecordingTexture final : public RecordingResource<IDirect3DTexture9> {
public:
    RecordingTexture(RecordingDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                     D3DPOOL pool);

    HRESULT GetDevice(IDirect3DDevice9** device) override { return HandOutDevice(device); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT* dirtyRect) override;
    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override;
    void PreLoad() override;
    void GenerateMipSubLevels() override;

    D3DPOOL Pool() const { return pool_; }
    D3DFORMAT Format() const { return format_; }
    DWORD Usage() const { return usage_; }
    RecordingSurface* Level(UINT level) const;
    std::string Description() const override;
    bool BlocksReset(const RecordingDevice* device) const override {
        return device == device_ && pool_ == D3DPOOL_DEFAULT;
    }

private:
    ~RecordingTexture() override;

    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    DWORD lod_ = 0;
    std::vector<RecordingSurface*> levels_;
};

class RecordingSurface final : public RecordingResource<IDirect3DSurface9> {
public:
    // container: the texture whose level this is (its count is shared), or
    // null for a surface of its own. deviceOwned: the back buffer or the
    // automatic depth buffer, which the device destroys itself.
    RecordingSurface(RecordingDevice* device, RecordingTexture* container, UINT width, UINT height, D3DFORMAT format,
                     DWORD usage, D3DPOOL pool, bool deviceOwned, bool lockable);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override { return HandOutDevice(device); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    UINT Width() const { return width_; }
    UINT Height() const { return height_; }
    UINT Pitch() const { return pitch_; }
    D3DFORMAT Format() const { return format_; }
    D3DPOOL Pool() const { return pool_; }
    bool Locked() const { return locked_; }
    bool DeviceOwned() const { return deviceOwned_; }
    int LockCount() const { return lockCount_; }
    // The surface's memory, Height() rows of Pitch() bytes.
    std::vector<std::uint8_t>& Bytes() { return bytes_; }
    // Locking shared by the surface and its container texture.
    HRESULT Lock(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags);
    HRESULT Unlock();
    // LockRect as the surface or the texture whose level it is answers it,
    // logged under object: the session's script may fail a lock that would
    // succeed, and then nothing stays locked.
    HRESULT LockRectFor(const std::string& object, std::vector<std::string> args, D3DLOCKED_RECT* lockedRect,
                        const RECT* rect, DWORD flags);
    void DestroyOwned();  // for the device and the container only
    std::string Description() const override;
    bool BlocksReset(const RecordingDevice* device) const override;
    bool Standalone() const override { return container_ == nullptr; }
    DWORD Usage() const { return usage_; }

private:
    ~RecordingSurface() override = default;
    void Destroy() override;

    RecordingTexture* container_;
    UINT width_, height_, pitch_;
    D3DFORMAT format_;
    DWORD usage_;
    D3DPOOL pool_;
    bool deviceOwned_;
    bool lockable_;
    bool locked_ = false;
    int lockCount_ = 0;
    std::vector<std::uint8_t> bytes_;
};

// Vertex and index buffers: bytes of their own, locked by range.
template <class Interface> class RecordingBuffer : public RecordingResource<Interface> {
public:
    HRESULT GetDevice(IDirect3DDevice9** device) override { return this->HandOutDevice(device); }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT Unlock() override;

    std::vector<std::uint8_t>& Bytes() { return bytes_; }
    bool Locked() const { return locked_; }
    D3DPOOL Pool() const { return pool_; }
    DWORD Usage() const { return usage_; }
    bool BlocksReset(const RecordingDevice* device) const override {
        return device == this->device_ && pool_ == D3DPOOL_DEFAULT;
    }

protected:
    RecordingBuffer(RecordingDevice* device, const char* kind, UINT length, DWORD usage, D3DPOOL pool);
    ~RecordingBuffer() override = default;
    // "N bytes" and the pool and usage, around what describes the kind.
    std::string BufferDescription(const std::string& layout) const;

    DWORD usage_;
    D3DPOOL pool_;
    bool locked_ = false;
    std::vector<std::uint8_t> bytes_;
};

class RecordingVertexBuffer final : public RecordingBuffer<IDirect3DVertexBuffer9> {
public:
    RecordingVertexBuffer(RecordingDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    DWORD Fvf() const { return fvf_; }
    std::string Description() const override;

private:
    ~RecordingVertexBuffer() override = default;

    DWORD fvf_;
};

class RecordingIndexBuffer final : public RecordingBuffer<IDirect3DIndexBuffer9> {
public:
    RecordingIndexBuffer(RecordingDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    D3DFORMAT Format() const { return format_; }
    std::string Description() const override;

private:
    ~RecordingIndexBuffer() override = default;

    D3DFORMAT format_;
};

class RecordingVertexDeclaration final : public RecordingResource<IDirect3DVertexDeclaration9> {
public:
    RecordingVertexDeclaration(RecordingDevice* device, const D3DVERTEXELEMENT9* elements);

    HRESULT GetDevice(IDirect3DDevice9** device) override { return HandOutDevice(device); }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* numElements) override;

    // The elements with their end marker.
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return elements_; }

private:
    ~RecordingVertexDeclaration() override = default;

    std::vector<D3DVERTEXELEMENT9> elements_;
};

// A vertex or pixel shader: its token stream, kept as it was given.
template <class Interface> class RecordingShader final : public RecordingResource<Interface> {
public:
    // tokens: the stream up to and including its end token, as the device's
    // CreateVertexShader or CreatePixelShader checked it.
    RecordingShader(RecordingDevice* device, const char* kind, std::vector<DWORD> tokens);

    // The tokens up to and including the end token (0x0000FFFF).
    const std::vector<DWORD>& Tokens() const { return tokens_; }

private:
    ~RecordingShader() override = default;

    std::vector<DWORD> tokens_;
};

using RecordingVertexShader = RecordingShader<IDirect3DVertexShader9>;
using RecordingPixelShader = RecordingShader<IDirect3DPixelShader9>;

class RecordingDevice final : public IDirect3DDevice9, public RecordingObjectBase {
public:
    RecordingDevice(RecordingD3D9* d3d, UINT adapter, D3DDEVTYPE type, DWORD behaviorFlags,
                    const D3DPRESENT_PARAMETERS& parameters);

    // IUnknown
    ULONG AddRef() override;
    ULONG Release() override;

    // Device life
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDirect3D(IDirect3D9** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

    // Resources
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** vertexBuffer,
                               HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                               HANDLE* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD multisampleQuality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* sharedHandle) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;

    // Render targets
    HRESULT SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9* renderTarget) override;
    HRESULT GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9** renderTarget) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* newZStencil) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) override;

    // Fixed-function state
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;

    // Drawing
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, const void* vertexStreamZeroData,
                            UINT vertexStreamZeroStride) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                            UINT stride) override;
    HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes,
                            UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** indexData) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertices,
                                   UINT primitiveCount, const void* indexData, D3DFORMAT indexDataFormat,
                                   const void* vertexStreamZeroData, UINT vertexStreamZeroStride) override;

    // Shaders
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetVertexShaderConstantF(UINT startRegister, const float* constantData, UINT vector4fCount) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetPixelShaderConstantF(UINT startRegister, const float* constantData, UINT vector4fCount) override;

    // ---- for tests --------------------------------------------------------
    static constexpr DWORD kTextureStages = 8;
    static constexpr DWORD kSamplers = 16;
    static constexpr UINT kStreams = 16;

    // A copy of every state Set* calls change.
    DeviceState State() const;
    std::vector<std::string> ChangesSince(const DeviceState& before) const { return StateChanges(before, State()); }
    DWORD RenderState(D3DRENDERSTATETYPE state) const;
    DWORD TextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const;
    DWORD SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const;
    D3DMATRIX Transform(D3DTRANSFORMSTATETYPE state) const;
    const D3DLIGHT9* Light(DWORD index) const;  // null when never set
    bool LightEnabled(DWORD index) const;
    const D3DMATERIAL9& Material() const { return material_; }
    const D3DVIEWPORT9& Viewport() const { return viewport_; }
    IDirect3DBaseTexture9* BoundTexture(DWORD stage) const;
    IDirect3DVertexBuffer9* BoundStream(UINT stream) const;
    IDirect3DIndexBuffer9* BoundIndices() const { return indices_; }
    DWORD Fvf() const { return fvf_; }
    IDirect3DVertexShader9* BoundVertexShader() const { return vertexShader_; }
    IDirect3DPixelShader9* BoundPixelShader() const { return pixelShader_; }
    // Four floats a register; registers never set read 0.
    const std::map<UINT, std::vector<float>>& VertexShaderConstants() const { return vertexConstants_; }
    const std::map<UINT, std::vector<float>>& PixelShaderConstants() const { return pixelConstants_; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return parameters_; }
    RecordingSurface* BackBuffer() const { return backBuffer_; }
    RecordingSurface* AutoDepthStencil() const { return autoDepthStencil_; }
    bool InScene() const { return inScene_; }
    int PresentCount() const { return presents_; }
    int ResetCount() const { return resets_; }
    UINT Adapter() const { return adapter_; }
    D3DDEVTYPE DeviceType() const { return deviceType_; }
    DWORD BehaviorFlags() const { return behaviorFlags_; }

    // TestCooperativeLevel reports D3DERR_DEVICELOST for lostCalls calls, then
    // D3DERR_DEVICENOTRESET until a Reset succeeds. While lost, Present
    // answers D3DERR_DEVICELOST and Reset D3DERR_DEVICELOST until the lost
    // calls are used up.
    void LoseDevice(int lostCalls);
    bool Lost() const { return lostState_ != LostState::None; }

    // Resource bookkeeping, called by the resources themselves.
    void Log(const std::string& object, const std::string& method, std::vector<std::string> args, HRESULT result,
             const std::string& created = "");
    HRESULT Decide(const std::string& object, const std::string& method, const std::vector<std::string>& args,
                   HRESULT natural);
    RecordingSession* Session() const { return session_; }
    void Forget(IUnknown* object);  // unbinds an object that is being destroyed
    void AddProblem(const std::string& problem);

private:
    ~RecordingDevice() override;
    void Destroy() override;
    void SetDefaults();
    void CreateImplicitSurfaces();
    void ReleaseImplicitSurfaces();
    HRESULT Record(const std::string& method, std::vector<std::string> args, HRESULT natural,
                   const std::string& created = "");
    bool CheckDrawInScene(const char* method);
    // After a draw from user memory: the log's last call keeps a copy of the
    // size bytes of vertices, and Direct3D leaves stream 0 unset.
    void FinishDrawFromMemory(const void* vertices, std::size_t size);
    // The float constants of either shader kind: registers is how many the
    // kind has; each register set keeps its four floats in constants.
    HRESULT SetConstants(const char* method, std::map<UINT, std::vector<float>>& constants, UINT registers,
                         UINT startRegister, const float* constantData, UINT vector4fCount);
    std::string StreamText(UINT stream) const;

    enum class LostState { None, Lost, NotReset };

    RecordingD3D9* d3d_;
    UINT adapter_;
    D3DDEVTYPE deviceType_;
    DWORD behaviorFlags_;
    D3DPRESENT_PARAMETERS parameters_;
    RecordingSurface* backBuffer_ = nullptr;
    RecordingSurface* autoDepthStencil_ = nullptr;

    std::map<DWORD, DWORD> renderStates_;
    DWORD stageStates_[kTextureStages][D3D9_TEXTURESTAGESTATE_COUNT] = {};
    DWORD samplerStates_[kSamplers][D3D9_SAMPLERSTATE_COUNT] = {};
    std::map<DWORD, D3DMATRIX> transforms_;
    std::map<DWORD, D3DLIGHT9> lights_;
    std::map<DWORD, BOOL> lightEnabled_;
    D3DMATERIAL9 material_{};
    D3DVIEWPORT9 viewport_{};
    IDirect3DBaseTexture9* textures_[kSamplers] = {};
    IDirect3DVertexBuffer9* streams_[kStreams] = {};
    UINT streamOffsets_[kStreams] = {};
    UINT streamStrides_[kStreams] = {};
    IDirect3DIndexBuffer9* indices_ = nullptr;
    DWORD fvf_ = 0;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
    IDirect3DSurface9* renderTargets_[4] = {};
    IDirect3DSurface9* depthStencil_ = nullptr;
    IDirect3DVertexShader9* vertexShader_ = nullptr;
    IDirect3DPixelShader9* pixelShader_ = nullptr;
    std::map<UINT, std::vector<float>> vertexConstants_;
    std::map<UINT, std::vector<float>> pixelConstants_;

    bool inScene_ = false;
    int presents_ = 0;
    int resets_ = 0;
    LostState lostState_ = LostState::None;
    int lostCallsLeft_ = 0;
};

class RecordingD3D9 final : public IDirect3D9, public RecordingObjectBase {
public:
    explicit RecordingD3D9(RecordingSession* session);

    ULONG AddRef() override;
    ULONG Release() override;
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    HMONITOR GetAdapterMonitor(UINT adapter) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice9** returnedDevice) override;

    RecordingSession* Session() const { return session_; }

private:
    ~RecordingD3D9() override = default;
    void Destroy() override { delete this; }
    HRESULT Record(const std::string& method, std::vector<std::string> args, HRESULT natural,
                   const std::string& created = "");
};

// One test's recording Direct3D. Constructing it installs the factory behind
// Direct3DCreate9; destroying it restores the OpenGL layer. One session at a
// time. Objects still alive when the session ends are left alone (reported
// by LiveObjects), not freed.
class RecordingSession {
public:
    explicit RecordingSession(RecordingProfile profile = RecordingProfile::Capable());
    ~RecordingSession();
    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;

    static RecordingSession* Current();
    // Tells sessions apart even when one is built where an earlier one lay.
    unsigned long Serial() const { return serial_; }

    RecordingProfile profile;
    CallLog log;
    ResultScript& Results() { return results_; }
    // Problems a Direct3D debug runtime would report (draws outside a scene,
    // a lock of a locked buffer, a draw past a buffer's end...).
    std::vector<std::string> problems;

    RecordingD3D9* D3D() const { return lastD3D_; }          // the last one created
    RecordingDevice* Device() const { return lastDevice_; }  // the last one created, null once destroyed
    // Descriptions of every recording object still alive ("texture3 (256x256
    // D3DFMT_A8R8G8B8 D3DPOOL_MANAGED, 1 reference)").
    std::vector<std::string> LiveObjects() const;
    int LiveCount() const { return static_cast<int>(LiveObjects().size()); }
    const std::vector<RecordingObjectBase*>& Live() const { return live_; }

    // Bookkeeping for the objects.
    std::string NewName(const std::string& kind);
    void Register(RecordingObjectBase* object);
    void Unregister(RecordingObjectBase* object);
    void DeviceCreated(RecordingDevice* device) { lastDevice_ = device; }
    void DeviceDestroyed(RecordingDevice* device);
    void D3DCreated(RecordingD3D9* d3d) { lastD3D_ = d3d; }
    void D3DDestroyed(RecordingD3D9* d3d);
    HRESULT Decide(const RecordedCall& call, HRESULT natural) { return results_.Next(call, natural); }

private:
    ResultScript results_;
    std::vector<RecordingObjectBase*> live_;
    unsigned long serial_;
    int nextId_ = 1;
    RecordingD3D9* lastD3D_ = nullptr;
    RecordingDevice* lastDevice_ = nullptr;
};
