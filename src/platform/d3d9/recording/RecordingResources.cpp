// The recording device's resources: textures with their levels, surfaces,
// vertex and index buffers and vertex declarations, each with real memory.
#include <algorithm>
#include <cstring>

#include "RecordingDevice.h"

namespace {

std::string Text(UINT value) { return std::to_string(value); }
std::string Pointer(const void* pointer) { return pointer ? "ptr" : "null"; }

std::string RectText(const RECT* rect) {
    if (rect == nullptr) return "null";
    return "{" + std::to_string(rect->left) + " " + std::to_string(rect->top) + " " + std::to_string(rect->right) +
           " " + std::to_string(rect->bottom) + "}";
}

std::string ReferenceText(ULONG count) {
    return std::to_string(count) + (count == 1 ? " reference" : " references");
}

// Lock ranges of buffers: a size of 0 locks from the offset to the end.
bool LockRange(std::size_t length, UINT offset, UINT size, std::size_t* lockedSize) {
    if (offset > length) return false;
    std::size_t available = length - offset;
    if (size == 0) {
        *lockedSize = available;
        return true;
    }
    if (size > available) return false;
    *lockedSize = size;
    return true;
}

}  // namespace

// ---- Textures ---------------------------------------------------------------------------

RecordingTexture::RecordingTexture(RecordingDevice* device, UINT width, UINT height, UINT levels, DWORD usage,
                                   D3DFORMAT format, D3DPOOL pool)
    : RecordingObjectBase(device->Session(), "texture"), device_(device), usage_(usage), format_(format), pool_(pool) {
    device_->AddReference();
    // Direct3D locks DEFAULT-pool textures only when they are dynamic.
    bool lockable = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
    for (UINT level = 0; level < levels; ++level) {
        UINT levelWidth = std::max(1u, width >> level);
        UINT levelHeight = std::max(1u, height >> level);
        levels_.push_back(
            new RecordingSurface(device, this, levelWidth, levelHeight, format, usage, pool, false, lockable));
    }
}

RecordingTexture::~RecordingTexture() {
    for (RecordingSurface* level : levels_) level->DestroyOwned();
}

void RecordingTexture::LogCall(const std::string& method, std::vector<std::string> args, HRESULT result) {
    device_->Log(name_, method, std::move(args), result);
}

ULONG RecordingTexture::AddRef() {
    LogCall("AddRef", {}, D3D_OK);
    return AddReference();
}

ULONG RecordingTexture::Release() {
    LogCall("Release", {}, D3D_OK);
    return ReleaseReference();
}

void RecordingTexture::Destroy() {
    RecordingDevice* device = device_;
    device->Forget(static_cast<IDirect3DTexture9*>(this));
    delete this;
    device->ReleaseReference();
}

HRESULT RecordingTexture::GetDevice(IDirect3DDevice9** device) {
    HRESULT hr = device_->Decide(name_, "GetDevice", {}, device ? D3D_OK : D3DERR_INVALIDCALL);
    if (device) {
        *device = nullptr;
        if (SUCCEEDED(hr)) {
            device_->AddReference();
            *device = device_;
        }
    }
    device_->Log(name_, "GetDevice", {}, hr, SUCCEEDED(hr) && device ? device_->Name() : "");
    return hr;
}

DWORD RecordingTexture::GetLevelCount() {
    LogCall("GetLevelCount", {}, D3D_OK);
    return static_cast<DWORD>(levels_.size());
}

RecordingSurface* RecordingTexture::Level(UINT level) const {
    return level < levels_.size() ? levels_[level] : nullptr;
}

HRESULT RecordingTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    RecordingSurface* surface = Level(level);
    HRESULT hr = device_->Decide(name_, "GetLevelDesc", {Text(level)}, (surface && desc) ? D3D_OK : D3DERR_INVALIDCALL);
    LogCall("GetLevelDesc", {Text(level)}, hr);
    if (SUCCEEDED(hr) && surface && desc) {
        *desc = {format_, D3DRTYPE_SURFACE, usage_, pool_, D3DMULTISAMPLE_NONE, 0, surface->Width(), surface->Height()};
    }
    return hr;
}

HRESULT RecordingTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    RecordingSurface* found = Level(level);
    HRESULT hr = device_->Decide(name_, "GetSurfaceLevel", {Text(level)},
                                 (found && surface) ? D3D_OK : D3DERR_INVALIDCALL);
    if (surface) *surface = nullptr;
    std::string created;
    if (SUCCEEDED(hr) && found && surface) {
        AddReference();  // a level shares its texture's count
        *surface = found;
        created = found->Name();
    }
    device_->Log(name_, "GetSurfaceLevel", {Text(level)}, hr, created);
    return hr;
}

HRESULT RecordingTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    std::vector<std::string> args = {Text(level), RectText(rect), Hex(flags)};
    RecordingSurface* surface = Level(level);
    if (surface == nullptr || lockedRect == nullptr) {
        HRESULT hr = device_->Decide(name_, "LockRect", args, D3DERR_INVALIDCALL);
        LogCall("LockRect", std::move(args), hr);
        return hr;
    }
    HRESULT natural = surface->Lock(lockedRect, rect, flags);
    HRESULT hr = device_->Decide(name_, "LockRect", args, natural);
    if (FAILED(hr) && SUCCEEDED(natural)) {
        surface->Unlock();  // scripted failure: nothing stays locked
        lockedRect->pBits = nullptr;
        lockedRect->Pitch = 0;
    }
    LogCall("LockRect", std::move(args), hr);
    return hr;
}

HRESULT RecordingTexture::UnlockRect(UINT level) {
    RecordingSurface* surface = Level(level);
    HRESULT natural = surface ? surface->Unlock() : D3DERR_INVALIDCALL;
    HRESULT hr = device_->Decide(name_, "UnlockRect", {Text(level)}, natural);
    LogCall("UnlockRect", {Text(level)}, hr);
    return hr;
}

HRESULT RecordingTexture::AddDirtyRect(const RECT* dirtyRect) {
    HRESULT hr = device_->Decide(name_, "AddDirtyRect", {RectText(dirtyRect)}, D3D_OK);
    LogCall("AddDirtyRect", {RectText(dirtyRect)}, hr);
    return hr;
}

DWORD RecordingTexture::SetLOD(DWORD lod) {
    LogCall("SetLOD", {Text(lod)}, D3D_OK);
    DWORD previous = lod_;
    // Only MANAGED textures have a level of detail; the others report 0.
    if (pool_ == D3DPOOL_MANAGED) lod_ = std::min<DWORD>(lod, static_cast<DWORD>(levels_.size()) - 1);
    return pool_ == D3DPOOL_MANAGED ? previous : 0;
}

DWORD RecordingTexture::GetLOD() {
    LogCall("GetLOD", {}, D3D_OK);
    return lod_;
}

void RecordingTexture::PreLoad() { LogCall("PreLoad", {}, D3D_OK); }

void RecordingTexture::GenerateMipSubLevels() { LogCall("GenerateMipSubLevels", {}, D3D_OK); }

std::string RecordingTexture::Description() const {
    RecordingSurface* top = Level(0);
    return name_ + " (" + (top ? Text(top->Width()) + "x" + Text(top->Height()) : std::string("?")) + " " +
           Text(static_cast<UINT>(levels_.size())) + " levels " + FormatName(format_) + " " + PoolName(pool_) +
           " usage " + Hex(usage_) + ", " + ReferenceText(references_) + ")";
}

// ---- Surfaces ---------------------------------------------------------------------------

RecordingSurface::RecordingSurface(RecordingDevice* device, RecordingTexture* container, UINT width, UINT height,
                                   D3DFORMAT format, DWORD usage, D3DPOOL pool, bool deviceOwned, bool lockable)
    : RecordingObjectBase(device->Session(), "surface"),
      device_(device),
      container_(container),
      width_(width),
      height_(height),
      format_(format),
      usage_(usage),
      pool_(pool),
      deviceOwned_(deviceOwned),
      lockable_(lockable) {
    RecordingSession* session = device->Session();
    pitch_ = width * BytesPerPixel(format) + (session ? session->profile.pitchPadding : 0);
    bytes_.assign(static_cast<std::size_t>(pitch_) * height, 0);
    if (deviceOwned_ || container_) {
        // The device's own surfaces start without outside references; a
        // level counts through its texture.
        references_ = 0;
    } else {
        device_->AddReference();
    }
}

ULONG RecordingSurface::AddRef() {
    device_->Log(name_, "AddRef", {}, D3D_OK);
    if (container_) return container_->AddReference();
    return AddReference();
}

ULONG RecordingSurface::Release() {
    device_->Log(name_, "Release", {}, D3D_OK);
    if (container_) return container_->ReleaseReference();
    return ReleaseReference();
}

void RecordingSurface::Destroy() {
    if (deviceOwned_ || container_) return;  // the device or the texture destroys it
    RecordingDevice* device = device_;
    device->Forget(static_cast<IDirect3DSurface9*>(this));
    delete this;
    device->ReleaseReference();
}

void RecordingSurface::DestroyOwned() { delete this; }

bool RecordingSurface::BlocksReset(const RecordingDevice* device) const {
    if (device != device_ || container_) return false;
    return deviceOwned_ ? references_ > 0 : true;
}

HRESULT RecordingSurface::GetDevice(IDirect3DDevice9** device) {
    HRESULT hr = device_->Decide(name_, "GetDevice", {}, device ? D3D_OK : D3DERR_INVALIDCALL);
    if (device) {
        *device = nullptr;
        if (SUCCEEDED(hr)) {
            device_->AddReference();
            *device = device_;
        }
    }
    device_->Log(name_, "GetDevice", {}, hr, SUCCEEDED(hr) && device ? device_->Name() : "");
    return hr;
}

HRESULT RecordingSurface::GetDesc(D3DSURFACE_DESC* desc) {
    HRESULT hr = device_->Decide(name_, "GetDesc", {}, desc ? D3D_OK : D3DERR_INVALIDCALL);
    device_->Log(name_, "GetDesc", {}, hr);
    if (SUCCEEDED(hr) && desc) *desc = {format_, D3DRTYPE_SURFACE, usage_, pool_, D3DMULTISAMPLE_NONE, 0, width_, height_};
    return hr;
}

HRESULT RecordingSurface::Lock(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD /*flags*/) {
    if (lockedRect == nullptr || !lockable_) return D3DERR_INVALIDCALL;
    if (locked_) {
        device_->AddProblem(name_ + " locked twice");
        return D3DERR_INVALIDCALL;
    }
    LONG left = 0, top = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
            static_cast<UINT>(rect->right) > width_ || static_cast<UINT>(rect->bottom) > height_) {
            return D3DERR_INVALIDCALL;
        }
        left = rect->left;
        top = rect->top;
    }
    locked_ = true;
    ++lockCount_;
    lockedRect->Pitch = static_cast<INT>(pitch_);
    lockedRect->pBits = bytes_.data() + static_cast<std::size_t>(top) * pitch_ +
                        static_cast<std::size_t>(left) * BytesPerPixel(format_);
    return D3D_OK;
}

HRESULT RecordingSurface::Unlock() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

HRESULT RecordingSurface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    std::vector<std::string> args = {RectText(rect), Hex(flags)};
    HRESULT natural = Lock(lockedRect, rect, flags);
    HRESULT hr = device_->Decide(name_, "LockRect", args, natural);
    if (FAILED(hr) && SUCCEEDED(natural)) {
        Unlock();
        lockedRect->pBits = nullptr;
        lockedRect->Pitch = 0;
    }
    device_->Log(name_, "LockRect", std::move(args), hr);
    return hr;
}

HRESULT RecordingSurface::UnlockRect() {
    HRESULT hr = device_->Decide(name_, "UnlockRect", {}, Unlock());
    device_->Log(name_, "UnlockRect", {}, hr);
    return hr;
}

std::string RecordingSurface::Description() const {
    std::string owner = container_ ? " of " + container_->Name() : deviceOwned_ ? " device-owned" : "";
    return name_ + " (" + Text(width_) + "x" + Text(height_) + " " + FormatName(format_) + " " + PoolName(pool_) +
           " usage " + Hex(usage_) + owner + ", " + ReferenceText(references_) + ")";
}

// ---- Vertex and index buffers --------------------------------------------------------------

RecordingVertexBuffer::RecordingVertexBuffer(RecordingDevice* device, UINT length, DWORD usage, DWORD fvf,
                                             D3DPOOL pool)
    : RecordingObjectBase(device->Session(), "vb"), device_(device), usage_(usage), fvf_(fvf), pool_(pool),
      bytes_(length, 0) {
    device_->AddReference();
}

RecordingVertexBuffer::~RecordingVertexBuffer() = default;

ULONG RecordingVertexBuffer::AddRef() {
    device_->Log(name_, "AddRef", {}, D3D_OK);
    return AddReference();
}

ULONG RecordingVertexBuffer::Release() {
    device_->Log(name_, "Release", {}, D3D_OK);
    return ReleaseReference();
}

void RecordingVertexBuffer::Destroy() {
    RecordingDevice* device = device_;
    device->Forget(static_cast<IDirect3DVertexBuffer9*>(this));
    delete this;
    device->ReleaseReference();
}

HRESULT RecordingVertexBuffer::GetDevice(IDirect3DDevice9** device) {
    HRESULT hr = device_->Decide(name_, "GetDevice", {}, device ? D3D_OK : D3DERR_INVALIDCALL);
    if (device) {
        *device = nullptr;
        if (SUCCEEDED(hr)) {
            device_->AddReference();
            *device = device_;
        }
    }
    device_->Log(name_, "GetDevice", {}, hr, SUCCEEDED(hr) && device ? device_->Name() : "");
    return hr;
}

HRESULT RecordingVertexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) {
    std::vector<std::string> args = {Text(offsetToLock), Text(sizeToLock), Hex(flags)};
    std::size_t lockedSize = 0;
    bool valid = data && LockRange(bytes_.size(), offsetToLock, sizeToLock, &lockedSize);
    HRESULT hr = device_->Decide(name_, "Lock", args, valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (data) *data = nullptr;
    if (SUCCEEDED(hr) && valid) {
        if (locked_) device_->AddProblem(name_ + " locked twice");
        locked_ = true;
        *data = bytes_.data() + offsetToLock;
    }
    device_->Log(name_, "Lock", std::move(args), hr);
    return hr;
}

HRESULT RecordingVertexBuffer::Unlock() {
    HRESULT hr = device_->Decide(name_, "Unlock", {}, locked_ ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(hr)) locked_ = false;
    device_->Log(name_, "Unlock", {}, hr);
    return hr;
}

HRESULT RecordingVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    HRESULT hr = device_->Decide(name_, "GetDesc", {}, desc ? D3D_OK : D3DERR_INVALIDCALL);
    device_->Log(name_, "GetDesc", {}, hr);
    if (SUCCEEDED(hr) && desc) {
        *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_, static_cast<UINT>(bytes_.size()), fvf_};
    }
    return hr;
}

std::string RecordingVertexBuffer::Description() const {
    return name_ + " (" + Text(static_cast<UINT>(bytes_.size())) + " bytes fvf " + Hex(fvf_) + " " + PoolName(pool_) +
           " usage " + Hex(usage_) + ", " + ReferenceText(references_) + ")";
}

RecordingIndexBuffer::RecordingIndexBuffer(RecordingDevice* device, UINT length, DWORD usage, D3DFORMAT format,
                                           D3DPOOL pool)
    : RecordingObjectBase(device->Session(), "ib"), device_(device), usage_(usage), format_(format), pool_(pool),
      bytes_(length, 0) {
    device_->AddReference();
}

RecordingIndexBuffer::~RecordingIndexBuffer() = default;

ULONG RecordingIndexBuffer::AddRef() {
    device_->Log(name_, "AddRef", {}, D3D_OK);
    return AddReference();
}

ULONG RecordingIndexBuffer::Release() {
    device_->Log(name_, "Release", {}, D3D_OK);
    return ReleaseReference();
}

void RecordingIndexBuffer::Destroy() {
    RecordingDevice* device = device_;
    device->Forget(static_cast<IDirect3DIndexBuffer9*>(this));
    delete this;
    device->ReleaseReference();
}

HRESULT RecordingIndexBuffer::GetDevice(IDirect3DDevice9** device) {
    HRESULT hr = device_->Decide(name_, "GetDevice", {}, device ? D3D_OK : D3DERR_INVALIDCALL);
    if (device) {
        *device = nullptr;
        if (SUCCEEDED(hr)) {
            device_->AddReference();
            *device = device_;
        }
    }
    device_->Log(name_, "GetDevice", {}, hr, SUCCEEDED(hr) && device ? device_->Name() : "");
    return hr;
}

HRESULT RecordingIndexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) {
    std::vector<std::string> args = {Text(offsetToLock), Text(sizeToLock), Hex(flags)};
    std::size_t lockedSize = 0;
    bool valid = data && LockRange(bytes_.size(), offsetToLock, sizeToLock, &lockedSize);
    HRESULT hr = device_->Decide(name_, "Lock", args, valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (data) *data = nullptr;
    if (SUCCEEDED(hr) && valid) {
        if (locked_) device_->AddProblem(name_ + " locked twice");
        locked_ = true;
        *data = bytes_.data() + offsetToLock;
    }
    device_->Log(name_, "Lock", std::move(args), hr);
    return hr;
}

HRESULT RecordingIndexBuffer::Unlock() {
    HRESULT hr = device_->Decide(name_, "Unlock", {}, locked_ ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(hr)) locked_ = false;
    device_->Log(name_, "Unlock", {}, hr);
    return hr;
}

HRESULT RecordingIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    HRESULT hr = device_->Decide(name_, "GetDesc", {}, desc ? D3D_OK : D3DERR_INVALIDCALL);
    device_->Log(name_, "GetDesc", {}, hr);
    if (SUCCEEDED(hr) && desc) *desc = {format_, D3DRTYPE_INDEXBUFFER, usage_, pool_, static_cast<UINT>(bytes_.size())};
    return hr;
}

std::string RecordingIndexBuffer::Description() const {
    return name_ + " (" + Text(static_cast<UINT>(bytes_.size())) + " bytes " + FormatName(format_) + " " +
           PoolName(pool_) + " usage " + Hex(usage_) + ", " + ReferenceText(references_) + ")";
}

// ---- Vertex declarations ------------------------------------------------------------------

RecordingVertexDeclaration::RecordingVertexDeclaration(RecordingDevice* device, const D3DVERTEXELEMENT9* elements)
    : RecordingObjectBase(device->Session(), "decl"), device_(device) {
    device_->AddReference();
    for (int i = 0; i < MAXD3DDECLLENGTH; ++i) {
        elements_.push_back(elements[i]);
        if (elements[i].Stream == 0xFF) break;
    }
}

RecordingVertexDeclaration::~RecordingVertexDeclaration() = default;

ULONG RecordingVertexDeclaration::AddRef() {
    device_->Log(name_, "AddRef", {}, D3D_OK);
    return AddReference();
}

ULONG RecordingVertexDeclaration::Release() {
    device_->Log(name_, "Release", {}, D3D_OK);
    return ReleaseReference();
}

void RecordingVertexDeclaration::Destroy() {
    RecordingDevice* device = device_;
    device->Forget(static_cast<IDirect3DVertexDeclaration9*>(this));
    delete this;
    device->ReleaseReference();
}

HRESULT RecordingVertexDeclaration::GetDevice(IDirect3DDevice9** device) {
    HRESULT hr = device_->Decide(name_, "GetDevice", {}, device ? D3D_OK : D3DERR_INVALIDCALL);
    if (device) {
        *device = nullptr;
        if (SUCCEEDED(hr)) {
            device_->AddReference();
            *device = device_;
        }
    }
    device_->Log(name_, "GetDevice", {}, hr, SUCCEEDED(hr) && device ? device_->Name() : "");
    return hr;
}

HRESULT RecordingVertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* numElements) {
    HRESULT hr = device_->Decide(name_, "GetDeclaration", {Pointer(elements)}, numElements ? D3D_OK : D3DERR_INVALIDCALL);
    device_->Log(name_, "GetDeclaration", {Pointer(elements)}, hr);
    if (SUCCEEDED(hr) && numElements) {
        *numElements = static_cast<UINT>(elements_.size());
        if (elements) std::copy(elements_.begin(), elements_.end(), elements);
    }
    return hr;
}
