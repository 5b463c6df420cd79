// The menu pass: SDL input to the menus and the game's reaction to the
// stored events, by name. The menus here are built by the test (option
// switches, name fields, menu roots); no video is needed.
#include <cstdlib>

#include "Game.h"
#include "GameTestSupport.h"
#include "MenuState.h"
#include "Widgets.h"

namespace {

// Each test feeds the menus by hand, either by storing a named event or by pushing SDL input, runs
// one or more passes of UpdateMenu and then checks the global game object and the files written in
// the test's folder. SetUp gives every test a fresh menu manager holding only the bare page roots;
// a test adds the switches or fields its events read.
class MenuAction : public GameFolder {
protected:
    void SetUp() override {
        EnterFolder(false);
        // SDL reads this variable when its video part starts, so it must be set before SDL_Init;
        // the 1 replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(800, 600, 32, SDL_SWSURFACE), nullptr);
        SetFrameClock(SteadyClock::Get());
        FrameTimer::Init();
        game.menu = new MenuManager3D();
        game.round.state = GameState::Menu;
        game.quit = 0;
        game.settings = GameSettings{800, 600, 1, 1, 1, 1};
        // The pending size starts equal to the size in the settings, so leaving the options page
        // counts as a change only if a test picks another size.
        game.pendingWidth = 800;
        game.pendingHeight = 600;
        // The one-player test has its hands dealt during UpdateMenu, so the set has to exist
        // before any event is handled.
        BuildDominoSet(game.round.dominoes);
        // The fifth letter tells the main page from the rest: root[4] is 'M' in MENUMAIN but 'P'
        // in MENUPLAY and 'G' in MENUGAMEOPTION. The main page alone therefore starts visible.
        for (const char* root : {"MENUMAIN", "MENUPLAY", "MENUOPTION", "MENUGAMEOPTION", "MENULOAD", "MENUSAVE"})
            AddRoot(root, root[4] == 'M' ? ObjectFlag::VISIBLE : 0);
    }
    void TearDown() override {
        delete game.menu;
        // The game object outlives the test, so the pointer is cleared to leave nothing pointing
        // at the deleted manager.
        game.menu = nullptr;
        SetFrameClock(nullptr);
        SDL_Quit();
        GameFolder::TearDown();
    }

    Object* AddRoot(const char* name, unsigned char flags) {
        Object* root = new Object();
        root->SetName(name);
        // With flags 0 the root is active but hidden. The cast is needed because the OR of the
        // flags yields an int.
        root->flags = static_cast<unsigned char>(ObjectFlag::ACTIVE | flags);
        game.menu->AddObject(root, "");
        return root;
    }
    Option* AddOption(const char* name, std::initializer_list<const char16_t*> choices) {
        Option* option = new Option();
        option->SetName(name);
        // Each call adds one choice in list order, so Select(0) means the first string, such as
        // "Off".
        for (const char16_t* choice : choices) option->SetText(choice, -1);
        game.menu->AddObject(option, "");
        return option;
    }
    Text* AddField(const char* name, const char16_t* text) {
        Text* field = new Text();
        field->SetName(name);
        field->SetText(text, -1);
        game.menu->AddObject(field, "");
        return field;
    }
    // Puts the event straight into the manager's list, so no pointer position or widget is needed
    // for a button to count as pressed.
    void Store(const char* name) { game.menu->storedEvents.emplace_back(name, EVENT_STATE_PRESSED, 0); }
    // The name must belong to an object already added, since the result of the lookup is used
    // directly.
    bool Visible(const char* name) { return (game.menu->FindObjectByName(name)->flags & ObjectFlag::VISIBLE) != 0; }
};

TEST_F(MenuAction, QuitEndsTheLoopButThePassIsStillDrawn) {
    Store("BUTTON_QUIT");
    // The result tells whether the pass is drawn: 1 here, and 0 when the event leaves the menus
    // for a round.
    EXPECT_EQ(UpdateMenu(), 1);
    EXPECT_EQ(game.quit, 1);
}

TEST_F(MenuAction, ClosingTheWindowIsIgnored) {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
    EXPECT_EQ(UpdateMenu(), 1);
    EXPECT_EQ(game.quit, 0);
    EXPECT_EQ(game.round.state, GameState::Menu);
}

TEST_F(MenuAction, AnUnknownNameOnlyClicks) {
    Store("BUTTON_NOTHING_LIKE_IT");
    EXPECT_EQ(UpdateMenu(), 1);
    EXPECT_EQ(game.quit, 0);
    EXPECT_FALSE(std::filesystem::exists("config.ini"));
}

TEST_F(MenuAction, OneRoundStartLeavesTheEventsBehindItForTheNextReturn) {
    Store("BUTTON_ONE_PLAYER");
    Store("BUTTON_QUIT");
    EXPECT_EQ(UpdateMenu(), 0);
    EXPECT_EQ(game.round.state, GameState::StartRound);
    EXPECT_EQ(game.quit, 0);
    // Starting a round stops the handling at once: its own event is taken off the list and the
    // quit behind it stays, which is why game.quit is still 0.
    ASSERT_EQ(game.menu->storedEvents.size(), 1u);
    EXPECT_STREQ(game.menu->storedEvents.front().name, "BUTTON_QUIT");
    EXPECT_EQ(game.mode, GameMode::OnePlayer);
    EXPECT_EQ(game.round.players[0].type, PlayerType::Human);
    EXPECT_EQ(game.round.players[1].type, PlayerType::Computer);
    // The hands are dealt in the same pass that sets StartRound, before that state has run.
    EXPECT_EQ(game.round.players[0].hand.size(), 7u);
    EXPECT_EQ(game.round.players[1].hand.size(), 7u);
    EXPECT_FLOAT_EQ(game.engine.ambient[0], 0.4f);
}

TEST_F(MenuAction, ResumingHandlesEveryEventOfThePassAndDrawsNothing) {
    Store("BUTTONGAME_PLAY");
    Store("BUTTON_QUIT");
    EXPECT_EQ(UpdateMenu(), 0);
    EXPECT_EQ(game.round.state, GameState::Game);
    // Unlike a round start, resuming lets the rest of the list be handled, so the quit behind it
    // takes effect although the pass returns 0.
    EXPECT_EQ(game.quit, 1);
}

struct SwitchCase {
    const char* name;
    // A pointer to the settings field, so that one loop can check four different fields.
    int GameSettings::*member;
    const char* key;
};

TEST_F(MenuAction, EachSwitchStoresItsChoiceAndSavesTheSettings) {
    const SwitchCase cases[] = {{"BUTTONOPTION_SOUND", &GameSettings::soundOn, "Sound"},
                                {"BUTTONOPTION_MUSIC", &GameSettings::musicOn, "Music"},
                                {"BUTTONOPTION_SHADOW", &GameSettings::shadow, "Shadow"},
                                {"BUTTONOPTION_REFLECT", &GameSettings::reflect, "Reflect"}};
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        Option* option = AddOption(c.name, {u"Off", u"On"});
        // The settings start at 1, so choosing "Off" first makes both halves of the case a real
        // change.
        option->Select(0);
        // Without this the file saved by the previous switch could satisfy the check, as it may
        // already hold this key.
        std::filesystem::remove("config.ini");
        Store(c.name);
        UpdateMenu();
        EXPECT_EQ(game.settings.*c.member, 0);
        EXPECT_NE(ReadFile("config.ini").find(std::string(c.key) + "=0"), std::string::npos);
        option->Select(1);
        Store(c.name);
        UpdateMenu();
        EXPECT_EQ(game.settings.*c.member, 1);
        EXPECT_NE(ReadFile("config.ini").find(std::string(c.key) + "=1"), std::string::npos);
    }
}

TEST_F(MenuAction, TheSoundAndMusicSwitchesSetTheVolumes) {
    Option* sound = AddOption("BUTTONOPTION_SOUND", {u"Off", u"On"});
    Option* music = AddOption("BUTTONOPTION_MUSIC", {u"Off", u"On"});
    sound->Select(0);
    music->Select(0);
    Store("BUTTONOPTION_SOUND");
    Store("BUTTONOPTION_MUSIC");
    UpdateMenu();
    EXPECT_EQ(game.sound->soundVolume, 0);
    EXPECT_EQ(game.sound->musicVolume, 0);
    sound->Select(1);
    music->Select(1);
    Store("BUTTONOPTION_SOUND");
    Store("BUTTONOPTION_MUSIC");
    UpdateMenu();
    EXPECT_EQ(game.sound->soundVolume, 127);
    EXPECT_EQ(game.sound->musicVolume, 63);
}

TEST_F(MenuAction, TheSizeChoiceIsOnlyPendingAndSavesNothing) {
    struct SizeCase {
        unsigned choice;
        int width;
        int height;
    };
    Option* size = AddOption("BUTTONOPTION_RES", {u"640", u"800", u"1024", u"1280"});
    Store("BUTTON_OPTION");
    UpdateMenu();
    // The choice is an index into the list above, so 2 gives 1024x768. 800x600 comes last on
    // purpose: it brings the pending size back to that of the settings for the check on leaving.
    for (const SizeCase& c :
         {SizeCase{0, 640, 480}, SizeCase{2, 1024, 768}, SizeCase{3, 1280, 1024}, SizeCase{1, 800, 600}}) {
        size->Select(c.choice);
        Store("BUTTONOPTION_RES");
        UpdateMenu();
        EXPECT_EQ(game.pendingWidth, c.width);
        EXPECT_EQ(game.pendingHeight, c.height);
    }
    EXPECT_EQ(game.settings.width, 800);
    EXPECT_FALSE(std::filesystem::exists("config.ini"));
    // Leaving the options with the size unchanged changes nothing either.
    Store("BUTTONOPTION_BACK");
    UpdateMenu();
    EXPECT_FALSE(std::filesystem::exists("config.ini"));
}

TEST_F(MenuAction, LeavingTheNamesPageTakesTheFieldsCutToTenUnits) {
    AddField("TEXTEPLAYER1NAME", u"Bernadette-Louise");
    AddField("TEXTEPLAYER2NAME", u"Bob");
    Store("BUTTONCONFIG_BACK");
    UpdateMenu();
    // The field holds 17 units; the first ten are exactly "Bernadette", and the hyphen is the
    // eleventh.
    EXPECT_EQ(std::u16string(game.round.players[0].name), u"Bernadette");
    EXPECT_EQ(std::u16string(game.round.players[1].name), u"Bob");
    // The names file holds both names as UTF-16 after its mark.
    auto utf16 = [](const std::string& ascii) {
        std::string bytes;
        // Each letter is followed by a zero byte, low byte first: 'B' becomes 42 00. The braces
        // build a two-character string, so the zero is kept.
        for (char c : ascii) bytes += std::string{c, '\0'};
        return bytes;
    };
    const std::string names = ReadFile("playersname.txt");
    // Searching backwards from position 0 can match only at the start, so this checks a prefix and
    // allows more text after the second name.
    EXPECT_EQ(names.rfind("\xFF\xFE" + utf16("Bernadette\r\nBob"), 0), 0u);
}

struct RowClick {
    int page;  // 1 load, 2 save
    int y;
    Uint8 button;
};

// The game keeps no saved games: a click on the rows of either slot page
// neither closes the rows nor leaves the page, as a load or a save would
// seem to.
TEST_F(MenuAction, AClickOnTheSlotRowsChangesNothing) {
    for (const RowClick& c :
         {RowClick{1, 161, SDL_BUTTON_LEFT}, RowClick{1, 300, SDL_BUTTON_RIGHT}, RowClick{1, 399, SDL_BUTTON_LEFT},
          RowClick{2, 161, SDL_BUTTON_LEFT}, RowClick{2, 300, SDL_BUTTON_LEFT}, RowClick{2, 399, SDL_BUTTON_RIGHT}}) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " y " << c.y);
        game.slotPage = c.page;
        // Press and release are queued together, so a single pass sees the whole click.
        PushButton(SDL_MOUSEBUTTONDOWN, 400, c.y, c.button);
        PushButton(SDL_MOUSEBUTTONUP, 400, c.y, c.button);
        UpdateMenu();
        EXPECT_EQ(game.slotPage, c.page);
        EXPECT_TRUE(Visible("MENUMAIN"));
        EXPECT_FALSE(Visible("MENUGAMEOPTION"));
        EXPECT_FALSE(std::filesystem::exists("save"));
    }
}

TEST_F(MenuAction, TheBackButtonClosesTheSavePageWithoutTouchingTheMenus) {
    game.slotPage = 2;
    Store("BUTTONSAVE_BACK");
    UpdateMenu();
    // 0 means that no slot page is open.
    EXPECT_EQ(game.slotPage, 0);
    EXPECT_TRUE(Visible("MENUMAIN"));
    EXPECT_FALSE(Visible("MENUGAMEOPTION"));
}

TEST_F(MenuAction, EveryF10ReleaseTakesTheNextScreenshotNumber) {
    game.screenshotCount = 0;
    for (int i = 0; i < 3; ++i) {
        PushKey(SDL_KEYDOWN, SDLK_F10);
        PushKey(SDL_KEYUP, SDLK_F10);
    }
    UpdateMenu();
    // Three presses and three releases in one pass give 3, so a press adds nothing and releases
    // sharing a pass are not merged.
    EXPECT_EQ(game.screenshotCount, 3);
}

TEST_F(MenuAction, TheCreditsPageOpensBelowTheScreenAndClosesEmpty) {
    Store("BUTTON_ABOUT");
    UpdateMenu();
    EXPECT_EQ(game.creditsShown, 1);
    EXPECT_FLOAT_EQ(game.creditsScroll, 504.0f);
    Store("BUTTON_ABOUT_BACK");
    UpdateMenu();
    EXPECT_EQ(game.creditsShown, 0);
    // Closing must empty the list of credits as well as clear the flag.
    EXPECT_TRUE(game.credits.empty());
}

TEST_F(MenuAction, TheHelpPageFlagFollowsItsButtons) {
    Store("BUTTON_HELP");
    // Opening and closing get a pass each, so that the flag can be checked in both states.
    UpdateMenu();
    EXPECT_EQ(game.helpShown, 1);
    Store("BUTTON_HELP_BACK");
    UpdateMenu();
    EXPECT_EQ(game.helpShown, 0);
}

}  // namespace
