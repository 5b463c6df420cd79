// Probes of textures: formats uploaded and sampled, a mip chain, texture
// stage operations on two stages, a render target drawn then sampled, and
// the back buffer read through LockRect.
#include "GlDeviceFixture.h"

#include <D3D9Testing.h>

#define GL_GLEXT_PROTOTYPES
#include <SDL/SDL_opengl.h>

#include <cstring>
#include <vector>

namespace {

// Extends the shared device fixture with a known starting picture and a shorthand for stage state.
// The tests follow one pattern: build a texture, bind it, draw rectangles, read pixels back, then
// unbind and release. Each test owns the textures and buffers it creates and must release them
// itself.
class TextureTest : public GlDeviceFixture {
protected:
    void SetUp() override {
        GlDeviceFixture::SetUp();
        // Starting from opaque black at depth 1 means a draw that never reaches the screen leaves
        // black for the pixel checks. The guard keeps a null device from being dereferenced here.
        if (device) device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    }
    // Sets the colour half of a stage and leaves its alpha operation as it was. A test whose
    // result depends on alpha has to set D3DTSS_ALPHAOP and D3DTSS_ALPHAARG1 itself.
    void Select(DWORD stage, DWORD colorOp, DWORD colorArg1, DWORD colorArg2) {
        device->SetTextureStageState(stage, D3DTSS_COLOROP, colorOp);
        device->SetTextureStageState(stage, D3DTSS_COLORARG1, colorArg1);
        device->SetTextureStageState(stage, D3DTSS_COLORARG2, colorArg2);
    }
};

struct FormatCase {
    D3DFORMAT format;
    int bytes;
    // Narrow formats take the low-order bytes of this value, since the test copies the first
    // `bytes` bytes of it on a little-endian machine: for L8, 0x80 is stored as one byte.
    uint32_t texel;
    Rgba color;  // alpha drawn as grey in a second pass
};

// Each format is drawn twice, its colour on the left and its alpha as grey on the right, and the
// two readings are joined into one Rgba. Narrow channels must widen to the full 0 to 255 range: in
// A4R4G4B4, 0x8f80 has alpha 8, red 15, green 8 and blue 0, and 8 * 17 = 136, giving {255, 136, 0,
// 136}.
TEST_F(TextureTest, EachFormatSamplesItsChannels) {
    const FormatCase cases[] = {
        {D3DFMT_A8R8G8B8, 4, 0x80ff8040, {255, 128, 64, 128}},
        {D3DFMT_X8R8G8B8, 4, 0x00ff8040, {255, 128, 64, 255}},  // X8 alpha reads 1
        {D3DFMT_R5G6B5, 2, 0xffe0, {255, 255, 0, 255}},
        {D3DFMT_R5G6B5, 2, 0x001f, {0, 0, 255, 255}},
        {D3DFMT_X1R5G5B5, 2, 0x7c1f, {255, 0, 255, 255}},
        {D3DFMT_A1R5G5B5, 2, 0x03e0, {0, 255, 0, 0}},
        {D3DFMT_A4R4G4B4, 2, 0x8f80, {255, 136, 0, 136}},
        {D3DFMT_L8, 1, 0x80, {128, 128, 128, 255}},
    };
    for (const FormatCase& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // The pitch may exceed the width of a row, so the writes below step rows by Pitch and not
        // by 4 * bytes.
        EXPECT_GE(locked.Pitch, 4 * c.bytes);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * c.bytes, &c.texel, c.bytes);
        texture->UnlockRect(0);
        device->SetTexture(0, texture);
        // SELECTARG1 ignores the second argument, so the white diffuse colour takes no part in the
        // result.
        Select(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        DrawRect(0, 0, 32, 64, 0xffffffff);
        // ALPHAREPLICATE spreads the texel's alpha over red, green and blue, so it can be read as
        // a colour. The check below takes it from the red channel of the right half.
        Select(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE);
        DrawRect(32, 0, 64, 64, 0xffffffff);
        const Rgba color = Pixel(16, 32);
        const Rgba alpha = Pixel(48, 32);
        EXPECT_TRUE(Near({color.r, color.g, color.b, alpha.r}, c.color, 2)) << "format " << c.format;
        // The stage is emptied before the release so that it does not go on holding a texture this
        // test has finished with.
        device->SetTexture(0, nullptr);
        texture->Release();
    }
}

// Once uploaded, a level lives in OpenGL alone: a later lock, and a new
// context, must give back exactly what was written (bits a format leaves
// unused aside), and a level never written reads as zeros.
TEST_F(TextureTest, ALevelLockedAfterItsUploadHoldsWhatWasWritten) {
    struct Case {
        D3DFORMAT format;
        int bytes;
        // Bits outside this mask may come back changed. X1R5G5B5 keeps 0x7fff, for example, so its
        // top bit is not compared.
        uint32_t usedBits;  // of each texel
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 4, 0xffffffff},
        {D3DFMT_X8R8G8B8, 4, 0x00ffffff},
        {D3DFMT_R8G8B8, 3, 0xffffff},
        {D3DFMT_R5G6B5, 2, 0xffff},
        {D3DFMT_X1R5G5B5, 2, 0x7fff},
        {D3DFMT_A1R5G5B5, 2, 0xffff},
        {D3DFMT_A4R4G4B4, 2, 0xffff},
        {D3DFMT_X4R4G4B4, 2, 0x0fff},
        {D3DFMT_A8, 1, 0xff},
        {D3DFMT_L8, 1, 0xff},
        {D3DFMT_A8L8, 2, 0xffff},
    };
    // Gives neighbouring texels different values, even in their lowest byte, because the
    // multiplier is odd. Adding 1 keeps the first texel from being zero, which would look like an
    // unwritten one, and 17 * level makes the same index differ between levels: index 0 uses
    // factor 1 on level 0 and 18 on level 1.
    auto texel = [](int level, int i) { return 0x9e3779b9u * static_cast<uint32_t>(i + 1 + 17 * level); };
    for (const Case& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(8, 8, 3, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK)
            << "format " << c.format;
        // Levels 0 and 1 written, level 2 never.
        for (UINT level = 0; level < 2; ++level) {
            D3DLOCKED_RECT locked;
            ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
            const int side = 8 >> level;
            for (int i = 0; i < side * side; ++i) {
                const uint32_t value = texel(level, i);
                // The flat index is split into row and column: on level 0, where side is 8, i = 10
                // is row 1, column 2.
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + (i / side) * locked.Pitch + (i % side) * c.bytes,
                            &value, c.bytes);
            }
            texture->UnlockRect(level);
        }
        // The same reading loop runs twice, so the second pass also covers levels that have
        // already been locked and read once.
        for (const char* after : {"the upload", "a new context"}) {
            // The context is rebuilt once, before the second pass reads its first level. The
            // strings are compared by content because equal literals need not share an address.
            if (std::strcmp(after, "a new context") == 0) D3D9RebuildContextForTesting();
            for (UINT level = 0; level < 3; ++level) {
                D3DLOCKED_RECT locked;
                ASSERT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
                const int side = 8 >> level;
                int wrong = 0;
                for (int i = 0; i < side * side; ++i) {
                    const uint8_t* at = static_cast<uint8_t*>(locked.pBits) + (i / side) * locked.Pitch;
                    // Cleared first because the copy fills just c.bytes of its four bytes.
                    uint32_t read = 0;
                    std::memcpy(&read, at + (i % side) * c.bytes, c.bytes);
                    // Level 2 was never written, so zeros are expected there.
                    const uint32_t expected = level < 2 ? texel(static_cast<int>(level), i) : 0;
                    // The XOR leaves a bit set wherever the two values differ, and the mask drops
                    // both the format's unused bits and the high bytes of the expected value that
                    // a narrow texel never stored. Counting mismatches gives one failure per level
                    // instead of one per texel.
                    if (((read ^ expected) & c.usedBits) != 0) ++wrong;
                }
                texture->UnlockRect(level);
                EXPECT_EQ(wrong, 0) << "format " << c.format << ", level " << level << ", after " << after;
            }
        }
        texture->Release();
    }
}

// A 4096x4096 level was cleared from 64 MB of zeros and locked whole into
// a 64 MB copy, both beside the driver's own storage. Filled a band of rows
// at a time, a fresh level holds only the band (and its zeros only a band),
// while what it holds comes out whole: after the upload, after a new
// context built between two bands or inside one, and in a lock of rows
// already written.
TEST_F(TextureTest, ALevelFilledBandByBandHoldsOnlyTheBandBesideOpenGl) {
    constexpr int kSide = 1024;
    constexpr int kBandRows = 64;
    // 64 * 1024 * 4 is 256 KB, against 4 MB for the whole level. The 1 MB limit for zeros is also
    // below the level's size, so a copy of the whole level would exceed either limit.
    constexpr long long kBandBytes = kBandRows * kSide * 4;
    constexpr long long kZeroBandBytes = 1 << 20;
    // Hashes the position into the low 24 bits and forces alpha to 0xff, so no written texel can
    // pass for a cleared one. For x = 1, y = 0 the product is 0x9e3779b1, which becomes
    // 0xff9e3779.
    auto texel = [](int x, int y) { return 0xff000000u | uint32_t(x * 2654435761u ^ y * 40503u) >> 8; };
    // The result is dropped on purpose: taking it starts a new measurement, so the next call
    // reports on the creation alone.
    D3D9TakeLargestTextureCopy();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(kSide, kSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    EXPECT_LE(D3D9TakeLargestTextureCopy(), kZeroBandBytes) << "cleared from zeros as large as the level";
    for (int top = 0; top < kSide; top += kBandRows) {
        // Row 256 starts a band, so this rebuild falls between two bands, with no lock held.
        if (top == kSide / 4) D3D9RebuildContextForTesting();
        const RECT band = {0, top, kSide, top + kBandRows};
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, &band, 0), D3D_OK);
        // At row 512 the context is rebuilt while the band is locked. The loop below still writes
        // through locked.pBits, so that pointer must stay valid and the band must be uploaded to
        // the new context on unlock.
        if (top == kSide / 2) D3D9RebuildContextForTesting();
        for (int y = 0; y < kBandRows; ++y)
            for (int x = 0; x < kSide; ++x) {
                // pBits points at the band's first row, so y counts within the band while the
                // expected value uses the row within the level, top + y.
                const uint32_t value = texel(x, top + y);
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &value, 4);
            }
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        // A new context reads the level back whole, to fill the new one.
        const long long held = D3D9TakeLargestTextureCopy();
        // The measurement is taken on the two excepted bands as well. Otherwise their whole-level
        // copy would be carried into the next band and break its limit.
        if (top != kSide / 4 && top != kSide / 2) {
            EXPECT_LE(held, kBandBytes) << "band at row " << top;
        }
    }
    D3D9TakeLargestTextureCopy();
    const RECT written = {0, 0, kSide, kBandRows};
    // The null pointer locks the whole level for reading, and the second entry locks rows 0 to 63
    // again.
    for (const RECT* rect : {static_cast<const RECT*>(nullptr), &written}) {
        D3DLOCKED_RECT locked;
        // Flags of 0 allow writing too, yet the locked memory must still arrive filled with what
        // the level holds. A lock that handed out blank memory would lose those rows at the next
        // unlock.
        ASSERT_EQ(texture->LockRect(0, &locked, rect, rect ? 0 : D3DLOCK_READONLY), D3D_OK);
        const int rows = rect ? kBandRows : kSide;
        int wrong = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < kSide; ++x) {
                uint32_t read = 0;
                std::memcpy(&read, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
                if (read != texel(x, y)) ++wrong;
            }
        texture->UnlockRect(0);
        EXPECT_EQ(wrong, 0) << (rect ? "rows already written, locked again" : "the whole level");
    }
    texture->Release();
}

TEST_F(TextureTest, UnsupportedFormatsAndSizesFailWithoutATexture) {
    // Starts as a non-null value that is never dereferenced, so the null check after the first
    // call shows that a failed creation clears the output pointer.
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_D24S8, D3DPOOL_MANAGED, &texture, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
    // From here the pointer is already null, and the last check confirms that none of the
    // remaining failures stores anything in it. The cases are a zero width, a width of 1048576,
    // and a render target outside the default pool.
    EXPECT_EQ(device->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(1 << 20, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    // Render targets live in the default pool only.
    EXPECT_EQ(
        device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
}

TEST_F(TextureTest, LockRectHandsOutTheRectangleAndRejectsBadOnes) {
    IDirect3DTexture9* texture = nullptr;
    // A level count of 0 asks for the full chain down to 1x1: 8, 4, 2, 1, hence the four levels
    // expected below.
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(2, &desc), D3D_OK);
    // Level 2 of an 8-wide texture is 8 >> 2 = 2 texels wide.
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    D3DLOCKED_RECT whole, part;
    ASSERT_EQ(texture->LockRect(0, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(texture->LockRect(0, &part, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    // The refused second lock leaves the first one in force, so one unlock is enough to free the
    // level.
    texture->UnlockRect(0);
    // The rectangle's first texel at pBits, its rows a pitch apart: what is
    // written there lands in those texels of the level, and nowhere else.
    const RECT rect = {2, 3, 6, 5};
    // Right and bottom are exclusive, so {2, 3, 6, 5} covers columns 2 to 5 and rows 3 to 4: four
    // texels of 4 bytes in each of two rows.
    ASSERT_EQ(texture->LockRect(0, &part, &rect, 0), D3D_OK);
    EXPECT_GE(part.Pitch, 4 * 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // Each texel stores its own place in the level, so a misplaced write shows up as a
            // wrong value. The first one, at column 2 and row 3, is 0xff000302, and the check over
            // the whole level rebuilds the same number from its own x and y.
            const uint32_t texel = 0xff000000u | uint32_t((y + 3) << 8 | (x + 2));
            std::memcpy(static_cast<uint8_t*>(part.pBits) + y * part.Pitch + x * 4, &texel, 4);
        }
    texture->UnlockRect(0);
    ASSERT_EQ(texture->LockRect(0, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint32_t texel = 0;
            std::memcpy(&texel, static_cast<uint8_t*>(whole.pBits) + y * whole.Pitch + x * 4, 4);
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
            EXPECT_EQ(texel, inside ? 0xff000000u | uint32_t(y << 8 | x) : 0u) << x << "," << y;
        }
    texture->UnlockRect(0);
    // One rectangle runs past the right edge (9 > 8), one is empty because left equals right, and
    // one starts at a negative column.
    const RECT outside[] = {{0, 0, 9, 1}, {4, 0, 4, 1}, {-1, 0, 2, 2}};
    for (const RECT& r : outside) EXPECT_EQ(texture->LockRect(0, &part, &r, 0), D3DERR_INVALIDCALL);
    // The chain has levels 0 to 3, so 4 is the first index out of range.
    EXPECT_EQ(texture->LockRect(4, &part, nullptr, 0), D3DERR_INVALIDCALL);
    // The failed locks above must not have left level 0 marked as locked, so there is nothing to
    // unlock.
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    texture->Release();
}

// Level 0 is rewritten from red to green without being marked dirty. The left half, drawn before
// AddDirtyRect, must still show red, and the right half, drawn after it, must show green. Drawing
// both halves before reading either keeps the two states in one picture.
TEST_F(TextureTest, NoDirtyUpdateWaitsForAddDirtyRect) {
    IDirect3DTexture9* texture = SolidTexture(0xffff0000);
    ASSERT_NE(texture, nullptr);
    device->SetTexture(0, texture);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
    for (int i = 0; i < 16; ++i) static_cast<uint32_t*>(locked.pBits)[i] = 0xff00ff00;
    texture->UnlockRect(0);
    DrawRect(0, 0, 32, 64, 0xffffffff);
    // A null rectangle marks the whole level as changed, so the next draw has to pick up all 16
    // texels.
    ASSERT_EQ(texture->AddDirtyRect(nullptr), D3D_OK);
    DrawRect(32, 0, 64, 64, 0xffffffff);
    EXPECT_TRUE(Near(Pixel(16, 32), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(Pixel(48, 32), {0, 255, 0, 255}));
    device->SetTexture(0, nullptr);
    texture->Release();
}

// Gives each level its own colour and draws the texture at exactly that level's size, so the
// colour on screen tells which level was sampled. Drawing 16 texels over 4 pixels is a reduction
// by 4, which selects level 2, blue.
TEST_F(TextureTest, EachMipLevelIsSampledAtItsOwnSize) {
    const D3DCOLOR levelColors[5] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xffff00ff};
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 5, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    for (UINT level = 0; level < 5; ++level) {
        const UINT size = 16u >> level;
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < size; ++y)
            for (UINT x = 0; x < size; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
                    levelColors[level];
        texture->UnlockRect(level);
    }
    device->SetTexture(0, texture);
    Select(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    // Point filtering picks one level; linear filtering could blend the colours of two
    // neighbouring levels.
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    float x = 0.0f;
    for (int level = 0; level < 5; ++level) {
        const float size = static_cast<float>(16 >> level);
        DrawRect(x, 0, x + size, size, 0xffffffff);
        // The D3DCOLOR is split into red, green and blue from bits 16, 8 and 0. Alpha is expected
        // as 255 because the texture is X8R8G8B8.
        const Rgba expected = {static_cast<int>((levelColors[level] >> 16) & 0xff),
                               static_cast<int>((levelColors[level] >> 8) & 0xff),
                               static_cast<int>(levelColors[level] & 0xff), 255};
        EXPECT_TRUE(Near(Pixel(static_cast<int>(x + size / 2), static_cast<int>(size / 2)), expected))
            << "level " << level;
        // The two-pixel gap keeps the rectangles apart. They start at x = 0, 18, 28, 34 and 38.
        x += size + 2;
    }
    // Without a mip filter only the largest level is read.
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    // Four pixels is the size that showed blue from level 2 above, so red here proves that the
    // chain is ignored.
    DrawRect(0, 40, 4, 44, 0xffffffff);
    EXPECT_TRUE(Near(Pixel(2, 42), {255, 0, 0, 255}));
    device->SetTexture(0, nullptr);
    texture->Release();
}

// OpenGL treats a texture as incomplete when its minification filter uses mipmaps and levels
// within its allowed range are absent, and then does not sample it normally. Drawing 16 texels
// over 4 pixels asks for a smaller level that does not exist, and the single level's green must
// still appear.
TEST_F(TextureTest, OneLevelTextureStaysCompleteUnderAMipFilter) {
    IDirect3DTexture9* texture = SolidTexture(0xff00ff00, D3DFMT_X8R8G8B8, 16);
    ASSERT_NE(texture, nullptr);
    device->SetTexture(0, texture);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    DrawRect(0, 0, 4, 4, 0xffffffff);
    EXPECT_TRUE(Near(Pixel(2, 2), {0, 255, 0, 255}));
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(TextureTest, AddressModesWrapOrClamp) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Both texels lie in the one row, so the pitch is not needed.
    static_cast<uint32_t*>(locked.pBits)[0] = 0xffff0000;
    static_cast<uint32_t*>(locked.pBits)[1] = 0xff0000ff;
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    Select(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    // u from 0 to 2 over 32 pixels: wrapping repeats red, blue; clamping holds blue.
    DrawRect(0, 0, 32, 8, 0xffffffff, 0.5f, 0.0f, 0.0f, 2.0f, 1.0f);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    DrawRect(32, 0, 64, 8, 0xffffffff, 0.5f, 0.0f, 0.0f, 2.0f, 1.0f);
    // Pixel 20 has its centre at u = 20.5 / 32 * 2 = 1.28, which wraps to 0.28, in the red half.
    // Clamped, it would have been blue.
    EXPECT_TRUE(Near(Pixel(20, 4), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(Pixel(60, 4), {0, 0, 255, 255}));
    device->SetTexture(0, nullptr);
    texture->Release();
}

// D3DRS_WRAP0 makes coordinate set 0 interpolate the short way round the
// texture: from 0.8 to 0.1 through 1.0, not through 0.5. Across u (drawn from
// memory as a fan) and across v (drawn indexed from buffers as a list); the
// textures are red in their first half and blue in their second.
TEST_F(TextureTest, WrappedCoordinatesTakeTheShortWayRound) {
    // Builds a 2x1 or 1x2 texture, red then blue, and hands its ownership to the caller. It uses
    // EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    auto twoTexels = [&](UINT width, UINT height) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        auto* bytes = static_cast<uint8_t*>(locked.pBits);
        const uint32_t red = 0xffff0000, blue = 0xff0000ff;
        std::memcpy(bytes, &red, 4);
        // The second texel follows 4 bytes later in a wide texture but a full pitch later in a
        // tall one.
        std::memcpy(width == 2 ? bytes + 4 : bytes + locked.Pitch, &blue, 4);
        texture->UnlockRect(0);
        return texture;
    };
    IDirect3DTexture9* acrossU = twoTexels(2, 1);
    IDirect3DTexture9* acrossV = twoTexels(1, 2);
    ASSERT_NE(acrossU, nullptr);
    ASSERT_NE(acrossV, nullptr);
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(ScreenVertex), 0, kScreenFvf, D3DPOOL_MANAGED, &vertices, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    // The quad fills the lower half of the screen, with v running from 0.8 at its top edge to 0.1
    // at its bottom edge while u stays 0.
    const ScreenVertex bottom[4] = {{0, 32, 0.5f, 1, 0xffffffff, 0, 0.8f},
                                    {64, 32, 0.5f, 1, 0xffffffff, 0, 0.8f},
                                    {64, 64, 0.5f, 1, 0xffffffff, 0, 0.1f},
                                    {0, 64, 0.5f, 1, 0xffffffff, 0, 0.1f}};
    // Two clockwise triangles share the diagonal from vertex 0 to vertex 2.
    const uint16_t list[6] = {0, 1, 2, 0, 2, 3};
    void* data = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, bottom, sizeof bottom);
    vertices->Unlock();
    ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, list, sizeof list);
    indices->Unlock();
    Select(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    const Rgba red = {255, 0, 0, 255}, blue = {0, 0, 255, 255};
    for (bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "wrapped" : "straight");
        // Wipes the previous pass, so its pixels cannot satisfy the checks of this one.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
        device->SetRenderState(D3DRS_WRAP0, wrap ? D3DWRAP_U : 0);
        device->SetTexture(0, acrossU);
        DrawRect(0, 0, 64, 32, 0xffffffff, 0.5f, 0.8f, 0.0f, 0.1f, 1.0f);
        // The same state governs both draws, so it is switched from U to V between them.
        device->SetRenderState(D3DRS_WRAP0, wrap ? D3DWRAP_V : 0);
        device->SetTexture(0, acrossV);
        device->SetFVF(kScreenFvf);
        // The buffers are bound inside the loop, after DrawRect, because Direct3D unsets stream 0
        // once a draw from user memory is done.
        device->SetStreamSource(0, vertices, 0, sizeof(ScreenVertex));
        device->SetIndices(indices);
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
        // u (and v) run 0.8 -> 0.1 straight, or 0.8 -> 1.1 the short way.
        EXPECT_TRUE(Near(Pixel(10, 16), blue));
        // The middle pixel tells the two ways apart. Pixel 35 is 35.5 / 64 = 0.55 of the way
        // across: straight gives 0.8 - 0.7 * 0.55 = 0.41, red, while wrapped gives 0.8 + 0.3 *
        // 0.55 = 0.97, blue. Near the ends both ways land in the same half.
        EXPECT_TRUE(Near(Pixel(35, 16), wrap ? blue : red));
        EXPECT_TRUE(Near(Pixel(58, 16), red));
        EXPECT_TRUE(Near(Pixel(20, 35), blue));
        // The same test down the screen: row 49 is 17.5 / 32 = 0.55 of the way, so v is about 0.42
        // straight or 0.96 wrapped.
        EXPECT_TRUE(Near(Pixel(20, 49), wrap ? blue : red));
        EXPECT_TRUE(Near(Pixel(20, 61), red));
    }
    device->SetRenderState(D3DRS_WRAP0, 0);
    device->SetTexture(0, nullptr);
    // The stream and the indices are unbound before their buffers are released.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    vertices->Release();
    indices->Release();
    acrossU->Release();
    acrossV->Release();
}

struct StageCase {
    const char* name;
    // Operation and two colour arguments for stage 0; the next line holds the same for stage 1.
    // Where the operation is D3DTOP_DISABLE, the zero arguments are placeholders.
    DWORD op0, arg01, arg02;
    DWORD op1, arg11, arg12;
    D3DCOLOR tex0, tex1, diffuse;
    Rgba expected;
};

TEST_F(TextureTest, TextureStageOperationsCombineTwoStages) {
    // tex0 (0.6, 0.4, 0.2), tex1 (0.2, 0.4, 0.6), diffuse 0.5 grey.
    const D3DCOLOR a = 0xff996633, b = 0xff336699, grey = 0xff808080;
    // Expected values follow from the bytes: tex0 is 153, 102, 51 and tex1 is 51, 102, 153.
    // Modulate by grey gives 153 * 128 / 255 = 77. Subtract takes argument 2 from argument 1, here
    // tex1 minus tex0, so red clamps to 0 and blue is 153 - 51 = 102. Add signed subtracts half:
    // 153 + 51 - 127.5 = 76.5. Disabling stage 0 also stops stage 1, so the diffuse colour comes
    // through.
    const StageCase cases[] = {
        {"modulate",
         D3DTOP_MODULATE,
         D3DTA_TEXTURE,
         D3DTA_DIFFUSE,
         D3DTOP_DISABLE,
         0,
         0,
         a,
         b,
         grey,
         {77, 51, 26, 255}},
        {"select arg 1 then add",
         D3DTOP_SELECTARG1,
         D3DTA_TEXTURE,
         D3DTA_DIFFUSE,
         D3DTOP_ADD,
         D3DTA_TEXTURE,
         D3DTA_CURRENT,
         a,
         b,
         grey,
         {204, 204, 204, 255}},
        {"then modulate",
         D3DTOP_SELECTARG1,
         D3DTA_TEXTURE,
         D3DTA_DIFFUSE,
         D3DTOP_MODULATE,
         D3DTA_TEXTURE,
         D3DTA_CURRENT,
         a,
         b,
         grey,
         {31, 41, 31, 255}},
        {"then modulate 2x",
         D3DTOP_SELECTARG1,
         D3DTA_TEXTURE,
         D3DTA_DIFFUSE,
         D3DTOP_MODULATE2X,
         D3DTA_TEXTURE,
         D3DTA_CURRENT,
         a,
         b,
         grey,
         {61, 82, 61, 255}},
        {"then subtract",
         D3DTOP_SELECTARG1,
         D3DTA_TEXTURE,
         D3DTA_DIFFUSE,
         D3DTOP_SUBTRACT,
         D3DTA_TEXTURE,
         D3DTA_CURRENT,
         a,
         b,
         grey,
         {0, 0, 102, 255}},
        {"then add signed",
         D3DTOP_SELECTARG1,
         D3DTA_TEXTURE,
         D3DTA_DIFFUSE,
         D3DTOP_ADDSIGNED,
         D3DTA_TEXTURE,
         D3DTA_CURRENT,
         a,
         b,
         grey,
         {76, 76, 76, 255}},
        {"then select current",
         D3DTOP_SELECTARG1,
         D3DTA_TEXTURE,
         D3DTA_DIFFUSE,
         D3DTOP_SELECTARG2,
         D3DTA_TEXTURE,
         D3DTA_CURRENT,
         a,
         b,
         grey,
         {153, 102, 51, 255}},
        {"diffuse at stage 0",
         D3DTOP_SELECTARG2,
         D3DTA_TEXTURE,
         D3DTA_DIFFUSE,
         D3DTOP_DISABLE,
         0,
         0,
         a,
         b,
         grey,
         {128, 128, 128, 255}},
        {"current at stage 0 is diffuse",
         D3DTOP_SELECTARG1,
         D3DTA_CURRENT,
         D3DTA_TEXTURE,
         D3DTOP_DISABLE,
         0,
         0,
         a,
         b,
         grey,
         {128, 128, 128, 255}},
        // 4 * ((1 - 0.5)(1 - 0.5) + 0 + 0) = 1 on every channel.
        {"dot product",
         D3DTOP_SELECTARG1,
         D3DTA_TEXTURE,
         D3DTA_DIFFUSE,
         D3DTOP_DOTPRODUCT3,
         D3DTA_TEXTURE,
         D3DTA_CURRENT,
         0xffff8080,
         0xffff8080,
         grey,
         {255, 255, 255, 255}},
        {"stage 0 disabled shows diffuse",
         D3DTOP_DISABLE,
         0,
         0,
         D3DTOP_ADD,
         D3DTA_TEXTURE,
         D3DTA_CURRENT,
         a,
         b,
         grey,
         {128, 128, 128, 255}},
    };
    IDirect3DTexture9* textures[2] = {};
    for (const StageCase& c : cases) {
        textures[0] = SolidTexture(c.tex0, D3DFMT_X8R8G8B8);
        textures[1] = SolidTexture(c.tex1, D3DFMT_X8R8G8B8);
        device->SetTexture(0, textures[0]);
        // Texture 1 is bound even when stage 1 is disabled, so those cases also show that a bound
        // texture on a disabled stage adds nothing.
        device->SetTexture(1, textures[1]);
        Select(0, c.op0, c.arg01, c.arg02);
        Select(1, c.op1, c.arg11, c.arg12);
        // Stage 1 passes the incoming alpha through unchanged, or is disabled for alpha together
        // with its colour.
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, c.op1 == D3DTOP_DISABLE ? D3DTOP_DISABLE : D3DTOP_SELECTARG1);
        device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        // The rectangle covers the sampled pixel anew for each case, so no clear is needed between
        // them.
        DrawRect(0, 0, 64, 64, c.diffuse);
        EXPECT_TRUE(Near(Pixel(32, 32), c.expected, 4)) << c.name;
        device->SetTexture(0, nullptr);
        device->SetTexture(1, nullptr);
        textures[0]->Release();
        textures[1]->Release();
    }
}

// Both colour and alpha come from the missing texture and are blended over black, with a diffuse
// colour that is fully transparent black. White appears if both read as 1; an alpha of 0, or the
// diffuse colour leaking through, would leave the pixel black.
TEST_F(TextureTest, StageWithoutATextureReadsOpaqueWhite) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Select(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    DrawRect(0, 0, 64, 64, 0x00000000);
    EXPECT_TRUE(Near(Pixel(32, 32), {255, 255, 255, 255}));
}

// Draws into a 32x32 target, then shows it over 64x64 pixels, so target texel (x, y) appears
// around screen pixel (2x, 2y). Direct3D puts row 0 at the top and OpenGL at the bottom; a mix-up
// would turn the picture over and also reverse the winding that culling relies on.
TEST_F(TextureTest, RenderTargetIsDrawnThenSampledTheRightWayUp) {
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(
        device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
        D3D_OK);
    IDirect3DSurface9* targetSurface = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &targetSurface), D3D_OK);
    IDirect3DSurface9* targetDepth = nullptr;
    ASSERT_EQ(
        device->CreateDepthStencilSurface(32, 32, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &targetDepth, nullptr),
        D3D_OK);
    IDirect3DSurface9* savedColor = nullptr;
    IDirect3DSurface9* savedDepth = nullptr;
    // Both getters add a reference, so the saved surfaces are released once they have been put
    // back.
    ASSERT_EQ(device->GetRenderTarget(0, &savedColor), D3D_OK);
    ASSERT_EQ(device->GetDepthStencilSurface(&savedDepth), D3D_OK);

    ASSERT_EQ(device->SetRenderTarget(0, targetSurface), D3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(targetDepth), D3D_OK);
    D3DVIEWPORT9 viewport;
    device->GetViewport(&viewport);
    // Read straight after the switch, before anything else could set a viewport.
    EXPECT_EQ(viewport.Width, 32u);  // a new render target brings a full viewport
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xff0000ff, 1.0f, 0);
    DrawRect(0, 0, 32, 16, 0xffff0000);
    // Culling and depth keep Direct3D's sense on a target: clockwise stays, counter-clockwise goes.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // With y pointing down, going right along the top edge and then back to the lower left is
    // clockwise, so D3DCULL_CCW keeps this triangle.
    const ScreenVertex clockwise[3] = {
        {0, 20, 0.5f, 1, 0xff00ff00, 0, 0}, {12, 20, 0.5f, 1, 0xff00ff00, 0, 0}, {0, 32, 0.5f, 1, 0xff00ff00, 0, 0}};
    device->SetFVF(kScreenFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(ScreenVertex));
    // Goes down first and then to the upper right, which is counter-clockwise.
    const ScreenVertex counterClockwise[3] = {
        {20, 20, 0.5f, 1, 0xffffffff, 0, 0}, {20, 32, 0.5f, 1, 0xffffffff, 0, 0}, {32, 20, 0.5f, 1, 0xffffffff, 0, 0}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counterClockwise, sizeof(ScreenVertex));

    // The target is taken off the device before it is sampled, since reading a texture while
    // drawing into it has no defined result. The switch also brings back the full viewport that
    // the 64x64 rectangle needs.
    ASSERT_EQ(device->SetRenderTarget(0, savedColor), D3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(savedDepth), D3D_OK);
    savedColor->Release();
    savedDepth->Release();
    device->SetTexture(0, target);
    Select(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    DrawRect(0, 0, 64, 64, 0xffffffff);
    // Screen row 8 is target row 4, inside the red rows 0 to 15; row 34 below is target row 17,
    // just past them.
    EXPECT_TRUE(Near(Pixel(32, 8), {255, 0, 0, 255}));   // drawn at the top of the target
    EXPECT_TRUE(Near(Pixel(32, 34), {0, 0, 255, 255}));  // cleared below it
    EXPECT_TRUE(Near(Pixel(4, 44), {0, 255, 0, 255}));   // the clockwise triangle
    EXPECT_TRUE(Near(Pixel(60, 44), {0, 0, 255, 255}));  // the counter-clockwise one was culled
    device->SetTexture(0, nullptr);
    targetSurface->Release();
    targetDepth->Release();
    target->Release();
}

// One triangle of each winding is drawn, with clockwise faces incrementing the stencil and
// counter-clockwise faces decrementing it. If drawing into a target swapped front and back, the
// two results would change places.
TEST_F(TextureTest, TwoSidedStencilKeepsItsFacesOnARenderTarget) {
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(
        device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
        D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(32, 32, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
              D3D_OK);
    device->SetRenderTarget(0, surface);
    device->SetDepthStencilSurface(depth);
    // Starting at 10 leaves room for a step either way, so the results 11 and 9 cannot be confused
    // with an untouched or clamped value.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 10);
    // Both windings must reach the stencil test, so nothing may be culled.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    device->SetRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_DECR);
    const ScreenVertex clockwise[3] = {
        {0, 0, 0.5f, 1, 0xffffffff, 0, 0}, {14, 0, 0.5f, 1, 0xffffffff, 0, 0}, {0, 14, 0.5f, 1, 0xffffffff, 0, 0}};
    const ScreenVertex counterClockwise[3] = {
        {18, 0, 0.5f, 1, 0xffffffff, 0, 0}, {18, 14, 0.5f, 1, 0xffffffff, 0, 0}, {32, 0, 0.5f, 1, 0xffffffff, 0, 0}};
    device->SetFVF(kScreenFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(ScreenVertex));
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counterClockwise, sizeof(ScreenVertex));
    // Read from the target itself, whose rows are stored top row first.
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    // Zero would be the window's own framebuffer, meaning that the target was never bound.
    ASSERT_NE(framebuffer, 0);
    // glReadPixels reads from the read binding, which is separate from the draw binding queried
    // above.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    GLubyte left = 0, right = 0;
    // Since the top row is stored first, y = 2 here is the third row from the top. Columns 2 and
    // 20 fall inside the left and right triangles.
    glReadPixels(2, 2, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &left);
    glReadPixels(20, 2, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &right);
    EXPECT_EQ(left, 11);
    EXPECT_EQ(right, 9);
    IDirect3DSurface9* backBuffer = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    // The back buffer replaces the target on the device before the target's surface and texture
    // are released.
    device->SetRenderTarget(0, backBuffer);
    backBuffer->Release();
    device->SetDepthStencilSurface(nullptr);
    surface->Release();
    depth->Release();
    target->Release();
}

// A strip over the top two rows, on a background of another colour, shows which end of the picture
// the locked memory starts with. OpenGL returns the bottom row first, so an unflipped read would
// put the background in the first row.
TEST_F(TextureTest, BackBufferLocksTopRowFirstInBgraOrder) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff102030, 1.0f, 0);
    DrawRect(0, 0, 64, 2, 0xffff8000);
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(backBuffer->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, static_cast<UINT>(kWidth));
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_GE(locked.Pitch, 4 * kWidth);
    const auto* top = static_cast<const uint8_t*>(locked.pBits);
    // Steps by Pitch to the last row, which the strip does not reach.
    const auto* bottom = top + (kHeight - 1) * locked.Pitch;
    // 0xffff8000 stored in little-endian order is 00, 80, ff, then the unused byte. The cleared
    // 0xff102030 in the last row reads 30, 20, 10 in the same way.
    EXPECT_EQ(top[0], 0x00);  // blue, green, red
    EXPECT_EQ(top[1], 0x80);
    EXPECT_EQ(top[2], 0xff);
    EXPECT_EQ(bottom[0], 0x30);
    EXPECT_EQ(bottom[1], 0x20);
    EXPECT_EQ(bottom[2], 0x10);
    EXPECT_EQ(backBuffer->UnlockRect(), D3D_OK);
    // The first unlock ended the lock, so a second one has nothing to release and must be refused.
    EXPECT_EQ(backBuffer->UnlockRect(), D3DERR_INVALIDCALL);
    backBuffer->Release();
}

}  // namespace
