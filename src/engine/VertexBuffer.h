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
  kVbCreated = 0x1,             // set by every creator; nothing tests it
  kVbColours = 0x2,             // vertex colours; layout 2
  kVbTexCoords = 0x4,           // adds 1 to the layout (0 -> 1, 2 -> 3)
  kVbNormals = 0x8,             // layout 5
  kVbTwoTexCoords = 0x40,       // layout 4
  kVbVertexUv = 0x80,           // the builder writes each vertex's uv0
  kVbTransformed = 0x100,       // the builder takes transformed positions
  kVbLayout6 = 0x200,           // layout 6
  kVbLayout7 = 0x400,           // layout 7 (9 with normals and 0x40000)
  kVbEnvironmentMap = 0x800,    // drawn through the environment-map effects
  kVbShadowVolume = 0x1000,     // drawn as shadow-volume geometry
  kVbEffect = 0x4000,           // carries a compiled effect
  kVbBlend = 0x8000,            // blend weights and indices; layout + 32
  kVbDisplacement = 0x20000,    // grouped displacement draw
  kVbLayout9 = 0x40000,         // with 0x400 and 0x8: layout 9
  kVbMorph = 0x80000,           // morph frames, drawn tweened
  kVbStatic = 0x200000,         // not dynamic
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
bool CreateDeviceVertexBuffer(int nVertices, IDirect3DDevice9* device, IDirect3DVertexBuffer9** out,
                              bool blend, int format, bool defaultPool, bool dynamic);
// The same, giving the device's result (D3DERR_INVALIDCALL for a format
// without a layout or a missing device).
HRESULT CreateDeviceVertexBufferResult(int nVertices, IDirect3DDevice9* device,
                                    IDirect3DVertexBuffer9** out, bool blend, int format,
                                    bool defaultPool, bool dynamic);

// One draw group of the grouped path; the buffer owns its records.
struct VertexBufferGroup {
  VertexBufferGroup* next = nullptr;
  VertexBufferGroup* prev = nullptr;
};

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
  void LockVertices();
  void UnlockVertices();
  void LockIndices();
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
    VertexBufferGroup* head = nullptr;
    VertexBufferGroup* tail = nullptr;
    VertexBufferGroup* cursor = nullptr;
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
  int cachedVertex;
  uint8_t* vertexCopy;
  uint16_t* indexCopy;
  IDirect3DVertexBuffer9** frames;
  int frameCount;
  IDirect3DVertexBuffer9* vertexBuffer;
  IDirect3DIndexBuffer9* indexBuffer;
  IDirect3DDevice9* device;

  // The engine and device that buffers attach to when they name none; set
  // by the first video initialisation.
  static Engine3D* defaultEngine;
  static IDirect3DDevice9* defaultDevice;
};
