// The OpenGL device: Direct3D 9's device state kept as Direct3D has it and
// applied to OpenGL's fixed function when something is drawn.
#ifndef KESTRANE_D3D9_GLDEVICE_H
#define KESTRANE_D3D9_GLDEVICE_H

#include "GlLayer.h"

#include <chrono>
#include <map>
#include <set>

namespace kestrane::d3d9 {

class GlProgram;  // ShaderProgram.h

// How many texture stages the device applies: the context's units, or fewer
// when a test has lowered the capabilities (Adapter.cpp).
int TextureStagesRun();

// Where each vertex attribute is found, from an FVF code or a declaration.
struct VertexAttribute {
    bool present = false;
    int stream = 0;
    int offset = 0;
    int components = 0;
    GLenum type = GL_FLOAT;
};

struct VertexLayout {
    static constexpr int kMaxTexCoords = 8;
    VertexAttribute position;  // 3 floats, or 4 when pretransformed
    VertexAttribute normal;
    VertexAttribute diffuse;  // 4 bytes, B G R A in memory
    VertexAttribute specular;
    VertexAttribute texCoord[kMaxTexCoords];
    VertexAttribute tweenPosition;  // POSITION1 / NORMAL1 of a tweening declaration
    VertexAttribute tweenNormal;
    bool pretransformed = false;
};

// The layout of an FVF code and its stride in bytes (0 for an invalid code).
VertexLayout LayoutFromFvf(DWORD fvf, UINT* stride);
VertexLayout LayoutFromDeclaration(const std::vector<D3DVERTEXELEMENT9>& elements);

class GlDevice final : public IDirect3DDevice9 {
public:
    static constexpr int kStages = 8;
    static constexpr int kStreams = 2;

    GlDevice(IDirect3D9* d3d, HWND window, const D3DPRESENT_PARAMETERS& presentParameters);
    ~GlDevice() override;

    // IUnknown
    ULONG AddRef() override { return refs_.AddRefCount(); }
    ULONG Release() override;

    // Device life
    HRESULT TestCooperativeLevel() override;
    HRESULT GetDirect3D(IDirect3D9** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override;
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
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD multisampleQuality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* sharedHandle) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;

    // Render targets
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* renderTarget) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** renderTarget) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* newZStencil) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) override;

    // State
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
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** data, UINT* offset, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** indexData) override;

    // ---- the layer's own interface --------------------------------------------
    void AddResource(GlResource* resource);
    void RemoveResource(GlResource* resource);
    // Recreates every OpenGL object on a new context from the layer's copies.
    void RebuildOnNewContext();
    // Deletes every OpenGL object of the device, as losing the context would.
    void DropGlObjects();
    // Around a change that may replace the context: every texture's levels
    // read back beforehand, and the copies not needed dropped afterwards.
    void KeepTextureContents();
    void DropSpareTextureContents();
    // True when the device's OpenGL objects no longer exist in the current context.
    bool ContextWasReplaced() const;
    void ForceLoss(int lostCalls);
    std::chrono::steady_clock::duration PresentSpacing() const { return presentSpacing_; }

    // A box of the window's back buffer, colour, depth and stencil, kept
    // aside and put back (D3D9KeepBackBufferBox), and draws held.
    bool KeepBackBufferBox(const RECT& box);
    bool RestoreBackBufferBox(bool withDepth);
    void HoldDraws(bool hold) { drawsHeld_ = hold; }
    // The back buffer as Direct3D lays it out: top row first, in its format.
    void ReadBackBuffer(std::vector<uint8_t>& pixels, int* pitch);
    // Texture uploads go through a unit the stage state does not rely on.
    void BeginTextureUpload(GLuint name);
    void EndTextureUpload();
    // The program of an effect pass (ShaderProgram.h): while one is set, draws
    // run it in place of the fixed-function stages it replaces.
    void SetProgram(GlProgram* program);
    GlProgram* CurrentProgram() const { return program_; }

private:
    enum Dirty : uint32_t {
        kDirtyDepth = 1u << 0,
        kDirtyBlend = 1u << 1,
        kDirtyAlphaTest = 1u << 2,
        kDirtyRaster = 1u << 3,
        kDirtyStencil = 1u << 4,
        kDirtyStages = 1u << 5,
        kDirtySamplers = 1u << 6,
        kDirtyLights = 1u << 7,
        kDirtyTransforms = 1u << 8,
        kDirtyMaterial = 1u << 9,
        kDirtyFog = 1u << 10,
        kDirtyViewport = 1u << 11,
        kDirtyFramebuffer = 1u << 12,
        kDirtyLightModel = 1u << 13,
        kDirtyAll = 0xffffffffu
    };

    struct LightSlot {
        D3DLIGHT9 light;
        bool enabled = false;
    };

    struct Stream {
        GlVertexBuffer* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
    };

    // What a draw call sends, once the vertex data is known.
    struct DrawSource {
        const VertexLayout* layout = nullptr;
        const GlVertexBuffer* buffer[kStreams] = {};  // null for memory given to DrawPrimitiveUP
        const uint8_t* client[kStreams] = {};         // CPU memory of a stream, when drawn from memory
        UINT offset[kStreams] = {};                   // bytes to the first vertex
        UINT stride[kStreams] = {};
        // Positions (and normals) computed on the CPU replace the streams' own.
        const float* position = nullptr;
        int positionComponents = 3;
        UINT positionStride = 0;
        const float* normal = nullptr;
        UINT normalStride = 0;
    };

    void SetDefaultState();
    void ReleaseBindings();
    void CreateOwnGlObjects();
    void ApplyInitialGlState();
    void MakeBackBufferSurfaces();
    void SetSwapInterval();
    // Presentation intervals the driver does not keep (its swaps do not wait
    // for the display), kept by the layer's own clock.
    bool SwapsWaitForTheDisplay();
    void WaitForPresentSlot();
    DWORD& RenderState(D3DRENDERSTATETYPE state) { return renderStates_[state]; }
    uint32_t DirtyBitsOfRenderState(D3DRENDERSTATETYPE state) const;
    UINT TargetWidth() const;
    UINT TargetHeight() const;
    bool DrawingToTexture() const;
    bool LiveDefaultResources() const;

    // Applying state (DeviceApply.cpp)
    void ApplyState(const VertexLayout& layout);
    void ApplyFramebuffer();
    void ApplyViewport();
    void ApplyDepth();
    void ApplyBlend();
    void ApplyAlphaTest();
    void ApplyRaster();
    void ApplyStencil();
    void ApplyStages();
    void ApplySamplers();
    void ApplyTransforms(bool pretransformed);
    void ApplyLights();
    void ApplyLighting(const VertexLayout& layout);
    void ApplyFog(bool pretransformed);
    int ActiveStageCount() const;

    // Drawing (DeviceDraw.cpp)
    const VertexLayout* CurrentLayout();
    HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, DrawSource& source, UINT vertexCount, GLuint indexBuffer,
                 GLenum indexType, UINT indexOffset);
    void BindAttributes(const DrawSource& source);
    void PretransformVertices(DrawSource& source, UINT vertexCount);
    // The D3DRS_WRAPn bits of the coordinate sets the layout carries.
    uint32_t WrappedCoordinates(const VertexLayout& layout) const;
    // Triangles copied out of their streams (and indices) one vertex each,
    // with wrapped coordinates moved to the short way round.
    UINT UnwrapTriangles(D3DPRIMITIVETYPE type, UINT primitiveCount, DrawSource& source, GLuint indexBuffer,
                         UINT indexOffset);
    void TweenVertices(DrawSource& source, UINT vertexCount);
    // Programs (ShaderProgram.cpp): false when the program cannot run.
    bool BeginProgramDraw(const DrawSource& source);
    void EndProgramDraw();

    RefCounted refs_;
    IDirect3D9* d3d_;
    HWND window_;
    D3DPRESENT_PARAMETERS present_;
    int swapTest_ = -1;  // whether the driver's swaps wait for the display; -1 not yet timed
    std::chrono::steady_clock::duration presentSpacing_{};  // zero: presents are not paced by the layer
    std::chrono::steady_clock::time_point nextPresent_{};
    std::set<GlResource*> resources_;

    // Device loss (a test control)
    bool lost_ = false;
    int lostCallsLeft_ = 0;
    bool inScene_ = false;

    // Direct3D state
    DWORD renderStates_[D3D9_RENDERSTATE_COUNT];
    DWORD stageStates_[kStages][D3D9_TEXTURESTAGESTATE_COUNT];
    DWORD samplerStates_[kStages][D3D9_SAMPLERSTATE_COUNT];
    IDirect3DBaseTexture9* textures_[kStages] = {};
    D3DMATRIX world_;
    D3DMATRIX view_;
    D3DMATRIX projection_;
    D3DMATRIX textureTransforms_[kStages];
    std::map<DWORD, LightSlot> lights_;
    D3DMATERIAL9 material_;
    D3DVIEWPORT9 viewport_;
    RECT scissor_{};
    bool drawsHeld_ = false;
    RECT keptBox_{};
    bool boxKept_ = false;
    GLuint keptFramebuffer_ = 0;
    GLuint keptColour_ = 0;
    GLuint keptDepthStencil_ = 0;
    LONG keptWidth_ = 0;
    LONG keptHeight_ = 0;
    DWORD fvf_ = 0;
    GlVertexDeclaration* declaration_ = nullptr;
    Stream streams_[kStreams];
    GlIndexBuffer* indices_ = nullptr;
    GlSurface* renderTarget_ = nullptr;
    GlSurface* depthStencil_ = nullptr;
    GlSurface* backBuffer_ = nullptr;
    GlSurface* autoDepthStencil_ = nullptr;

    // OpenGL side
    uint32_t dirty_ = kDirtyAll;
    uint32_t dirtySamplers_ = 0xff;
    GLuint whiteTexture_ = 0;
    GLuint samplers_[kStages] = {};
    GLuint framebuffer_ = 0;
    bool flipped_ = false;  // drawing into a texture: rows top first
    bool appliedPretransformed_ = false;
    bool appliedDepthAvailable_ = true;
    uint32_t appliedLightingKey_ = 0xffffffffu;
    int enabledUnits_ = -1;
    VertexLayout fvfLayout_;
    DWORD fvfLayoutCode_ = 0xffffffffu;
    UINT fvfLayoutStride_ = 0;
    VertexLayout declarationLayout_;
    uint32_t enabledArrays_ = 0;
    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> unwrapped_[kStreams];
    GlProgram* program_ = nullptr;
    uint32_t programArrays_ = 0;
};

}  // namespace kestrane::d3d9

#endif
