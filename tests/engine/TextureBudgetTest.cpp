// All textures together are bounded, not each one alone: 28 tile faces of
// 4096x4096, each within its own bound, took 2.2 GB. Past the budget a
// texture is not made, with one line naming its picture, and what a freed
// texture held counts no longer.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RendererTestRig.h"
#include "EngineTesting.h"
#include "SceneTestFiles.h"
#include "CraftedDeflate.h"

namespace {

struct TextureSize {
    int width, height, bytesPerTexel;
    bool mipChain;
    uint64_t bytes;
};

// Level sizes summed by hand: 256 with a chain has 9 levels, 256x128 has 8
// down to 2x1, a 16-bit texel takes two bytes, an empty texture nothing.
const TextureSize kTextureSizes[] = {
    {256, 256, 4, false, 262144},
    {256, 256, 4, true, 4 * (65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1)},
    {256, 128, 4, true, 4 * (32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 2)},
    {16, 16, 2, false, 512},
    {12, 12, 4, true, 4 * (144 + 36 + 9)},
    {0, 16, 4, false, 0},
    {4096, 4096, 4, false, uint64_t(64) << 20},
};

TEST(TextureBytes, EveryLevelOfTheMipChainCounts) {
    for (const TextureSize& t : kTextureSizes) {
        EXPECT_EQ(TextureBytes(t.width, t.height, t.bytesPerTexel, t.mipChain), t.bytes)
            << t.width << "x" << t.height << " " << t.bytesPerTexel << (t.mipChain ? " with chain" : "");
    }
}

constexpr int kSide = 64;
constexpr uint64_t kSideBytes = uint64_t(kSide) * kSide * 4;

class TextureBudgetTest : public RecordedEngine {
protected:
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kSideBytes, 77);

    TextureId Create(const char* name, int flags = 0) {
        return engine.textures->CreateTexture(kSide, kSide, pixels.data(), kSide, kSide, flags, name);
    }
};

TEST_F(TextureBudgetTest, ATexturePastTheBudgetIsNotMadeAndItsPictureIsNamed) {
    EXPECT_EQ(TextureBudget(engine.textures), kTextureMemoryBudget);
    SetTextureBudget(engine.textures, 3 * kSideBytes);
    ASSERT_EQ(Create("data/gfx/3d/0-0.png"), 0);
    ASSERT_EQ(Create("data/gfx/3d/0-1.png"), 1);
    ASSERT_EQ(Create("data/gfx/3d/0-2.png"), 2);
    EXPECT_EQ(engine.textures->residentBytes, 3 * kSideBytes);
    const size_t made = rec.log.CountMethod("CreateTexture");

    testing::internal::CaptureStderr();
    EXPECT_EQ(Create("data/gfx/3d/0-3.png"), -1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.rfind("data/gfx/3d/0-3.png : 64x64 texture, past the texture memory budget", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(rec.log.CountMethod("CreateTexture"), made) << "nothing is asked of the device";
    EXPECT_EQ(engine.textures->count, 3);
    EXPECT_EQ(engine.textures->residentBytes, 3 * kSideBytes);

    // A freed texture gives its bytes back: the refused one now fits, in the
    // freed slot, and a mip chain counts its levels too.
    engine.FreeTexture(1);
    EXPECT_EQ(engine.textures->residentBytes, 2 * kSideBytes);
    EXPECT_EQ(Create("data/gfx/3d/0-3.png"), 1);
    engine.FreeTexture(2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Create("with a chain", kTextureMipChain), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("with a chain : 64x64 texture"), std::string::npos);

    engine.textures->FreeGroup();
    EXPECT_EQ(engine.textures->residentBytes, 0u);
    SetTextureBudget(engine.textures, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Create(nullptr), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("texture : 64x64 texture, past", 0), 0u);
}

TEST_F(TextureBudgetTest, ClearingTheStoreGivesItsBytesBack) {
    SetTextureBudget(engine.textures, kSideBytes);
    ASSERT_EQ(Create("a"), 0);
    engine.textures->Clear();  // without FreeGroup first
    EXPECT_EQ(engine.textures->residentBytes, 0u);
    EXPECT_EQ(Create("b"), 0);
}

// Pictures loaded one after another, as the board loads its 28 faces: the
// one that passes the budget is refused the way a missing one is, by -1,
// with the budget's line in place of "Texture not found".
TEST_F(TextureBudgetTest, PicturesLoadedUntilTheBudgetPassesStopAtTheOneThatPasses) {
    scenefiles::MakeModelFolder();
    engine.SetState(EngineState::TextureOptions, TextureOptionsValue::MipChainOn);
    SetTextureBudget(engine.textures, 5 * TextureBytes(32, 32, 4, true));
    std::vector<TextureId> ids;
    std::string errors;
    for (int face = 0; face < 8; ++face) {
        const std::string path = "data/gfx/3d/budget" + std::to_string(face) + ".bmp";
        ASSERT_TRUE(scenefiles::WritePicture(path, 32, 32, 10, Uint8(face), 10));
        testing::internal::CaptureStderr();
        ids.push_back(LoadTexture(&engine, path.c_str()));
        errors += testing::internal::GetCapturedStderr();
    }
    const std::vector<TextureId> expected = {0, 1, 2, 3, 4, -1, -1, -1};
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(errors.rfind("data/gfx/3d/budget5.bmp : 32x32 texture, past the texture memory budget", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 3) << errors;
    EXPECT_EQ(errors.find("Texture not found"), std::string::npos) << errors;
    EXPECT_EQ(engine.textures->residentBytes, TextureBudget(engine.textures));
}

// Four 4096x4096 faces whose image data ran past their rows were each
// decoded for 28 s, and the fourth refused by the budget only after its
// decode. The size the picture declares is asked of the budget before any
// of the decode's work: a picture past the budget is not decoded, so a
// picture whose image data is damaged gets the budget's line alone, where
// a decode would have named the damage; within the budget the decode runs
// and names it.
TEST_F(TextureBudgetTest, APicturePastTheBudgetIsRefusedBeforeItsDecode) {
    scenefiles::MakeModelFolder();
    engine.SetState(EngineState::TextureOptions, TextureOptionsValue::MipChainOff);
    SetTextureBudget(engine.textures, TextureBytes(64, 64, 4, false) + TextureBytes(32, 32, 4, false));
    const std::string fits = "data/gfx/3d/fits.bmp";
    ASSERT_TRUE(scenefiles::WritePicture(fits, 64, 64, 10, 20, 30));
    ASSERT_EQ(LoadTexture(&engine, fits.c_str()), 0);
    const std::string damaged = "data/gfx/3d/past.png";
    {
        // A zlib header of no method: any decode stops at its first byte.
        const std::string bytes = crafted::Png(64, 64, 2, crafted::Bytes{0, 0, 0, 0});
        std::FILE* file = std::fopen(damaged.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadTexture(&engine, damaged.c_str()), -1);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.rfind(damaged + " : 64x64 texture, past the texture memory budget", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    SetTextureBudget(engine.textures, 2 * TextureBudget(engine.textures));
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadTexture(&engine, damaged.c_str()), -1);
    errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find(damaged + " : 64x64 PNG whose image data"), std::string::npos) << errors;
}

}  // namespace
