// The game's strings as a player meets them with crafted files in the run
// folder: a credits page of combining marks, players named with combining
// marks, and a texts file setting the play button's caption again and again.
// Each string is drawn into its font's atlas, whose pixels are read here.
#include <string>

#include "Font.h"
#include "FontAtlas.h"
#include "Game.h"
#include "GameInit.h"
#include "GamePages.h"
#include "GameTestSupport.h"
#include "MenuManager3D.h"
#include "StateLoop.h"
#include "Utf16Files.h"

namespace {

// Pixels with alpha of the string's entry in its font's atlas page.
int InkOf(const Font& font, TextId id) {
    for (const auto& page : font.pages) {
        const AtlasEntry* entry = page->FindEntry(id);
        if (entry == nullptr || page->surface == nullptr) continue;
        int ink = 0, drawn = 0;
        for (int j = 0; j < SegmentCount(*entry); ++j) {
            const AtlasSegment s = EntrySegment(*entry, j, drawn);
            drawn += s.width;
            for (int y = s.v; y < s.v + entry->h && y < kAtlasSize; ++y)
                for (int x = s.u; x < s.u + s.width; ++x)
                    ink += static_cast<const Uint8*>(page->surface->pixels)[y * page->surface->pitch + x * 4 + 3] > 0;
        }
        return ink;
    }
    return 0;
}

class PageFonts : public GameToStart {
protected:
    static void Passes(int n) {
        for (int i = 0; i < n; ++i) {
            const int state = static_cast<int>(game.round.state);
            if (StateTable[state].update() != 0) StateTable[state].render();
        }
    }
};

std::u16string CombiningMarks() {
    std::u16string marks;
    for (char16_t unit = 0x0325; unit <= 0x0373; ++unit) marks += unit;
    return marks;
}

TEST_F(PageFonts, ACreditsLineOfCombiningMarksIsDrawnWhenItsPageOpens) {
    const std::u16string marks = CombiningMarks();
    WriteText("data/credit_en.txt", Utf16File(u"*Credits\r\n" + marks + u"\r\nAfter the marks\r\n"));
    ASSERT_EQ(InitGame(1), 1);
    Object* about = game.menu->FindObjectByName("BUTTON_ABOUT");
    ASSERT_NE(about, nullptr);
    game.menu->PostEvent(about->id, EVENT_STATE_PRESS, 0);
    Passes(20);
    ASSERT_TRUE(game.creditsShown);
    ASSERT_EQ(game.credits.size(), 3u);
    for (size_t i = 0; i < game.credits.size(); ++i) {
        const Font& font = i == 0 ? game.creditsTitleFont : game.creditsFont;
        EXPECT_GT(InkOf(font, game.credits[i].textId), 20) << "line " << i;
    }
}

TEST_F(PageFonts, PlayersNamedWithCombiningMarksAreDrawn) {
    WriteText("playersname.txt", NamesFile(u"\u0301\u0302\u0325\u0334", u"e\u0301\u0325x\u0489"));
    ASSERT_EQ(InitGame(1), 1);
    for (int p = 0; p < RoundState::kPlayers; ++p) EXPECT_GT(InkOf(game.smallFont, game.nameIds[p]), 5) << p;
}

TEST_F(PageFonts, PlayKeepsItsCaptionAfterTheTextIsSetAgain900Times) {
    std::string bytes = ReadFile("data/textmenu_en.txt");
    ASSERT_GT(bytes.size(), 100u);
    for (int i = 0; i < 900; ++i)
        bytes += Utf16Bytes(u"BUTTON_PLAY=\"Play " + std::u16string(60, char16_t(u'a' + i % 26)) + u"\"\r\n");
    bytes += Utf16Bytes(u"BUTTON_PLAY=\"Play\"\r\n");
    WriteText("data/textmenu_en.txt", bytes);
    ASSERT_EQ(InitGame(1), 1);
    Passes(2);
    Object* play = game.menu->FindObjectByName("BUTTON_PLAY");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(std::u16string(play->text), u"Play");
    const Font* font = game.menu->GetFont(play->fontIndex);
    ASSERT_NE(font, nullptr);
    EXPECT_GT(InkOf(*font, play->textId), 50);
    EXPECT_LE(font->pages.size(), 2u) << "the 900 texts replaced took room they never gave back";
    for (const auto& page : font->pages) EXPECT_NE(page->texture, -1) << "a page was never uploaded";
}

// A game ended (or its size changed) with the help, save-slot or credits
// page up let that page's fonts go unclosed, 36-107 KB each under
// LeakSanitizer: the menus' end stops the font library, and a font closed
// after it is only forgotten. The pages' fonts are now closed with the
// round's, before the menus go, by the shut-down and the size change alike.
TEST_F(PageFonts, ThePagesFontsAreClosedBeforeTheFontLibraryStops) {
    ASSERT_EQ(InitGame(1), 1);
    ASSERT_EQ(LoadHelp(), 1);
    ReadGameSaveSlots();
    ASSERT_EQ(BuildSaveSlotLabels(), 1);
    LoadCredits();
    const struct {
        const char* page;
        const Font* font;
    } fonts[] = {
        {"help", &game.helpFont},
        {"save slots", &game.slotFont},
        {"credits", &game.creditsFont},
        {"credits' titles", &game.creditsTitleFont},
    };
    for (const auto& f : fonts) ASSERT_NE(f.font->ttfFont, nullptr) << f.page << " did not open";
    static const ScreenPartFreeLines kLines = {"- Destroy Board:", "- Destroy dominos:", "- Destroy Background:",
                                               "- Destroy Table:", "- Destroy fonts:",   "- Destroy Menu:"};
    FreeScreenParts(kLines, false);
    ASSERT_FALSE(Font::ttfStarted) << "the menus' end stops the font library";
    for (const auto& f : fonts) EXPECT_EQ(f.font->ttfFont, nullptr) << f.page << " is left open";
}

}  // namespace
