// A font whose glyphs are damaged still opens in SDL_ttf, and every string
// drawn with it came out blank without a word. Such a font is not opened:
// one line names it and says why, however many sizes are asked of it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "DamagedTrueType.h"
#include "FilesTesting.h"
#include "Font.h"
#include "MenuTestSupport.h"
#include "OwnTempFolder.h"

namespace {

using damagedtruetype::Damage;

struct DamagedFont {
    const char* name;
    Damage damage;
    const char* why;  // the line's reason holds this
};

void PrintTo(const DamagedFont& c, std::ostream* out) { *out << c.name; }

std::string FixtureBytes() {
    std::ifstream in(menutest::FixtureFont(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Opens the font at the script's caption and label sizes; the results.
std::pair<int, int> OpenAtTwoSizes(const std::string& path) {
    Font captions, labels;
    captions.Init(nullptr);
    labels.Init(nullptr);
    return {captions.Open(path.c_str(), 22), labels.Open(path.c_str(), 18)};
}

class FontDamaged : public testing::TestWithParam<DamagedFont> {
protected:
    void SetUp() override {
        ASSERT_EQ(Font::InitTtf(), 1);
        ForgetFileReports();
    }
    void TearDown() override { Font::QuitTtf(); }
};

TEST_P(FontDamaged, IsNotOpenedAndIsNamedInOneLine) {
    const DamagedFont& c = GetParam();
    const std::string bytes = FixtureBytes();
    ASSERT_GT(bytes.size(), 100000u);
    const std::string path = (owntemp::TestFolder() / "vagron.ttf").string();
    std::ofstream(path, std::ios::binary) << damagedtruetype::Damaged(bytes, c.damage);

    testing::internal::CaptureStderr();
    const std::pair<int, int> opened = OpenAtTwoSizes(path);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(opened, std::make_pair(0, 0));
    const std::string line = path + " : ";
    ASSERT_EQ(errors.compare(0, line.size(), line), 0) << errors;
    EXPECT_NE(errors.find(c.why), std::string::npos) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
    EXPECT_NE(errors.find(": the font is not used\n"), std::string::npos) << errors;
}

const DamagedFont kDamagedFonts[] = {
    // FreeType loads a glyph whose location lies past the table as empty.
    {"LocationsPastTheGlyphTable", Damage::LocaPastGlyf, "none of the 94 glyphs tried draws anything"},
    // It reads a glyph whose end lies before its start up to the table's
    // end: from the middle of another outline, which most often fails.
    {"LocationsInReverseOrder", Damage::LocaReversed, " of the 94 glyphs tried fail to load"},
    {"ContourEndsPastTheTable", Damage::ContourEndsPastTable, "94 of the 94 glyphs tried fail to load"},
    {"ManyContours", Damage::ManyContours, "94 of the 94 glyphs tried fail to load"},
    {"CompositesNamingThemselves", Damage::CompositeNamingItself, "94 of the 94 glyphs tried fail to load"},
    {"NoCharacterMapped", Damage::NoCharacterMap, "it maps no character"},
};

INSTANTIATE_TEST_SUITE_P(Fonts, FontDamaged, testing::ValuesIn(kDamagedFonts),
                         [](const testing::TestParamInfo<DamagedFont>& info) { return info.param.name; });

TEST(FontUndamaged, OpensWithoutALine) {
    ASSERT_EQ(Font::InitTtf(), 1);
    ForgetFileReports();
    testing::internal::CaptureStderr();
    const std::pair<int, int> opened = OpenAtTwoSizes(menutest::FixtureFont());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(opened, std::make_pair(1, 1));
    Font::QuitTtf();
}

}  // namespace
