/*
 * Creates, fills and frees Direct3D 9 vertex and index buffers whose vertex layout is derived from
 * creation flags. The flags must be set before Create, which turns them into a layout code, and
 * that code gives the stride, the device format and the element offsets used by the setters.
 * Vertex writes go through WriteVertexBytes between a lock and its unlock, and reach both the
 * locked memory and, when one is kept, a system copy. Dynamic locks and the restore after a device
 * reset read that copy back. Release gives up the device objects and leaves the registry.
 */
#include "VertexBuffer.h"

#include <cstdlib>
#include <cstring>

#include "Engine3D.h"
#include "VertexBufferList.h"
#include "EffectCompiler.h"

Engine3D* VertexBuffer::defaultEngine = nullptr;
IDirect3DDevice9* VertexBuffer::defaultDevice = nullptr;

namespace {

// One row per base layout 0..9: bytes per vertex, flexible vertex format,
// and the offsets of the colour and of the first texture coordinate set
// (-1: the layout has none).
struct Layout {
    int stride;
    uint32_t fvf;
    // Both offsets are for a vertex without blend data; ColourOffset and FirstUvOffset add the 20
    // bytes for blended formats.
    int colour;
    int firstUv;
};

// The stride is the sum of the elements: row 8 is 12 position + 12 normal + 4 colour + 2 * 8
// texture coordinates = 44, so its colour starts at 24 and its first coordinates at 28. Stride,
// offsets and format bits have to change together.
constexpr Layout kLayouts[10] = {
    {24, 0x142, 12, 16},  // 0 XYZ DIFFUSE TEX1
    {24, 0x142, 12, 16},  // 1
    {16, 0x042, 12, -1},  // 2 XYZ DIFFUSE
    {24, 0x142, 12, 16},  // 3
    {32, 0x242, 12, 16},  // 4 XYZ DIFFUSE TEX2
    {32, 0x112, -1, 24},  // 5 XYZ NORMAL TEX1
    {32, 0x242, 12, 16},  // 6
    {40, 0x342, 12, 16},  // 7 XYZ DIFFUSE TEX3
    {44, 0x252, 24, 28},  // 8 XYZ NORMAL DIFFUSE TEX2
    {60, 0x452, 24, 28},  // 9 XYZ NORMAL DIFFUSE TEX4
};

// Blend data replaces XYZ by XYZB5 with the last beta as UBYTE4 indices.
constexpr uint32_t kFvfXyz = 0x002;
constexpr uint32_t kFvfXyzB5 = 0x00E;
constexpr uint32_t kFvfLastBetaUbyte4 = 0x1000;

// Codes 0..9 and 32..41 map to rows 0..9. Codes between the two ranges fail the upper test, for
// example 12, and the callers turn the null into 0 or -1.
const Layout* LayoutOf(VertexFormat format) {
    const int base = format >= kBlendFormatOffset ? format - kBlendFormatOffset : format;
    if (base < 0 || base > 9) return nullptr;
    return &kLayouts[base];
}

// Each float component times 255, truncated toward zero, low 8 bits kept.
uint32_t ColourChannel(float value) {
    const float scaled = value * 255.0f;
    // The negated test also catches NaN, and it keeps the cast below within the range of int64_t.
    // In range, 0.5 gives 127, while 1.5 gives 382 and keeps only 126, so values wrap rather than
    // clamp.
    if (!(scaled > -2.0e9f && scaled < 2.0e9f)) return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(scaled)) & 0xFFu;
}

}  // namespace

int VertexStride(VertexFormat format) {
    const Layout* layout = LayoutOf(format);
    if (!layout) return 0;
    // Format 34 is layout 2 with blend data: 16 + 20 = 36 bytes.
    return layout->stride + (format >= kBlendFormatOffset ? kBlendDataSize : 0);
}

uint32_t VertexFvf(VertexFormat format) {
    const Layout* layout = LayoutOf(format);
    if (!layout) return 0;
    if (format < kBlendFormatOffset) return layout->fvf;
    // The position bits are replaced, the others kept: layout 2 with blend data goes from 0x042 to
    // 0x104E.
    return (layout->fvf & ~kFvfXyz) | kFvfXyzB5 | kFvfLastBetaUbyte4;
}

// Later tests overwrite earlier ones, so their order is the priority: colours with texture
// coordinates give 3, but adding normals gives 5. No combination yields base layout 8.
VertexFormat FormatFromFlags(uint32_t flags) {
    int format = 0;
    if (flags & kVbColours) format = 2;
    if (flags & kVbTexCoords) format += 1;
    if (flags & kVbTwoTexCoords) format = 4;
    if (flags & kVbNormals) format = 5;
    if (flags & kVbLayout6) format = 6;
    if (flags & kVbLayout7) format = ((flags & kVbNormals) && (flags & kVbLayout9)) ? 9 : 7;
    // Added last because the assignments above would discard the offset; normals with blend data
    // give 5 + 32 = 37.
    if (flags & kVbBlend) format += kBlendFormatOffset;
    return format;
}

HRESULT CreateDeviceVertexBufferResult(int nVertices, IDirect3DDevice9* device, IDirect3DVertexBuffer9** out,
                                       bool blend, int format, bool defaultPool, bool dynamic) {
    // The format here is the base layout 0..9; a code that already includes the blend offset is
    // refused, as blending is passed separately.
    if (format < 0 || format > 9 || !device || !out || nVertices < 0) return D3DERR_INVALIDCALL;
    const VertexFormat code = format + (blend ? kBlendFormatOffset : 0);
    DWORD usage = D3DUSAGE_WRITEONLY;
    // Direct3D 9 does not accept dynamic usage in the managed pool, so the request is dropped
    // there.
    if (defaultPool && dynamic) usage |= D3DUSAGE_DYNAMIC;
    const D3DPOOL pool = defaultPool ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    return device->CreateVertexBuffer(nVertices * VertexStride(code), usage, VertexFvf(code), pool, out, nullptr);
}

bool CreateDeviceVertexBuffer(int nVertices, IDirect3DDevice9* device, IDirect3DVertexBuffer9** out, bool blend,
                              int format, bool defaultPool, bool dynamic) {
    return !FAILED(CreateDeviceVertexBufferResult(nVertices, device, out, blend, format, defaultPool, dynamic));
}

// Makes no device call and registers nothing. The null pointers and zeroed texture slots matter,
// because Release reads them even if Create was never called.
VertexBuffer::VertexBuffer()
    : flags(0), vertexCapacity(0), indexCapacity(0), companion(nullptr), stride(0), grouped(0), vertexCount(0),
      indexCount(0), format(0), shadowLight(-1), extrusionLength(0.0f), groupArrays{nullptr, nullptr},
      effectDescription(nullptr), engine(nullptr), effectParams{}, groupLights{0, 0, 0}, tweenFactor(0.0f),
      effectBorrowed(0), dynamic(0), effect(nullptr), effectTextureCount(0), effectTextures{}, vertexData(nullptr),
      indexData(nullptr), lockedVertices(0), lockedIndices(0), cachedVertex(-1), vertexCopy(nullptr),
      indexCopy(nullptr), frames(nullptr), frameCount(0), vertexBuffer(nullptr), indexBuffer(nullptr), device(nullptr),
      registryNode(nullptr) {}

VertexBuffer::~VertexBuffer() { Release(); }

void VertexBuffer::Create(int nVertices, int nIndices) { CreateWithFrames(nVertices, nIndices, 0); }

// Negative sizes count as zero, and device refusals are not reported: the caller finds a null
// vertexBuffer or indexBuffer instead.
void VertexBuffer::CreateWithFrames(int nVertices, int nIndices, int nFrames) {
    if (!engine) engine = defaultEngine;
    dynamic = (flags & kVbStatic) ? 0 : 1;
    if (nVertices < 0) nVertices = 0;
    if (nIndices < 0) nIndices = 0;
    // Capacity is the allocated size and bounds the locks; the counts are what is drawn and may be
    // lowered later without shrinking the buffer.
    vertexCapacity = vertexCount = nVertices;
    indexCapacity = indexCount = nIndices;
    frameCount = ((flags & kVbMorph) && nFrames > 0) ? nFrames : 0;
    vertexData = nullptr;
    indexData = nullptr;
    cachedVertex = -1;
    grouped = 0;
    if (!device) device = defaultDevice;

    format = FormatFromFlags(flags);
    stride = VertexStride(format);

    // Default-pool contents do not survive a device reset, so that case needs the system copies
    // made below. The runtime restores managed buffers itself.
    const bool defaultPool = EngineCaps::vertexShaders != 0;
    // Creating again without Release keeps the device buffers it held (the
    // caller releases them), but the old system copies are not left behind.
    std::free(vertexCopy);
    std::free(indexCopy);
    vertexCopy = nullptr;
    indexCopy = nullptr;
    delete[] frames;
    frames = nullptr;
    if (defaultPool) {
        // The extra byte keeps the request above zero for an empty buffer, so null can only mean a
        // failed allocation. 100 vertices of 24 bytes take 2401 bytes.
        vertexCopy = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(nVertices) * stride + 1, 1));
        indexCopy = static_cast<uint16_t*>(std::calloc(static_cast<size_t>(nIndices) + 1, 2));
    }

    VertexBufferList::AddUnique(this);

    const bool blend = (flags & kVbBlend) != 0;
    const int baseFormat = blend ? format - kBlendFormatOffset : format;
    vertexBuffer = nullptr;
    CreateDeviceVertexBuffer(nVertices, device, &vertexBuffer, blend, baseFormat, defaultPool, dynamic != 0);
    if (frameCount > 0) {
        // The trailing parentheses set the slots to null, so Release can skip a frame the device
        // refused.
        frames = new IDirect3DVertexBuffer9*[frameCount]();
        for (int i = 0; i < frameCount; ++i) {
            CreateDeviceVertexBuffer(nVertices, device, &frames[i], blend, baseFormat, defaultPool, dynamic != 0);
        }
    }
    indexBuffer = nullptr;
    if (device) {
        device->CreateIndexBuffer(nIndices * 2, 0, D3DFMT_INDEX16, defaultPool ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED,
                                  &indexBuffer, nullptr);
    }

    // Every vertex starts with zero blend data and, where the layout has a
    // colour, opaque white. A buffer the device refused is not written.
    LockVertices();
    if (vertexData) {
        for (int i = 0; i < nVertices; ++i) {
            if (blend) {
                uint8_t zeros[kBlendDataSize] = {};
                // Blend data directly follows the 12-byte position in every blended layout, ahead
                // of any normal or colour.
                WriteVertexBytes(i, 12, zeros, kBlendDataSize);
            }
            SetColor(i, 1.0f, 1.0f, 1.0f);
        }
    }
    UnlockVertices();
}

// A count that is zero, negative or above the capacity locks the whole buffer. On failure
// vertexData stays null and lockedVertices 0, which makes the setters do nothing.
void VertexBuffer::LockVertices(int count) {
    vertexData = nullptr;
    cachedVertex = -1;
    lockedVertices = 0;
    if (!vertexBuffer) return;
    if (count <= 0 || count > vertexCapacity) count = vertexCapacity;
    const UINT bytes = static_cast<UINT>(count) * static_cast<UINT>(stride);
    void* locked = nullptr;
    // Discard locks need a buffer made with dynamic usage, and these two conditions match the ones
    // CreateWithFrames used to ask for it.
    if (EngineCaps::vertexShaders && dynamic) {
        if (FAILED(vertexBuffer->Lock(0, bytes, &locked, D3DLOCK_DISCARD | D3DLOCK_NO_DIRTY_UPDATE))) {
            locked = nullptr;
        }
        if (locked && vertexCopy) {
            // A discard lock returns memory with undefined contents. Refilling it from the copy
            // lets a caller change a few vertices and keep the others in the locked range.
            std::memcpy(locked, vertexCopy, bytes);
        }
    } else if (FAILED(vertexBuffer->Lock(0, bytes, &locked, 0))) {
        locked = nullptr;
    }
    vertexData = static_cast<uint8_t*>(locked);
    if (vertexData) lockedVertices = count;
}

void VertexBuffer::UnlockVertices() {
    if (vertexBuffer && vertexData) vertexBuffer->Unlock();
    vertexData = nullptr;
    cachedVertex = -1;
    lockedVertices = 0;
}

// Nothing is refilled here: index buffers are created without dynamic usage and locked without
// discard, so their contents stay.
void VertexBuffer::LockIndices(int count) {
    indexData = nullptr;
    lockedIndices = 0;
    if (!indexBuffer) return;
    if (count <= 0 || count > indexCapacity) count = indexCapacity;
    void* locked = nullptr;
    if (FAILED(indexBuffer->Lock(0, static_cast<UINT>(count) * 2, &locked, 0))) locked = nullptr;
    indexData = static_cast<uint16_t*>(locked);
    if (indexData) lockedIndices = count;
}

void VertexBuffer::UnlockIndices() {
    if (indexBuffer && indexData) indexBuffer->Unlock();
    indexData = nullptr;
    lockedIndices = 0;
}

// The sole path by which the setters reach vertex memory. A write outside the locked vertices or
// past the stride is dropped whole: with stride 24, 8 bytes at offset 16 just fit.
void VertexBuffer::WriteVertexBytes(int i, int offset, const void* bytes, int size) {
    if (!vertexData || i < 0 || i >= lockedVertices || offset < 0 || offset + size > stride) return;
    const size_t at = static_cast<size_t>(i) * stride + offset;
    std::memcpy(vertexData + at, bytes, size);
    // Without this mirror, the next discard lock or device restore would bring back the old
    // values.
    if (vertexCopy) std::memcpy(vertexCopy + at, bytes, size);
}

int VertexBuffer::ColourOffset() const {
    const Layout* layout = LayoutOf(format);
    if (!layout || layout->colour < 0) return -1;
    // Blend data sits between position and colour, so layout 2 moves its colour from 12 to 32.
    return layout->colour + (format >= kBlendFormatOffset ? kBlendDataSize : 0);
}

int VertexBuffer::FirstUvOffset() const {
    const Layout* layout = LayoutOf(format);
    if (!layout || layout->firstUv < 0) return -1;
    return layout->firstUv + (format >= kBlendFormatOffset ? kBlendDataSize : 0);
}

void VertexBuffer::SetPosition(int i, float x, float y, float z) {
    const float position[3] = {x, y, z};
    WriteVertexBytes(i, 0, position, sizeof position);
}

void VertexBuffer::SetUV(int i, float u, float v) {
    const int offset = FirstUvOffset();
    if (offset < 0) return;
    const float uv[2] = {u, v};
    WriteVertexBytes(i, offset, uv, sizeof uv);
}

void VertexBuffer::SetColor(int i, float r, float g, float b) { SetColorAlpha(i, r, g, b, 1.0f); }

void VertexBuffer::SetColorAlpha(int i, float r, float g, float b, float a) {
    const int offset = ColourOffset();
    if (offset < 0) return;
    // Packed as alpha, red, green, blue from the high byte down: (1, 0.5, 0) with alpha 1 gives
    // 0xFFFF7F00.
    const uint32_t colour = ColourChannel(a) << 24 | ColourChannel(r) << 16 | ColourChannel(g) << 8 | ColourChannel(b);
    WriteVertexBytes(i, offset, &colour, sizeof colour);
}

void VertexBuffer::SetTriangle(int i, uint16_t a, uint16_t b, uint16_t c) {
    // The 64-bit product cannot overflow for a large i. With 6 indices locked, triangle 1 ends at
    // index 5 and is written; triangle 2 would end at 8 and is dropped.
    if (!indexData || i < 0 || 3 * static_cast<int64_t>(i) + 2 >= lockedIndices) return;
    const uint16_t triangle[3] = {a, b, c};
    std::memcpy(indexData + 3 * i, triangle, sizeof triangle);
    if (indexCopy) std::memcpy(indexCopy + 3 * i, triangle, sizeof triangle);
}

// Owned pointers are cleared as they are freed, so the destructor can run this again after an
// explicit call. The flags and engine remain.
void VertexBuffer::Release() {
    // A borrowed effect belongs to someone else, so its reference is not dropped here.
    if ((flags & kVbEffect) && !effectBorrowed) {
        if (effect) effect->Release();
        effect = nullptr;
    }
    // The description is the buffer's own whether or not its effect could be
    // created (a failed build keeps it attached without setting the flag).
    if (effectDescription) {
        FreeEffectDescription(effectDescription);
        DestroyEffectDescription(effectDescription);
        effectDescription = nullptr;
    }
    // Texture references handed to an effect that was never drawn again.
    ReleaseEffectTextures();
    if (vertexBuffer) {
        // A non-null vertexData means the buffer is still locked, and the lock is ended before the
        // reference goes.
        if (vertexData) vertexBuffer->Unlock();
        vertexBuffer->Release();
    }
    if (indexBuffer) {
        if (indexData) indexBuffer->Unlock();
        indexBuffer->Release();
    }
    vertexData = nullptr;
    indexData = nullptr;
    if (frameCount > 0 && frames) {
        for (int i = 0; i < frameCount; ++i) {
            if (frames[i]) frames[i]->Release();
        }
    }
    delete[] frames;
    frames = nullptr;
    frameCount = 0;
    vertexBuffer = nullptr;
    indexBuffer = nullptr;

    // From here the device walks no longer reach this buffer; if one is standing on it, the walk
    // moves on to the next node.
    VertexBufferList::Remove(this);

    while (groups.head) {
        // Read before the delete, since the link lives in the node being freed.
        FaceGroup* next = groups.head->next;
        delete groups.head;
        groups.head = next;
    }
    groups = GroupList{};
    // Taken by reference so that the member itself is cleared, not a copy of it.
    for (void*& array : groupArrays) {
        std::free(array);
        array = nullptr;
    }
    if (companion) {
        VertexBuffer* child = companion;
        // Cleared before the call, so a chain of companions leading back here ends instead of
        // recursing forever. The child's resources are released, but the object itself is not
        // deleted.
        companion = nullptr;
        child->Release();
    }
    std::free(vertexCopy);
    std::free(indexCopy);
    vertexCopy = nullptr;
    indexCopy = nullptr;
    // With no device set, a later Create attaches to defaultDevice again.
    device = nullptr;
}
