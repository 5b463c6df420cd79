// The pages over the menus, drawn in a window and read back: the help's nine
// lines, the save slots' five rows, and the credits scrolling up the screen.
#include "Game.h"
#include "GamePages.h"
#include "GameTestSupport.h"
#include "GameTexts.h"
#include "Settings.h"
#include "TextureContainer.h"

namespace {

class Pages : public GameFolder {
protected:
    void SetUp() override {
        EnterFolder(true);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(game.engine.InitVideoWindowed(800, 600, 3));
        game.engine.SetFullViewport();
        game.settings.width = 800;
        game.settings.height = 600;
        ASSERT_EQ(LoadTexts(), 1);
    }
    void TearDown() override {
        ClosePageFonts();
        game.engine.FreeVideo();
        SDL_Quit();
        GameFolder::TearDown();
    }
    template <class Draw> Picture Frame(const std::string& name, Draw draw) {
        EXPECT_TRUE(game.engine.BeginFrame());
        game.engine.Clear();
        draw();
        game.engine.SaveScreenshot(name.c_str());
        game.engine.EndFrame();
        Picture picture;
        EXPECT_TRUE(picture.Load(name + "0000.png"));
        return picture;
    }
    static int WhiteRows(const Picture& p, int y0, int y1) {
        int rows = 0;
        for (int y = y0; y < y1; ++y)
            if (p.CountWhite(0, y, 800, y + 1) > 0) ++rows;
        return rows;
    }
    // Rows from y0 to y1 (exclusive) holding a lit pixel anywhere in x0..x1.
    static int LitRows(const Picture& p, int x0, int x1, int y0, int y1) {
        int rows = 0;
        for (int y = y0; y < y1; ++y)
            if (p.CountBright(x0, y, x1, y + 1, 200) > 0) ++rows;
        return rows;
    }
};

TEST_F(Pages, TheHelpLinesStandAtTheLeftTwoPointSizesApart) {
    ASSERT_EQ(LoadHelp(), 1);
    EXPECT_EQ(game.helpFont.pointSize, 20);
    const Picture help = Frame("help", [] { DrawHelp(); });
    // At 800 x 600 the lines' tops are 120, 160, ... 440; each line's text
    // lies within its own 20 + a few pixels, and the gap before the next
    // line stays empty.
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        const int top = 120 + 40 * k;
        EXPECT_GT(LitRows(help, 60, 800, top, top + 22), 8);
        EXPECT_EQ(LitRows(help, 0, 800, top + 28, top + 40), 0);
    }
    EXPECT_EQ(LitRows(help, 0, 800, 0, 118), 0);
    EXPECT_EQ(LitRows(help, 0, 800, 470, 600), 0);
    // Left-aligned at x 64.
    EXPECT_EQ(help.CountBright(0, 100, 63, 480, 200), 0);
    EXPECT_GT(help.CountBright(64, 100, 90, 480, 200), 50);
}

TEST_F(Pages, AHelpFontThatDoesNotOpenDrawsNothing) {
    std::filesystem::remove("data/gfx/font/vagron.ttf");
    EXPECT_EQ(LoadHelp(), 0);
    const Picture help = Frame("help", [] { DrawHelp(); });
    EXPECT_EQ(help.CountBright(0, 0, 800, 600, 30), 0);
}

TEST_F(Pages, TheSlotRowsAreCentredOneUnderTheOther) {
    // One slot with a file, four without: five labels either way.
    std::string header;
    for (int n : {4, 0, 7, 7, 3, 11, 2006, 21, 5})
        for (int i = 0; i < 4; ++i) header += static_cast<char>((static_cast<unsigned>(n) >> (8 * i)) & 0xFF);
    WriteText("save/save1.sav", header);
    ReadGameSaveSlots();
    EXPECT_EQ(game.saveSlots[0].mode, 4);
    EXPECT_EQ(game.saveSlots[1].mode, -1);
    ASSERT_EQ(BuildSaveSlotLabels(), 1);
    // The dated label is wider than the empty slots' label, which all share.
    EXPECT_GT(game.slotFont.GetStringWidth(game.slotLabelIds[0]), game.slotFont.GetStringWidth(game.slotLabelIds[1]));
    EXPECT_EQ(game.slotFont.GetStringWidth(game.slotLabelIds[1]), game.slotFont.GetStringWidth(game.slotLabelIds[4]));

    // The pointer may lie over a row (the display is shared), so only the
    // labels' white text is looked at, not the bar in the board's yellow
    // highlight picture.
    game.round.board.select2Texture = LoadTexture(&game.engine, "data/gfx/2d/select2.png");
    ASSERT_GE(game.round.board.select2Texture, 0);
    SDL_WarpMouse(400, 260);
    SDL_PumpEvents();
    const Picture page = Frame("slots", [] { DrawSaveSlots(); });
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const int top = 160 + 48 * i;
        EXPECT_GT(WhiteRows(page, top, top + 30), 10);
        EXPECT_EQ(WhiteRows(page, top + 34, top + 48), 0);
        // Centred: as much text left of the middle as right of it, roughly.
        const int left = page.CountWhite(0, top, 400, top + 30);
        const int right = page.CountWhite(400, top, 800, top + 30);
        EXPECT_NEAR(left, right, (left + right) / 5 + 10);
    }
}

TEST_F(Pages, TheCreditsKeepTheirLineHeightsAndScrollUp) {
    // A title, a blank line and a text line.
    std::u16string text = u"*Kestrane\r\n\r\nDominoes\r\n";
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) bytes += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    WriteText("data/credit_en.txt", bytes);
    game.credits.clear();
    LoadCredits();
    ASSERT_EQ(game.credits.size(), 3u);
    EXPECT_EQ(game.credits[0].kind, CreditLine::kTitle);
    EXPECT_EQ(game.credits[1].kind, CreditLine::kBlank);
    EXPECT_EQ(game.credits[1].textId, -1);
    EXPECT_EQ(game.credits[2].kind, CreditLine::kText);
    EXPECT_EQ(game.creditsTitleFont.pointSize, 32);
    EXPECT_EQ(game.creditsFont.pointSize, 20);

    game.creditsScroll = 100.0f;
    game.round.frameStep = 1.0f;
    const Picture credits = Frame("credits", [] { DrawCredits(); });
    // The title's top at 100, the text line's at 100 + 32 + 20 = 152.
    EXPECT_GT(LitRows(credits, 0, 800, 100, 132), 15);
    EXPECT_EQ(LitRows(credits, 0, 800, 136, 150), 0);
    EXPECT_GT(LitRows(credits, 0, 800, 152, 172), 8);
    EXPECT_EQ(LitRows(credits, 0, 800, 0, 98), 0);
    EXPECT_FLOAT_EQ(game.creditsScroll, 99.5f);

    // Below the band (500 and lower at 20 points) nothing is drawn.
    game.creditsScroll = 504.0f;
    const Picture below = Frame("below", [] { DrawCredits(); });
    EXPECT_EQ(below.CountBright(0, 0, 800, 600, 30), 0);

    // Once the whole list has left the top, the scroll starts again below
    // the bottom edge.
    game.creditsScroll = -73.0f;
    Frame("gone", [] { DrawCredits(); });
    EXPECT_FLOAT_EQ(game.creditsScroll, 624.0f);
}

}  // namespace
