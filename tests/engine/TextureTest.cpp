// Textures by id against the recording device: slots, binding with the
// entry's addressing and mip filter, ids that name no texture, the
// per-texture material, the upload's resampling, formats and mip chain, and
// pictures loaded from files.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "RendererTestRig.h"
#include "SceneTestFiles.h"

namespace {

// A size x size RGBA picture whose texel (x, y) reads (x, y, x + y, 255 - x).
std::vector<uint8_t> Gradient(int size) {
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &pixels[(size_t(y) * size + x) * 4];
            // The casts keep the low eight bits, so a picture wider than 256 repeats its values:
            // at x = 300 the first channel reads 44. Tests that compare large textures must wrap
            // their expected values the same way.
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x + y), p[3] = uint8_t(255 - x);
        }
    }
    return pixels;
}

class TextureTest : public RecordedEngine {
protected:
    // Padded is static because it runs before the base class is constructed, when no member of
    // this fixture exists yet.
    TextureTest() : RecordedEngine(Padded()) {}

    // Rows padded past their pixels, so an upload that ignores the pitch shows.
    static RecordingProfile Padded() {
        RecordingProfile profile = RecordingProfile::Capable();
        profile.pitchPadding = 12;
        return profile;
    }

    // The texture is as large as its source, so only the cap on texture size can cause resampling
    // here. The pixels die when this returns, so every texel read later must come from the copy
    // the upload made.
    TextureId Create(int size, int flags = 0) {
        const std::vector<uint8_t> pixels = Gradient(size);
        return engine.CreateTexture(size, pixels.data(), size, flags);
    }

    // Null means that the id has no entry. An entry whose texture the device refused also exists,
    // with a null texture inside, so that case is checked through Lookup instead.
    RecordingTexture* TextureOf(TextureId id) {
        TextureEntry* entry = engine.textures->Lookup(id);
        return entry ? Recorded(entry->texture) : nullptr;
    }

    // Holds only calls logged since the mark, in order. Comparing the whole list therefore also
    // catches a repeated, extra or reordered call.
    std::vector<std::string> SamplerCalls(size_t mark) { return rec.log.TextsOf("SetSamplerState", mark); }
};

}  // namespace

TEST_F(TextureTest, SlotsAreTakenLowestFirstAndFreedOnce) {
    EXPECT_EQ(Create(4), 0);
    EXPECT_EQ(Create(4), 1);
    engine.FreeTexture(0);
    // The second free finds an empty slot and must not lower the count again: two textures less
    // one leaves 1, where counting both frees would leave 0.
    engine.FreeTexture(0);
    EXPECT_EQ(engine.textures->count, 1);
    EXPECT_EQ(Create(4), 0);
    for (int i = 2; i < 6; ++i) EXPECT_EQ(Create(4), i);
    // Slots 0 to 5 are now taken, so the next texture must fill the hole at 3 rather than go on to
    // 6.
    engine.FreeTexture(3);
    EXPECT_EQ(Create(4), 3);
    // Ids outside the table free nothing.
    for (TextureId id : {-1, -555, 2048, 100000, -11}) engine.FreeTexture(id);
    EXPECT_EQ(engine.textures->count, 6);
    engine.textures->FreeGroup();
    EXPECT_EQ(engine.textures->count, 0);
    // FreeGroup empties the slots but leaves the table itself in place, so it can still be indexed
    // here. This has to come before Clear.
    for (int slot = 0; slot < kTextureSlots; ++slot) ASSERT_EQ(engine.textures->slots[slot], nullptr);
    engine.textures->Clear();
    EXPECT_EQ(engine.textures->head, nullptr);
}

TEST_F(TextureTest, TheTableRefusesTexture2049) {
    const uint8_t pixel[4] = {1, 2, 3, 4};
    for (int i = 0; i < kTextureSlots; ++i) {
        ASSERT_EQ(engine.textures->CreateTexture(1, 1, pixel, 1, 1, 0), i);
    }
    EXPECT_EQ(engine.textures->CreateTexture(1, 1, pixel, 1, 1, 0), -1);
    EXPECT_EQ(engine.textures->count, kTextureSlots);
    // With the table full, 700 is the only hole, so the next id must be exactly that one. It also
    // shows that a refusal does not outlast the full table.
    engine.FreeTexture(700);
    EXPECT_EQ(engine.textures->CreateTexture(1, 1, pixel, 1, 1, 0), 700);
}

TEST_F(TextureTest, BindingFollowsTheEntrysAddressingAndMipFilter) {
    engine.SetState(EngineState::TextureOptions, TextureOptionsValue::ClampOff);
    engine.SetState(EngineState::TextureOptions, TextureOptionsValue::MipChainOff);
    const TextureId plain = Create(8);
    // The options change after the first texture is made and before it is bound. It must still
    // bind with wrapping and no mip filter, which shows that an entry keeps the options in force
    // at its creation.
    engine.SetState(EngineState::TextureOptions, TextureOptionsValue::ClampOn);
    engine.SetState(EngineState::TextureOptions, TextureOptionsValue::MipChainOn);
    const TextureId clampedMipped = Create(8);

    size_t mark = rec.log.Mark();
    engine.BindTexture(plain);
    EXPECT_EQ(Recorded()->BoundTexture(0), engine.textures->Lookup(plain)->texture);
    EXPECT_EQ(SamplerCalls(mark), (std::vector<std::string>{SamplerStateCall(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP),
                                                            SamplerStateCall(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP),
                                                            SamplerStateCall(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE)}));
    EXPECT_EQ(engine.boundTexture[0], plain);

    mark = rec.log.Mark();
    engine.BindTexture(clampedMipped);
    EXPECT_EQ(SamplerCalls(mark), (std::vector<std::string>{SamplerStateCall(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP),
                                                            SamplerStateCall(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP),
                                                            SamplerStateCall(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR)}));
    // Sides 8, 4, 2 and 1 make four levels.
    EXPECT_EQ(TextureOf(clampedMipped)->GetLevelCount(), 4u);

    engine.SetState(EngineState::MipFilter, StateValue::Disable);  // "PC" off
    mark = rec.log.Mark();
    // The filter state is read at binding, unlike the entry's own options: a texture that has a
    // chain still gets no mip filter while the state is disabled. Stage 1 must address its own
    // sampler and its own bound id.
    engine.BindTextureStage1(clampedMipped);
    EXPECT_EQ(Recorded()->BoundTexture(1), engine.textures->Lookup(clampedMipped)->texture);
    EXPECT_EQ(rec.log.Count(SamplerStateCall(1, D3DSAMP_MIPFILTER, D3DTEXF_NONE), mark), 1u);
    EXPECT_EQ(engine.boundTexture[1], clampedMipped);
}

TEST_F(TextureTest, IdsWithoutATextureBindNothingAndLeaveTheSamplers) {
    const TextureId live = Create(4);
    const TextureId freed = Create(4);
    engine.FreeTexture(freed);
    for (TextureId id : {freed, 7, kNoTextureBound, 2048, 99999, -11, -1000}) {
        // A live texture is bound first so that the null expected below comes from binding the bad
        // id, not from a stage that was already empty. The mark follows it, which leaves its
        // sampler calls out of the count.
        engine.BindTexture(live);
        const size_t mark = rec.log.Mark();
        engine.BindTexture(id);
        EXPECT_EQ(Recorded()->BoundTexture(0), nullptr) << id;
        EXPECT_TRUE(SamplerCalls(mark).empty()) << id;
        // The engine records the id it was asked for, even though the device got no texture.
        EXPECT_EQ(engine.boundTexture[0], id);
        EXPECT_EQ(engine.GetTextureMaterial(id), nullptr) << id;
    }
    // Render target 0 without render targets built: no texture, but the
    // target's sampler set-up.
    const size_t mark = rec.log.Mark();
    engine.BindTexture(-1);
    EXPECT_EQ(Recorded()->BoundTexture(0), nullptr);
    EXPECT_EQ(SamplerCalls(mark), (std::vector<std::string>{SamplerStateCall(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP),
                                                            SamplerStateCall(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP),
                                                            SamplerStateCall(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE),
                                                            SamplerStateCall(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR),
                                                            SamplerStateCall(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR)}));
}

TEST_F(TextureTest, MaterialIsMadeOnFirstRequestAndDiesWithItsTexture) {
    const TextureId id = Create(4);
    TextureMaterial* material = engine.GetTextureMaterial(id);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(engine.GetTextureMaterial(id), material);
    EXPECT_EQ(material->power, 20);
    EXPECT_EQ(material->ambient[0], 1.0f);
    EXPECT_EQ(material->specular[3], 1.0f);
    TextureMaterial::SetDiffuse(material, 0.5f, 0.25f, 0.125f, 1.0f);
    TextureMaterial::SetPower(material, 7);
    EXPECT_EQ(material->diffuse[1], 0.25f);

    engine.FreeTexture(id);
    // The freed slot is the lowest one, so the new texture gets the same id. Its material must
    // show the defaults again, not the 0.25 and 7 set above. The pointers are not compared,
    // because an allocator may hand out the same address twice.
    EXPECT_EQ(Create(4), id);
    TextureMaterial* fresh = engine.GetTextureMaterial(id);
    EXPECT_EQ(fresh->diffuse[1], 1.0f);
    EXPECT_EQ(fresh->power, 20);

    // The setters on a lookup that found nothing do nothing.
    TextureMaterial::SetAmbient(nullptr, 1, 1, 1, 1);
    TextureMaterial::SetDiffuse(nullptr, 1, 1, 1, 1);
    TextureMaterial::SetSpecular(nullptr, 1, 1, 1, 1);
    TextureMaterial::SetPower(nullptr, 3);
}

TEST_F(TextureTest, SizeIsCappedAndTheSourceResampledByNearestTexel) {
    *engine.VarSlot("D") = 256;
    engine.SetState(EngineState::TextureOptions, TextureOptionsValue::MipChainOff);
    // With "D" at 256, the 512 asked for becomes 256, so texel (3, 5) is taken from source texel
    // (6, 10).
    const TextureId thinned = Create(512);
    RecordingTexture* texture = TextureOf(thinned);
    D3DSURFACE_DESC desc = {};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 256u);
    EXPECT_EQ(desc.Height, 256u);
    EXPECT_EQ(texture->Format(), D3DFMT_X8R8G8B8);
    EXPECT_EQ(texture->Pool(), D3DPOOL_MANAGED);
    // Every second source column and row; A8R8G8B8 order A, R, G, B.
    EXPECT_EQ(Texel(thinned, 0, 3, 5), uint32_t(255 - 6) << 24 | 6u << 16 | 10u << 8 | 16u);

    // A smaller source repeats its texels.
    const std::vector<uint8_t> small = Gradient(2);
    const TextureId repeated = engine.textures->CreateTexture(4, 4, small.data(), 2, 2, kTextureAlpha);
    EXPECT_EQ(TextureOf(repeated)->Format(), D3DFMT_A8R8G8B8);
    // Going from 2 to 4 halves each coordinate, rounding down: (3, 2) and (2, 3) both come from
    // source texel (1, 1), which reads 1, 1, 2, 254.
    EXPECT_EQ(Texel(repeated, 0, 3, 2), Texel(repeated, 0, 2, 3));
    EXPECT_EQ(Texel(repeated, 0, 3, 3), uint32_t(254) << 24 | 1u << 16 | 1u << 8 | 2u);
}

// Each level locked whole made the device hold a copy of it beside its
// texture: 64 MB more at 4096x4096. A level is written in bands of rows of at
// most 1 MB, top to bottom, each locked once, and the texels on either side
// of a band's edge are the picture's.
TEST_F(TextureTest, ALargeTextureIsWrittenABandOfRowsAtATime) {
    constexpr int kSide = 1024;
    // A row of level 0 is 1024 * 4 = 4096 bytes, so a band holds at most 256 rows and that level
    // needs at least four. Level 1, at 512x512, is exactly 1 MB and fits in one.
    constexpr long long kBandBytes = 1 << 20;
    *engine.VarSlot("D") = kSide;
    engine.SetState(EngineState::TextureOptions, TextureOptionsValue::MipChainOn);
    const size_t mark = rec.log.Mark();
    const TextureId id = Create(kSide, kTextureAlpha);
    ASSERT_NE(TextureOf(id), nullptr);
    // For each level, the row at which its next band must start. Requiring each top to equal the
    // bottom before it rules out both gaps and rows locked twice.
    std::vector<int> nextRow(TextureOf(id)->GetLevelCount(), 0);
    for (const std::string& call : rec.log.TextsOf("LockRect", mark)) {
        int level = -1, left = 0, top = 0, right = 0, bottom = 0;
        // The pattern skips the text before the bracket, then reads the level and the rectangle's
        // four edges. A call logged without a rectangle yields fewer than five values and fails
        // here.
        ASSERT_EQ(std::sscanf(call.c_str(), "%*[^(](%d, {%d %d %d %d}", &level, &left, &top, &right, &bottom), 5)
            << "a whole level locked: " << call;
        ASSERT_TRUE(level >= 0 && level < int(nextRow.size())) << call;
        const int side = kSide >> level;
        EXPECT_EQ(left, 0) << call;
        EXPECT_EQ(right, side) << call;
        EXPECT_EQ(top, nextRow[level]) << call;
        EXPECT_LE((long long)(bottom - top) * side * 4, kBandBytes) << call;
        nextRow[level] = bottom;
    }
    // The loop above sees only the locks that were made. This catches a level that was never
    // locked or whose last rows were left out.
    for (size_t level = 0; level < nextRow.size(); ++level) EXPECT_EQ(nextRow[level], kSide >> level) << level;
    // Rows 255 and 256 lie on either side of the edge between two full bands, and 0 and 1023 are
    // the ends. Both middle rows use x = 85, but their second channel reads 255 and then 0, so a
    // row written to the wrong place shows.
    for (int y : {0, 255, 256, 1023}) {
        const int x = y / 3;
        EXPECT_EQ(Texel(id, 0, x, y), uint32_t(uint8_t(255 - x)) << 24 | uint32_t(uint8_t(x)) << 16 |
                                          uint32_t(uint8_t(y)) << 8 | uint8_t(x + y))
            << x << "," << y;
    }
}

TEST_F(TextureTest, MipChainHalvesEachLevelFromTheOneAbove) {
    const std::vector<uint8_t> source = Gradient(16);
    const TextureId id = engine.textures->CreateTexture(16, 16, source.data(), 16, 16, kTextureMipChain);
    EXPECT_EQ(TextureOf(id)->GetLevelCount(), 5u);
    // Level 1 texel (i, j): (4 centre + left + right + above + below) >> 3 of
    // level 0, the centre standing in for missing left and upper neighbours.
    auto channel = [](int x, int y, int c) {
        const int values[4] = {x, y, x + y, 255 - x};
        return values[c];
    };
    for (int j = 0; j < 8; ++j) {
        for (int i = 0; i < 8; ++i) {
            // The right and lower neighbours need no substitute: the largest x is 14, so x + 1 is
            // at most 15, still inside the picture.
            const int x = 2 * i, y = 2 * j;
            uint8_t expected[4];
            for (int c = 0; c < 4; ++c) {
                const int centre = channel(x, y, c);
                const int left = i == 0 ? centre : channel(x - 1, y, c);
                const int above = j == 0 ? centre : channel(x, y - 1, c);
                // The shift rounds down. For the fourth channel at (0, 0) the sum is 4 * 255 + 255
                // + 254 + 255 + 255 = 2039, which gives 254.
                expected[c] = uint8_t((4 * centre + left + channel(x + 1, y, c) + above + channel(x, y + 1, c)) >> 3);
            }
            const uint32_t texel =
                uint32_t(expected[3]) << 24 | uint32_t(expected[0]) << 16 | uint32_t(expected[1]) << 8 | expected[2];
            ASSERT_EQ(Texel(id, 1, i, j), texel) << i << "," << j;
        }
    }

    struct LevelCase {
        int width, height, levels;
    };
    // Halving stops once either side is odd: 12x12 goes to 6x6 and 3x3 and ends there, 256x128
    // ends at 2x1, and 8x1 cannot be halved at all.
    for (const LevelCase& c : {LevelCase{256, 256, 9}, LevelCase{256, 128, 8}, LevelCase{12, 12, 3}, LevelCase{1, 1, 1},
                               LevelCase{8, 1, 1}}) {
        EXPECT_EQ(MipLevelCount(c.width, c.height, true), c.levels) << c.width << "x" << c.height;
        const TextureId made =
            engine.textures->CreateTexture(c.width, c.height, source.data(), 16, 16, kTextureMipChain);
        EXPECT_EQ(TextureOf(made)->GetLevelCount(), UINT(c.levels)) << c.width << "x" << c.height;
    }
    EXPECT_EQ(HalveImage(source.data(), 1, 16), nullptr);
}

TEST_F(TextureTest, FormatsAreTriedInOrderAndARefusedTextureKeepsItsSlot) {
    // One queued failure hits only the first attempt. An opaque texture then falls back to the
    // format with alpha, and both attempts are in the log.
    rec.Results().Queue("CreateTexture", D3DERR_INVALIDCALL);
    const TextureId opaque = Create(4);
    EXPECT_EQ(TextureOf(opaque)->Format(), D3DFMT_A8R8G8B8);
    EXPECT_EQ(rec.log.CountMethod("CreateTexture"), 2u);

    // Again only one failure is queued, so a second attempt would have succeeded. The null texture
    // below shows that a texture with alpha has no other format to fall back on. The id is still
    // 1, not -1.
    rec.Results().Queue("CreateTexture", D3DERR_INVALIDCALL);
    const TextureId refused = Create(4, kTextureAlpha);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(engine.textures->Lookup(refused)->texture, nullptr);
    engine.BindTexture(refused);
    EXPECT_EQ(Recorded()->BoundTexture(0), nullptr);

    // The 16-bit upload, chosen by "T32" 0, packs and dithers.
    *engine.VarSlot("T32") = 0;
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    for (int i = 0; i < 16; ++i) pixels[i * 4] = 13, pixels[i * 4 + 1] = 2;
    const TextureId packed = engine.textures->CreateTexture(4, 4, pixels.data(), 4, 4, kTextureDither);
    EXPECT_EQ(TextureOf(packed)->Format(), D3DFMT_R5G6B5);
    RecordingSurface* surface = TextureOf(packed)->Level(0);
    D3DLOCKED_RECT rect = {};
    surface->LockRect(&rect, nullptr, D3DLOCK_READONLY);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            uint16_t texel;
            // Rows are stepped by the locked pitch, since the profile pads each one by 12 bytes
            // beyond its 8 bytes of texels.
            std::memcpy(&texel, static_cast<uint8_t*>(rect.pBits) + y * rect.Pitch + x * 2, 2);
            EXPECT_EQ(texel >> 11, 2) << x << "," << y;  // red 13 becomes 16
            // The ranks are 0, 3 in the upper row and 2, 1 in the lower, so green is raised only
            // on the diagonal (0, 0) and (1, 1). There 4 >> 2 gives 1 in the six-bit field, while
            // an unraised 2 gives 0.
            const int rank = (y == 0) ? (x == 0 ? 0 : 3) : (x == 0 ? 2 : 1);
            EXPECT_EQ((texel >> 5) & 63, rank < 2 ? 1 : 0) << x << "," << y;  // green 2 becomes 4 at ranks 0, 1
        }
    }
    surface->UnlockRect();
}

TEST_F(TextureTest, PicturesAreCopiedRowByRowAtTheirPitch) {
    scenefiles::MakeModelFolder();
    // 3 pixels of 3 bytes: rows padded to 12 bytes. 5 wide and 2 tall: the
    // square of its width reaches past its rows.
    SDL_Surface* picture = SDL_CreateRGBSurface(SDL_SWSURFACE, 5, 2, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    ASSERT_NE(picture, nullptr);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x) {
            SDL_Rect at = {Sint16(x), Sint16(y), 1, 1};
            SDL_FillRect(picture, &at, SDL_MapRGB(picture->format, Uint8(40 * x), Uint8(100 + y), 7));
        }
    }
    ASSERT_EQ(SDL_SaveBMP(picture, "data/gfx/3d/wide.bmp"), 0);
    SDL_FreeSurface(picture);

    engine.SetState(EngineState::TextureOptions, TextureOptionsValue::MipChainOff);
    const TextureId wide = LoadTexture(&engine, "data/gfx/3d/wide.bmp");
    ASSERT_GE(wide, 0);
    EXPECT_EQ(TextureOf(wide)->Format(), D3DFMT_X8R8G8B8);
    EXPECT_EQ(engine.textures->Lookup(wide)->clamp, 0);
    // The surface keeps the bytes in its own order (B, G, R for this BMP),
    // which the texture takes as R, G, B.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x) {
            // The top byte is masked off because this format does not define it. Pixel (2, 1) was
            // drawn as 80, 101, 7 and must read 0x076550.
            EXPECT_EQ(Texel(wide, 0, x, y) & 0xFFFFFF, 7u << 16 | uint32_t(100 + y) << 8 | uint32_t(40 * x))
                << x << "," << y;
        }
    }
    // The texture is 5x5 but the picture has two rows, so rows 2 to 4 must be black rather than
    // whatever lies in memory after the surface.
    for (int y = 2; y < 5; ++y) EXPECT_EQ(Texel(wide, 0, 4, y) & 0xFFFFFF, 0u);

    ASSERT_TRUE(scenefiles::WritePicture("data/gfx/3d/padded.bmp", 3, 3, 9, 99, 9));
    EXPECT_EQ(Texel(LoadTexture(&engine, "data/gfx/3d/padded.bmp"), 0, 2, 2) & 0xFFFFFF, 9u << 16 | 99u << 8 | 9u);

    // A 32-bit picture keeps its alpha: an uncompressed true-colour TGA,
    // rows from the top, pixels stored B, G, R, A.
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28};
    // Each pixel has its own alpha, 40 to 43. Texel (1, 1) must have 43; reading the rows from the
    // bottom would give 41.
    const uint8_t bgra[16] = {10, 20, 30, 40, 11, 21, 31, 41, 12, 22, 32, 42, 13, 23, 33, 43};
    std::FILE* tga = std::fopen("data/gfx/3d/alpha.tga", "wb");
    ASSERT_NE(tga, nullptr);
    std::fwrite(header, 1, sizeof header, tga);
    std::fwrite(bgra, 1, sizeof bgra, tga);
    // Closing flushes the buffered bytes, so the file is complete before it is loaded.
    std::fclose(tga);
    const TextureId withAlpha = LoadTexture(&engine, "data/gfx/3d/alpha.tga");
    ASSERT_GE(withAlpha, 0);
    EXPECT_EQ(TextureOf(withAlpha)->Format(), D3DFMT_A8R8G8B8);
    EXPECT_EQ(Texel(withAlpha, 0, 1, 1) >> 24, 43u);

    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadTexture(&engine, "data/gfx/3d/nothing.bmp"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Texture not found : data/gfx/3d/nothing.bmp\n");
}

TEST_F(TextureTest, FreeLightmapsEmptiesTheLightmapStore) {
    const uint8_t pixel[4] = {1, 2, 3, 4};
    engine.lightmaps->CreateTexture(1, 1, pixel, 1, 1, 0);
    engine.lightmaps->CreateTexture(1, 1, pixel, 1, 1, 0);
    // The buffer is handed over to the engine: the test never frees it, and FreeLightmaps must
    // leave the pointer null.
    engine.textureBuffers[5] = static_cast<unsigned char*>(std::malloc(8));
    engine.FreeLightmaps();
    EXPECT_EQ(engine.lightmaps->count, 0);
    EXPECT_EQ(engine.lightmaps->slots, nullptr);
    EXPECT_EQ(engine.textureBuffers[5], nullptr);
    // The slot table is gone by now, so creating a texture has to build it again, and numbering
    // restarts at 0.
    EXPECT_EQ(engine.lightmaps->CreateTexture(1, 1, pixel, 1, 1, 0), 0);
}
