// Direct3D 9 interfaces used by Kestrane, as C++ abstract classes.
//
// The methods the engine calls are pure virtual with Direct3D's signatures;
// the others an implementation may leave alone have default bodies that
// report D3DERR_INVALIDCALL (or do nothing). Objects are reference counted:
// every Create* and Get* that hands out an interface adds a reference, and
// Release destroys the object when the count reaches zero.
//
// Two implementations stand behind these classes: the OpenGL one that
// Direct3DCreate9 returns, and the recording device of the engine's tests
// (D3D9Testing.h installs it).
#ifndef KESTRANE_D3D9_H
#define KESTRANE_D3D9_H

#include "d3d9types.h"

// Declares the Direct3D 9 object model that the engine is written against, so that the device
// behind it can be swapped without touching the callers. IDirect3D9 answers questions about the
// adapter and creates the device; the device creates textures, buffers and surfaces, which are
// filled between a lock and its unlock, then bound with the Set* calls and read by the draws that
// follow. Bindings and states live in the device and last until they are changed. Optional methods
// fail in a uniform way, clearing any interface pointer they were to return, so a caller that
// tests either the result or the pointer sees the failure.
struct IDirect3D9;
struct IDirect3DDevice9;
struct IDirect3DResource9;
struct IDirect3DBaseTexture9;
struct IDirect3DTexture9;
struct IDirect3DSurface9;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct IDirect3DVertexDeclaration9;
struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;

// Base of every interface here. Its virtual destructor takes a place in the virtual table that
// COM's IUnknown does not have, so these classes match Direct3D in source only: a pointer to a
// real COM object must not be cast to one of them.
struct IUnknown {
    // Refuses every interface id, the object's own included, unless an implementation overrides
    // it. The pointer is cleared before failing, as COM requires, so a caller that ignores the
    // result does not go on to release an uninitialised pointer.
    virtual HRESULT QueryInterface(REFIID, void** object) {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    virtual ULONG AddRef() = 0;
    // Holders give up their reference here instead of deleting. The count itself is kept by the
    // implementing class, since this base has no fields.
    virtual ULONG Release() = 0;

protected:
    // Protected, so that delete through an interface pointer does not compile and Release stays
    // the one way for a holder to let go; virtual, so that an implementation may still destroy
    // itself through a base class.
    virtual ~IUnknown() = default;
};

// Used before any device exists: the caller checks modes and formats here, then passes its choice
// to CreateDevice.
struct IDirect3D9 : IUnknown {
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    // By default offers no multisampling: D3DMULTISAMPLE_NONE succeeds and every other type gives
    // D3DERR_NOTAVAILABLE. The quality level count is written as 1 in both cases, so support must
    // be read from the result and not from the count.
    virtual HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE multiSample,
                                               DWORD* qualityLevels) {
        if (qualityLevels) *qualityLevels = 1;
        return multiSample == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) = 0;
    virtual HMONITOR GetAdapterMonitor(UINT) { return nullptr; }
    // The presentation parameters are not const because Direct3D may write back what it settled
    // on, such as the size of a back buffer requested as 0 by 0 in a window. Pass a structure that
    // may change, and read the sizes from it afterwards.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice9** returnedDevice) = 0;
};

// Common part of textures, surfaces and buffers. The priority and preload methods are hints about
// managed memory, so their defaults can do nothing without changing what is drawn; only GetType
// must be supplied.
struct IDirect3DResource9 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) {
        if (device) *device = nullptr;
        return D3DERR_INVALIDCALL;
    }
    virtual DWORD SetPriority(DWORD) { return 0; }
    virtual DWORD GetPriority() { return 0; }
    virtual void PreLoad() {}
    virtual D3DRESOURCETYPE GetType() = 0;
};

// The type the device's SetTexture and GetTexture work with. A caller that gets a texture back
// through it needs GetType before casting to a more specific class.
struct IDirect3DBaseTexture9 : IDirect3DResource9 {
    virtual DWORD SetLOD(DWORD) { return 0; }
    virtual DWORD GetLOD() { return 0; }
    virtual DWORD GetLevelCount() = 0;
    virtual HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE) { return D3DERR_INVALIDCALL; }
    virtual D3DTEXTUREFILTERTYPE GetAutoGenFilterType() { return D3DTEXF_NONE; }
    virtual void GenerateMipSubLevels() {}
};

// A two-dimensional texture with its chain of levels, level 0 being the largest. Each level is
// locked and unlocked by its own number, so an UnlockRect must name the same level as its
// LockRect.
struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // The surface handed out carries its own reference, which must be released separately from the
    // texture's. This is how a texture level becomes a render target: the surface goes to
    // SetRenderTarget.
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    // A null rect locks the whole level. Rows must be stepped by the pitch returned in lockedRect,
    // not by width times pixel size, since a row may be padded.
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
    virtual HRESULT AddDirtyRect(const RECT* dirtyRect) = 0;
};

// One image: a texture level, the back buffer or a depth buffer. GetContainer and GetDC fail by
// default, so code that wants to draw with GDI or find the owning texture must handle a null
// result.
struct IDirect3DSurface9 : IDirect3DResource9 {
    virtual HRESULT GetContainer(REFIID, void** container) {
        if (container) *container = nullptr;
        return E_NOINTERFACE;
    }
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
    virtual HRESULT GetDC(HDC* dc) {
        if (dc) *dc = nullptr;
        return D3DERR_INVALIDCALL;
    }
    virtual HRESULT ReleaseDC(HDC) { return D3DERR_INVALIDCALL; }
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
    // The offset and size are in bytes, and 0 for both locks the whole buffer. The pointer is
    // valid only until Unlock.
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
    // Counts bytes, not indices: with 16-bit indices, six of them starting at index 6 are offset
    // 12, size 12.
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DVertexDeclaration9 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) {
        if (device) *device = nullptr;
        return D3DERR_INVALIDCALL;
    }
    // With elements null, writes the element count (end marker included).
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* numElements) = 0;
};

// Adds nothing to IUnknown, but being a distinct type it keeps a vertex shader from being passed
// where a pixel shader is expected. It is still abstract, because AddRef and Release have no body.
struct IDirect3DVertexShader9 : IUnknown {};
struct IDirect3DPixelShader9 : IUnknown {};

// Holds all drawing state and makes the resources. The methods with default bodies are a hazard
// when overriding: a signature that differs slightly hides the method instead of replacing it, and
// calls through this class still reach the failing default. Marking each one override turns that
// into a compile error.
struct IDirect3DDevice9 : IUnknown {
    // Device life
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual UINT GetAvailableTextureMem() { return 0; }
    // Reports success although it does nothing, unlike most defaults here: eviction only frees
    // memory, so skipping it leaves rendering unchanged.
    virtual HRESULT EvictManagedResources() { return D3D_OK; }
    virtual HRESULT GetDirect3D(IDirect3D9** d3d) {
        if (d3d) *d3d = nullptr;
        return D3DERR_INVALIDCALL;
    }
    // Fails and leaves the structure unwritten, unless overridden. The method of the same name in
    // IDirect3D9 has to be implemented, so it is the dependable source of capabilities.
    virtual HRESULT GetDeviceCaps(D3DCAPS9*) { return D3DERR_INVALIDCALL; }
    virtual HRESULT GetDisplayMode(UINT, D3DDISPLAYMODE*) { return D3DERR_INVALIDCALL; }
    // Direct3D requires resources of the default pool to be released first, and puts the device
    // state back to its defaults, so states, bindings and transforms must be set again afterwards.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) = 0;
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const RGNDATA* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // With count 0 and null rects the whole viewport is cleared. The flags choose among colour,
    // depth and stencil; the values for the parts not chosen are ignored.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;

    // Resources
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) = 0;
    // Fails by default, whereas CreateDepthStencilSurface must be implemented. Where this default
    // stands, a colour target has to come from another source, such as a texture's
    // GetSurfaceLevel.
    virtual HRESULT CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                       IDirect3DSurface9** surface, HANDLE*) {
        if (surface) *surface = nullptr;
        return D3DERR_INVALIDCALL;
    }
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality, BOOL discard,
                                              IDirect3DSurface9** surface, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** declaration) = 0;

    // Render targets
    virtual HRESULT SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9* renderTarget) = 0;
    // Returns a counted reference. Code that saves the target, draws elsewhere and restores it
    // must release the saved pointer after setting it back, or the surface is never destroyed.
    virtual HRESULT GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9** renderTarget) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* newZStencil) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) = 0;

    // Fixed-function state
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    // Drawing is limited to the rectangle while D3DRS_SCISSORTESTENABLE is
    // on; a new render target resets it to the whole target.
    virtual HRESULT SetScissorRect(const RECT*) { return D3DERR_INVALIDCALL; }
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL9*) { return D3DERR_INVALIDCALL; }
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
    virtual HRESULT GetLight(DWORD, D3DLIGHT9*) { return D3DERR_INVALIDCALL; }
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT GetLightEnable(DWORD, BOOL*) { return D3DERR_INVALIDCALL; }
    // Every value travels as a DWORD, so float states take the float's bits and not a converted
    // number: 1.0f is passed as 0x3f800000, while passing 1 would mean a tiny fraction.
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    // The default leaves the output unwritten, so code that saves a state to restore it later must
    // check the result before using the value. The same holds for the stage, sampler, material and
    // light getters.
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) { return D3DERR_INVALIDCALL; }
    virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) { return D3DERR_INVALIDCALL; }
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) { return D3DERR_INVALIDCALL; }
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;

    // Drawing
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) { return D3DERR_INVALIDCALL; }
    // The last argument counts primitives, not indices: a triangle list of 2 primitives reads 6
    // indices from startIndex on. baseVertexIndex is added to each index before the vertex is
    // fetched, and may be negative.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex,
                                         UINT numVertices, UINT startIndex, UINT primitiveCount) = 0;
    // Reads vertices straight from the caller's memory, without a vertex buffer. The memory must
    // cover every vertex of the run: a strip of 2 triangles has 4 vertices, so a stride of 24
    // needs 96 bytes.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                                    const void* vertexStreamZeroData, UINT vertexStreamZeroStride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*,
                                           UINT) {
        return D3DERR_INVALIDCALL;
    }
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
    virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
        if (declaration) *declaration = nullptr;
        return D3DERR_INVALIDCALL;
    }
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT GetFVF(DWORD*) { return D3DERR_INVALIDCALL; }
    virtual HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                    UINT stride) = 0;
    // Only the buffer pointer is cleared on failure; the offset and stride arguments stay
    // unwritten and must not be used.
    virtual HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer9** streamData, UINT*, UINT*) {
        if (streamData) *streamData = nullptr;
        return D3DERR_INVALIDCALL;
    }
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) = 0;
    virtual HRESULT GetIndices(IDirect3DIndexBuffer9** indexData) {
        if (indexData) *indexData = nullptr;
        return D3DERR_INVALIDCALL;
    }

    // Shaders (bound by effects)
    virtual HRESULT CreateVertexShader(const DWORD*, IDirect3DVertexShader9** shader) {
        if (shader) *shader = nullptr;
        return D3DERR_INVALIDCALL;
    }
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9*) { return D3DERR_INVALIDCALL; }
    // The last argument counts registers of four floats, so a 4 by 4 matrix is a count of 4 and 16
    // floats must be readable.
    virtual HRESULT SetVertexShaderConstantF(UINT, const float*, UINT) { return D3DERR_INVALIDCALL; }
    virtual HRESULT CreatePixelShader(const DWORD*, IDirect3DPixelShader9** shader) {
        if (shader) *shader = nullptr;
        return D3DERR_INVALIDCALL;
    }
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9*) { return D3DERR_INVALIDCALL; }
    virtual HRESULT SetPixelShaderConstantF(UINT, const float*, UINT) { return D3DERR_INVALIDCALL; }
};

// Plain pointer aliases, with no smart pointer behind them: copying one adds no reference, and
// letting one go out of scope releases none.
typedef IDirect3D9* LPDIRECT3D9;
typedef IDirect3DDevice9* LPDIRECT3DDEVICE9;
typedef IDirect3DResource9* LPDIRECT3DRESOURCE9;
typedef IDirect3DBaseTexture9* LPDIRECT3DBASETEXTURE9;
typedef IDirect3DTexture9* LPDIRECT3DTEXTURE9;
typedef IDirect3DSurface9* LPDIRECT3DSURFACE9;
typedef IDirect3DVertexBuffer9* LPDIRECT3DVERTEXBUFFER9;
typedef IDirect3DIndexBuffer9* LPDIRECT3DINDEXBUFFER9;
typedef IDirect3DVertexDeclaration9* LPDIRECT3DVERTEXDECLARATION9;
typedef IDirect3DVertexShader9* LPDIRECT3DVERTEXSHADER9;
typedef IDirect3DPixelShader9* LPDIRECT3DPIXELSHADER9;

// The Direct3D object: the factory installed by D3D9SetFactoryForTesting
// when there is one, else the OpenGL layer. Null when sdkVersion is not
// D3D_SDK_VERSION.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

#endif
