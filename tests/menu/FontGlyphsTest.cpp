// Strings drawn glyph by glyph: shipped strings keep the width, baseline and
// pixels SDL_ttf's own string renderer gives them; lines of combining marks,
// which that renderer writes outside its surface for, are drawn inside ours;
// a font size whose line no page holds is brought down with one line; and a
// string no page holds is said once and never drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Font.h"
#include "FontAtlas.h"
#include "MenuTestSupport.h"

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

Uint8 Alpha(const SDL_Surface* s, int x, int y) {
    const Uint32 pixel = *reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4);
    return static_cast<Uint8>((pixel & s->format->Amask) >> s->format->Ashift);
}

int InkedPixels(const SDL_Surface* s) {
    int inked = 0;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) inked += Alpha(s, x, y) > 0;
    return inked;
}

class FontGlyphs : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Font::InitTtf(), 1); }
    void TearDown() override { Font::QuitTtf(); }
};

struct Shipped {
    const char16_t* text;
    int size;
    int style;
};

// Menu captions, help and credit lines, digits and French accents at the
// sizes the script and the pages use, with kerned pairs (AV, Ta) among them.
const Shipped kShipped[] = {
    {u"Play", 22, 0},
    {u"Options", 22, 0},
    {u"Credits", 18, 0},
    {u"One player", 17, 0},
    {u"Games are not saved: there is none to load.", 17, 0},
    {u"R\u00e9solution de l'\u00e9cran", 18, 0},
    {u"AVATAR Tea WAVY", 22, 0},
    {u"0123456789:", 24, 0},
    {u"Sauvegarder la partie", 14, 0},
    {u"Underlined words", 22, TTF_STYLE_UNDERLINE},
};

TEST_F(FontGlyphs, ShippedStringsKeepSdlTtfsWidthBaselineAndPixels) {
    for (const Shipped& c : kShipped) {
        const std::string what = std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        Font font;
        ASSERT_EQ(font.Open(menutest::FixtureFont(), c.size), 1);
        font.SetStyle(c.style);
        const auto* units = reinterpret_cast<const Uint16*>(c.text);
        int w = 0, h = 0;
        ASSERT_EQ(TTF_SizeUNICODE(font.ttfFont, units, &w, &h), 0);
        StringLayout layout;
        ASSERT_TRUE(font.LayOutString(c.text, &layout)) << what;
        EXPECT_EQ(layout.width, w) << what;
        EXPECT_EQ(layout.height, h) << what;

        // These strings start no glyph left of the pen but the first, where
        // SDL_ttf's renderer stays inside its surface: it is the oracle.
        SurfacePtr ours(font.DrawString(layout));
        SurfacePtr theirs(TTF_RenderUNICODE_Blended(font.ttfFont, units, SDL_Color{255, 255, 255, 0}));
        ASSERT_TRUE(ours && theirs) << what;
        ASSERT_EQ(ours->w, theirs->w) << what;
        ASSERT_EQ(ours->h, theirs->h) << what;
        int differing = 0, worst = 0;
        for (int y = 0; y < ours->h; ++y)
            for (int x = 0; x < ours->w; ++x) {
                const int d = std::abs(Alpha(ours.get(), x, y) - Alpha(theirs.get(), x, y));
                differing += d > 0;
                worst = std::max(worst, d);
            }
        // Where two glyphs overlap SDL_ttf ORs their alpha, here the larger
        // is kept: a few pixels of kerned pairs may differ.
        EXPECT_LE(differing, 6) << what << ", worst " << worst;
        EXPECT_GT(InkedPixels(ours.get()), 10) << what;
    }
}

TEST_F(FontGlyphs, CombiningMarksAreDrawnInsideTheStringsOwnSurface) {
    // The credits line of every combining mark the font maps, and names made
    // of marks alone or after a letter; SDL_ttf's renderer writes before its
    // surface for each (seen under valgrind). Under AddressSanitizer a write
    // outside the surface made here fails the test.
    std::u16string marks;
    for (char16_t unit = 0x0325; unit <= 0x0373; ++unit) marks += unit;
    const struct {
        std::u16string text;
        int size;
    } cases[] = {
        {marks, 16},           {marks, 22},           {u"\u0301\u0302\u0303", 16}, {u"e\u0301\u0325\u0334x", 22},
        {u"\u0489\u0489", 60}, {u"\u0325a\u0325", 60}};
    for (const auto& c : cases) {
        Font font;
        ASSERT_EQ(font.Open(menutest::FixtureFont(), c.size), 1);
        StringLayout layout;
        ASSERT_TRUE(font.LayOutString(c.text.c_str(), &layout)) << c.size;
        SurfacePtr drawn(font.DrawString(layout));
        ASSERT_TRUE(drawn);
        EXPECT_GT(InkedPixels(drawn.get()), 5) << "size " << c.size << ", " << c.text.size() << " units";
        const TextId id = font.RenderUnicode(c.text.c_str(), kNoText);
        ASSERT_NE(id, kNoText) << "size " << c.size << ", " << c.text.size() << " units";
        EXPECT_EQ(font.GetStringWidth(id), layout.width);
    }
}

TEST_F(FontGlyphs, DigitsThroughUtf8MatchTheirUnicodeStrings) {
    Font font;
    ASSERT_EQ(font.Open(menutest::FixtureFont(), 24), 1);
    const struct {
        const char* utf8;
        const char16_t* units;
    } cases[] = {{"0123456789", u"0123456789"},
                 {"Zo\xc3\xa9", u"Zo\u00e9"},
                 {"\xe2\x82\xac", u"\u20ac"},
                 {"a\xff"
                  "b",
                  u"a\ufffdb"},
                 {"\xf0\x9f\x98\x80", u"\ufffd"}};
    for (const auto& c : cases) {
        const TextId a = font.RenderUtf8(c.utf8, kNoText);
        const TextId b = font.RenderUnicode(c.units, kNoText);
        ASSERT_NE(a, kNoText) << c.utf8;
        EXPECT_EQ(font.GetStringWidth(a), font.GetStringWidth(b)) << c.utf8;
    }
}

TEST_F(FontGlyphs, ASizeWhoseLineNoPageHoldsIsBroughtDownWithOneLine) {
    const struct {
        int size;
        bool said;
    } cases[] = {{22, false}, {200, false}, {300, true}, {8000, true}, {12000, true}, {100000, true}};
    for (const auto& c : cases) {
        Font font;
        testing::internal::CaptureStderr();
        ASSERT_EQ(font.Open(menutest::FixtureFont(), c.size), 1) << c.size;
        const std::string said = testing::internal::GetCapturedStderr();
        const int height = TTF_FontHeight(font.ttfFont);
        EXPECT_LE(height, kAtlasSize - 1) << c.size;
        if (c.said) {
            EXPECT_GT(height, kAtlasSize - 24) << c.size << ": the largest size that fits, or near it";
            EXPECT_NE(said.find("font size " + std::to_string(c.size) + " "), std::string::npos) << said;
            EXPECT_LT(font.pointSize, c.size);
            EXPECT_NE(font.RenderUnicode(u"W", kNoText), kNoText) << c.size << ": a letter is drawn";
        } else {
            EXPECT_EQ(said, "");
            EXPECT_EQ(font.pointSize, c.size);
        }
    }
}

TEST_F(FontGlyphs, AStringNoPageHoldsIsSaidOnceForEachFont) {
    Font help, other;
    ASSERT_EQ(help.Open(menutest::FixtureFont(), 30), 1);
    ASSERT_EQ(other.Open(menutest::FixtureFont(), 40), 1);
    const std::u16string wide(60, u'W');
    testing::internal::CaptureStderr();
    for (int call = 0; call < 5; ++call) {
        EXPECT_EQ(help.RenderUnicode(wide.c_str(), kNoText), kNoText);
        EXPECT_EQ(other.RenderUnicode(wide.c_str(), kNoText), kNoText);
    }
    EXPECT_NE(help.RenderUnicode(u"Help", kNoText), kNoText);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line = "\"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW...\" at size ";
    ASSERT_NE(said.find(line + "30"), std::string::npos) << said;
    EXPECT_EQ(said.find(line + "30"), said.rfind(line + "30")) << said;
    ASSERT_NE(said.find(line + "40"), std::string::npos) << said;
    EXPECT_EQ(said.find(line + "40"), said.rfind(line + "40")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    EXPECT_NE(said.find(menutest::FixtureFont()), std::string::npos) << said;

    // A string of line feeds and lone surrogates is said on one line.
    const std::u16string broken = u"\n\r\xD800" + std::u16string(70, u'M');
    testing::internal::CaptureStderr();
    EXPECT_EQ(other.RenderUnicode(broken.c_str(), kNoText), kNoText);
    const std::string brokenSaid = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(brokenSaid.begin(), brokenSaid.end(), '\n'), 1) << brokenSaid;
    EXPECT_NE(brokenSaid.find("\"??\xEF\xBF\xBDMMM"), std::string::npos) << brokenSaid;
}

}  // namespace
