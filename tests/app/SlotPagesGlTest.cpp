// The load and save pages and the help page as a player meets them, at the
// smallest and the largest size the options offer, in both languages: the
// slot pages say that games are not saved, a click with the X server's
// pointer on their rows changes nothing, and the lines the game draws over a
// page fade in with it. Frames are read back through the engine's
// screenshots and kept in the case's folder (slotpages) when it fails.
#include <cmath>
#include <string>

#include "CaseDeadline.h"
#include "RealPointer.h"
#include "SaveSlots.h"
#include "SizedGame.h"
#include "StateLoop.h"

namespace {

class SlotPages : public SizedGameWithPages {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SizedGameWithPages::SetUp());
        const SizeAndLang& c = GetParam();
        KeepFramesIn("slotpages");
        // The pointer rests in the bottom right corner, clear of every page.
        pointer.MoveTo(c.width - 4, c.height - 4);
        Passes(20);
    }
    static void Pass() {
        const int state = static_cast<int>(game.round.state);
        if (StateTable[state].update() != 0) StateTable[state].render();
    }
    static void Passes(int n) {
        for (int i = 0; i < n; ++i) Pass();
    }
    static Object* Find(const char* name) { return game.menu->FindObjectByName(name); }
    static bool Shown(const char* root) { return (Find(root)->flags & ObjectFlag::VISIBLE) != 0; }
    // The button's press, as its release over it posts it: the script's
    // actions show the next page, and the game hears of it a pass later.
    static void Press(const char* button) {
        game.menu->PostEvent(Find(button)->id, EVENT_STATE_PRESS, 0);
        Pass();
    }
    // Where an object of the menus lands on the screen, through the
    // script's camera (z 520, a 60-degree field, as many units across as up
    // and down).
    static void OnScreen(const Object* object, int* sx, int* sy) {
        const float* m = const_cast<Object*>(object)->GetWorldMatrix()->m;
        const float focal = 1.0f / std::tan(30.0f * 3.1415927f / 180.0f);
        const float depth = 520.0f - m[14];
        *sx = static_cast<int>(game.settings.width / 2.0f * (1.0f + m[12] * focal / depth));
        *sy = static_cast<int>(game.settings.height / 2.0f * (1.0f - m[13] * focal / depth));
    }
    // The slot rows' white pixels, the pointer's corner left out.
    static int RowsWhite(const Picture& p) {
        const int h = game.settings.height;
        return p.CountWhite(0, SlotRowTop(0, h), game.settings.width - 40, SlotRowTop(kSaveSlots, h));
    }
    // The note's letters: white pixels in a band 24 units high round it.
    static int NoteWhite(const Picture& p, const char* note) {
        int x = 0, y = 0;
        OnScreen(Find(note), &x, &y);
        const int half = 12 * game.settings.height / 600;
        return p.CountWhite(0, y - half, game.settings.width - 40, y + half);
    }
    static std::u16string Text(const char* name) { return std::u16string(Find(name)->text); }
    // The start-up makes the save folder; nothing is ever written in it.
    static bool SaveFolderEmpty() { return !std::filesystem::exists("save") || std::filesystem::is_empty("save"); }

    // Slot page `page` (1 load, 2 save) once it has faded in: its note says
    // that games are not saved and its letters are drawn. The frame is kept
    // as `shot`.
    void ExpectThePageSaysGamesAreNotSaved(int page, const char* note, const char* shot, Picture* frame) {
        Passes(60);
        ASSERT_EQ(game.slotPage, page);
        const std::u16string text = Text(note);
        if (std::string(GetParam().lang) == "fr")
            EXPECT_TRUE(text.find(u"Aucune partie n'est enregistrée") != std::u16string::npos ||
                        text.find(u"Les parties ne sont pas enregistrées") != std::u16string::npos)
                << note;
        else
            EXPECT_NE(text.find(u"Games are not saved"), std::u16string::npos) << note;
        *frame = Frame(shot);
        EXPECT_GT(NoteWhite(*frame, note), 100) << "the note is not drawn";
    }

    // Whether SDL, its events pumped, has the pointer at (x, y).
    static bool SdlPointerAt(int x, int y) {
        SDL_PumpEvents();
        int mx = -1, my = -1;
        SDL_GetMouseState(&mx, &my);
        return mx == x && my == y;
    }
    // Whether SDL's queue holds a button's release.
    static bool ReleaseQueued() {
        SDL_PumpEvents();
        SDL_Event event;
        return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_EVENTMASK(SDL_MOUSEBUTTONUP)) == 1;
    }

    // A left click with the X server's pointer on the middle of slot row 2,
    // each step once the game has what the one before gave it (up to the
    // case's deadline); then the pointer back in its corner.
    void ClickARow() {
        const int x = game.settings.width / 2, h = game.settings.height;
        const int y = SlotRowTop(2, h) + SlotRowHeight(h) / 2;
        ASSERT_TRUE(pointer.MoveToUntilSeen(x, y, [&] { return SdlPointerAt(x, y); }))
            << "the pointer is not on the row";
        Passes(5);
        pointer.Click();
        ASSERT_TRUE(owntemp::WaitUntil(ReleaseQueued, std::chrono::milliseconds(5))) << "the click never came";
        ASSERT_TRUE(owntemp::WaitUntil(
            [] {
                Pass();
                return !ReleaseQueued();
            },
            std::chrono::milliseconds(0)))
            << "the game did not take the click";
        // A window from the pass that took the release: the page's answer
        // to the press it posts comes a pass later; five passes prove that
        // none comes.
        Passes(5);
        const int cx = game.settings.width - 4, cy = game.settings.height - 4;
        ASSERT_TRUE(pointer.MoveToUntilSeen(cx, cy, [&] { return SdlPointerAt(cx, cy); }))
            << "the pointer is not back in its corner";
        Passes(10);
    }

    RealPointer pointer;
};

TEST_P(SlotPages, TheLoadPageSaysGamesAreNotSavedAndARowClickChangesNothing) {
    ASSERT_TRUE(pointer.Ready());
    Press("BUTTON_PLAY");
    Press("BUTTON_LOAD");
    Picture before;
    ASSERT_NO_FATAL_FAILURE(ExpectThePageSaysGamesAreNotSaved(1, "LABEL_LOAD_NOTE", "load", &before));
    const int rows = RowsWhite(before);
    EXPECT_GT(rows, 200);

    ASSERT_NO_FATAL_FAILURE(ClickARow());
    EXPECT_EQ(game.slotPage, 1);
    EXPECT_TRUE(Shown("MENULOAD"));
    const Picture after = Frame("load_clicked");
    EXPECT_GT(RowsWhite(after), rows * 9 / 10) << "the rows went away";
    EXPECT_TRUE(SaveFolderEmpty());
}

TEST_P(SlotPages, TheSavePageSaysGamesAreNotSavedAndARowClickStaysOnIt) {
    ASSERT_TRUE(pointer.Ready());
    // The in-game menu, as Escape in a round shows it.
    Find("MENUMAIN")->flags &= static_cast<unsigned char>(~ObjectFlag::VISIBLE);
    Find("MENUGAMEOPTION")->flags |= ObjectFlag::VISIBLE;
    Press("BUTTONGAME_SAVE");
    Picture before;
    ASSERT_NO_FATAL_FAILURE(ExpectThePageSaysGamesAreNotSaved(2, "LABEL_SAVE_NOTE", "save", &before));

    // A row click neither returns to the in-game menu as though the game
    // were saved, nor writes anything.
    ASSERT_NO_FATAL_FAILURE(ClickARow());
    EXPECT_EQ(game.slotPage, 2);
    EXPECT_TRUE(Shown("MENUSAVE"));
    EXPECT_FALSE(Shown("MENUGAMEOPTION"));
    EXPECT_TRUE(SaveFolderEmpty());
    EXPECT_GT(RowsWhite(Frame("save_clicked")), RowsWhite(before) * 9 / 10);
}

// The first frame that draws a page's lines, against one after the page has
// faded in: the lines start faint, as the panel, title and buttons do.
TEST_P(SlotPages, TheSlotRowsAndTheHelpLinesFadeInWithTheirPage) {
    Press("BUTTON_PLAY");
    Press("BUTTON_LOAD");
    Pass();
    ASSERT_EQ(game.slotPage, 1);
    const int rowsFirst = RowsWhite(Frame("load_first"));
    Passes(60);
    const int rowsFull = RowsWhite(Frame("load_faded_in"));
    EXPECT_GT(rowsFull, 200);
    EXPECT_LT(rowsFirst, rowsFull / 5) << "the rows stand at full strength while their page fades in";

    Press("BUTTONLOAD_BACK");
    Press("BUTTONPLAY_BACK");
    Passes(20);
    Press("BUTTON_HELP");
    Pass();
    ASSERT_EQ(game.helpShown, 1);
    const int w = game.settings.width, h = game.settings.height;
    const int helpFirst = Frame("help_first").CountWhite(0, 0, w - 40, h * 3 / 4);
    Passes(60);
    const int helpFull = Frame("help_faded_in").CountWhite(0, 0, w - 40, h * 3 / 4);
    EXPECT_GT(helpFull, 1000);
    EXPECT_LT(helpFirst, helpFull / 5) << "the help lines stand at full strength while their page fades in";
}

INSTANTIATE_TEST_SUITE_P(Sizes, SlotPages,
                         testing::Values(SizeAndLang{800, 600, "en"}, SizeAndLang{1280, 1024, "en"},
                                         SizeAndLang{800, 600, "fr"}, SizeAndLang{1280, 1024, "fr"}),
                         ParamName);

}  // namespace
