// Textures, surfaces, vertex and index buffers and vertex declarations.
//
// Every buffer keeps its own copy of its contents: Lock hands out that copy,
// Unlock sends the changed part to OpenGL, and a new OpenGL context is filled
// again from it. A texture level keeps a copy only while it is locked or
// written and unsent, or once it has been locked again after its upload;
// otherwise a lock reads it back from OpenGL, and so does a context change.
// A lock of rows never written, while no copy is held, holds those rows
// alone, so that a level filled band by band never has a whole copy.
#include "GlDevice.h"

#include <algorithm>
#include <cstring>

namespace kestrane::d3d9 {

long long largestTextureCopy = 0;
int bufferOrphanings = 0;
long long bufferBytesSent = 0;

namespace {
bool ValidRect(const RECT* rect, UINT width, UINT height) {
    if (!rect) return true;
    return rect->left >= 0 && rect->top >= 0 && rect->left < rect->right && rect->top < rect->bottom &&
           static_cast<UINT>(rect->right) <= width && static_cast<UINT>(rect->bottom) <= height;
}

// The most bytes of zeros a fresh texture level is cleared from at a time.
constexpr size_t kZeroBandBytes = size_t(1) << 20;

void NoteTextureCopy(size_t bytes) { largestTextureCopy = std::max(largestTextureCopy, static_cast<long long>(bytes)); }

HRESULT HandOutDevice(GlDevice* device, IDirect3DDevice9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = device;
    if (!device) return D3DERR_INVALIDCALL;
    device->AddRef();
    return D3D_OK;
}

GLenum BufferUsage(DWORD usage) { return (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW; }

// New storage of size bytes for the bound buffer: filled from data, or left
// undefined (orphaned) when data is null.
void SetBufferStorage(GLenum target, size_t size, const uint8_t* data, DWORD usage) {
    glBufferData(target, static_cast<GLsizeiptr>(size), data, BufferUsage(usage));
    if (data)
        bufferBytesSent += static_cast<long long>(size);
    else
        ++bufferOrphanings;
}

void SendBufferRange(GLenum target, UINT offset, UINT size, const uint8_t* data) {
    glBufferSubData(target, offset, size, data);
    bufferBytesSent += size;
}
}  // namespace

// ---- GlResource ------------------------------------------------------------------
GlResource::GlResource(GlDevice* device, D3DPOOL pool, bool tracked) : device_(device), pool_(pool), tracked_(tracked) {
    if (device_ && tracked_) device_->AddResource(this);
}

GlResource::~GlResource() {
    if (device_ && tracked_) device_->RemoveResource(this);
}

void GlResource::Orphan() {
    DestroyGlObjects();
    device_ = nullptr;
}

// ---- GlTexture -------------------------------------------------------------------
GlTexture::GlTexture(GlDevice* device, UINT width, UINT height, UINT levels, DWORD usage, const PixelFormat* format,
                     D3DPOOL pool)
    : GlResource(device, pool), width_(width), height_(height), usage_(usage), format_(format) {
    UINT fullChain = 1;
    for (UINT size = std::max(width, height); size > 1; size /= 2) ++fullChain;
    if (levels == 0 || levels > fullChain) levels = fullChain;
    if (IsRenderTarget()) levels = 1;
    levels_.resize(levels);
    for (UINT i = 0; i < levels; ++i) {
        Level& level = levels_[i];
        level.width = std::max(1u, width >> i);
        level.height = std::max(1u, height >> i);
    }
    CreateGlObjects();
}

size_t GlTexture::LevelBytes(const Level& level) const {
    return static_cast<size_t>(level.width) * level.height * format_->bytesPerPixel;
}

GlTexture::~GlTexture() {
    for (Level& level : levels_) delete level.surface;
    if (name_) glDeleteTextures(1, &name_);
}

ULONG GlTexture::AddRef() { return refs_.AddRefCount(); }

ULONG GlTexture::Release() {
    const ULONG count = refs_.ReleaseCount();
    if (count == 0) delete this;
    return count;
}

HRESULT GlTexture::GetDevice(IDirect3DDevice9** device) { return HandOutDevice(device_, device); }

void GlTexture::CreateGlObjects() {
    if (!device_) return;
    glGenTextures(1, &name_);
    device_->BeginTextureUpload(name_);
    // The texture is complete with the levels it has, whatever the mip filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_.size()) - 1);
    for (UINT i = 0; i < levels_.size(); ++i) {
        Level& level = levels_[i];
        const void* pixels = level.pixels.empty() ? nullptr : level.pixels.data();
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(format_->internalFormat),
                     static_cast<GLsizei>(level.width), static_cast<GLsizei>(level.height), 0, format_->uploadFormat,
                     format_->uploadType, pixels);
        // A level never written starts as zeros, as Direct3D's fresh
        // textures read; render targets are drawn before they are read.
        if (!pixels && !IsRenderTarget()) ZeroLevel(level, i);
        if (level.dirty || level.changed) continue;
        DropSpareCopy(level);
    }
    device_->EndTextureUpload();
}

void GlTexture::ZeroLevel(const Level& level, UINT index) {
    // Sent a band of rows at a time: a block of zeros as large as the level
    // would be held, for a 4096x4096 level, as 64 MB beside the driver's own
    // storage and the picture the texture is being made of.
    const size_t rowBytes = static_cast<size_t>(level.width) * format_->bytesPerPixel;
    const UINT bandRows = static_cast<UINT>(std::clamp<size_t>(kZeroBandBytes / rowBytes, 1, level.height));
    const std::vector<uint8_t> zeros(rowBytes * bandRows, 0);
    NoteTextureCopy(zeros.size());
    for (UINT top = 0; top < level.height; top += bandRows) {
        const UINT rows = std::min(bandRows, level.height - top);
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(index), 0, static_cast<GLint>(top),
                        static_cast<GLsizei>(level.width), static_cast<GLsizei>(rows), format_->uploadFormat,
                        format_->uploadType, zeros.data());
    }
}

void GlTexture::ReadBackLevel(UINT index) {
    Level& level = levels_[index];
    level.pixels.assign(LevelBytes(level), 0);
    NoteTextureCopy(level.pixels.size());
    if (!level.written || !device_ || !name_) return;
    device_->BeginTextureUpload(name_);
    glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(index), format_->uploadFormat, format_->uploadType,
                  level.pixels.data());
    device_->EndTextureUpload();
}

void GlTexture::DropSpareCopy(Level& level) {
    if (level.keepCopy || level.locked || level.dirty || level.changed || !device_ || !name_) return;
    std::vector<uint8_t>().swap(level.pixels);
}

void GlTexture::KeepContents() {
    for (UINT i = 0; i < levels_.size(); ++i)
        if (!IsRenderTarget() && levels_[i].pixels.empty()) ReadBackLevel(i);
}

void GlTexture::DropSpareContents() {
    for (Level& level : levels_) DropSpareCopy(level);
}

void GlTexture::DestroyGlObjects() {
    // What only OpenGL holds is read back first: the texture may be locked
    // or rebuilt on a new context after this.
    KeepContents();
    if (name_) glDeleteTextures(1, &name_);
    name_ = 0;
}

void GlTexture::ForgetGlObjects() { name_ = 0; }

void GlTexture::UploadLevel(UINT index) {
    Level& level = levels_[index];
    level.dirty = false;
    level.changed = false;
    if (!device_ || !name_ || level.pixels.empty()) return;
    device_->BeginTextureUpload(name_);
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(index), 0, 0, static_cast<GLsizei>(level.width),
                    static_cast<GLsizei>(level.height), format_->uploadFormat, format_->uploadType,
                    level.pixels.data());
    device_->EndTextureUpload();
    DropSpareCopy(level);
}

HRESULT GlTexture::GetLevelDesc(UINT index, D3DSURFACE_DESC* desc) {
    if (index >= levels_.size() || !desc) return D3DERR_INVALIDCALL;
    *desc = {};
    desc->Format = format_->format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = levels_[index].width;
    desc->Height = levels_[index].height;
    return D3D_OK;
}

HRESULT GlTexture::GetSurfaceLevel(UINT index, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (index >= levels_.size()) return D3DERR_INVALIDCALL;
    Level& level = levels_[index];
    if (!level.surface)
        level.surface = new GlSurface(device_, GlSurface::Kind::TextureLevel, level.width, level.height,
                                      format_->format, pool_, this, index);
    level.surface->AddRef();
    *surface = level.surface;
    return D3D_OK;
}

bool GlTexture::LocksBand(const Level& level, const RECT* rect, DWORD flags) const {
    // Only rows that are zeros in OpenGL, written and sent at the unlock as
    // usual, and only while OpenGL holds the level and no copy of it exists.
    return rect && static_cast<UINT>(rect->top) >= level.zeroFrom &&
           !(flags & (D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE)) && level.pixels.empty() && device_ && name_;
}

HRESULT GlTexture::LockRect(UINT index, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    if (!lockedRect || index >= levels_.size()) return D3DERR_INVALIDCALL;
    Level& level = levels_[index];
    // Render targets live only in OpenGL; Direct3D cannot lock them either.
    if (IsRenderTarget() || level.locked || !ValidRect(rect, level.width, level.height)) return D3DERR_INVALIDCALL;
    const int pitch = static_cast<int>(level.width) * format_->bytesPerPixel;
    const size_t left = rect ? static_cast<size_t>(rect->left) * format_->bytesPerPixel : 0;
    lockedRect->Pitch = pitch;
    level.locked = true;
    if (LocksBand(level, rect, flags)) {
        // Rows locked one band after another, as a texture is filled, never
        // hold a copy of the whole level beside the driver's.
        level.bandTop = static_cast<UINT>(rect->top);
        level.band.assign(static_cast<size_t>(rect->bottom - rect->top) * pitch, 0);
        NoteTextureCopy(level.band.size());
        level.zeroFrom = std::max(level.zeroFrom, static_cast<UINT>(rect->bottom));
        level.written = true;
        level.dirty = true;
        lockedRect->pBits = level.band.data() + left;
        return D3D_OK;
    }
    if (level.pixels.empty()) {
        // A level locked again after its upload keeps its copy from now on.
        level.keepCopy = level.written;
        ReadBackLevel(index);
    }
    lockedRect->pBits = level.pixels.data() + (rect ? static_cast<size_t>(rect->top) * pitch : 0) + left;
    if (!(flags & D3DLOCK_READONLY)) {
        level.written = true;
        level.zeroFrom = level.height;
        if (flags & D3DLOCK_NO_DIRTY_UPDATE)
            level.changed = true;
        else
            level.dirty = true;
    }
    return D3D_OK;
}

void GlTexture::SendBand(UINT index) {
    Level& level = levels_[index];
    const size_t pitch = static_cast<size_t>(level.width) * format_->bytesPerPixel;
    const UINT rows = static_cast<UINT>(level.band.size() / pitch);
    if (!level.pixels.empty()) {
        // A context change during the lock read the level back: the band
        // goes into that copy, which is sent whole.
        std::copy(level.band.begin(), level.band.end(), level.pixels.begin() + level.bandTop * pitch);
        std::vector<uint8_t>().swap(level.band);
        UploadLevel(index);
        return;
    }
    level.dirty = false;
    if (device_ && name_) {
        device_->BeginTextureUpload(name_);
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(index), 0, static_cast<GLint>(level.bandTop),
                        static_cast<GLsizei>(level.width), static_cast<GLsizei>(rows), format_->uploadFormat,
                        format_->uploadType, level.band.data());
        device_->EndTextureUpload();
    }
    std::vector<uint8_t>().swap(level.band);
}

HRESULT GlTexture::UnlockRect(UINT index) {
    if (index >= levels_.size() || !levels_[index].locked) return D3DERR_INVALIDCALL;
    Level& level = levels_[index];
    level.locked = false;
    if (!level.band.empty())
        SendBand(index);
    else if (level.dirty)
        UploadLevel(index);
    else
        DropSpareCopy(level);
    return D3D_OK;
}

HRESULT GlTexture::AddDirtyRect(const RECT* dirtyRect) {
    if (!ValidRect(dirtyRect, width_, height_)) return D3DERR_INVALIDCALL;
    // A dirty region of level 0 makes every level dirty, as on Direct3D.
    for (UINT i = 0; i < levels_.size(); ++i)
        if (!levels_[i].locked) UploadLevel(i);
    return D3D_OK;
}

// ---- GlSurface -------------------------------------------------------------------
GlSurface::GlSurface(GlDevice* device, Kind kind, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                     GlTexture* container, UINT level)
    : GlResource(device, pool, kind == Kind::DepthStencil), kind_(kind), width_(width), height_(height),
      format_(format), container_(container), level_(level) {
    CreateGlObjects();
}

GlSurface::~GlSurface() { DestroyGlObjects(); }

ULONG GlSurface::AddRef() {
    switch (kind_) {
    case Kind::TextureLevel:
        return container_->AddRef();
    case Kind::BackBuffer:
    case Kind::AutoDepthStencil:
        return device_ ? device_->AddRef() : 1;
    case Kind::DepthStencil:
        break;
    }
    return refs_.AddRefCount();
}

ULONG GlSurface::Release() {
    switch (kind_) {
    case Kind::TextureLevel:
        return container_->Release();
    case Kind::BackBuffer:
    case Kind::AutoDepthStencil:
        return device_ ? device_->Release() : 1;
    case Kind::DepthStencil:
        break;
    }
    const ULONG count = refs_.ReleaseCount();
    if (count == 0) delete this;
    return count;
}

HRESULT GlSurface::GetDevice(IDirect3DDevice9** device) { return HandOutDevice(device_, device); }

void GlSurface::Resize(UINT width, UINT height, D3DFORMAT format) {
    width_ = width;
    height_ = height;
    format_ = format;
}

void GlSurface::KeepLockCopy(bool keep) {
    const bool twoBytes = format_ == D3DFMT_R5G6B5 || format_ == D3DFMT_X1R5G5B5;
    const size_t bytes =
        keep && kind_ == Kind::BackBuffer ? static_cast<size_t>(width_) * height_ * (twoBytes ? 2 : 4) : 0;
    if (lockCopy_.size() == bytes) return;
    lockCopy_.assign(bytes, 0);
    lockCopy_.shrink_to_fit();
}

void GlSurface::CreateGlObjects() {
    if (kind_ != Kind::DepthStencil || !device_) return;
    glGenRenderbuffers(1, &renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    // Every depth format is held as 24-bit depth with 8-bit stencil.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(width_),
                          static_cast<GLsizei>(height_));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

void GlSurface::DestroyGlObjects() {
    if (renderbuffer_) glDeleteRenderbuffers(1, &renderbuffer_);
    renderbuffer_ = 0;
}

void GlSurface::ForgetGlObjects() { renderbuffer_ = 0; }

HRESULT GlSurface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    if (kind_ == Kind::TextureLevel) return container_->GetLevelDesc(level_, desc);
    *desc = {};
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = kind_ == Kind::BackBuffer ? D3DUSAGE_RENDERTARGET : D3DUSAGE_DEPTHSTENCIL;
    desc->Pool = D3DPOOL_DEFAULT;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = width_;
    desc->Height = height_;
    return D3D_OK;
}

HRESULT GlSurface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    if (kind_ == Kind::TextureLevel) return container_->LockRect(level_, lockedRect, rect, flags);
    if (!lockedRect || kind_ != Kind::BackBuffer || !device_ || locked_ || !ValidRect(rect, width_, height_))
        return D3DERR_INVALIDCALL;
    int pitch = 0;
    device_->ReadBackBuffer(lockCopy_, &pitch);
    if (lockCopy_.empty()) return D3DERR_INVALIDCALL;
    const int bytesPerPixel = pitch / static_cast<int>(width_);
    size_t offset = 0;
    if (rect) offset = static_cast<size_t>(rect->top) * pitch + static_cast<size_t>(rect->left) * bytesPerPixel;
    lockedRect->Pitch = pitch;
    lockedRect->pBits = lockCopy_.data() + offset;
    locked_ = true;
    return D3D_OK;
}

HRESULT GlSurface::UnlockRect() {
    if (kind_ == Kind::TextureLevel) return container_->UnlockRect(level_);
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    // The copy is read again at every lock, into the same pages: a lock
    // that had to map and zero a fresh frame-sized buffer first would take
    // longer than the read itself.
    return D3D_OK;
}

// ---- buffers ---------------------------------------------------------------------
GlBuffer::GlBuffer(GlDevice* device, GLenum target, UINT length, DWORD usage, D3DPOOL pool)
    : GlResource(device, pool), target_(target), usage_(usage), data_(length, 0) {
    CreateGlObjects();
}

GlBuffer::~GlBuffer() { DestroyGlObjects(); }

void GlBuffer::CreateGlObjects() {
    if (!device_) return;
    glGenBuffers(1, &name_);
    glBindBuffer(target_, name_);
    SetBufferStorage(target_, data_.size(), data_.data(), usage_);
    glBindBuffer(target_, 0);
}

void GlBuffer::DestroyGlObjects() {
    if (name_) glDeleteBuffers(1, &name_);
    name_ = 0;
}

void GlBuffer::ForgetGlObjects() { name_ = 0; }

HRESULT GlBuffer::LockRange(UINT offset, UINT size, void** data, DWORD flags) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    const UINT length = Length();
    if (size == 0) size = offset <= length ? length - offset : 0;
    if (offset > length || size > length - offset) return D3DERR_INVALIDCALL;
    *data = data_.data() + offset;
    if (!(flags & D3DLOCK_READONLY) && size > 0) {
        if (flags & D3DLOCK_DISCARD) discard_ = true;
        if (dirtyBegin_ == dirtyEnd_) {
            dirtyBegin_ = offset;
            dirtyEnd_ = offset + size;
        } else {
            dirtyBegin_ = std::min(dirtyBegin_, offset);
            dirtyEnd_ = std::max(dirtyEnd_, offset + size);
        }
    }
    ++lockDepth_;
    return D3D_OK;
}

HRESULT GlBuffer::UnlockRange() {
    if (lockDepth_ == 0) return D3DERR_INVALIDCALL;
    if (--lockDepth_ > 0 || dirtyBegin_ == dirtyEnd_) return D3D_OK;
    if (name_) {
        glBindBuffer(target_, name_);
        // Discarded contents need not be kept: new storage lets the draws
        // still queued on the old one go on reading it, and nothing waits.
        // Only what was locked is sent.
        if (discard_) SetBufferStorage(target_, data_.size(), nullptr, usage_);
        SendBufferRange(target_, dirtyBegin_, dirtyEnd_ - dirtyBegin_, data_.data() + dirtyBegin_);
        glBindBuffer(target_, 0);
    }
    dirtyBegin_ = dirtyEnd_ = 0;
    discard_ = false;
    return D3D_OK;
}

bool GlBuffer::PendingWrite(UINT* begin, UINT* end) const {
    if (lockDepth_ != 1 || dirtyBegin_ == dirtyEnd_) return false;
    *begin = dirtyBegin_;
    *end = dirtyEnd_;
    return true;
}

ULONG GlVertexBuffer::Release() {
    const ULONG count = refs_.ReleaseCount();
    if (count == 0) delete this;
    return count;
}

HRESULT GlVertexBuffer::GetDevice(IDirect3DDevice9** device) { return HandOutDevice(device_, device); }

HRESULT GlVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {};
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = Usage();
    desc->Pool = pool_;
    desc->Size = Length();
    desc->FVF = fvf_;
    return D3D_OK;
}

ULONG GlIndexBuffer::Release() {
    const ULONG count = refs_.ReleaseCount();
    if (count == 0) delete this;
    return count;
}

HRESULT GlIndexBuffer::Unlock() {
    UINT begin = 0, end = 0;
    if (PendingWrite(&begin, &end)) {
        const UINT size = IndexSize();
        const UINT first = begin / size;
        const UINT last = std::min((end + size - 1) / size, Length() / size);
        // A write over the whole buffer leaves nothing older to bound.
        const uint32_t written = Largest(first, last - first);
        maxIndexBound_ = first == 0 && last == Length() / size ? written : std::max(maxIndexBound_, written);
    }
    return UnlockRange();
}

uint32_t GlIndexBuffer::Largest(UINT first, UINT count) const {
    uint32_t result = 0;
    if (format_ == D3DFMT_INDEX32) {
        const uint8_t* data = Data() + static_cast<size_t>(first) * 4;
        for (UINT i = 0; i < count; ++i) {
            uint32_t index;
            std::memcpy(&index, data + static_cast<size_t>(i) * 4, sizeof index);
            result = std::max(result, index);
        }
    } else {
        const uint8_t* data = Data() + static_cast<size_t>(first) * 2;
        for (UINT i = 0; i < count; ++i) {
            uint16_t index;
            std::memcpy(&index, data + static_cast<size_t>(i) * 2, sizeof index);
            result = std::max<uint32_t>(result, index);
        }
    }
    return result;
}

bool GlIndexBuffer::IndicesBelow(UINT first, UINT count, UINT limit) {
    if (maxIndexBound_ < limit) return true;
    return Largest(first, count) < limit;
}

HRESULT GlIndexBuffer::GetDevice(IDirect3DDevice9** device) { return HandOutDevice(device_, device); }

HRESULT GlIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {};
    desc->Format = format_;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = Usage();
    desc->Pool = pool_;
    desc->Size = Length();
    return D3D_OK;
}

// ---- vertex declarations -----------------------------------------------------------
ULONG GlVertexDeclaration::Release() {
    const ULONG count = refs_.ReleaseCount();
    if (count == 0) delete this;
    return count;
}

HRESULT GlVertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* numElements) {
    if (!numElements) return D3DERR_INVALIDCALL;
    const UINT count = static_cast<UINT>(elements_.size()) + 1;
    if (elements) {
        if (*numElements < count) return D3DERR_INVALIDCALL;
        std::copy(elements_.begin(), elements_.end(), elements);
        elements[count - 1] = D3DDECL_END();
    }
    *numElements = count;
    return D3D_OK;
}

}  // namespace kestrane::d3d9
