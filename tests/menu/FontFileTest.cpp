// Font files are read once and shared by every size open on them: 64
// loadFont calls on one 16 MiB font took 1.1 GB, each font holding its own
// copy. The files open at once are bounded together, with one line naming
// the font that would pass the bound.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Font.h"
#include "MenuTestSupport.h"

namespace {

class FontFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Font::InitTtf(), 1); }
    void TearDown() override {
        fonts.clear();
        for (const std::string& file : files) std::remove(file.c_str());
        Font::QuitTtf();
    }

    // A copy of the fixture font padded with zeros to `size` bytes (sparse on
    // disk; the tables it names all lie in the copied part).
    std::string PaddedFont(const std::string& stem, off_t size) {
        const std::string path = menutest::PrivateFile(stem) + ".ttf";
        std::filesystem::copy_file(menutest::FixtureFont(), path, std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(truncate(path.c_str(), size), 0);
        files.push_back(path);
        return path;
    }

    Font* Open(const std::string& path, int size) {
        fonts.push_back(std::make_unique<Font>());
        Font* font = fonts.back().get();
        font->Init(nullptr);
        return font->Open(path.c_str(), size) == 1 ? font : nullptr;
    }

    std::vector<std::unique_ptr<Font>> fonts;
    std::vector<std::string> files;
};

TEST_F(FontFileTest, SixtyFourSizesOfOneFileShareOneCopyWhateverItsSpelling) {
    const std::string path = PaddedFont("shared", off_t(16) << 20);
    const std::string link = menutest::PrivateFile("shared-link") + ".ttf";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    files.push_back(link);

    Font* first = Open(path, 10);
    ASSERT_NE(first, nullptr);
    const std::string* bytes = first->fontBytes.get();
    ASSERT_EQ(bytes->size(), size_t(16) << 20);
    for (int i = 1; i < 64; ++i) {
        const std::string spelling = i % 3 == 0 ? link : i % 3 == 1 ? "./" + path : path;
        Font* font = Open(spelling, 10 + i);
        ASSERT_NE(font, nullptr) << i;
        EXPECT_EQ(font->fontBytes.get(), bytes) << spelling;
    }
    EXPECT_EQ(first->fontBytes.use_count(), 64);
    EXPECT_GT(first->RenderUtf8("Play", -1), -1) << "a shared copy still draws";

    // Closing gives the bytes up with the last font that reads them.
    for (size_t i = 1; i < fonts.size(); ++i) fonts[i]->Close();
    EXPECT_EQ(first->fontBytes.use_count(), 1);
    first->Close();
    EXPECT_EQ(first->fontBytes, nullptr);
}

TEST_F(FontFileTest, TheFontThatPassesTheBudgetIsNamedAndNotOpened) {
    // Three distinct files of 48 MiB: two fit the 128 MiB budget, the third
    // does not; further sizes of an open file cost nothing.
    const off_t size = off_t(48) << 20;
    const std::string a = PaddedFont("budget-a", size);
    const std::string b = PaddedFont("budget-b", size);
    const std::string c = PaddedFont("budget-c", size);
    Font* fontA = Open(a, 12);
    ASSERT_NE(fontA, nullptr);
    ASSERT_NE(Open(b, 12), nullptr);
    ASSERT_NE(Open(a, 30), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Open(c, 12), nullptr);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors,
              c + " : font of 50331648 bytes, past the font memory budget of 128 MB (96 MB in use): not loaded\n");
    EXPECT_EQ(fonts.back()->ttfFont, nullptr);

    // With both sizes of the first file closed, its bytes no longer count.
    fontA->Close();
    fonts[2]->Close();
    testing::internal::CaptureStderr();
    EXPECT_NE(Open(c, 12), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
