// Drawable geometry: one device vertex buffer in one of the engine's vertex
// layouts, one 16-bit index buffer, optional morph frames, optional
// system-memory copies (kept while vertex shaders are in use, so that the
// buffers can be rebuilt after a device reset) and an optional effect.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>

#include "Matrix.h"

class Engine3D;
class Mesh;
class EffectDescription;

// Creation flags of a VertexBuffer: they choose the vertex layout and what
// the mesh builder writes.
enum VertexBufferFlags : uint32_t {
    kVbCreated = 0x1,           // set by every creator; nothing tests it
    kVbColours = 0x2,           // vertex colours; layout 2
    kVbTexCoords = 0x4,         // adds 1 to the layout (0 -> 1, 2 -> 3)
    kVbNormals = 0x8,           // layout 5
    kVbTwoTexCoords = 0x40,     // layout 4
    kVbVertexUv = 0x80,         // the builder writes each vertex's uv0
    kVbTransformed = 0x100,     // the builder takes transformed positions
    kVbLayout6 = 0x200,         // layout 6
    kVbLayout7 = 0x400,         // layout 7 (9 with normals and 0x40000)
    kVbEnvironmentMap = 0x800,  // drawn through the environment-map effects
    kVbShadowVolume = 0x1000,   // drawn as shadow-volume geometry
    kVbEffect = 0x4000,         // carries a compiled effect
    kVbBlend = 0x8000,          // blend weights and indices; layout + 32
    kVbDisplacement = 0x20000,  // grouped displacement draw
    kVbLayout9 = 0x40000,       // with 0x400 and 0x8: layout 9
    kVbMorph = 0x80000,         // morph frames, drawn tweened
    kVbStatic = 0x200000,       // not dynamic
};

// Vertex layout code: base layout 0..9 in the low four bits, 32 added when
// the vertex carries blend data.
using VertexFormat = int;
constexpr int kBlendFormatOffset = 32;
constexpr int kBlendDataSize = 20;  // four float weights and four byte indices

// Bytes per vertex of a layout code; 0 for a code without a layout.
int VertexStride(VertexFormat format);

// The flexible vertex format of a layout code; 0 for a code without one.
uint32_t VertexFvf(VertexFormat format);

// The layout code chosen by a set of creation flags.
VertexFormat FormatFromFlags(uint32_t flags);

// Creates one device vertex buffer of nVertices in layout `format` (0..9,
// with blend data when `blend` is set). Default pool when defaultPool is
// set, managed otherwise; dynamic usage only in the default pool.
bool CreateDeviceVertexBuffer(int nVertices, IDirect3DDevice9* device, IDirect3DVertexBuffer9** out, bool blend,
                              int format, bool defaultPool, bool dynamic);
// The same, giving the device's result (D3DERR_INVALIDCALL for a format
// without a layout or a missing device).
HRESULT CreateDeviceVertexBufferResult(int nVertices, IDirect3DDevice9* device, IDirect3DVertexBuffer9** out,
                                       bool blend, int format, bool defaultPool, bool dynamic);

// One face group of a grouped buffer: a range of the index buffer drawn with
// its own textures, lightmaps and transparency class. The buffer owns its
// records (VertexBuffer::Release deletes them).
struct FaceGroup {
    int firstIndex = 0;  // first index of the range
    int endIndex = 0;    // one past the last index
    int minVertex = 0;   // lowest vertex the range uses
    int endVertex = -1;  // one past the highest vertex; negative: the whole buffer
    int16_t texture = 0;
    int16_t texture2 = 0;
    int16_t lightmap = 0;
    int16_t lightmap2 = 0;  // the light-direction ("vectors") map of the bump effects
    int16_t reserved = 0;   // not read by the renderer
    int16_t passClass = 0;  // 0 opaque, 1 alpha-blended, 2 additive
    int16_t tag = 0;        // handed to the texture selectors and the draw hook
    FaceGroup* next = nullptr;
};

class VertexBuffer;
struct VertexBufferNode;

// Optional callbacks through which the grouped path leaves texture binding
// to the application; Engine3D::drawHook stays null unless one installs it.
struct DrawHook {
    typedef void (*EntryCallback)(VertexBuffer* buffer, int entry, int id);
    typedef void (*FinalCallback)(VertexBuffer* buffer, int a, int b, int c);
    static const int kMaxEntries = 128;

    EntryCallback perEntry[4] = {};
    FinalCallback final = nullptr;
    int entries[kMaxEntries] = {};
    int entryCount = 0;  // 0..128

    // For each entry: perEntry[0](e, a), [1](e, b), [2](e, a), [3](e, b), each
    // when set; then final(a, b, c) when set.
    void Invoke(VertexBuffer* buffer, int a, int b, int c);
};

// Results of VertexBuffer::BuildEffect.
extern const char* const kEffectCreateError;  // "ERROR Create Effect"
extern const char* const kEffectNullError;    // "ERROR effect=NULL"

class VertexBuffer {
public:
    VertexBuffer();
    // A buffer that goes away without Release still leaves the registry, so
    // that the device walks never meet a dangling pointer.
    ~VertexBuffer();
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    void Create(int nVertices, int nIndices);
    void CreateWithFrames(int nVertices, int nIndices, int nFrames);
    // A lock of the first `count` vertices or indices (0: all of them); only
    // those can be written until the unlock, and only those are sent again.
    void LockVertices(int count = 0);
    void UnlockVertices();
    void LockIndices(int count = 0);
    void UnlockIndices();
    void SetPosition(int i, float x, float y, float z);
    void SetUV(int i, float u, float v);
    void SetColor(int i, float r, float g, float b);
    void SetColorAlpha(int i, float r, float g, float b, float a);
    void SetTriangle(int i, uint16_t a, uint16_t b, uint16_t c);
    void Release();

    // Builders from meshes.
    void BuildFromMesh(const Mesh* mesh, uint32_t flags);
    void BuildEdgeQuads(const Mesh* mesh);

    // Effects on the buffer (VertexBufferEffect.cpp). BuildEffect compiles the
    // description once for the device's capabilities and creates the effect
    // with technique "T0"; null on success, else kEffectCreateError (also when
    // the description does not compile; its messages go to the error stream)
    // or kEffectNullError. The binding operations hand a texture (by TextureId)
    // or a lightmap (by slot) to the effect through texture stage 0 and keep a
    // reference until the next effect draw of the buffer.
    const char* BuildEffect(const char* descriptionText);
    void BindEffectTexture(D3DXHANDLE parameter, int id);
    // Drops the texture references handed to the effect since the last draw.
    void ReleaseEffectTextures();
    void BindEffectLightmap(D3DXHANDLE parameter, int lightmapId);

    // Writes `size` bytes at byte `offset` of vertex i, in the locked memory
    // and in the system copy when one is kept. Nothing outside the vertices.
    void WriteVertexBytes(int i, int offset, const void* bytes, int size);
    // Byte offset of an element inside a vertex of this buffer's layout, -1
    // when the layout has no such element.
    int ColourOffset() const;
    int FirstUvOffset() const;

    uint32_t flags;
    int vertexCapacity;
    int indexCapacity;
    VertexBuffer* companion;
    int stride;
    uint8_t grouped;
    int vertexCount;
    int indexCount;
    VertexFormat format;
    struct GroupList {
        FaceGroup* head = nullptr;
        FaceGroup* tail = nullptr;
        FaceGroup* cursor = nullptr;
        int count = 0;
        int index = -1;
    } groups;
    Vector3 envLightPoint;
    Vector3 envLightDirection;
    int shadowLight;
    float extrusionLength;
    void* groupArrays[2];
    EffectDescription* effectDescription;
    Engine3D* engine;
    D3DXHANDLE effectParams[8];
    int groupLights[3];
    float tweenFactor;
    int effectBorrowed;
    int dynamic;
    ID3DXEffect* effect;
    int effectTextureCount;
    IDirect3DBaseTexture9* effectTextures[6];
    uint8_t* vertexData;
    uint16_t* indexData;
    int lockedVertices;  // how many vertexData and indexData hold
    int lockedIndices;
    int cachedVertex;
    uint8_t* vertexCopy;
    uint16_t* indexCopy;
    IDirect3DVertexBuffer9** frames;
    int frameCount;
    IDirect3DVertexBuffer9* vertexBuffer;
    IDirect3DIndexBuffer9* indexBuffer;
    IDirect3DDevice9* device;
    // This buffer's node in VertexBufferList while it is listed, else null;
    // kept by the list alone.
    VertexBufferNode* registryNode;

    // The engine and device that buffers attach to when they name none; set
    // by the first video initialisation.
    static Engine3D* defaultEngine;
    static IDirect3DDevice9* defaultDevice;
};
