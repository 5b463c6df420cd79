// Reference counts, buffer locks and what their unlocks send to OpenGL,
// vertex declarations, and drawing every vertex layout the engine uses from
// vertex and index buffers.
#include "GlDeviceFixture.h"

#include <cstring>
#include <vector>

namespace {

// These tests exercise the life of a resource: it is created, filled between Lock and Unlock,
// bound to the device, drawn from and released. Results are judged by return codes, reference
// counts, pixels, and two running totals of fresh buffer storage and bytes sent, which are
// compared as differences. Bindings hold references, so a test unbinds its buffers and textures
// before the final Release if that Release is to destroy them. Pointers that a call should null
// are first given a value that is not null, and that value is never followed.
class ResourceTest : public GlDeviceFixture {
protected:
    void SetUp() override {
        GlDeviceFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this line can be
        // reached without a device.
        if (device) device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    }
    // The count an object has now, read through a balanced AddRef/Release.
    static ULONG Count(IUnknown* object) {
        object->AddRef();
        return object->Release();
    }
};

TEST_F(ResourceTest, GetCallsAddAReferenceAndReleaseDestroysAtZero) {
    IDirect3DTexture9* texture = SolidTexture(0xffffffff);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(Count(texture), 1u);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    EXPECT_EQ(Count(texture), 2u);  // a level counts on its texture
    device->SetTexture(0, texture);
    // The three are the test's own reference, the surface level and the binding to stage 0.
    // GetTexture then hands out a fourth.
    EXPECT_EQ(Count(texture), 3u);
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, texture);
    EXPECT_EQ(Count(texture), 4u);
    bound->Release();
    device->SetTexture(0, nullptr);
    level->Release();
    // Level, binding and fetched pointer have been given back by now, so this is the last
    // reference and the returned count is zero.
    EXPECT_EQ(texture->Release(), 0u);

    // Taken as a baseline because only the change matters, not how many references the device has
    // already.
    const ULONG deviceCount = Count(device);
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    IDirect3DSurface9* renderTarget = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &renderTarget), D3D_OK);
    EXPECT_EQ(renderTarget, backBuffer);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    // Three getters add three references to the device, although two of them returned the same
    // surface: it is the calls that count, not the distinct objects.
    EXPECT_EQ(Count(device), deviceCount + 3);
    depth->Release();
    renderTarget->Release();
    backBuffer->Release();
    EXPECT_EQ(Count(device), deviceCount);
}

TEST_F(ResourceTest, ObjectsOutliveTheirDevice) {
    IDirect3DTexture9* texture = SolidTexture(0xffffffff);
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    // Zero is returned while a texture and a buffer are still alive, so these two hold no counted
    // reference on the device.
    EXPECT_EQ(device->Release(), 0u);
    // Nulled so that nothing later releases the device a second time.
    device = nullptr;
    // Still usable as memory, and released without a device.
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    // Any value that is not null will do here. The null check after the call then proves that
    // GetDevice cleared the pointer even though it failed.
    IDirect3DDevice9* owner = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(buffer->GetDevice(&owner), D3DERR_INVALIDCALL);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST_F(ResourceTest, BufferLocksStayInsideTheBuffer) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    // The format takes 12 bytes of position, 4 of colour and 8 of texture coordinates, 24 in all,
    // so 96 bytes hold four vertices.
    ASSERT_EQ(device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                                         D3DPOOL_MANAGED, &buffer, nullptr),
              D3D_OK);
    D3DVERTEXBUFFER_DESC desc;
    ASSERT_EQ(buffer->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 96u);
    EXPECT_EQ(desc.FVF, static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    void* whole = nullptr;
    void* part = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &whole, D3DLOCK_DISCARD), D3D_OK);
    // A second lock before the first Unlock is allowed and points into the same memory, which is
    // why the two pointers are 24 bytes apart. It needs an Unlock of its own, so two succeed below
    // and the third has no lock left to end.
    ASSERT_EQ(buffer->Lock(24, 24, &part, 0), D3D_OK);  // locks nest
    EXPECT_EQ(static_cast<uint8_t*>(part) - static_cast<uint8_t*>(whole), 24);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
    // 90 + 8 = 98 runs past the 96 bytes. The pointer still holds the address of the earlier lock,
    // so the null check that follows shows that a refused lock clears it.
    EXPECT_EQ(buffer->Lock(90, 8, &part, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(part, nullptr);
    // A size of zero means "to the end", but the offset itself must still lie within the buffer.
    EXPECT_EQ(buffer->Lock(97, 0, &part, 0), D3DERR_INVALIDCALL);
    buffer->Release();
    IDirect3DIndexBuffer9* indices = reinterpret_cast<IDirect3DIndexBuffer9*>(1);
    // An empty buffer is refused and the output pointer nulled. The next call is refused for
    // another reason: dynamic usage cannot be combined with the managed pool.
    EXPECT_EQ(device->CreateIndexBuffer(0, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(indices, nullptr);
    EXPECT_EQ(device->CreateIndexBuffer(12, D3DUSAGE_DYNAMIC, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
              D3DERR_INVALIDCALL);
}

// One lock of a buffer's range; a nested lock lies inside the one before it.
struct RangeLock {
    // In bytes. A size of zero reaches to the end of the buffer: offset 96 with size 0 in a buffer
    // of 128 is a range of 32.
    UINT offset, size;
    DWORD flags;
};

struct UnlockCase {
    const char* name;
    // Nested means taken before the earlier one is unlocked. The byte ranges themselves may lie
    // apart, as they do in the last two rows.
    std::vector<RangeLock> locks;  // nested, the first outermost
    int orphanings;                // fresh storage the outermost Unlock gives the buffer
    long long bytesSent;           // what it sends
};

TEST_F(ResourceTest, AnUnlockSendsOnlyTheLockedRangeAndADiscardOrphansTheBuffer) {
    // With nested locks a single range is sent, from the lowest start to the highest end, gaps
    // included. Locks of 64..80 and 0..16 send 0..80, which is 80 bytes, and locks of 0..8 and
    // 120..128 send all 128. One discard among the locks, outer or inner, is enough for fresh
    // storage, and a read-only lock sends nothing.
    const UnlockCase cases[] = {
        {"a discard of a part", {{32, 32, D3DLOCK_DISCARD}}, 1, 32},
        {"a plain lock of a part", {{32, 32, 0}}, 0, 32},
        {"a read-only lock", {{0, 0, D3DLOCK_READONLY}}, 0, 0},
        {"a lock to the end", {{96, 0, 0}}, 0, 32},
        {"a discard of the whole buffer", {{0, 0, D3DLOCK_DISCARD}}, 1, 128},
        {"a discard inside a plain lock", {{64, 16, 0}, {0, 16, D3DLOCK_DISCARD}}, 1, 80},
        {"a plain lock inside a discard", {{0, 8, D3DLOCK_DISCARD}, {120, 8, 0}}, 1, 128},
    };
    for (const UnlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DVertexBuffer9* buffer = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(128, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &buffer,
                                             nullptr),
                  D3D_OK);
        // Both totals keep running across buffers and rows, so they are read before the locks and
        // compared as differences.
        const int orphaningsBefore = D3D9BufferOrphanCount();
        const long long bytesBefore = D3D9BufferBytesSent();
        for (const RangeLock& lock : c.locks) {
            void* data = nullptr;
            ASSERT_EQ(buffer->Lock(lock.offset, lock.size, &data, lock.flags), D3D_OK);
        }
        // Starting at 1 leaves exactly one Unlock for after the loop. A row with a single lock
        // skips the loop altogether.
        for (size_t i = 1; i < c.locks.size(); ++i) {
            EXPECT_EQ(buffer->Unlock(), D3D_OK);
            EXPECT_EQ(D3D9BufferBytesSent(), bytesBefore) << "an inner Unlock sends nothing";
        }
        EXPECT_EQ(buffer->Unlock(), D3D_OK);
        EXPECT_EQ(D3D9BufferOrphanCount() - orphaningsBefore, c.orphanings);
        EXPECT_EQ(D3D9BufferBytesSent() - bytesBefore, c.bytesSent);
        buffer->Release();
    }
}

TEST_F(ResourceTest, APlainLockKeepsTheRestAndADiscardDrawsWhatItWrote) {
    // Two quads in one buffer, the left half of the window and the right.
    auto quad = [](float x0, float x1, D3DCOLOR colour, ScreenVertex* out) {
        // The corners go round the rectangle from the top left, the order a triangle fan needs to
        // fill it with two triangles.
        const ScreenVertex corners[4] = {{x0, 0, 0.5f, 1, colour, 0, 0},
                                         {x1, 0, 0.5f, 1, colour, 1, 0},
                                         {x1, kHeight, 0.5f, 1, colour, 1, 1},
                                         {x0, kHeight, 0.5f, 1, colour, 0, 1}};
        std::memcpy(out, corners, sizeof corners);
    };
    constexpr UINT kQuadBytes = 4 * sizeof(ScreenVertex);
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(2 * kQuadBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, kScreenFvf,
                                         D3DPOOL_DEFAULT, &buffer, nullptr),
              D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    quad(0, 32, 0xffff0000, static_cast<ScreenVertex*>(data));
    // Four vertices on, so the right quad starts at kQuadBytes. The locks and draws below rely on
    // that position.
    quad(32, 64, 0xff00ff00, static_cast<ScreenVertex*>(data) + 4);
    buffer->Unlock();
    device->SetFVF(kScreenFvf);
    device->SetStreamSource(0, buffer, 0, sizeof(ScreenVertex));

    // A plain lock of the right quad: the left one is still drawn from what
    // the first lock wrote.
    int orphanings = D3D9BufferOrphanCount();
    long long bytes = D3D9BufferBytesSent();
    // The returned pointer already stands at the locked offset, so the right quad is written at
    // its start and not four vertices in.
    ASSERT_EQ(buffer->Lock(kQuadBytes, kQuadBytes, &data, 0), D3D_OK);
    quad(32, 64, 0xffffff00, static_cast<ScreenVertex*>(data));
    buffer->Unlock();
    // The same storage must stay in use. Replacing it while sending only the right quad would lose
    // the left one, which is drawn again below.
    EXPECT_EQ(D3D9BufferOrphanCount(), orphanings);
    EXPECT_EQ(D3D9BufferBytesSent() - bytes, kQuadBytes);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    // Vertices 4 to 7 are the right quad. Two triangles of a fan use four vertices.
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 4, 2);
    EXPECT_TRUE(Near(Pixel(16, 32), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(Pixel(48, 32), {255, 255, 0, 255}));

    // A discard of the right quad: fresh storage, and the quad draws as
    // written into it (the left one's bytes are undefined now, as Direct3D's).
    orphanings = D3D9BufferOrphanCount();
    bytes = D3D9BufferBytesSent();
    ASSERT_EQ(buffer->Lock(kQuadBytes, kQuadBytes, &data, D3DLOCK_DISCARD), D3D_OK);
    quad(32, 64, 0xff0000ff, static_cast<ScreenVertex*>(data));
    buffer->Unlock();
    EXPECT_EQ(D3D9BufferOrphanCount() - orphanings, 1);
    EXPECT_EQ(D3D9BufferBytesSent() - bytes, kQuadBytes);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
    // Only the right quad is drawn, since the left one's contents can no longer be relied on. The
    // left half therefore has to show the black of the clear.
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 4, 2);
    EXPECT_TRUE(Near(Pixel(48, 32), {0, 0, 255, 255}));
    EXPECT_TRUE(Near(Pixel(16, 32), {0, 0, 0, 255}));

    device->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

TEST_F(ResourceTest, DeclarationsReportTheirElements) {
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
                                          {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 1},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    UINT count = 0;
    // With a null array the call only reports the number of elements, and that number includes the
    // end marker: three elements give 4. The array passed to the second call needs room for all of
    // them.
    ASSERT_EQ(declaration->GetDeclaration(nullptr, &count), D3D_OK);
    EXPECT_EQ(count, 4u);
    D3DVERTEXELEMENT9 read[4];
    ASSERT_EQ(declaration->GetDeclaration(read, &count), D3D_OK);
    // The third element is the second position, told apart from the first by its usage index. The
    // end marker after it is recognised by stream 0xFF.
    EXPECT_EQ(read[2].UsageIndex, 1);
    EXPECT_EQ(read[3].Stream, 0xFF);
    declaration->Release();
}

// The fields describe the same layout as the FVF and have to agree with it: 12 bytes of position,
// 12 for a normal, 4 for a colour and 8 for each texture coordinate set. For 0x252 that is 12 + 12
// + 4 + 2 * 8 = 44, the stride.
struct LayoutCase {
    DWORD fvf;
    UINT stride;
    bool hasColor;
    int texCoords;
    bool hasNormal;
};

TEST_F(ResourceTest, EveryEngineVertexLayoutDrawsFromBuffers) {
    // Each layout is filled with a red vertex colour (when it has one),
    // texture coordinates into a green texture and a normal; unlit, stage 0
    // modulates texture and diffuse.
    const LayoutCase cases[] = {
        {0x142, 24, true, 1, false}, {0x42, 16, true, 0, false},  {0x242, 32, true, 2, false},
        {0x112, 32, false, 1, true}, {0x342, 40, true, 3, false}, {0x452, 60, true, 4, true},
        {0x252, 44, true, 2, true},
    };
    // The texture is solid yellow, so the place it is sampled at does not matter and only the
    // vertex colour can change the result.
    IDirect3DTexture9* texture = SolidTexture(0xffffff00, D3DFMT_X8R8G8B8);
    device->SetTexture(0, texture);
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    void* data = nullptr;
    indices->Lock(0, 0, &data, 0);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(data, triangles, sizeof triangles);
    indices->Unlock();
    // With untransformed positions these corners fill the window. They run clockwise on screen, so
    // culling of counter-clockwise faces does not remove the quad.
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (const LayoutCase& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        IDirect3DVertexBuffer9* vertices = nullptr;
        ASSERT_EQ(
            device->CreateVertexBuffer(4 * c.stride, D3DUSAGE_WRITEONLY, c.fvf, D3DPOOL_MANAGED, &vertices, nullptr),
            D3D_OK);
        ASSERT_EQ(vertices->Lock(0, 0, &data, 0), D3D_OK);
        // The vertices are put together in ordinary memory and copied into the lock in one go.
        // Bytes that no field fills stay zero.
        std::vector<uint8_t> bytes(4 * c.stride, 0);
        for (int i = 0; i < 4; ++i) {
            uint8_t* v = bytes.data() + i * c.stride;
            const float position[3] = {corners[i][0], corners[i][1], 0.5f};
            std::memcpy(v, position, 12);
            // The offset moves only past the fields the layout has, in the fixed order of an FVF:
            // position, normal, colour, texture coordinates. Writing them in another order would
            // make the colour be read from the wrong bytes.
            int offset = 12;
            if (c.hasNormal) {
                const float normal[3] = {0, 0, -1};
                std::memcpy(v + offset, normal, 12);
                offset += 12;
            }
            if (c.hasColor) {
                const D3DCOLOR red = 0xffff0000;
                std::memcpy(v + offset, &red, 4);
                offset += 4;
            }
            for (int t = 0; t < c.texCoords; ++t) {
                const float uv[2] = {0.5f, 0.5f};
                std::memcpy(v + offset + 8 * t, uv, 8);
            }
        }
        std::memcpy(data, bytes.data(), bytes.size());
        vertices->Unlock();
        device->SetFVF(c.fvf);
        device->SetStreamSource(0, vertices, 0, c.stride);
        device->SetIndices(indices);
        ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
        // Red x yellow is red; white (no colour) x yellow is yellow; no texture
        // coordinates read the texture at (0, 0), yellow too.
        const Rgba expected = c.hasColor ? Rgba{255, 0, 0, 255} : Rgba{255, 255, 0, 255};
        EXPECT_TRUE(Near(Pixel(32, 32), expected)) << "FVF 0x" << std::hex << c.fvf;
        // The vertex buffer belongs to this row and is unbound before its release. The indices and
        // the texture are shared by all rows and stay until after the loop.
        device->SetStreamSource(0, nullptr, 0, 0);
        vertices->Release();
    }
    device->SetIndices(nullptr);
    device->SetTexture(0, nullptr);
    indices->Release();
    texture->Release();
}

TEST_F(ResourceTest, TweeningBlendsTwoStreamsByTheTweenFactor) {
    // Stream 0 covers the left half, stream 1 the right half: halfway between
    // them the quad covers the middle.
    struct Vertex {
        // Eight floats make 32 bytes, the layout of FVF 0x112: position, normal and one texture
        // coordinate set. The offsets 12 and 24 in the declaration below rely on this order.
        float x, y, z, nx, ny, nz, u, v;
    };
    auto quad = [](float left, float right, Vertex* out) {
        const float xs[4] = {left, right, right, left};
        const float ys[4] = {1, 1, -1, -1};
        for (int i = 0; i < 4; ++i) out[i] = {xs[i], ys[i], 0.5f, 0, 0, -1, 0, 0};
    };
    IDirect3DVertexBuffer9* streams[2] = {};
    for (int s = 0; s < 2; ++s) {
        ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(Vertex), 0, 0x112, D3DPOOL_MANAGED, &streams[s], nullptr),
                  D3D_OK);
        void* data = nullptr;
        streams[s]->Lock(0, 0, &data, 0);
        // Stream 0 runs from x -1 to 0 and stream 1 from 0 to 1. Halfway, the edges are at -0.5
        // and 0.5, columns 16 to 48 of 64, so columns 8 and 56 stay black and column 32 is drawn.
        quad(s == 0 ? -1.0f : 0.0f, s == 0 ? 0.0f : 1.0f, static_cast<Vertex*>(data));
        streams[s]->Unlock();
    }
    // The same three usages appear for both streams. The usage index, 0 or 1, says which end of
    // the tween an element belongs to.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
                                          {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                          {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 1},
                                          {1, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 1},
                                          {1, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    void* data = nullptr;
    indices->Lock(0, 0, &data, 0);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(data, triangles, sizeof triangles);
    indices->Unlock();

    device->SetVertexDeclaration(declaration);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_TWEENING);
    const float half = 0.5f;
    DWORD bits;
    // Render states take a DWORD, so the float's bits are copied as they are. An ordinary
    // conversion would turn 0.5 into 0 and leave the quad at the first stream's position.
    std::memcpy(&bits, &half, 4);
    device->SetRenderState(D3DRS_TWEENFACTOR, bits);
    device->SetStreamSource(0, streams[0], 0, sizeof(Vertex));
    device->SetStreamSource(1, streams[1], 0, sizeof(Vertex));
    device->SetIndices(indices);
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    EXPECT_TRUE(Near(Pixel(8, 32), {0, 0, 0, 255}));
    EXPECT_TRUE(Near(Pixel(32, 32), {255, 255, 255, 255}));
    EXPECT_TRUE(Near(Pixel(56, 32), {0, 0, 0, 255}));
    // An index past the vertices read is refused, not followed.
    indices->Lock(0, 0, &data, 0);
    // Only the last of the six indices changes. One index beyond the four vertices is enough for
    // the whole draw to be refused.
    static_cast<uint16_t*>(data)[5] = 60000;
    indices->Unlock();
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // Two triangles from index 3 would need indices 3 to 8, but the buffer holds only 0 to 5.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2), D3DERR_INVALIDCALL);

    // The tween state, the declaration and both streams are reset before the objects are released,
    // so that the device keeps no reference to them.
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    device->SetVertexDeclaration(nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetStreamSource(1, nullptr, 0, 0);
    device->SetIndices(nullptr);
    declaration->Release();
    indices->Release();
    streams[0]->Release();
    streams[1]->Release();
}

TEST_F(ResourceTest, DrawsReadingPastTheirBuffersAreRefused) {
    IDirect3DVertexBuffer9* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * 24, 0, 0x142, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    void* data = nullptr;
    indices->Lock(0, 0, &data, 0);
    const uint16_t triangle[3] = {0, 1, 4};  // vertex 4 is past the buffer's four
    std::memcpy(data, triangle, sizeof triangle);
    indices->Unlock();
    device->SetFVF(0x142);
    device->SetStreamSource(0, vertices, 0, 24);
    device->SetIndices(indices);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    // The base vertex is added to the indices, so 0, 1, 4 become 1, 2, 5 and the last is again
    // past the four vertices.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    // Three vertices from 2 would be 2, 3 and 4, one too many. From 1 they are 1, 2 and 3, which
    // just fits and is accepted on the next line.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3D_OK);
    // A declaration reading a stream nothing is bound to draws nothing.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    device->SetVertexDeclaration(declaration);
    // Stream 0 is still bound and large enough, so the refusal comes from stream 1 alone.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    device->SetVertexDeclaration(nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    declaration->Release();
    indices->Release();
    vertices->Release();
}

// The index check after writes of part of the buffer, of all of it, and of
// 32-bit indices: a bound left from an earlier write must neither let an
// index past the vertices through nor refuse a draw whose indices are fine.
TEST_F(ResourceTest, IndexChecksFollowWhatEachLockWrote) {
    // The rows run in order on one buffer of twelve indices and build on what earlier rows wrote,
    // so they cannot be reordered or used singly.
    struct Write {
        UINT first, count;  // indices locked and written
        uint32_t value;     // written into each of them
        UINT drawFirst;     // one triangle drawn from this index
        HRESULT expected;
    };
    // Four vertices: 3 is the largest index that may be drawn.
    const Write writes[] = {
        {3, 3, 4, 3, D3DERR_INVALIDCALL},      // written past the vertices: refused
        {9, 3, 0, 0, D3D_OK},                  // while the zeros before them still draw
        {0, 12, 2, 3, D3D_OK},                 // all of it rewritten: the old 4 is gone
        {6, 3, 70000, 6, D3DERR_INVALIDCALL},  // 32-bit only: read whole
        {6, 3, 1, 6, D3D_OK},                  // the far indices overwritten
    };
    for (D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
        const UINT size = format == D3DFMT_INDEX32 ? 4 : 2;
        IDirect3DVertexBuffer9* vertices = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(4 * 24, 0, 0x142, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
        IDirect3DIndexBuffer9* indices = nullptr;
        ASSERT_EQ(device->CreateIndexBuffer(12 * size, 0, format, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
        device->SetFVF(0x142);
        device->SetStreamSource(0, vertices, 0, 24);
        device->SetIndices(indices);
        int row = 0;
        for (const Write& w : writes) {
            // Counted before the skip below, so the row number in a failure message matches the
            // table for both index sizes.
            ++row;
            // 70000 does not fit in 16 bits and would be cut to 4464, so the row is left out for
            // that format.
            if (format == D3DFMT_INDEX16 && w.value > 0xffff) continue;
            void* data = nullptr;
            // Lock takes bytes while the table counts indices, hence the factor. For 16-bit
            // indices, three from index 9 are bytes 18 to 23.
            ASSERT_EQ(indices->Lock(w.first * size, w.count * size, &data, 0), D3D_OK);
            for (UINT i = 0; i < w.count; ++i) {
                if (size == 4)
                    static_cast<uint32_t*>(data)[i] = w.value;
                else
                    static_cast<uint16_t*>(data)[i] = static_cast<uint16_t>(w.value);
            }
            indices->Unlock();
            EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, w.drawFirst, 1), w.expected)
                << "row " << row << ", " << size * 8 << "-bit";
        }
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        indices->Release();
        vertices->Release();
    }
}

TEST_F(ResourceTest, DrawingFromMemoryUnbindsStreamZero) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    // The binding takes a reference of its own, and the final Release at the end of this test
    // depends on whether it has been given back.
    device->SetStreamSource(0, buffer, 0, 16);
    DrawRect(0, 0, 8, 8, 0xffffffff);
    // All three outputs start from values that are not zero or null, so the null seen below must
    // have been written by GetStreamSource.
    IDirect3DVertexBuffer9* bound = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
    UINT offset = 1, stride = 1;
    ASSERT_EQ(device->GetStreamSource(0, &bound, &offset, &stride), D3D_OK);
    EXPECT_EQ(bound, nullptr);
    // Zero shows that the draw dropped the binding's reference too. Had the buffer still been
    // bound, one would be left.
    EXPECT_EQ(buffer->Release(), 0u);
}

}  // namespace
