// Engine3D: the 3D engine's single state object.
//
// It holds the Direct3D 9 object and device, the video mode, the render
// targets, the built-in effects, the lights, the basic vertex buffers, the
// texture and lightmap containers, the current matrices, the 2D sprite batch,
// per-frame counters and the named engine variables. Every engine operation is
// a method of this object; the game, the menus and the intro logo also read
// and write a handful of its fields directly (width, height, focal,
// nearPlane, farPlane, lights[i].enabled, currentVertexBuffer, viewMatrix,
// ambient, textures), which is why the fields are public. They reach the
// device through Device(), to present and to switch lights and the ambient
// state on it themselves.
//
// Sections of the class:
//   1. data model, in declaration order
//   2. construction and named variables      (Engine3D.cpp, EngineVars.cpp,
//                                               EngineLog.cpp)
//   3. video mode and device                  (EngineVideo.cpp)
//   4. frame cycle and device loss            (EngineFrame.cpp)
//   5. screenshot                             (EngineScreenshot.cpp)
//   6. render-state interface                 (EngineStates.cpp)
//   7. transforms, projection and pick ray    (EngineTransforms.cpp)
//   8. lights                                 (EngineLights.cpp)
//   9. 2D sprites and bump techniques         (EngineSprites.cpp)
//  10. textures, vertex buffers, scenes and the mesh renderer: the marked
//      section at the end of the class
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include "Matrix.h"
#include "VertexBuffer.h"

class TextureContainer;
class Mesh;
struct TextureMaterial;
struct DrawHook;

// A texture of the engine's texture container (0..2047), a render target
// (-(i+1)), or -1 for none.
typedef int TextureId;

// What Engine3D::boundTexture holds for a stage with nothing bound.
const TextureId kNoTextureBound = -555;

// ---------------------------------------------------------------------------
// Named engine variables

const int kEngineVarNameSize = 64;  // 63 characters and the terminating NUL
const int kMissingVarValue = -666;  // what GetVar reads for an undefined name

struct EngineVar {
    char name[kEngineVarNameSize] = {};
    unsigned int hash = 0;  // HashVarName(name)
    int value = 0;
    EngineVar* next = nullptr;
    EngineVar* prev = nullptr;
};

// The engine's variable list: nodes appended at the tail, never removed one
// by one. The cursor is the node after the last match of FindVar.
struct EngineVarList {
    EngineVar* head = nullptr;
    EngineVar* tail = nullptr;
    EngineVar* cursor = nullptr;
    int count = 0;
    int cursorIndex = -1;  // -1 while no walk is under way
};

// The sum of the name's bytes taken as unsigned values; 0 for "".
unsigned int HashVarName(const char* name);

// The names of the engine variables, as GetVar, VarSlot and FindVar take
// them: the defaults in SetDefaultVars' order, then two that no default
// creates. Each says what writes or reads it.
struct EngineVarName {
    // texture binding: a linear mip filter for mip-mapped textures
    static constexpr const char* MipFilter = "PC";
    // EngineState::VariableB; read by nothing
    static constexpr const char* VariableB = "B";
    // EngineState::VariablesFH; the mesh renderer: a volume whose object lies behind the near plane is skipped
    static constexpr const char* ShadowNearTest = "H";
    // EngineState::VariableI; read by nothing
    static constexpr const char* VariableI = "I";
    // EngineState::RenderTarget's pass presets (20 the normal pass, 19 the shadow pass)
    static constexpr const char* PassPreset = "J";
    // EngineState::VariableK; the mesh renderer: the environment-map effect for two lights
    static constexpr const char* EnvMapTwoLights = "K";
    // full-screen device creation: the presentation interval
    static constexpr const char* PresentInterval = "L";
    // the last EngineState::Depth value; read by nothing
    static constexpr const char* LastDepth = "Q";
    // projection: a render target keeps the screen's aspect ratio
    static constexpr const char* TargetAspect = "M";
    // the last EngineState::Blend setting; read by nothing
    static constexpr const char* LastBlend = "N";
    // set and read by nothing
    static constexpr const char* VariableO = "O";
    // the last EngineState::Cull setting; read by nothing
    static constexpr const char* LastCull = "P";
    // device creation: vertex shaders allowed
    static constexpr const char* VertexShadersAllowed = "R";
    // video initialisation: vertex shaders are used
    static constexpr const char* VertexShadersUsed = "T";
    // video initialisation: the device has a mip-map level-of-detail bias
    static constexpr const char* LodBias = "S";
    // EngineState::Stencil's modes
    static constexpr const char* StencilMode = "U";
    // EngineState::TextureOptions; read by nothing
    static constexpr const char* VariableW = "W";
    // texture creation: build a mip chain
    static constexpr const char* MipChain = "X";
    // texture creation: clamped addressing
    static constexpr const char* ClampAddressing = "Y";
    // EngineState::TextureOptions; read by nothing
    static constexpr const char* VariableZ = "Z";
    // video initialisation: the device's largest texture width
    static constexpr const char* LargestTexture = "D";
    // EngineState::BumpMode; the mesh renderer, the bump techniques
    static constexpr const char* BumpA = "a";
    // EngineState::BumpMode; the bump techniques
    static constexpr const char* BumpC = "c";
    // EngineState::BumpMode; the mesh renderer, the bump techniques
    static constexpr const char* BumpB = "b";
    // EngineState::VariableE; read by nothing
    static constexpr const char* VariableE = "E";
    // set and read by nothing
    static constexpr const char* VariableG = "G";
    // EngineState::VariablesFH; the mesh renderer: shadow volumes counted on depth fail (1) or depth pass
    static constexpr const char* ShadowDepthFail = "F";
    // EngineState::PassVariant; the mesh renderer
    static constexpr const char* PassVariant = "d";
    // EngineState::SecondTexture; the mesh renderer
    static constexpr const char* SecondTexture = "e";
    // EngineState::VariableV; read by nothing
    static constexpr const char* VariableV = "V";
    // video initialisation: the device has two-sided stencil
    static constexpr const char* TwoSidedStencil = "A";
    // video initialisation: pixel shaders 2.0 or higher
    static constexpr const char* PixelShaders20 = "Pixel Shaders 2.0";
    // never created (reads kMissingVarValue): the texture container's 16-bit uploads
    static constexpr const char* Upload16Bit = "T32";
    // EngineState::StencilReplace, created on first use; the mesh renderer
    static constexpr const char* StencilReplaceAtEnd = "Stencil : Replace at End";
};

// ---------------------------------------------------------------------------
// Render-state ids and value codes of Engine3D::SetState

// A scoped type, so that a bare number does not pass for an id.
enum class EngineState : int {
    Depth = 1,
    Reserved2 = 2,  // accepted and ignored: no state change, no sprite flush
    Reserved3 = 3,  // the same
    Cull = 4,
    TextureBlend = 5,
    Blend = 6,
    TextureOptions = 7,
    RenderToTexture = 8,
    RenderTarget = 9,
    Lighting = 10,
    DepthBias = 11,
    Stencil = 12,
    Dither = 13,
    TextureBlendStage1 = 14,
    Specular = 15,
    VariableK = 16,
    VariableE = 17,
    PassVariant = 18,
    SecondTexture = 19,
    TextureIdBase = 20,
    AlphaTest = 21,
    VertexShaders = 22,
    BumpMode = 23,
    VariablesFH = 24,
    TextureIdBase2 = 25,
    TextureIdBase3 = 26,
    SpriteBatch = 27,
    PresentInterval = 28,
    VariableV = 29,
    StencilReplace = 30,
    Clipping = 31,
    LineAntialias = 32,
    VariableI = 33,
    Filter = 34,
    VariableB = 35,
    MipFilter = 36,
};

// Value codes shared by several ids; every other code belongs to one id.
struct StateValue {
    enum : int {
        Off = 0,
        On = 1,
        BackBuffer = 0x0d,
        RenderTarget0 = 0x0e,
        FirstTarget = 0x26,  // 0x26 + i: render target i (0..9)
        LastTarget = 0x2f,
        CompareLess = 0x100,
        CompareGreater = 0x101,
        CompareAlways = 0x102,
        CompareLessEqual = 0x103,
        CompareGreaterEqual = 0x104,
        CompareEqual = 0x105,
        CompareNotEqual = 0x106,
        CompareNever = 0x107,
        Enable = 0x108,
        Disable = 0x109,
        DepthLessEqual = 0x10a,
    };
};

// The codes that belong to one id (or to the two texture-blend ids). An id
// ignores codes it does not list; 0 and 1 are StateValue::Off and On. They
// are plain ints, so that an id's own code and a StateValue mix in one
// expression.

struct DepthValue {
    static constexpr int WriteOff = 0x11;  // depth writes off, the depth test left as it is
};

struct CullValue {
    static constexpr int FlushOnly = 1;  // draws the queued sprites; the cull mode stays
    static constexpr int Clockwise = 4;
    static constexpr int CounterClockwise = 5;
};

// TextureBlend (stage 0); Modulate and Add also serve TextureBlendStage1.
struct TextureBlendValue {
    static constexpr int Modulate = 6;
    static constexpr int Add = 0x51;
    static constexpr int WrapOn = 0x52;  // texture coordinates wrap in U and V
    static constexpr int WrapOff = 0x53;
};

struct BlendValue {
    static constexpr int Additive = 0x12;      // source alpha, one
    static constexpr int Multiply = 0x31;      // destination colour, zero
    static constexpr int InverseAlpha = 0x3a;  // inverse source alpha, source alpha
};

// Options read by texture creation, for textures created later.
struct TextureOptionsValue {
    static constexpr int ClampOn = 8;  // clamped addressing ("Y")
    static constexpr int ClampOff = 9;
    static constexpr int ZOn = 0xb;
    static constexpr int ZOff = 0xc;
    static constexpr int MipChainOn = 0xf;  // "X"
    static constexpr int MipChainOff = 0x10;
    static constexpr int WOff = 0x42;
    static constexpr int WOn = 0x43;
};

// RenderToTexture: On asks for one render target, TargetCountCode(n) for n.
struct RenderToTextureValue {
    static constexpr int TargetAspectOn = 0x24;   // "M": a render target keeps the screen's aspect ratio
    static constexpr int TargetAspectOff = 0x25;  // aspect ratio 1.0 in a render target
};

// The RenderToTexture code for count render targets; 1..10 are listed.
constexpr int TargetCountCode(int count) { return StateValue::FirstTarget + count - 1; }

// RenderTarget: besides BackBuffer, RenderTarget0 and FirstTarget + i, the
// depth, blend and stencil preset of a pass, recorded in "J".
struct RenderTargetValue {
    static constexpr int StencilCountPass = 0x13;       // colour kept, depth tested not written, stencil on
    static constexpr int PlainPass = 0x14;              // the default of "J"
    static constexpr int StencilTestPass = 0x15;        // stencil on, depth not written
    static constexpr int StencilCountZFailPass = 0x22;  // StencilCountPass, counting depth failures too
    static constexpr int DepthOnlyPass = 0x23;          // colour kept, depth written
    static constexpr int StencilTestDepthPass = 0x39;   // as StencilTestPass with depth written
};

// Stencil: the reference, test and operations of a stencil pass. Besides
// these, StateValue::CompareAlways passes every pixel against reference 1.
struct StencilValue {
    static constexpr int Increment = 0x16;
    static constexpr int Decrement = 0x17;
    static constexpr int ReplaceOne = 0x18;
    static constexpr int EqualZero = 0x19;
    static constexpr int EqualOne = 0x1a;
    static constexpr int NotEqualOne = 0x1c;
    static constexpr int NotEqualZero = 0x1d;
    static constexpr int LessEqualOne = 0x1e;
    static constexpr int GreaterEqualOne = 0x1f;
    static constexpr int IncrementSaturate = 0x20;
    static constexpr int DecrementSaturate = 0x21;
    static constexpr int ReplaceZero = 0x41;
    static constexpr int ZeroNotEqualZero = 0x4a;  // zero where non-zero, increment elsewhere
    static constexpr int ReplaceNotEqualZero = 0x4b;
    static constexpr int ReplaceEqualZero = 0x4c;
    static constexpr int ReplaceBase = 1000;       // + r (r <= 1000): write reference r
    static constexpr int EqualReplaceBase = 2000;  // + r (r > 0): test equal to r, replace
};

struct SpecularValue {
    static constexpr int SpecularOnly = 0x36;  // lit black material, white specular of power 60
};

struct VariableKValue {
    static constexpr int Off = 0x32;
    static constexpr int On = 0x33;
};

// VariableE, PassVariant: codes 0x34 and 0x35 are shared.
struct VariableEValue {
    static constexpr int On = 0x34;
    static constexpr int Off = 0x35;
};

struct PassVariantValue {
    static constexpr int Variant1 = 0x34;
    static constexpr int Variant0 = 0x35;
    static constexpr int Variant2 = 0x36;
};

struct SecondTextureValue {
    static constexpr int On = 0x37;  // any other value is off
};

// BumpMode: the low 10 bits choose one of the first five codes; otherwise
// the rest of the value is a High code, and HighC3Bit may be added to it.
struct BumpModeValue {
    static constexpr int BOn = 0x3b;
    static constexpr int AOne = 0x3c;
    static constexpr int AZero = 0x3d;
    static constexpr int BOff = 0x3e;
    static constexpr int ATwo = 0x46;
    static constexpr int LowMask = 0x3ff;
    static constexpr int HighC3 = 0x400;        // "c" = 3
    static constexpr int HighC2A0 = 0xc00;      // "c" = 2, "a" = 0
    static constexpr int HighC0A0 = 0x1c00;     // "c" = 0, "a" = 0
    static constexpr int HighC0A0Alt = 0x3c00;  // the same
    static constexpr int HighC3Bit = 0x4000;    // "c" = 3, whatever the rest says
};

struct VariablesFHValue {
    static constexpr int FOne = 0x3f;
    static constexpr int FTwo = 0x40;
    static constexpr int FZero = 0x49;
    static constexpr int HOn = 0x4f;
    static constexpr int HOff = 0x50;
};

// Presentation interval of full-screen video created later ("L").
struct PresentIntervalValue {
    static constexpr int One = 0x44;
    static constexpr int Immediate = 0x45;
    static constexpr int Two = 0x49;
    static constexpr int Three = 0x4a;
};

struct VariableVValue {
    static constexpr int On = 0x47;
    static constexpr int Off = 0x48;
};

struct VariableIValue {
    static constexpr int On = 0x4d;
    static constexpr int Off = 0x4e;
};

struct FilterValue {
    static constexpr int LinearSampler0 = 0x54;
    static constexpr int LinearSampler1 = 0x55;
    static constexpr int NoneSampler0 = 0x56;
    static constexpr int NoneSampler1 = 0x57;
};

// ---------------------------------------------------------------------------
// Module-wide capability flags, set by video initialisation and read by the
// vertex buffers, the mesh renderer and the bump technique choice.

struct EngineCaps {
    static unsigned char dot3;           // DOTPRODUCT3 texture operation
    static unsigned char pixelShader14;  // pixel shader version >= 1.4
    static unsigned char multiTexture;   // more than one texture at a time
    static unsigned char vertexShaders;  // buffers keep system copies and are
                                         // re-created after a reset
};

// ---------------------------------------------------------------------------
// Records held by the engine

// One of the engine's 1024 light slots.
struct LightRecord {
    Vector3 position;          // point light position, or normalised direction
    float colour[3] = {};      // colour passed to SetPointLight (not read back)
    float attenuation = 0.0f;  // linear attenuation (0 for a directional light)
    float range = 0.0f;
    unsigned char directional = 0;
    int enabled = 0;             // 1 while the light is on in the device
    float diffuse[4] = {};       // RGBA, alpha 1.0
    float savedDiffuse[4] = {};  // the diffuse colour as last set
    float specular[4] = {};      // 1, 1, 1, 1 once set
    float effectValue = 0.0f;    // passed to an effect parameter; nothing sets it
};

const int kLightSlots = 1024;
const int kNearestLightSlots = 64;  // slots the nearest-light search considers

// The pre-transformed 2D vertex of the engine's sprites (FVF 0x144).
struct SpriteVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
static_assert(sizeof(SpriteVertex) == 28, "SpriteVertex is the 28-byte XYZRHW|DIFFUSE|TEX1 vertex");

const DWORD kSpriteFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
const int kSpriteBatchTriangles = 512;

// The optional queue of sprite triangles; vertices is null until
// SetState(EngineState::SpriteBatch, StateValue::On) allocates it.
struct SpriteBatch {
    int triangleCount = 0;
    SpriteVertex* vertices = nullptr;  // kSpriteBatchTriangles * 3 vertices
};

// A node of bufferNodes: two owned heap buffers, freed by FreeLightmaps.
struct BufferNode {
    unsigned char* buffers[2] = {};
    BufferNode* next = nullptr;
    BufferNode* prev = nullptr;
};

struct BufferNodeList {
    BufferNode* head = nullptr;
    BufferNode* tail = nullptr;
    BufferNode* cursor = nullptr;
    int count = 0;
};

// A back-buffer format and the depth format chosen with it.
struct ModeFormats {
    D3DFORMAT backBuffer = D3DFMT_UNKNOWN;
    D3DFORMAT depth = D3DFMT_UNKNOWN;
};

// Optional texture selector of the mesh renderer: the five 16-bit ids of a
// face group give a TextureId.
typedef TextureId (*TextureCallback)(unsigned short, unsigned short, unsigned short, unsigned short, unsigned short);

const int kTextureSlots = 2048;
const int kRenderTargets = 10;
const int kBuiltInEffects = 17;
const int kBasicBuffers = 4;

// Slots of Engine3D::effects that the bump technique choice works on.
const int kLightmapBumpEffect = 4;    // fixed-function and ps.1.4 lightmap bump, "T0".."T5"
const int kLightmapBumpEffectVs = 5;  // the same with vs.1.1 lighting, "T0".."T4"
const int kHorizonEffect = 6;         // displacement and horizon, "T0".."T7"
// Entries of Engine3D::currentEffects.
const int kCurrentLightmapEffect = 0;
const int kCurrentHorizonEffect = 1;

// renderTarget while drawing into the back buffer.
const int kBackBufferTarget = StateValue::BackBuffer;

class Engine3D {
public:
    // ---- 1. Data model --------------------------------------------------

    // Named variables and render-target choice
    EngineVarList vars;
    int renderTarget = 0;
    int textureIdBase = 1;
    unsigned char stencilInUse = 0;
    int targetCount = 0;
    unsigned char lightDefined[kLightSlots] = {};

    // Storage freed with the lightmaps, render-state records, frame counters
    BufferNodeList bufferNodes;
    unsigned char specularEnabled = 1;
    int textureIdBase2 = 0;
    int textureIdBase3 = 0;
    int frameVertices = 0;
    int frameTriangles = 0;
    // Frames begun so far: a caller that keeps its last frame on screen
    // tells from it whether anything else has been drawn since.
    unsigned long framesBegun = 0;
    // The box of the screen a frame is limited to (LimitFrameTo), when one is.
    bool frameLimited = false;
    RECT frameBox = {};
    unsigned char* textureBuffers[kTextureSlots] = {};

    // Render-target sizes and mesh-renderer parameters
    int faceTextureIdBase = 0;
    int faceTextureIdBase2 = 0;
    int targetSize[kRenderTargets] = {};
    unsigned char targetSizesSet = 0;
    TextureCallback textureCallbacks[7] = {};
    DrawHook* drawHook = nullptr;
    TextureContainer* textures = nullptr;
    TextureContainer* lightmaps = nullptr;
    IDirect3DVertexDeclaration9* vertexDeclarations[2] = {};
    SpriteBatch spriteBatch;
    ID3DXEffect* currentEffects[2] = {};  // not owned
    ID3DXEffect* envMapEffects[2] = {};
    ID3DXEffect* effects[kBuiltInEffects] = {};
    unsigned char envMapEffectsCreated = 0;

    // Device and video mode
    int adapter = -1;  // -1: no Direct3D device exists
    D3DFORMAT displayFormat = D3DFMT_UNKNOWN;
    D3DFORMAT targetFormat = D3DFMT_UNKNOWN;
    D3DFORMAT targetDepthFormat = D3DFMT_UNKNOWN;
    ModeFormats modeFormats[3];  // colour modes 1, 2 and 3
    IDirect3DTexture9* blackTexture = nullptr;
    IDirect3DTexture9* whiteTexture = nullptr;
    IDirect3DBaseTexture9* rendererScratch[6] = {};
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* targetTexture[kRenderTargets] = {};
    IDirect3DSurface9* targetSurface[kRenderTargets] = {};
    IDirect3DSurface9* targetDepth[kRenderTargets] = {};
    D3DVIEWPORT9 targetViewport[kRenderTargets] = {};
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* savedColourSurface = nullptr;
    IDirect3DSurface9* savedDepthSurface = nullptr;
    D3DCAPS9 caps = {};
    D3DPRESENT_PARAMETERS presentParams = {};
    D3DVIEWPORT9 viewport = {};
    D3DVIEWPORT9 savedViewport = {};
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DVertexBuffer9* vbShadow = nullptr;
    int stage0ColourOp = D3DTOP_MODULATE;
    int stage1ColourOp = D3DTOP_MODULATE;
    HWND window = {};
    int width = 1024;
    int height = 768;
    float aspectFactor = 1.0f;
    float focal = 768.0f;
    float nearPlane = 0.1f;
    float farPlane = 3000.0f;
    unsigned char renderToTexture = 0;
    int defaultTargetSize = 256;

    // Lights, buffers, matrices and 2D
    LightRecord lights[kLightSlots];
    VertexBuffer* currentVertexBuffer = nullptr;  // not owned
    VertexBuffer basicBuffers[kBasicBuffers];     // [1] is the planar-shadow buffer
    TextureId boundTexture[2] = {kNoTextureBound, kNoTextureBound};
    Matrix viewMatrix;  // the caller's form, before the device's y flip
    Matrix worldMatrix;
    Matrix projectionMatrix;
    Matrix baseMatrix;  // device world = given x base; nothing changes it
    float ambient[3] = {};
    VertexBuffer* rendererSwitch = nullptr;
    struct {
        int x = 0;
        int y = 0;
    } spriteOrigin;

    // ---- 2. Construction and named variables ----------------------------

    Engine3D();
    // Deletes both containers; Direct3D objects must have gone through FreeVideo.
    ~Engine3D();
    Engine3D(const Engine3D&) = delete;
    Engine3D& operator=(const Engine3D&) = delete;

    void ClearVars();
    void SetDefaultVars();
    EngineVar* AppendVar(EngineVar record);
    // First variable of that name, or null. Names longer than 63 characters
    // are compared by their first 63.
    EngineVar* FindVar(const char* name);
    EngineVar* AddVar(const char* name);
    int GetVar(const char* name);  // kMissingVarValue when undefined
    int* VarSlot(const char* name);
    // Appends the text and a newline to "lib3d_log.txt". Every logging site
    // tests kEngineLogEnabled first, and it is off.
    void Log(const char* text);
    static const bool kEngineLogEnabled = false;

    // ---- 3. Video mode and device ----------------------------------------

    // colourMode 1: 16 bits a pixel; anything else is stored as 2 (32 bits).
    bool InitVideoWindowed(int width, int height, int colourMode);
    bool InitVideoFullscreen(int width, int height, int colourMode);
    void CreateBasicResources();
    void FreeVideo();
    // The device as the game's render code calls it: Present after EndFrame,
    // LightEnable, the AMBIENT render state and the intro's transform reads.
    // Null while no video mode is set.
    IDirect3DDevice9* Device() const { return device; }

    // ---- 4. Frame cycle and device loss ----------------------------------

    void SetFullViewport();
    void Clear();
    bool BeginFrame();
    void EndFrame();
    // Limits the frames that follow to a box of the screen (pixels, its
    // right and bottom edges outside it): their drawing and Clear keep
    // inside it, the rest of the back buffer keeps what it held, and
    // PresentFrame shows the box alone. Null: whole frames again.
    void LimitFrameTo(const RECT* box);
    // Presents the frame after EndFrame, or its box when it is limited to
    // one; false when the device refused (a box where the driver cannot
    // show a part: the frame is then to be drawn and presented whole).
    bool PresentFrame();
    // A frame drawn again from a point in its middle, inside a box alone
    // (D3D9KeepBackBufferBox): KeepBox keeps the box as it is at that
    // point of a whole frame; HoldDrawing(true) makes the device's draws
    // and clears do nothing while every state call still takes effect, up
    // to that point of the frame drawn again (limited to the box), where
    // RestoreFrameBox lets drawing go and puts the kept box's colour back,
    // and its depth with withDepth, for draws that test it. Each
    // returns false where the device cannot (the frame is then to be
    // drawn whole).
    bool KeepBox(const RECT& box);
    bool HoldDrawing(bool hold);
    bool RestoreFrameBox(bool withDepth);
    void ReapplyLights();

    // ---- 5. Screenshot ----------------------------------------------------

    // Both take the back buffer's pixels at once and write the file on the
    // screenshot writer's thread. SaveScreenshot returns once the file is
    // written; QueueScreenshot, for a screenshot taken in a running frame
    // loop, at once. FinishScreenshots waits for every file still being
    // written (the shut-down calls it); after a termination request, for
    // the file under way only, within the request's grace, the frames still
    // waiting dropped with one line.
    void SaveScreenshot(const char* prefix);
    void QueueScreenshot(const char* prefix);
    void FinishScreenshots();

    // ---- 6. Render-state interface ---------------------------------------

    // id: 1..36; an id outside them does nothing. value: a StateValue or a
    // code of the id (some are masks, so it stays an int).
    void SetState(EngineState id, int value);

    // ---- 7. Transforms, projection and pick ray --------------------------

    void SetWorldMatrix(Matrix m);
    void SetViewMatrix(Matrix m);
    void SetProjectionMatrix(Matrix m);
    void SetupProjection();
    void ScreenToWorldRay(Vector3* out, float x, float y);

    // ---- 8. Lights --------------------------------------------------------

    void SetAmbient(float r, float g, float b);
    void SetPointLight(int index, float x, float y, float z, float r, float g, float b, float attenuation, float range);
    void SetDirectionalLight(int index, float dx, float dy, float dz, float r, float g, float b);
    void EnableLight(int index);
    void DisableLight(int index);
    int SortLightsByDistance(Vector3 point);
    int SortLightsByDistanceExcept(int excluded, Vector3 point);

    // ---- 9. 2D sprites and bump techniques -------------------------------

    void DrawSprite(float x, float y, float w, float h, float tu0, float tv0, float tu1, float tv1, float r, float g,
                    float b);
    void DrawSpriteAlpha(float x, float y, float w, float h, float tu0, float tv0, float tu1, float tv1, float r,
                         float g, float b, float a);
    void FlushSprites();
    void SelectBumpTechniques();

private:
    // Video helpers (EngineVideo.cpp)
    void ChooseAdapter(int colourMode);
    D3DFORMAT ChooseDepthFormat(UINT adapterIndex, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                                const D3DFORMAT* withStencil, int withStencilCount, const D3DFORMAT* plain,
                                int plainCount);
    void ReadCapabilities(D3DCAPS9& deviceCaps, bool windowed);
    bool CreateDeviceFirstTime(bool windowed);
    bool ResetExistingDevice();
    bool ResetAfterLoss();
    bool CreateRenderTargets(const D3DFORMAT* formats, int formatCount);
    bool CreateTargetObjects();
    void ReleaseRenderTargets();
    void FinishVideoInit();
    void ClearRenderTargetsOnce();
    void ReleaseEffectsOnLost();
    void ResetEffects();

    // Render-state helpers (EngineStates.cpp)
    void SetDepthState(int value);
    void SetCullState(int value);
    void SetTextureBlendState(int value);
    void SetBlendState(int value);
    void SetTextureOptionsState(int value);
    void SetRenderToTextureState(int value);
    void SetRenderTargetState(int value);
    void ReturnToBackBuffer();
    void SetLightingState(int value);
    void SetStencilState(int value);
    void SetTextureBlendStage1State(int value);
    void SetSpecularState(int value);
    void SetAlphaTestState(int value);
    void SetBumpModeState(int value);
    void SetSpriteBatchState(int value);
    void SetFilterState(int value);
    bool SetRecordedVariable(EngineState id, int value);

    // Sprite helper (EngineSprites.cpp)
    void QueueOrDrawSprite(float x, float y, float w, float h, float tu0, float tv0, float tu1, float tv1,
                           D3DCOLOR colour);

    // Light helper (EngineLights.cpp)
    void SetDeviceLight(int index);

public:
    // Textures, vertex buffers, scenes and the mesh renderer

    // Textures by id (EngineTextures.cpp). Ids outside 0..2047 and the
    // render-target ids -1..-10 name no texture: they bind nothing and have
    // no material. A texture past the texture container's budget is not made
    // (-1, one line naming the picture `name`).
    TextureId CreateTexture(int size, const uint8_t* rgbaPixels, int sourceSize, int flags, const char* name = nullptr);
    void FreeTexture(TextureId id);
    void BindTexture(TextureId id);
    void BindTextureStage1(TextureId id);
    TextureMaterial* GetTextureMaterial(TextureId id);
    void FreeLightmaps();
    void ClearBufferNodes();

    // The mesh renderer (MeshRenderer.cpp): draws currentVertexBuffer.
    void DrawVertexBuffer();

    // Planar shadow of a mesh from light 0 onto a x + b y + c z + d = 0
    // (PlanarShadow.cpp).
    void DrawPlanarShadow(Mesh* mesh, float a, float b, float c, float d);

private:
    void BindTextureStage(int stage, TextureId id);
    void SetVertexStream(VertexBuffer* buffer);
    void SetTweenStreams(VertexBuffer* buffer, int declaration);
    void SetMaterialFromBoundTexture();
    void DrawIndexedDirect(VertexBuffer* buffer);
    void DrawThroughOwnEffect(VertexBuffer* buffer, bool stencilReplace);
    void EndOfDrawResets(VertexBuffer* buffer);

public:
    // One indexed draw call of the renderer: the vertex range declared and
    // the index range drawn.
    struct DrawRange {
        UINT minVertex = 0;
        UINT vertexCount = 0;
        UINT startIndex = 0;
        UINT triangles = 0;
    };

private:
    // Built-in effect paths of the mesh renderer. The bool results are false
    // when an effect could not be created or given a technique (or the
    // shadow volume was skipped): the draw then ends without its resets.
    void SetMaterialForTexture(TextureId id);
    DrawRange WholeBufferRange(const VertexBuffer* buffer) const;
    // False for a group whose range does not lie inside the buffer.
    bool GroupRange(const VertexBuffer* buffer, const FaceGroup* group, DrawRange* range) const;
    void DrawRangeCall(const DrawRange& range);
    void RunEffectPasses(ID3DXEffect* effect, const DrawRange& range, bool stencilReplace);
    bool CreateBuiltinEffect(ID3DXEffect** slot, const char* text, size_t length);
    bool ChooseFirstValidTechnique(ID3DXEffect** slot);
    void ReleaseRendererScratch();
    bool DrawGroupedBuffer(VertexBuffer* buffer, bool stencilReplace);
    void DrawGroupsThroughOwnEffect(VertexBuffer* buffer, bool stencilReplace);
    void SetGroupBlending(int passClass);
    TextureId SelectGroupTexture(int selector, const FaceGroup* group, int fallback) const;
    bool DrawTwoTexture(VertexBuffer* buffer, const DrawRange& range, bool stencilReplace);
    bool DrawEnvironmentMapped(VertexBuffer* buffer, const DrawRange& range, bool stencilReplace);
    bool DrawShadowVolume(VertexBuffer* buffer);
    bool CreateShadowVolumeEffects();
    bool DrawBumpGroups(VertexBuffer* buffer, bool stencilReplace);
    void BindLightmapBumpTextures(const FaceGroup* group, IDirect3DBaseTexture9* bound[4]);
    bool DrawDisplacementGroups(VertexBuffer* buffer, bool stencilReplace);
    void SetGroupLightVectors(ID3DXEffect* effect, VertexBuffer* buffer, bool falloff12, bool falloff3);
    void SetStageFromContainer(int stage, TextureContainer* container, int slot);
};
