// The cost of the rendering layer: one round-sized scene at 800 x 600 drawn
// through the Direct3D 9 layer and the same scene drawn with plain OpenGL
// calls, in the same run on the same window. The scene: a textured table,
// 28 lit textured tiles of 200 triangles and 50 blended sprites.
//
// Run under an X server: xvfb-run -s "-screen 0 1280x1024x24" bench/d3d9/D3D9RenderBench
#define GL_GLEXT_PROTOTYPES
#include <D3D9Defaults.h>
#include <D3D9Video.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <SDL/SDL_opengl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Both scenes share this size: the window and back buffer, the projection's 4:3 aspect, the plain
// scene's viewport and orthographic projection, and the read back in SetCounters.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
// TilePosition lays these out in rows of seven, so 28 fills four rows; a larger count would add
// rows towards the table's far edge.
constexpr int kTiles = 28;
constexpr int kGrid = 10;  // 10 x 10 quads: 200 triangles a tile
constexpr int kSprites = 50;

// 32 bytes without padding. Direct3D reads the fields in the order the vertex format implies, and
// PlainScene::DrawLit hard-codes the normal at byte 12 and the texture coordinates at byte 24, so
// the order here cannot change alone.
struct LitVertex {  // XYZ | NORMAL | TEX1, the engine's lit layout
    float x, y, z, nx, ny, nz, u, v;
};
// 28 bytes, in the field order Direct3D expects for this format. Positions are already in window
// pixels with y growing downwards, so neither scene applies its camera to them.
struct SpriteVertex {  // XYZRHW | DIFFUSE | TEX1
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

// A grid of (kGrid + 1)^2 vertices over [-w/2, w/2] x [-d/2, d/2] at height
// y, gently domed so that the normals vary as on a real tile.
void MakeGrid(float w, float d, float y, float dome, std::vector<LitVertex>& vertices, std::vector<uint16_t>& indices) {
    vertices.clear();
    indices.clear();
    for (int j = 0; j <= kGrid; ++j)
        for (int i = 0; i <= kGrid; ++i) {
            // Both run from -0.5 to 0.5 across the grid, so s * w and t * d centre it on the
            // origin and adding 0.5 gives texture coordinates from 0 to 1.
            const float s = static_cast<float>(i) / kGrid - 0.5f, t = static_cast<float>(j) / kGrid - 0.5f;
            // Highest in the middle and zero at the corners: with the tiles' dome of 0.15 the
            // centre rises 0.075 above y. A dome of 0 gives the flat table.
            const float h = dome * (0.5f - s * s - t * t);
            // The normal leans outwards the further the vertex lies from the centre; with a dome
            // of 0 it points straight up. As ny starts at 1, the length it is divided by is never
            // zero.
            float nx = 4 * dome * s / w, nz = 4 * dome * t / d, ny = 1.0f;
            const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            vertices.push_back({s * w, y + h, t * d, nx / len, ny / len, nz / len, s + 0.5f, t + 0.5f});
        }
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            // The four corners of one quad, a row being 11 vertices long. The first quad has a =
            // 0, b = 1, c = 11 and e = 12, giving triangles 0, 11, 1 and 1, 11, 12. The last index
            // is 120, well within 16 bits.
            const auto a = static_cast<uint16_t>(j * (kGrid + 1) + i);
            const auto b = static_cast<uint16_t>(a + 1), c = static_cast<uint16_t>(a + kGrid + 1),
                       e = static_cast<uint16_t>(c + 1);
            // Clockwise seen from above, Direct3D's front faces.
            indices.insert(indices.end(), {a, c, b, b, c, e});
        }
}

// Squares of 8 x 8 texels, with `b` in the first one and `a` beside it: size 64 gives 8 squares a
// side. Colours are 32-bit words with alpha in the top byte, and both scenes upload these same
// words.
std::vector<uint32_t> Checker(int size, uint32_t a, uint32_t b) {
    std::vector<uint32_t> texels(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) texels[static_cast<size_t>(y) * size + x] = ((x / 8 + y / 8) & 1) ? a : b;
    return texels;
}

// The offset sits in the fourth row, as Direct3D's row vectors need. Its bytes are also what
// OpenGL's column-major order expects, so the plain scene loads the same matrices without
// transposing them.
D3DMATRIX Translation(float x, float y, float z) {
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}

// Left-handed look-at, row vectors: the camera above and in front of the table.
D3DMATRIX View() {
    // The camera looks down at 45 degrees, so the forward axis is about (0, -0.707, 0.707).
    const float eye[3] = {0, 9, -9}, at[3] = {0, 0, 0};
    float zAxis[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
    float len = std::sqrt(zAxis[0] * zAxis[0] + zAxis[1] * zAxis[1] + zAxis[2] * zAxis[2]);
    for (float& c : zAxis) c /= len;
    const float up[3] = {0, 1, 0};
    // Up cross forward gives the right-hand axis, here (1, 0, 0) once normalised. An eye straight
    // above the target would make this product zero and the division below meaningless.
    float xAxis[3] = {up[1] * zAxis[2] - up[2] * zAxis[1], up[2] * zAxis[0] - up[0] * zAxis[2],
                      up[0] * zAxis[1] - up[1] * zAxis[0]};
    len = std::sqrt(xAxis[0] * xAxis[0] + xAxis[1] * xAxis[1] + xAxis[2] * xAxis[2]);
    for (float& c : xAxis) c /= len;
    const float yAxis[3] = {zAxis[1] * xAxis[2] - zAxis[2] * xAxis[1], zAxis[2] * xAxis[0] - zAxis[0] * xAxis[2],
                            zAxis[0] * xAxis[1] - zAxis[1] * xAxis[0]};
    auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    D3DMATRIX m = {};
    // The axes go in as columns, since a row vector is multiplied from the left.
    for (int r = 0; r < 3; ++r) {
        m.m[r][0] = xAxis[r];
        m.m[r][1] = yAxis[r];
        m.m[r][2] = zAxis[r];
    }
    // Moves the eye to the origin. Here x and y come out as 0 and z as about 12.73, the distance
    // from the eye to the table's centre.
    m._41 = -dot(xAxis, eye);
    m._42 = -dot(yAxis, eye);
    m._43 = -dot(zAxis, eye);
    m._44 = 1.0f;
    return m;
}

// Maps depth to 0..1 between the near plane at 0.1 and the far one at 400. The plain scene has to
// switch OpenGL to that depth range to use it unchanged.
D3DMATRIX Projection() {
    D3DXMATRIX p;
    D3DXMatrixPerspectiveFovLH(&p, D3DX_PI / 4.0f, static_cast<float>(kWidth) / kHeight, 0.1f, 400.0f);
    return p;
}

// Centres of seven columns 1.5 apart and rows 2 apart: tile 0 is at (-4.5, -3) and tile 27 at
// (4.5, 3). Tiles of 1.2 x 1.8 therefore leave gaps and stay on the 14 x 10 table.
void TilePosition(int i, float* x, float* z) {
    *x = -4.5f + 1.5f * static_cast<float>(i % 7);
    *z = -3.0f + 2.0f * static_cast<float>(i / 7);
}

// Ten sprites a row, in window pixels: sprite 49 starts at (704, 560) and ends at (768, 584),
// still inside the window. The corners run clockwise on screen, so they are front faces in both
// scenes. The colour is white with an alpha of 0xc0, about three quarters.
void SpriteQuad(int i, SpriteVertex quad[4]) {
    const float x = 20.0f + static_cast<float>(i % 10) * 76.0f, y = 440.0f + static_cast<float>(i / 10) * 30.0f;
    const float rhw = 2.0f / 400.1f;
    const uint32_t color = 0xc0ffffff;
    quad[0] = {x, y, 0.01f, rhw, color, 0, 0};
    quad[1] = {x + 64, y, 0.01f, rhw, color, 1, 0};
    quad[2] = {x + 64, y + 24, 0.01f, rhw, color, 1, 1};
    quad[3] = {x, y + 24, 0.01f, rhw, color, 0, 1};
}

bool OpenWindow() {
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count, and four benchmarks are registered, so the window is opened once and kept.
    // A failed attempt is not remembered: the next call tries again.
    static bool open = false;
    if (open) return true;
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || !D3D9SetVideoMode(kWidth, kHeight, 0, 0)) {
        std::fprintf(stderr, "no window: %s\n", SDL_GetError());
        return false;
    }
    open = true;
    return true;
}

// ---- the scene through the layer -----------------------------------------------
struct LayerScene {
    // Every pointer starts null so that Close can run after an Open that stopped halfway.
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* tileVertices = nullptr;
    IDirect3DIndexBuffer9* tileIndices = nullptr;
    IDirect3DVertexBuffer9* tableVertices = nullptr;
    IDirect3DIndexBuffer9* tableIndices = nullptr;
    IDirect3DTexture9* tileTexture = nullptr;
    IDirect3DTexture9* tableTexture = nullptr;
    IDirect3DTexture9* spriteTexture = nullptr;
    UINT tileVertexCount = 0, tileTriangles = 0, tableVertexCount = 0, tableTriangles = 0;

    // Locking with offset and size 0 maps the whole buffer; the data must not be larger than the
    // size the buffer was created with.
    template <typename T> void Fill(IDirect3DVertexBuffer9* vb, const std::vector<T>& data) {
        void* p = nullptr;
        vb->Lock(0, 0, &p, 0);
        std::memcpy(p, data.data(), data.size() * sizeof(T));
        vb->Unlock();
    }
    IDirect3DTexture9* Texture(const std::vector<uint32_t>& texels, int size) {
        IDirect3DTexture9* t = nullptr;
        device->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
        D3DLOCKED_RECT r;
        t->LockRect(0, &r, nullptr, 0);
        // Row by row, because the pitch of a locked texture may be larger than the size * 4 bytes
        // of a row of texels.
        for (int y = 0; y < size; ++y)
            std::memcpy(static_cast<uint8_t*>(r.pBits) + y * r.Pitch, &texels[static_cast<size_t>(y) * size], size * 4);
        t->UnlockRect(0);
        return t;
    }
    // Builds the mesh with MakeGrid and hands back two buffers, which Close releases. For a grid
    // this is 121 vertices and 200 triangles; the count returned is of triangles, not of the 600
    // indices, as DrawIndexedPrimitive wants it.
    void Mesh(float w, float d, float y, float dome, IDirect3DVertexBuffer9** vb, IDirect3DIndexBuffer9** ib,
              UINT* vertexCount, UINT* triangles) {
        std::vector<LitVertex> vertices;
        std::vector<uint16_t> indices;
        MakeGrid(w, d, y, dome, vertices, indices);
        device->CreateVertexBuffer(static_cast<UINT>(vertices.size() * sizeof(LitVertex)), D3DUSAGE_WRITEONLY,
                                   D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, D3DPOOL_MANAGED, vb, nullptr);
        Fill(*vb, vertices);
        device->CreateIndexBuffer(static_cast<UINT>(indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                  D3DPOOL_MANAGED, ib, nullptr);
        void* p = nullptr;
        (*ib)->Lock(0, 0, &p, 0);
        std::memcpy(p, indices.data(), indices.size() * 2);
        (*ib)->Unlock();
        *vertexCount = static_cast<UINT>(vertices.size());
        *triangles = static_cast<UINT>(indices.size() / 3);
    }

    // False when the interface or the device cannot be had; what was already created stays for the
    // caller to release through Close. The meshes and textures come last because they need the
    // device.
    bool Open() {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d) return false;
        D3DPRESENT_PARAMETERS params = {};
        params.Windowed = TRUE;
        params.SwapEffect = D3DSWAPEFFECT_FLIP;
        params.EnableAutoDepthStencil = TRUE;
        params.AutoDepthStencilFormat = D3DFMT_D24X8;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.BackBufferWidth = kWidth;
        params.BackBufferHeight = kHeight;
        // Presenting does not wait for the display's refresh, which would otherwise cap the frame
        // rate and hide the cost being measured.
        params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device) < 0)
            return false;
        Mesh(1.2f, 1.8f, 0.1f, 0.15f, &tileVertices, &tileIndices, &tileVertexCount, &tileTriangles);
        Mesh(14.0f, 10.0f, 0.0f, 0.0f, &tableVertices, &tableIndices, &tableVertexCount, &tableTriangles);
        tileTexture = Texture(Checker(64, 0xfff4f0e0, 0xff202020), 64);
        tableTexture = Texture(Checker(128, 0xff1a6b2a, 0xff15581f), 128);
        spriteTexture = Texture(Checker(32, 0xffffffff, 0x80ffc040), 32);
        return true;
    }
    // Resources go before the device, and the device before the interface that made it. The
    // pointers are not cleared, so call it once per scene.
    void Close() {
        for (IUnknown* o : std::initializer_list<IUnknown*>{tileVertices, tileIndices, tableVertices, tableIndices,
                                                            tileTexture, tableTexture, spriteTexture, device, d3d})
            if (o) o->Release();
    }

    // Texture times diffuse, for colour and alpha alike. The sprites set no stage states of their
    // own and rely on this: a half-transparent texel of alpha 0x80 under the sprite's 0xc0 blends
    // at about 0.38.
    void StageDefaults() {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        D3D9RestoreStageBlend(device, 1);
    }

    // The calls the engine makes for one lit buffer draw.
    void DrawLit(IDirect3DTexture9* texture, IDirect3DVertexBuffer9* vb, IDirect3DIndexBuffer9* ib, UINT vertexCount,
                 UINT triangles, const D3DMATRIX& world) {
        // Many of the states below are the same for every tile. They are set again on each draw
        // because that traffic is part of the cost measured; dropping the repeats would change the
        // result.
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetTexture(0, texture);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
        device->SetVertexDeclaration(nullptr);
        device->SetStreamSource(0, vb, 0, sizeof(LitVertex));
        device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
        D3DMATERIAL9 material = {};
        // The zeroed rest leaves no emission. White for the other three, with a power of 20,
        // matches the material in PlainScene::DrawLit.
        material.Diffuse = material.Ambient = material.Specular = {1, 1, 1, 1};
        material.Power = 20.0f;
        device->SetMaterial(&material);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        device->SetIndices(ib);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount, 0, triangles);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }

    // With `present` false the finished picture stays in the back buffer, where SetCounters reads
    // it. The sprites at the end turn off lighting, depth and specular and turn on blending, so
    // the states before the first draw must be set afresh in each frame.
    void Frame(bool present = true) {
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        StageDefaults();
        const D3DMATRIX view = View(), projection = Projection();
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetTransform(D3DTS_VIEW, &view);
        // 0x60 is 96 of 255, the 0.376 that the plain scene uses.
        device->SetRenderState(D3DRS_AMBIENT, 0x00606060);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_POINT;
        light.Diffuse = {1, 1, 0.9f, 0};
        light.Specular = {1, 1, 1, 0};
        // In world space, unlike OpenGL's, which is moved by the matrix current at the time.
        light.Position = {0, 6, -2};
        // Far beyond the table's edge, so no vertex falls out of the light; with only the constant
        // attenuation set, brightness does not fall with distance.
        light.Range = 1000.0f;
        light.Attenuation0 = 1.0f;
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        DrawLit(tableTexture, tableVertices, tableIndices, tableVertexCount, tableTriangles, Translation(0, 0, 0));
        for (int i = 0; i < kTiles; ++i) {
            float x, z;
            TilePosition(i, &x, &z);
            DrawLit(tileTexture, tileVertices, tileIndices, tileVertexCount, tileTriangles, Translation(x, 0, z));
        }
        // Sprites, one fan each, as the engine draws them without a batch.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        // Sprites neither test nor write depth, so they cover the tiles and one another purely in
        // drawing order.
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetTexture(0, spriteTexture);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        for (int i = 0; i < kSprites; ++i) {
            SpriteVertex quad[4];
            SpriteQuad(i, quad);
            device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
            // The count is of triangles: a fan of four vertices makes two. The vertices are read
            // from this local array, so no buffer is involved.
            device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(SpriteVertex));
        }
        device->EndScene();
        if (present) device->Present(nullptr, nullptr, nullptr, nullptr);
    }
};

// ---- the same scene in plain OpenGL ---------------------------------------------
struct PlainScene {
    // In each pair the first buffer holds the vertices and the second the indices.
    GLuint tileBuffers[2] = {}, tableBuffers[2] = {};
    GLuint tileTexture = 0, tableTexture = 0, spriteTexture = 0;
    GLsizei tileIndexCount = 0, tableIndexCount = 0;

    static GLuint Texture(const std::vector<uint32_t>& texels, int size) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        // Only level 0 is uploaded, so the texture is declared to end there, like the layer's
        // single-level textures.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // A colour word with alpha on top lies in little-endian memory as blue, green, red, alpha,
        // which is what this format and type read.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        return t;
    }
    static void Mesh(float w, float d, float y, float dome, GLuint buffers[2], GLsizei* indexCount) {
        std::vector<LitVertex> vertices;
        std::vector<uint16_t> indices;
        MakeGrid(w, d, y, dome, vertices, indices);
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(LitVertex)), vertices.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        *indexCount = static_cast<GLsizei>(indices.size());
    }
    // Sizes, domes and colours repeat those in LayerScene::Open and must be changed together, or
    // the two benchmarks no longer draw the same picture.
    void Open() {
        Mesh(1.2f, 1.8f, 0.1f, 0.15f, tileBuffers, &tileIndexCount);
        Mesh(14.0f, 10.0f, 0.0f, 0.0f, tableBuffers, &tableIndexCount);
        tileTexture = Texture(Checker(64, 0xfff4f0e0, 0xff202020), 64);
        tableTexture = Texture(Checker(128, 0xff1a6b2a, 0xff15581f), 128);
        spriteTexture = Texture(Checker(32, 0xffffffff, 0x80ffc040), 32);
        // Takes clip depth as 0..1, which the Direct3D projection produces, instead of OpenGL's
        // usual -1..1.
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        // MakeGrid and SpriteQuad wind clockwise; with OpenGL's counter-clockwise default, culling
        // would remove their visible sides.
        glFrontFace(GL_CW);
        glEnable(GL_CULL_FACE);
        // Adds the highlights after texturing, as Direct3D does, rather than multiplying them by
        // the texture.
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
        glViewport(0, 0, kWidth, kHeight);
    }
    void Close() {
        // A frame leaves the vertex and texture coordinate arrays enabled, pointing into a sprite
        // array that is gone by now, so they are turned off before the next benchmark runs.
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_TEXTURE_2D);
        glDeleteBuffers(2, tileBuffers);
        glDeleteBuffers(2, tableBuffers);
        const GLuint textures[3] = {tileTexture, tableTexture, spriteTexture};
        glDeleteTextures(3, textures);
    }
    void DrawLit(GLuint texture, const GLuint buffers[2], GLsizei indexCount, const D3DMATRIX& view,
                 const D3DMATRIX& world) {
        glMatrixMode(GL_MODELVIEW);
        // OpenGL applies the matrix multiplied last first, so the world offset comes before the
        // view. Neither scales, so the unit normals stay unit length without GL_NORMALIZE.
        glLoadMatrixf(&view._11);
        glMultMatrixf(&world._11);
        glBindTexture(GL_TEXTURE_2D, texture);
        const GLfloat white[4] = {1, 1, 1, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 20.0f);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        // With a buffer bound, the pointers are byte offsets into it. The buffer must be bound
        // before these calls, as each records the one current at that moment.
        glVertexPointer(3, GL_FLOAT, sizeof(LitVertex), reinterpret_cast<const void*>(0));
        glNormalPointer(GL_FLOAT, sizeof(LitVertex), reinterpret_cast<const void*>(12));
        glTexCoordPointer(2, GL_FLOAT, sizeof(LitVertex), reinterpret_cast<const void*>(24));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
    }
    void Frame(bool present = true) {
        // glClear obeys the depth mask, so writing has to be on before the depth buffer is
        // cleared.
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        const D3DMATRIX view = View(), projection = Projection();
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(&projection._11);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        glEnable(GL_LIGHTING);
        const GLfloat ambient[4] = {0.376f, 0.376f, 0.376f, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glMatrixMode(GL_MODELVIEW);
        // glLightfv transforms the position by the current modelview matrix, so the view alone
        // must be loaded first for (0, 6, -2) to mean a place in the world. The w of 1 makes it a
        // point light.
        glLoadMatrixf(&view._11);
        const GLfloat position[4] = {0, 6, -2, 1}, diffuse[4] = {1, 1, 0.9f, 0}, specular[4] = {1, 1, 1, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, position);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
        glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
        glEnable(GL_LIGHT0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        DrawLit(tableTexture, tableBuffers, tableIndexCount, view, Translation(0, 0, 0));
        for (int i = 0; i < kTiles; ++i) {
            float x, z;
            TilePosition(i, &x, &z);
            DrawLit(tileTexture, tileBuffers, tileIndexCount, view, Translation(x, 0, z));
        }
        // While a buffer is bound, a pointer is taken as an offset; unbinding lets the sprites
        // pass addresses in local memory.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDisableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindTexture(GL_TEXTURE_2D, spriteTexture);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom before top, so y grows downwards and the sprites' pixel coordinates can be used
        // as they are.
        glOrtho(0, kWidth, kHeight, 0, 1, -1);  // depth 0.01 stays inside 0..1
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        for (int i = 0; i < kSprites; ++i) {
            SpriteVertex quad[4];
            SpriteQuad(i, quad);
            // Only x and y are passed, leaving z at 0. The array lives in this loop pass, which
            // suffices because glDrawArrays reads it before returning.
            glVertexPointer(2, GL_FLOAT, sizeof(SpriteVertex), &quad[0].x);
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(SpriteVertex), &quad[0].color);
            glTexCoordPointer(2, GL_FLOAT, sizeof(SpriteVertex), &quad[0].u);
            glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        }
        // Otherwise the next frame's lit draws would still fetch colours through the last sprite's
        // pointer.
        glDisableClientState(GL_COLOR_ARRAY);
        if (present) SDL_GL_SwapBuffers();
    }
};

// Frames per second, and the mean brightness of one more frame read back
// before it is presented: both scenes should show the same picture.
template <typename Scene> void SetCounters(benchmark::State& state, Scene& scene) {
    // The library divides the iterations by the measured time, which is wall time here because of
    // UseRealTime.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Left unpresented because the back buffer's contents are undefined after a swap. The timed
    // loop is over by now, so this frame does not count.
    scene.Frame(false);
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    double sum = 0;
    // Alpha is left out, so a black picture gives 0 and a white one 255. A clear difference
    // between the two benchmarks' values means they did not draw the same thing.
    for (size_t i = 0; i < pixels.size(); i += 4) sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
    state.counters["mean_rgb"] = sum / (3.0 * kWidth * kHeight);
}

void BM_SceneThroughTheLayer(benchmark::State& state) {
    if (!OpenWindow()) {
        state.SkipWithError("no window");
        return;
    }
    LayerScene scene;
    if (!scene.Open()) {
        state.SkipWithError("no device");
        // Open may have created the interface before it failed, so the scene is closed on this
        // path too.
        scene.Close();
        return;
    }
    for (auto _ : state) scene.Frame();
    // The timer stops when the loop ends, so this wait for outstanding drawing is not in the
    // measured time.
    glFinish();
    SetCounters(state, scene);
    scene.Close();
}

void BM_SceneInPlainOpenGL(benchmark::State& state) {
    if (!OpenWindow()) {
        state.SkipWithError("no window");
        return;
    }
    PlainScene scene;
    // Opening and closing the scene stay outside the loop, so only whole frames, swap included,
    // are timed.
    scene.Open();
    for (auto _ : state) scene.Frame();
    glFinish();
    SetCounters(state, scene);
    scene.Close();
}

// Alternating runs, so that both scenes meet the same machine conditions.
BENCHMARK(BM_SceneInPlainOpenGL)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Wall time also covers waiting on the driver and the display, which the CPU time of this thread
// would miss. Each row runs for at least two seconds.
BENCHMARK(BM_SceneThroughTheLayer)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SceneInPlainOpenGL)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SceneThroughTheLayer)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
