// Vertex buffers against the recording device: the layout chosen by the
// creation flags, what creation writes, the setters' encodings, the
// system copies kept while vertex shaders are in use, and buffers the
// device refuses.
#include <gtest/gtest.h>

#include "RendererTestRig.h"

namespace {

// Takes a vertex buffer through its life on the recording device: the flags choose a layout,
// Create makes and fills the device buffers, setters write between lock and unlock, and Release
// lets everything go. A row of the table pairs creation flags with the format number, the stride
// in bytes and the Direct3D vertex format they must lead to. Two tests share it, one asking the
// layout functions and one looking at what Create requested. Contents are read back at byte
// offsets, so the tests fix the memory layout too. The flags must be set before Create, which
// reads them.
struct LayoutCase {
    uint32_t flags;
    int format;
    int stride;
    uint32_t fvf;
};

// Flags the system uses, and every rule of the layout choice.
const LayoutCase kLayouts[] = {
    {0x01, 0, 24, 0x142},     {0x85, 1, 24, 0x142},     {0x03, 2, 16, 0x42},       {0x83, 2, 16, 0x42},
    {0x07, 3, 24, 0x142},     {0x87, 3, 24, 0x142},     {0x41, 4, 32, 0x242},      {0x8d, 5, 32, 0x112},
    {0x09, 5, 32, 0x112},     {0x201, 6, 32, 0x242},    {0x687, 7, 40, 0x342},     {0x40409, 9, 60, 0x452},
    {0x8001, 32, 44, 0x114e}, {0x8002, 34, 36, 0x104e}, {0x8041, 36, 52, 0x124e},  {0x8009, 37, 52, 0x111e},
    {0x8201, 38, 52, 0x124e}, {0x8401, 39, 60, 0x134e}, {0x48409, 41, 80, 0x145e},
};

class VertexBufferTest : public RecordedEngine {
protected:
    // Both are released even where a test created only one, or released it already, so Release has
    // to cope with a buffer that holds nothing.
    void ReleaseTestBuffers() override {
        buffer.Release();
        other.Release();
    }

    VertexBuffer buffer;
    VertexBuffer other;
};

}  // namespace

TEST(VertexLayout, FlagsChooseFormatStrideAndFvf) {
    // In the table, flag 0x8000 adds 32 to the format and 20 bytes of blend data to the stride:
    // 0x01 gives format 0 with 24 bytes, 0x8001 gives format 32 with 44.
    for (const LayoutCase& c : kLayouts) {
        EXPECT_EQ(FormatFromFlags(c.flags), c.format) << std::hex << c.flags;
        EXPECT_EQ(VertexStride(c.format), c.stride) << c.format;
        EXPECT_EQ(VertexFvf(c.format), c.fvf) << c.format;
    }
    // Layout 8 (and 40) exists in the tables only.
    EXPECT_EQ(VertexStride(8), 44);
    EXPECT_EQ(VertexStride(40), 64);
    // Numbers past the last layout of either group, 9 and 41, give a stride of 0.
    EXPECT_EQ(VertexStride(10), 0);
    EXPECT_EQ(VertexStride(42), 0);
}

TEST_F(VertexBufferTest, CreationAsksForTheLayoutInTheManagedPool) {
    for (const LayoutCase& c : kLayouts) {
        buffer.flags = c.flags;
        buffer.Create(5, 9);
        RecordingVertexBuffer* vb = Recorded(buffer.vertexBuffer);
        ASSERT_NE(vb, nullptr);
        EXPECT_EQ(vb->Fvf(), c.fvf);
        EXPECT_EQ(vb->Bytes().size(), size_t(5 * c.stride));
        EXPECT_EQ(vb->Pool(), D3DPOOL_MANAGED);
        EXPECT_EQ(vb->Usage(), DWORD(D3DUSAGE_WRITEONLY));
        RecordingIndexBuffer* ib = Recorded(buffer.indexBuffer);
        ASSERT_NE(ib, nullptr);
        EXPECT_EQ(ib->Format(), D3DFMT_INDEX16);
        // Nine indices of 16 bits each.
        EXPECT_EQ(ib->Bytes().size(), 18u);
        EXPECT_EQ(buffer.vertexCount, 5);
        EXPECT_EQ(buffer.indexCount, 9);
        // The buffer counts as dynamic although the usage above lacks D3DUSAGE_DYNAMIC, which
        // Direct3D 9 does not allow in the managed pool.
        EXPECT_EQ(buffer.dynamic, 1);
        EXPECT_EQ(buffer.vertexData, nullptr);
        EXPECT_FALSE(vb->Locked());
        // Needed before the next case, as Create does not free what the buffer already holds.
        buffer.Release();
    }
}

TEST_F(VertexBufferTest, NewVerticesAreOpaqueWhiteWithZeroBlendData) {
    buffer.flags = 0x8002;  // layout 34: position, blend data, colour
    buffer.Create(3, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(VertexWord(buffer, i, 32), 0xFFFFFFFFu);
        // Five words, bytes 12 to 31, lie between the position and the colour.
        for (int offset = 12; offset < 32; offset += 4) EXPECT_EQ(VertexWord(buffer, i, offset), 0u);
    }
    other.flags = 0x85;
    other.Create(2, 3);
    EXPECT_EQ(VertexWord(other, 1, 12), 0xFFFFFFFFu);
}

TEST_F(VertexBufferTest, SettersWriteTheirElementOnlyWhereTheLayoutHasIt) {
    buffer.flags = 0x87;  // layout 3
    buffer.Create(2, 3);
    buffer.LockVertices();
    buffer.SetPosition(1, 1.5f, -2.0f, 3.0f);
    buffer.SetUV(1, 0.25f, 0.75f);
    buffer.SetColor(0, 1.0f, 0.5f, 0.0f);
    buffer.SetColorAlpha(1, 0.0f, 0.0f, 1.0f, 0.5f);
    buffer.UnlockVertices();
    // A channel is scaled by 255 and its fraction dropped, so 0.5 becomes 127.5 and then 0x7F.
    // From the top byte down the word holds alpha, red, green and blue; SetColor makes alpha full.
    EXPECT_EQ(VertexWord(buffer, 0, 12), 0xFFFF7F00u);
    EXPECT_EQ(VertexWord(buffer, 1, 12), 0x7F0000FFu);
    EXPECT_EQ(VertexFloat(buffer, 1, 0), 1.5f);
    EXPECT_EQ(VertexFloat(buffer, 1, 4), -2.0f);
    EXPECT_EQ(VertexFloat(buffer, 1, 16), 0.25f);
    EXPECT_EQ(VertexFloat(buffer, 1, 20), 0.75f);

    // Layout 2 has no texture coordinates and layout 5 no colour.
    other.flags = 0x03;
    other.Create(1, 3);
    // Comparing all bytes with this snapshot catches a stray write at whatever offset it lands.
    std::vector<uint8_t> before = Recorded(other.vertexBuffer)->Bytes();
    other.LockVertices();
    other.SetUV(0, 9.0f, 9.0f);
    other.UnlockVertices();
    EXPECT_EQ(Recorded(other.vertexBuffer)->Bytes(), before);
    other.Release();
    other.flags = 0x8d;
    other.Create(1, 3);
    before = Recorded(other.vertexBuffer)->Bytes();
    other.LockVertices();
    other.SetColor(0, 0.2f, 0.4f, 0.6f);
    other.SetPosition(5, 1, 1, 1);  // beyond the buffer: ignored
    other.UnlockVertices();
    EXPECT_EQ(Recorded(other.vertexBuffer)->Bytes(), before);

    // Setters write nothing while the buffer is not locked.
    buffer.SetPosition(0, 7, 7, 7);
    // Vertex 0 was only coloured above, so its x is still the zero from creation.
    EXPECT_EQ(VertexFloat(buffer, 0, 0), 0.0f);
}

TEST_F(VertexBufferTest, TrianglesLandAtThreeIndicesEach) {
    buffer.flags = 0x85;
    buffer.Create(4, 6);
    buffer.LockIndices();
    buffer.SetTriangle(0, 0, 1, 2);
    buffer.SetTriangle(1, 0, 2, 3);
    // Triangle t fills indices 3t to 3t + 2, so this one would need 6 to 8 in a buffer of six.
    buffer.SetTriangle(2, 9, 9, 9);  // past the index buffer: ignored
    buffer.UnlockIndices();
    const uint16_t expected[] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Index(buffer, i), expected[i]);
    EXPECT_EQ(buffer.indexData, nullptr);
}

TEST_F(VertexBufferTest, WithVertexShadersTheSystemCopyRefillsEveryLock) {
    EngineCaps::vertexShaders = 1;
    buffer.flags = 0x85;
    buffer.Create(3, 3);
    RecordingVertexBuffer* vb = Recorded(buffer.vertexBuffer);
    EXPECT_EQ(vb->Pool(), D3DPOOL_DEFAULT);
    EXPECT_EQ(vb->Usage(), DWORD(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC));
    EXPECT_EQ(Recorded(buffer.indexBuffer)->Pool(), D3DPOOL_DEFAULT);
    ASSERT_NE(buffer.vertexCopy, nullptr);
    ASSERT_NE(buffer.indexCopy, nullptr);

    buffer.LockVertices();
    buffer.SetPosition(2, 4.0f, 5.0f, 6.0f);
    buffer.UnlockVertices();
    // A discarding lock loses the device's contents; the copy puts them back.
    std::fill(vb->Bytes().begin(), vb->Bytes().end(), 0xAB);
    buffer.LockVertices();
    buffer.UnlockVertices();
    // The z set before the device bytes were overwritten comes back, so the earlier write must
    // have reached the system copy too.
    EXPECT_EQ(VertexFloat(buffer, 2, 8), 6.0f);
    EXPECT_EQ(VertexWord(buffer, 0, 12), 0xFFFFFFFFu);

    // A static buffer is not dynamic and is locked plainly.
    other.flags = 0x85 | kVbStatic;
    other.Create(1, 3);
    EXPECT_EQ(other.dynamic, 0);
    EXPECT_EQ(Recorded(other.vertexBuffer)->Usage(), DWORD(D3DUSAGE_WRITEONLY));
}

TEST_F(VertexBufferTest, ReleaseFreesEverythingAndMayRepeat) {
    buffer.flags = 0x85;
    buffer.Create(3, 3);
    EXPECT_TRUE(VertexBufferList::Contains(&buffer));
    buffer.Release();
    EXPECT_FALSE(VertexBufferList::Contains(&buffer));
    EXPECT_EQ(buffer.vertexBuffer, nullptr);
    EXPECT_EQ(buffer.indexBuffer, nullptr);
    EXPECT_EQ(buffer.device, nullptr);
    EXPECT_EQ(rec.LiveCount(), deviceObjects);
    buffer.Release();
    // Flags and stride outlast the release, so the same buffer can be created again without
    // setting them.
    EXPECT_EQ(buffer.flags, 0x85u);
    EXPECT_EQ(buffer.stride, 24);
}

TEST_F(VertexBufferTest, CreatingAgainRegistersOnceAndFollowsTheDefaultDevice) {
    buffer.flags = 0x85;
    buffer.Create(3, 3);
    // Creation does not release what the buffer held: the caller does.
    IDirect3DVertexBuffer9* firstVertices = buffer.vertexBuffer;
    // Create overwrites both pointers, so these locals are the only way left to release the first
    // pair.
    IDirect3DIndexBuffer9* firstIndices = buffer.indexBuffer;
    buffer.Create(3, 3);
    EXPECT_EQ(VertexBufferList::count, 1);
    firstVertices->Release();
    firstIndices->Release();
    buffer.Release();

    IDirect3DDevice9* second = nullptr;
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.Windowed = TRUE;
    parameters.BackBufferWidth = parameters.BackBufferHeight = 16;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &second),
              D3D_OK);
    VertexBuffer::defaultDevice = second;
    buffer.Create(3, 3);
    EXPECT_EQ(buffer.device, second);
    buffer.Release();
    // The default device is static and Create uses it, so it has to point back to the engine's
    // device before the second one is released.
    VertexBuffer::defaultDevice = device;
    second->Release();
}

TEST_F(VertexBufferTest, RefusedDeviceBuffersAreNeverLockedWrittenOrDrawn) {
    for (const char* refused : {"CreateVertexBuffer", "CreateIndexBuffer"}) {
        rec.Results().Queue(refused, E_OUTOFMEMORY);
        buffer.flags = 0x85;
        const size_t mark = rec.log.Mark();
        buffer.Create(3, 3);
        // A buffer stays registered even when the device refuses part of it, so Release must still
        // take it off the list.
        EXPECT_TRUE(VertexBufferList::Contains(&buffer)) << refused;
        buffer.LockVertices();
        buffer.SetPosition(0, 1, 2, 3);
        buffer.SetColor(0, 1, 1, 1);
        buffer.UnlockVertices();
        buffer.LockIndices();
        buffer.SetTriangle(0, 0, 1, 2);
        buffer.UnlockIndices();
        engine.currentVertexBuffer = &buffer;
        engine.DrawVertexBuffer();
        // The mark limits the count to calls made in this round. Either missing half, vertices or
        // indices, must be enough to prevent the draw.
        EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 0u) << refused;
        buffer.Release();
    }
}

TEST_F(VertexBufferTest, BufferDestroyedWithoutReleaseLeavesTheRegistry) {
    {
        // Its destructor has to unregister it; otherwise the list would keep a node pointing to a
        // dead stack object, and the next walk would read it.
        VertexBuffer scoped;
        scoped.flags = 0x85;
        scoped.Create(3, 3);
        buffer.flags = 0x85;
        buffer.Create(3, 3);
        EXPECT_EQ(VertexBufferList::count, 2);
    }
    EXPECT_EQ(VertexBufferList::count, 1);
    EXPECT_TRUE(VertexBufferList::Contains(&buffer));
}
