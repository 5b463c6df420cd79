// The recording device's resources: textures with their levels, surfaces,
// vertex and index buffers and vertex declarations, each with real memory.
#include <algorithm>
#include <cstring>

#include "RecordingLocal.h"

namespace {

// A null rectangle is logged as "null"; one from (0, 0) to (4, 2) is logged as "{0 0 4 2}", in the
// order left, top, right, bottom.
std::string RectText(const RECT* rect) {
    if (rect == nullptr) return "null";
    return "{" + std::to_string(rect->left) + " " + std::to_string(rect->top) + " " + std::to_string(rect->right) +
           " " + std::to_string(rect->bottom) + "}";
}

std::string ReferenceText(ULONG count) { return std::to_string(count) + (count == 1 ? " reference" : " references"); }

// Lock ranges of buffers: a size of 0 locks from the offset to the end.
bool LockRange(std::size_t length, UINT offset, UINT size, std::size_t* lockedSize) {
    // This test must come first, or the unsigned subtraction below would wrap. An offset equal to
    // the length passes, so with size 0 it gives a valid lock of 0 bytes.
    if (offset > length) return false;
    std::size_t available = length - offset;
    if (size == 0) {
        *lockedSize = available;
        return true;
    }
    // Comparing with what is left avoids adding offset and size, a sum that could overflow. With a
    // length of 100 and an offset of 60, a size of 40 fits and 41 is refused.
    if (size > available) return false;
    *lockedSize = size;
    return true;
}

}  // namespace

// ---- What every resource shares ----------------------------------------------------------

template <class Interface>
RecordingResource<Interface>::RecordingResource(RecordingDevice* device, const char* kind, bool holdsDevice)
    : RecordingObjectBase(device->Session(), kind), device_(device) {
    // This reference keeps the device alive as long as the resource; Destroy() gives it back.
    // Texture levels and the device's own surfaces pass false and never reach that Destroy().
    if (holdsDevice) device_->AddReference();
}

// Calls from outside come through AddRef and Release and are logged. Code here that only keeps
// counts uses AddReference and ReleaseReference, which add nothing to the log.
template <class Interface> ULONG RecordingResource<Interface>::AddRef() {
    LogCall("AddRef", {}, D3D_OK);
    return AddReference();
}

template <class Interface> ULONG RecordingResource<Interface>::Release() {
    // Logged before the count drops, because the last release deletes this object and with it the
    // name and the device pointer that LogCall needs.
    LogCall("Release", {}, D3D_OK);
    return ReleaseReference();
}

template <class Interface> void RecordingResource<Interface>::Destroy() {
    // Copied to a local because the member is gone after delete this. The order matters: the
    // device must still exist for Forget, and releasing the reference may destroy it, so that
    // comes last.
    RecordingDevice* device = device_;
    device->Forget(static_cast<Interface*>(this));
    delete this;
    device->ReleaseReference();
}

template <class Interface> HRESULT RecordingResource<Interface>::HandOutDevice(IDirect3DDevice9** device) {
    // The script can grant success even for a null pointer, so the pointer is tested again before
    // anything is written through it.
    HRESULT hr = Decide("GetDevice", {}, device ? D3D_OK : D3DERR_INVALIDCALL);
    if (device) {
        *device = nullptr;
        if (SUCCEEDED(hr)) {
            // The caller owns this new reference and has to release it.
            device_->AddReference();
            *device = device_;
        }
    }
    LogCall("GetDevice", {}, hr, SUCCEEDED(hr) && device ? device_->Name() : "");
    return hr;
}

template <class Interface>
void RecordingResource<Interface>::LogCall(const std::string& method, std::vector<std::string> args, HRESULT result,
                                           const std::string& created) {
    device_->Log(name_, method, std::move(args), result, created);
}

template <class Interface>
HRESULT RecordingResource<Interface>::Decide(const std::string& method, const std::vector<std::string>& args,
                                             HRESULT natural) {
    // Only settles the result, under this resource's name. It logs nothing itself, so the methods
    // pair it with a LogCall that carries the result.
    return device_->Decide(name_, method, args, natural);
}

// The member bodies are in this source file, so each interface used with the template has to be
// instantiated here, the shaders' included. A new resource interface needs its own line, or
// linking fails.
template class RecordingResource<IDirect3DTexture9>;
template class RecordingResource<IDirect3DSurface9>;
template class RecordingResource<IDirect3DVertexBuffer9>;
template class RecordingResource<IDirect3DIndexBuffer9>;
template class RecordingResource<IDirect3DVertexDeclaration9>;
template class RecordingResource<IDirect3DVertexShader9>;
template class RecordingResource<IDirect3DPixelShader9>;

// ---- Textures ---------------------------------------------------------------------------

RecordingTexture::RecordingTexture(RecordingDevice* device, UINT width, UINT height, UINT levels, DWORD usage,
                                   D3DFORMAT format, D3DPOOL pool)
    : RecordingResource(device, "texture"), usage_(usage), format_(format), pool_(pool) {
    // Direct3D locks DEFAULT-pool textures only when they are dynamic.
    bool lockable = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
    // Each level halves both sides, but neither goes below 1: an 8x2 texture with 4 levels gets
    // 8x2, 4x1, 2x1 and 1x1. The level count is used as given and is not worked out from the size.
    for (UINT level = 0; level < levels; ++level) {
        UINT levelWidth = std::max(1u, width >> level);
        UINT levelHeight = std::max(1u, height >> level);
        levels_.push_back(
            new RecordingSurface(device, this, levelWidth, levelHeight, format, usage, pool, false, lockable));
    }
}

RecordingTexture::~RecordingTexture() {
    // The texture owns its levels. Destroy() does nothing on a level, so they have to be deleted
    // through DestroyOwned().
    for (RecordingSurface* level : levels_) level->DestroyOwned();
}

// Methods that return a plain value instead of an HRESULT are logged as D3D_OK and do not ask the
// script.
DWORD RecordingTexture::GetLevelCount() {
    LogCall("GetLevelCount", {}, D3D_OK);
    return static_cast<DWORD>(levels_.size());
}

RecordingSurface* RecordingTexture::Level(UINT level) const {
    // Null marks a level out of range; the callers turn it into an invalid-call result or a
    // placeholder text.
    return level < levels_.size() ? levels_[level] : nullptr;
}

HRESULT RecordingTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    RecordingSurface* surface = Level(level);
    HRESULT hr = Decide("GetLevelDesc", {Text(level)}, (surface && desc) ? D3D_OK : D3DERR_INVALIDCALL);
    LogCall("GetLevelDesc", {Text(level)}, hr);
    // A scripted success does not make a bad level or a null desc usable, so both are tested again
    // besides the result.
    if (SUCCEEDED(hr) && surface && desc) {
        *desc = {format_, D3DRTYPE_SURFACE, usage_, pool_, D3DMULTISAMPLE_NONE, 0, surface->Width(), surface->Height()};
    }
    return hr;
}

HRESULT RecordingTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    RecordingSurface* found = Level(level);
    HRESULT hr = Decide("GetSurfaceLevel", {Text(level)}, (found && surface) ? D3D_OK : D3DERR_INVALIDCALL);
    // The caller's pointer is cleared before the result is looked at, so a failed call leaves null
    // and no stale surface.
    if (surface) *surface = nullptr;
    std::string created;
    if (SUCCEEDED(hr) && found && surface) {
        AddReference();  // a level shares its texture's count
        *surface = found;
        created = found->Name();
    }
    LogCall("GetSurfaceLevel", {Text(level)}, hr, created);
    return hr;
}

HRESULT RecordingTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    std::vector<std::string> args = {Text(level), RectText(rect), Hex(flags)};
    RecordingSurface* surface = Level(level);
    // With no surface to carry out the lock, the call is decided and logged here, and lockedRect
    // stays untouched whatever the script answers.
    if (surface == nullptr) {
        HRESULT hr = Decide("LockRect", args, D3DERR_INVALIDCALL);
        LogCall("LockRect", std::move(args), hr);
        return hr;
    }
    // Passing the texture's name makes the script and the log see a texture call, with the level
    // number as first argument. The locked state is the level's own, so a lock made here also
    // counts for calls on the level's surface.
    return surface->LockRectFor(name_, std::move(args), lockedRect, rect, flags);
}

HRESULT RecordingTexture::UnlockRect(UINT level) {
    RecordingSurface* surface = Level(level);
    // The level is unlocked before the script is asked, so after a scripted failure it is unlocked
    // all the same.
    HRESULT natural = surface ? surface->Unlock() : D3DERR_INVALIDCALL;
    HRESULT hr = Decide("UnlockRect", {Text(level)}, natural);
    LogCall("UnlockRect", {Text(level)}, hr);
    return hr;
}

HRESULT RecordingTexture::AddDirtyRect(const RECT* dirtyRect) {
    // No dirty region is kept; the call is only decided and logged.
    HRESULT hr = Decide("AddDirtyRect", {RectText(dirtyRect)}, D3D_OK);
    LogCall("AddDirtyRect", {RectText(dirtyRect)}, hr);
    return hr;
}

DWORD RecordingTexture::SetLOD(DWORD lod) {
    LogCall("SetLOD", {Text(lod)}, D3D_OK);
    // Saved because SetLOD returns the value from before the call. The new value is capped at the
    // last level: with 4 levels, a request for 9 stores 3.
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
    // The size shown is that of level 0; a texture without levels shows "?" instead.
    RecordingSurface* top = Level(0);
    return name_ + " (" + (top ? Text(top->Width()) + "x" + Text(top->Height()) : std::string("?")) + " " +
           Text(static_cast<UINT>(levels_.size())) + " levels " + FormatName(format_) + " " + PoolName(pool_) +
           " usage " + Hex(usage_) + ", " + ReferenceText(references_) + ")";
}

// ---- Surfaces ---------------------------------------------------------------------------

RecordingSurface::RecordingSurface(RecordingDevice* device, RecordingTexture* container, UINT width, UINT height,
                                   D3DFORMAT format, DWORD usage, D3DPOOL pool, bool deviceOwned, bool lockable)
    : RecordingResource(device, "surface", !deviceOwned && container == nullptr), container_(container), width_(width),
      height_(height), format_(format), usage_(usage), pool_(pool), deviceOwned_(deviceOwned), lockable_(lockable) {
    RecordingSession* session = device->Session();
    // The session's profile can make rows longer than their pixels. A width of 10 at 4 bytes per
    // pixel with a padding of 16 gives a pitch of 56, so users must step from row to row by the
    // pitch they are given, not by the width.
    pitch_ = width * BytesPerPixel(format) + (session ? session->profile.pitchPadding : 0);
    bytes_.assign(static_cast<std::size_t>(pitch_) * height, 0);
    // The device's own surfaces start without outside references; a level
    // counts through its texture.
    if (deviceOwned_ || container_) references_ = 0;
}

ULONG RecordingSurface::AddRef() {
    LogCall("AddRef", {}, D3D_OK);
    // The reference is counted on the texture, so holding a level keeps the whole texture alive.
    // The log still names the level.
    if (container_) return container_->AddReference();
    return AddReference();
}

ULONG RecordingSurface::Release() {
    LogCall("Release", {}, D3D_OK);
    // This may delete the texture and this surface along with it, so no member may be touched
    // afterwards.
    if (container_) return container_->ReleaseReference();
    return ReleaseReference();
}

void RecordingSurface::Destroy() {
    if (deviceOwned_ || container_) return;  // the device or the texture destroys it
    // Only a standalone surface gets this far, the kind whose constructor took the device
    // reference that the base class now gives back.
    RecordingResource::Destroy();
}

// Bypasses the base class's Destroy(), since an owned surface holds no device reference to give
// back.
void RecordingSurface::DestroyOwned() { delete this; }

bool RecordingSurface::BlocksReset(const RecordingDevice* device) const {
    // Surfaces of another device do not matter here, and a level leaves the question to its
    // texture.
    if (device != device_ || container_) return false;
    // The device's own surfaces start at 0 references and block a reset only while someone outside
    // holds one. A standalone surface blocks it by existing.
    return deviceOwned_ ? references_ > 0 : true;
}

HRESULT RecordingSurface::GetDesc(D3DSURFACE_DESC* desc) {
    HRESULT hr = Decide("GetDesc", {}, desc ? D3D_OK : D3DERR_INVALIDCALL);
    LogCall("GetDesc", {}, hr);
    if (SUCCEEDED(hr) && desc)
        *desc = {format_, D3DRTYPE_SURFACE, usage_, pool_, D3DMULTISAMPLE_NONE, 0, width_, height_};
    return hr;
}

HRESULT RecordingSurface::Lock(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD /*flags*/) {
    // Lock() changes the state and fills lockedRect but neither asks the script nor logs;
    // LockRectFor does both around it.
    if (lockedRect == nullptr || !lockable_) return D3DERR_INVALIDCALL;
    // A second lock is noted as a problem and refused, and the first one stays in force.
    if (locked_) {
        device_->AddProblem(name_ + " locked twice");
        return D3DERR_INVALIDCALL;
    }
    LONG left = 0, top = 0;
    if (rect) {
        // Right and bottom are exclusive, so they may equal the width and height, while empty or
        // reversed rectangles are refused. The signed tests come first, so that the casts to UINT
        // see no negative values.
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
            static_cast<UINT>(rect->right) > width_ || static_cast<UINT>(rect->bottom) > height_) {
            return D3DERR_INVALIDCALL;
        }
        left = rect->left;
        top = rect->top;
    }
    locked_ = true;
    // Counts locks carried out, including one that LockRectFor undoes after a scripted failure.
    ++lockCount_;
    lockedRect->Pitch = static_cast<INT>(pitch_);
    // Whole rows down, then pixels across: with a pitch of 56 and 4 bytes per pixel, top 2 and
    // left 3 give byte 2 * 56 + 3 * 4 = 124.
    lockedRect->pBits = bytes_.data() + static_cast<std::size_t>(top) * pitch_ +
                        static_cast<std::size_t>(left) * BytesPerPixel(format_);
    return D3D_OK;
}

HRESULT RecordingSurface::Unlock() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

HRESULT RecordingSurface::LockRectFor(const std::string& object, std::vector<std::string> args,
                                      D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    // The lock is tried first because its outcome is the natural result offered to the script. A
    // success scripted over a failed lock changes only the returned result; nothing is locked or
    // filled in.
    HRESULT natural = Lock(lockedRect, rect, flags);
    HRESULT hr = device_->Decide(object, "LockRect", args, natural);
    // lockedRect cannot be null in this branch, since Lock() refuses null.
    if (FAILED(hr) && SUCCEEDED(natural)) {
        Unlock();  // scripted failure: nothing stays locked
        lockedRect->pBits = nullptr;
        lockedRect->Pitch = 0;
    }
    device_->Log(object, "LockRect", std::move(args), hr);
    return hr;
}

HRESULT RecordingSurface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    return LockRectFor(name_, {RectText(rect), Hex(flags)}, lockedRect, rect, flags);
}

HRESULT RecordingSurface::UnlockRect() {
    // Unlock() runs first, as it supplies the natural result, so a scripted failure does not keep
    // the surface locked.
    HRESULT hr = Decide("UnlockRect", {}, Unlock());
    LogCall("UnlockRect", {}, hr);
    return hr;
}

std::string RecordingSurface::Description() const {
    // For a level the texture's name is added. Its references are counted there, so they do not
    // show in the count printed here.
    std::string owner = container_ ? " of " + container_->Name() : deviceOwned_ ? " device-owned" : "";
    return name_ + " (" + Text(width_) + "x" + Text(height_) + " " + FormatName(format_) + " " + PoolName(pool_) +
           " usage " + Hex(usage_) + owner + ", " + ReferenceText(references_) + ")";
}

// ---- Vertex and index buffers --------------------------------------------------------------

template <class Interface>
RecordingBuffer<Interface>::RecordingBuffer(RecordingDevice* device, const char* kind, UINT length, DWORD usage,
                                            D3DPOOL pool)
    : RecordingResource<Interface>(device, kind), usage_(usage), pool_(pool), bytes_(length, 0) {}

template <class Interface>
HRESULT RecordingBuffer<Interface>::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) {
    std::vector<std::string> args = {Text(offsetToLock), Text(sizeToLock), Hex(flags)};
    std::size_t lockedSize = 0;
    bool valid = data && LockRange(bytes_.size(), offsetToLock, sizeToLock, &lockedSize);
    // The script decides before any state changes, so a scripted failure has nothing to undo,
    // unlike a surface lock. The this-> is required because the base class depends on the template
    // parameter.
    HRESULT hr = this->Decide("Lock", args, valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (data) *data = nullptr;
    // valid is tested as well because a scripted success must not hand out memory for a bad range
    // or write through a null pointer.
    if (SUCCEEDED(hr) && valid) {
        // Unlike a surface, a locked buffer is locked again: the problem is noted and the call
        // goes on. locked_ is a flag and no count, so one Unlock() ends both locks.
        if (locked_) this->device_->AddProblem(this->name_ + " locked twice");
        locked_ = true;
        *data = bytes_.data() + offsetToLock;
    }
    this->LogCall("Lock", std::move(args), hr);
    return hr;
}

template <class Interface> HRESULT RecordingBuffer<Interface>::Unlock() {
    HRESULT hr = this->Decide("Unlock", {}, locked_ ? D3D_OK : D3DERR_INVALIDCALL);
    // A scripted failure leaves the buffer locked, so a later Unlock() is still valid. Surfaces
    // differ here.
    if (SUCCEEDED(hr)) locked_ = false;
    this->LogCall("Unlock", {}, hr);
    return hr;
}

template <class Interface> std::string RecordingBuffer<Interface>::BufferDescription(const std::string& layout) const {
    return this->name_ + " (" + Text(static_cast<UINT>(bytes_.size())) + " bytes " + layout + " " + PoolName(pool_) +
           " usage " + Hex(usage_) + ", " + ReferenceText(this->references_) + ")";
}

template class RecordingBuffer<IDirect3DVertexBuffer9>;
template class RecordingBuffer<IDirect3DIndexBuffer9>;

RecordingVertexBuffer::RecordingVertexBuffer(RecordingDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : RecordingBuffer(device, "vb", length, usage, pool), fvf_(fvf) {}

HRESULT RecordingVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    HRESULT hr = Decide("GetDesc", {}, desc ? D3D_OK : D3DERR_INVALIDCALL);
    LogCall("GetDesc", {}, hr);
    // After a scripted success with a null desc there is nothing to fill in.
    if (SUCCEEDED(hr) && desc) {
        *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_, static_cast<UINT>(bytes_.size()), fvf_};
    }
    return hr;
}

std::string RecordingVertexBuffer::Description() const { return BufferDescription("fvf " + Hex(fvf_)); }

RecordingIndexBuffer::RecordingIndexBuffer(RecordingDevice* device, UINT length, DWORD usage, D3DFORMAT format,
                                           D3DPOOL pool)
    : RecordingBuffer(device, "ib", length, usage, pool), format_(format) {}

HRESULT RecordingIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    HRESULT hr = Decide("GetDesc", {}, desc ? D3D_OK : D3DERR_INVALIDCALL);
    LogCall("GetDesc", {}, hr);
    if (SUCCEEDED(hr) && desc) *desc = {format_, D3DRTYPE_INDEXBUFFER, usage_, pool_, static_cast<UINT>(bytes_.size())};
    return hr;
}

std::string RecordingIndexBuffer::Description() const { return BufferDescription(FormatName(format_)); }

// ---- Vertex declarations ------------------------------------------------------------------

RecordingVertexDeclaration::RecordingVertexDeclaration(RecordingDevice* device, const D3DVERTEXELEMENT9* elements)
    : RecordingResource(device, "decl") {
    // The end element, marked by stream 0xFF, is stored too, so two real elements give a size of
    // 3. The caller's array must contain that mark or hold at least MAXD3DDECLLENGTH elements, as
    // the loop reads until either is reached.
    for (int i = 0; i < MAXD3DDECLLENGTH; ++i) {
        elements_.push_back(elements[i]);
        if (elements[i].Stream == 0xFF) break;
    }
}

HRESULT RecordingVertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* numElements) {
    // elements may be null: the caller then learns only the count and can call again with an array
    // of that size.
    HRESULT hr = Decide("GetDeclaration", {Pointer(elements)}, numElements ? D3D_OK : D3DERR_INVALIDCALL);
    LogCall("GetDeclaration", {Pointer(elements)}, hr);
    if (SUCCEEDED(hr) && numElements) {
        *numElements = static_cast<UINT>(elements_.size());
        // The array must have room for all stored elements, the end element included; the value
        // numElements had on entry is not read.
        if (elements) std::copy(elements_.begin(), elements_.end(), elements);
    }
    return hr;
}
