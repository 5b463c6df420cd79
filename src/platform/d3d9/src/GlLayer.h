// Internal interfaces of the OpenGL rendering layer.
#ifndef KESTRANE_D3D9_GLLAYER_H
#define KESTRANE_D3D9_GLLAYER_H

#include <d3d9.h>

#include <SDL/SDL.h>
#include <SDL/SDL_opengl.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

struct D3D9CapsLimits;

namespace kestrane::d3d9 {

class GlDevice;

// Float render and sampler states travel as the float's bits in their DWORD.
inline DWORD FloatBits(float f) {
    DWORD bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

inline float AsFloat(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

bool TestFactoryInstalled();
IDirect3D9* CreateGlDirect3D();

// The desktop size and depth, as SDL reported them before the first mode was
// set (afterwards SDL reports the window's mode).
struct DesktopMode {
    int width;
    int height;
    int bitsPerPixel;
};
DesktopMode Desktop();
void RememberDesktop();

// Refreshes a second of the display the window is on, as its X server
// reports them, or 60 where it does not say.
double DisplayRefreshRate();
// Whether the layer's own clock paces presents (a test control turns it off).
bool PresentsPaced();
// Copies the rectangle of the window's back buffer (rows counted from its
// top, the right and bottom edges outside it) to what the window shows,
// leaving the back buffer as it is; false where the driver cannot.
bool CopyBackBufferRect(int left, int top, int right, int bottom, int targetHeight);

// What the current OpenGL context offers, read once per context.
struct GlContextInfo {
    bool valid = false;
    int major = 0;
    int minor = 0;
    GLint maxTextureSize = 256;
    GLint textureUnits = 1;  // fixed-function texture units
    GLint samplerUnits = 1;  // texture image units a fragment shader samples
    bool clipControl = false;
    bool packInvert = false;  // GL_MESA_pack_invert: rows read back top first
    bool glsl120 = false;
    int depthBits = 0;
    int stencilBits = 0;
    int alphaBits = -1;  // the window's alpha bits; -1 when unknown
};
const GlContextInfo& ContextInfo();
void ForgetContextInfo();

// Devices alive, for rebuilding their objects on a new context.
void RegisterDevice(GlDevice* device);
void UnregisterDevice(GlDevice* device);
void RebuildAllDevices();

// What the layer's test controls (testing/D3D9Testing.cpp) set and read:
// the Direct3D object's factory in place of the layer's own (Direct3D9.cpp);
// the devices alive, the rebuilds on a new context, a context dropped at the
// next mode set and the pacing of presents (Video.cpp); the adapter's mode
// list and the capabilities taken away (Adapter.cpp); what buffers and
// texture levels have cost (Resources.cpp).
extern IDirect3D9* (*testFactory)(UINT sdkVersion);
extern std::vector<GlDevice*> devices;
extern int rebuildCount;
extern bool dropContextAtNextModeSet;
extern bool presentsPaced;
extern SDL_Rect** (*listModesInstead)(SDL_PixelFormat* format, Uint32 flags);
extern D3D9CapsLimits capsLimits;
extern int bufferOrphanings;
extern long long bufferBytesSent;
extern long long largestTextureCopy;

// ---- pixel formats -------------------------------------------------------------
struct PixelFormat {
    D3DFORMAT format;
    int bytesPerPixel;
    GLenum internalFormat;
    GLenum uploadFormat;
    GLenum uploadType;
};
// Null for formats the layer cannot hold in a texture.
const PixelFormat* FindTextureFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
int DepthBits(D3DFORMAT format);
int StencilBits(D3DFORMAT format);

// ---- reference counting --------------------------------------------------------
class RefCounted {
public:
    ULONG AddRefCount() { return ++refs_; }
    ULONG ReleaseCount() { return --refs_; }
    ULONG Count() const { return refs_; }

private:
    std::atomic<ULONG> refs_{1};
};

// ---- resources -----------------------------------------------------------------
// Every resource the device made; the device rebuilds their OpenGL objects on
// a new context and drops them when it goes first.
class GlResource {
public:
    // A tracked resource is one the device rebuilds and counts for Reset.
    GlResource(GlDevice* device, D3DPOOL pool, bool tracked = true);
    virtual ~GlResource();
    GlResource(const GlResource&) = delete;
    GlResource& operator=(const GlResource&) = delete;

    virtual void CreateGlObjects() = 0;
    virtual void DestroyGlObjects() = 0;
    // The OpenGL names died with their context: forget them without deleting.
    virtual void ForgetGlObjects() = 0;
    void Orphan();

    D3DPOOL Pool() const { return pool_; }

protected:
    GlDevice* device_;
    D3DPOOL pool_;
    bool tracked_;
};

class GlSurface;

class GlTexture final : public IDirect3DTexture9, public GlResource {
public:
    GlTexture(GlDevice* device, UINT width, UINT height, UINT levels, DWORD usage, const PixelFormat* format,
              D3DPOOL pool);
    ~GlTexture() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT* dirtyRect) override;

    void CreateGlObjects() override;
    void DestroyGlObjects() override;
    void ForgetGlObjects() override;

    GLuint Name() const { return name_; }
    bool IsRenderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
    UINT Width() const { return width_; }
    UINT Height() const { return height_; }

    // A level's pixels live in OpenGL once uploaded; the layer keeps its own
    // copy only of a level locked again after its upload (it is likely to be
    // locked again) or written and not yet sent. Before a context may go,
    // the levels are read back so that a new one can be filled; afterwards
    // the copies not needed are dropped again.
    void KeepContents();
    void DropSpareContents();

private:
    struct Level {
        UINT width;
        UINT height;
        std::vector<uint8_t> pixels;  // empty while OpenGL holds the only copy
        bool locked = false;
        bool dirty = false;
        bool changed = false;   // written under NO_DIRTY_UPDATE, waiting for AddDirtyRect
        bool written = false;   // false: the level is still all zeros
        bool keepCopy = false;  // locked again after an upload
        // Rows from zeroFrom down have never been written: a lock of rows
        // among them needs nothing read back, and holds only those rows
        // (band, from row bandTop) until its unlock sends them.
        UINT zeroFrom = 0;
        std::vector<uint8_t> band;
        UINT bandTop = 0;
        GlSurface* surface = nullptr;
    };
    bool LocksBand(const Level& level, const RECT* rect, DWORD flags) const;
    void SendBand(UINT level);
    void UploadLevel(UINT level);
    void ZeroLevel(const Level& level, UINT index);
    size_t LevelBytes(const Level& level) const;
    void ReadBackLevel(UINT level);
    void DropSpareCopy(Level& level);

    RefCounted refs_;
    UINT width_;
    UINT height_;
    DWORD usage_;
    const PixelFormat* format_;
    std::vector<Level> levels_;
    GLuint name_ = 0;
};

// A surface is a level of a texture, the back buffer, or a depth-stencil
// buffer. Texture levels and the back buffer count their references on their
// owner, as Direct3D does.
class GlSurface final : public IDirect3DSurface9, public GlResource {
public:
    enum class Kind { TextureLevel, BackBuffer, DepthStencil, AutoDepthStencil };

    GlSurface(GlDevice* device, Kind kind, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
              GlTexture* container = nullptr, UINT level = 0);
    ~GlSurface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    void CreateGlObjects() override;
    void DestroyGlObjects() override;
    void ForgetGlObjects() override;

    Kind SurfaceKind() const { return kind_; }
    GlTexture* Container() const { return container_; }
    UINT Level() const { return level_; }
    UINT Width() const { return width_; }
    UINT Height() const { return height_; }
    D3DFORMAT Format() const { return format_; }
    GLuint Renderbuffer() const { return renderbuffer_; }
    void Resize(UINT width, UINT height, D3DFORMAT format);
    // A lockable back buffer's lock reads the frame into a copy of the
    // surface's size. With keep, the copy is made and its pages touched now,
    // so that the first lock, taken inside a frame, does not also wait for
    // frame-sized memory to be mapped and zeroed; without, it is dropped.
    void KeepLockCopy(bool keep);

private:
    RefCounted refs_;
    Kind kind_;
    UINT width_;
    UINT height_;
    D3DFORMAT format_;
    GlTexture* container_;
    UINT level_;
    GLuint renderbuffer_ = 0;
    std::vector<uint8_t> lockCopy_;
    bool locked_ = false;
};

class GlBuffer : public GlResource {
public:
    GlBuffer(GlDevice* device, GLenum target, UINT length, DWORD usage, D3DPOOL pool);
    ~GlBuffer() override;

    HRESULT LockRange(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT UnlockRange();

    void CreateGlObjects() override;
    void DestroyGlObjects() override;
    void ForgetGlObjects() override;

    GLuint Name() const { return name_; }
    const uint8_t* Data() const { return data_.data(); }
    UINT Length() const { return static_cast<UINT>(data_.size()); }
    DWORD Usage() const { return usage_; }

protected:
    // The bytes the outermost Unlock is about to send: true, with their
    // range, when this is that Unlock and the locks wrote something.
    bool PendingWrite(UINT* begin, UINT* end) const;

private:
    GLenum target_;
    DWORD usage_;
    std::vector<uint8_t> data_;
    GLuint name_ = 0;
    int lockDepth_ = 0;
    UINT dirtyBegin_ = 0;
    UINT dirtyEnd_ = 0;
    bool discard_ = false;  // a lock asked D3DLOCK_DISCARD: fresh storage at the Unlock
};

class GlVertexBuffer final : public IDirect3DVertexBuffer9, public GlBuffer {
public:
    GlVertexBuffer(GlDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
        : GlBuffer(device, GL_ARRAY_BUFFER, length, usage, pool), fvf_(fvf) {}
    ULONG AddRef() override { return refs_.AddRefCount(); }
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        return LockRange(offset, size, data, flags);
    }
    HRESULT Unlock() override { return UnlockRange(); }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

private:
    RefCounted refs_;
    DWORD fvf_;
};

class GlIndexBuffer final : public IDirect3DIndexBuffer9, public GlBuffer {
public:
    GlIndexBuffer(GlDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : GlBuffer(device, GL_ELEMENT_ARRAY_BUFFER, length, usage, pool), format_(format) {}
    ULONG AddRef() override { return refs_.AddRefCount(); }
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        return LockRange(offset, size, data, flags);
    }
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    D3DFORMAT IndexFormat() const { return format_; }
    UINT IndexSize() const { return format_ == D3DFMT_INDEX32 ? 4 : 2; }
    // Whether count indices from first all stay below limit. A bound on
    // every index of the buffer is kept, raised by what each lock wrote, so
    // most draws need no scan; the others scan only the indices they draw.
    bool IndicesBelow(UINT first, UINT count, UINT limit);

private:
    // The largest of count indices from first.
    uint32_t Largest(UINT first, UINT count) const;

    RefCounted refs_;
    D3DFORMAT format_;
    uint32_t maxIndexBound_ = 0;  // the buffer starts as zeros
};

class GlVertexDeclaration final : public IDirect3DVertexDeclaration9 {
public:
    explicit GlVertexDeclaration(std::vector<D3DVERTEXELEMENT9> elements) : elements_(std::move(elements)) {}
    ULONG AddRef() override { return refs_.AddRefCount(); }
    ULONG Release() override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* numElements) override;
    // The elements without the end marker.
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return elements_; }

private:
    RefCounted refs_;
    std::vector<D3DVERTEXELEMENT9> elements_;
};

template <typename T> void SafeRelease(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

template <typename T> void ReplaceReference(T*& slot, T* object) {
    if (object) object->AddRef();
    if (slot) slot->Release();
    slot = object;
}

}  // namespace kestrane::d3d9

#endif
