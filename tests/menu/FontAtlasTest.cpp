// Where strings land in a font's atlas pages, what they copy there, and how
// the draws cut a string that continues on the next row.
#include <gtest/gtest.h>

#include "Font.h"
#include "FontAtlas.h"
#include "MenuTestSupport.h"

namespace {

using menutest::AlphaSurface;

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

TEST(FontAtlas, StringsFillRowsWithGapsAndWrapOntoTheNextRow) {
    AtlasPage page(nullptr);
    SurfacePtr s(AlphaSurface(100, 20, 255));
    const TextId first = page.AddSurface(s.get());
    page.AddSurface(s.get());
    page.AddSurface(s.get());
    page.AddSurface(s.get());
    ASSERT_EQ(page.entries.size(), 4u);
    struct Where {
        int x, y;
    } expected[] = {{0, 0}, {108, 0}, {216, 0}, {68, 20}};  // the third ends at column 59 of row 20
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(page.entries[i].x, expected[i].x) << i;
        EXPECT_EQ(page.entries[i].y, expected[i].y) << i;
        EXPECT_EQ(page.entries[i].id, first + static_cast<int>(i));
    }
    // The wrapped string's pixels: the end of row 0 and the start of row 20.
    const Uint8* pixels = static_cast<const Uint8*>(page.surface->pixels);
    auto at = [&](int x, int y) { return pixels + y * page.surface->pitch + x * 4; };
    EXPECT_EQ(at(255, 5)[3], 255);
    EXPECT_EQ(at(59, 25)[0], 255);
    EXPECT_EQ(at(60, 25)[3], 0);
}

TEST(FontAtlas, PixelsBecomeWhiteWithTheSourceAlpha) {
    AtlasPage page(nullptr);
    SurfacePtr faint(AlphaSurface(4, 4, 7));
    SurfacePtr clear(AlphaSurface(4, 4, 0));
    page.AddSurface(faint.get());
    page.AddSurface(clear.get());
    const Uint8* p = static_cast<const Uint8*>(page.surface->pixels);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[3], 7);
    const Uint8* q = p + 12 * 4;  // the second string, at column 12
    EXPECT_EQ(q[0], 0);
    EXPECT_EQ(q[3], 0);
}

TEST(FontAtlas, StringsThatDoNotFitAreRefusedAndTakeNoId) {
    AtlasPage page(nullptr);
    SurfacePtr tall(AlphaSurface(10, 256, 255));
    SurfacePtr wide(AlphaSurface(5000, 20, 255));
    const int before = Font::nextTextId;
    EXPECT_EQ(page.AddSurface(tall.get()), -1);
    EXPECT_EQ(page.AddSurface(wide.get()), -1);
    EXPECT_EQ(page.AddSurface(nullptr), -1);
    EXPECT_EQ(Font::nextTextId, before);
}

// A continuation starts at the row's bottom, which taller strings earlier in
// the row may have pushed near the page's end: the copy must stay inside.
TEST(FontAtlas, AWrappedContinuationNeverWritesPastThePage) {
    AtlasPage page(nullptr);
    SurfacePtr first(AlphaSurface(1, 1, 255));
    page.AddSurface(first.get());
    page.x = 250;
    page.y = 230;
    page.rowBottom = 250;
    SurfacePtr s(AlphaSurface(20, 10, 255));
    EXPECT_NE(page.AddSurface(s.get()), -1);
    EXPECT_EQ(page.y, 250);
}

TEST(FontAtlas, FontMovesToANewPageWhenTheLastIsFull) {
    Font font;
    SurfacePtr s(AlphaSurface(250, 100, 255));
    font.AddSurface(s.get());
    font.AddSurface(s.get());
    EXPECT_EQ(font.pages.size(), 1u);
    font.AddSurface(s.get());  // row 200 + 100 reaches past the page
    EXPECT_EQ(font.pages.size(), 2u);
    SurfacePtr huge(AlphaSurface(10, 300, 255));
    EXPECT_EQ(font.AddSurface(huge.get()), -1);
    EXPECT_EQ(font.pages.size(), 3u);  // the new page is kept even so
}

TEST(FontAtlas, ReservedSlotsAndReplacements) {
    Font font;
    font.pointSize = 20;
    const TextId slot = font.ReserveText(10);
    const AtlasEntry* e = font.pages[0]->FindEntry(slot);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->w, 330);  // 22 x 15
    EXPECT_EQ(e->h, 23);
    EXPECT_EQ(font.pages[0]->x, 330 - 256 + 5);
    EXPECT_EQ(font.pages[0]->y, 23);

    SurfacePtr s(AlphaSurface(40, 12, 255));
    font.ReplaceSurface(s.get(), slot);
    EXPECT_EQ(font.GetStringWidth(slot), 39);
    EXPECT_EQ(font.pages[0]->x, 79);  // the page's own cursors stay
    EXPECT_EQ(font.GetStringWidth(slot + 1000), 0);
}

TEST(FontAtlas, ReplacementsTooLargeForTheirSlotStayOnThePage) {
    Font font;
    font.pointSize = 20;
    for (int i = 0; i < 8; ++i) font.ReserveText(5);
    const TextId last = font.ReserveText(5);
    ASSERT_NE(last, -1);
    SurfacePtr s(AlphaSurface(1500, 60, 255));
    font.ReplaceSurface(s.get(), last);
    EXPECT_EQ(font.GetStringWidth(last), 1499);
}

// A text set again gives its room back: a file setting one caption 900
// times kept taking new room until the pages ran past the texture budget.
TEST(FontAtlas, AStringGivenBackLeavesItsRoomToTheNext) {
    Font font;
    SurfacePtr s(AlphaSurface(100, 20, 255));
    TextId id = font.AddSurface(s.get());
    for (int i = 0; i < 900; ++i) {
        font.FreeText(id);
        id = font.AddSurface(s.get());
    }
    ASSERT_EQ(font.pages.size(), 1u);
    AtlasPage& page = *font.pages[0];
    ASSERT_EQ(page.entries.size(), 1u);
    EXPECT_EQ(page.entries[0].x, 0);
    EXPECT_EQ(page.x, 108);

    // In the middle of a row, the room takes the next string no wider than
    // itself; the pixels the narrower string leaves are clear.
    const TextId middle = font.AddSurface(s.get());
    const TextId third = font.AddSurface(s.get());  // continues on row 20
    font.FreeText(middle);
    EXPECT_EQ(font.GetStringWidth(middle), 0) << "a string given back draws nothing";
    SurfacePtr narrow(AlphaSurface(60, 20, 255));
    SurfacePtr wide(AlphaSurface(150, 20, 255));
    const TextId inHole = font.AddSurface(narrow.get());
    const TextId atEnd = font.AddSurface(wide.get());
    const AtlasEntry* hole = page.FindEntry(inHole);
    const AtlasEntry* end = page.FindEntry(atEnd);
    ASSERT_TRUE(hole && end);
    EXPECT_EQ(hole->x, 108);
    EXPECT_EQ(hole->y, 0);
    EXPECT_EQ(end->y, 20) << "the wider string goes after the others";
    const Uint8* pixels = static_cast<const Uint8*>(page.surface->pixels);
    EXPECT_EQ(pixels[5 * page.surface->pitch + (108 + 59) * 4 + 3], 255);
    EXPECT_EQ(pixels[5 * page.surface->pitch + (108 + 80) * 4 + 3], 0);

    // Giving back the last strings placed rolls the cursors back over them
    // and over the rooms given back before them.
    font.FreeText(atEnd);
    EXPECT_EQ(page.x, 68);
    EXPECT_EQ(page.y, 20);
    font.FreeText(third);
    EXPECT_EQ(page.x, 216);
    EXPECT_EQ(page.y, 0);
    font.FreeText(inHole);
    EXPECT_EQ(page.x, 108);
    font.FreeText(id);
    EXPECT_EQ(page.x, 0);
    EXPECT_EQ(page.y, 0);
    EXPECT_TRUE(page.holes.empty());
}

TEST(FontAtlas, SegmentsOfStringsThatContinueOnLaterRows) {
    struct Row {
        AtlasEntry entry;
        std::vector<int> widths;
    } rows[] = {
        {{0, 0, 0, 100, 20}, {100}},
        {{0, 200, 0, 256, 20}, {55, 201}},
        {{0, 200, 0, 55, 20}, {55}},
        {{0, 0, 0, 600, 10}, {255, 255, 90}},
    };
    for (const Row& row : rows) {
        const int n = SegmentCount(row.entry);
        ASSERT_EQ(n, static_cast<int>(row.widths.size())) << row.entry.x << "+" << row.entry.w;
        int drawn = 0;
        for (int j = 0; j < n; ++j) {
            const AtlasSegment s = EntrySegment(row.entry, j, drawn);
            EXPECT_EQ(s.width, row.widths[j]);
            EXPECT_EQ(s.u, j == 0 ? row.entry.x : 0);
            EXPECT_EQ(s.v, row.entry.y + j * row.entry.h);
            EXPECT_EQ(s.drawn, drawn);
            drawn += s.width;
        }
    }
}

TEST(FontAtlas, RenderedStringsCarryIdsNoOtherFontHolds) {
    ASSERT_EQ(Font::InitTtf(), 1);
    Font a;
    Font b;
    a.Init(nullptr);
    b.Init(nullptr);
    ASSERT_EQ(a.Open(menutest::FixtureFont(), 20), 1);
    ASSERT_EQ(b.Open(menutest::FixtureFont(), 12), 1);
    const TextId one = a.RenderUtf8("Play", -1);
    const TextId two = b.RenderUnicode(u"Options", -1);
    EXPECT_EQ(two, one + 1);
    EXPECT_GT(a.GetStringWidth(one), 0);
    EXPECT_EQ(b.GetStringWidth(one), 0);
    EXPECT_EQ(a.RenderUtf8("", -1), -1);  // no surface: the id comes back
    a.Close();
    const TextId three = b.RenderUtf8("Quit", -1);
    EXPECT_EQ(three, two + 1);  // ids are never reused
    EXPECT_EQ(Font().Open("no/such/font.ttf", 10), 0);
    b.Close();
    Font::QuitTtf();
}

}  // namespace
