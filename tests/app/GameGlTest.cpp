// The whole game in a window: start-up from a copy of the run folder, menu
// frames read back, a round played from its start screen to its end screen
// through the state loop's own operations, and the game program itself
// started and stopped from outside.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "Game.h"
#include "GameInit.h"
#include "GameTestSupport.h"
#include "MenuState.h"
#include "Resolution.h"
#include "RoundRules.h"
#include "StateLoop.h"
#include "Widgets.h"

namespace {

class WholeGame : public StartedGame {
protected:
    // One pass of the state loop; true when its update asked for a frame.
    // A pass may skip the drawing, where only the round's course matters.
    bool Pass(bool draw = true) {
        const int state = static_cast<int>(game.round.state);
        if (StateTable[state].update() == 0) return false;
        if (draw) StateTable[state].render();
        return true;
    }
    // The frame just presented, through the engine's screenshot.
    Picture Frame(const std::string& name) {
        game.engine.SaveScreenshot(name.c_str());
        Picture picture;
        EXPECT_TRUE(picture.Load(name + "0000.png")) << name;
        return picture;
    }
    // The human's move of this pass, made through the round's rules as the
    // mouse would: the opening tile, else the first tile that fits, else a
    // draw (Return), else a pass (Space).
    static void HumanMove() {
        RoundState& round = game.round;
        if (!round.HumanTurn()) return;
        if (round.firstMove) {
            round.selected = round.startDomino;
            round.dragAngle = 0.0f;
            LayPickedTile(round, 16.0f, 16.0f);
            return;
        }
        for (Domino* tile : round.Current()->hand) {
            float x = 0.0f, z = 0.0f, angle = 0.0f;
            if (FindPlacement(round.board, tile, &x, &z, &angle)) {
                round.selected = tile;
                round.dragAngle = angle;
                if (LayPickedTile(round, x, z)) return;
            }
        }
        // Drawing and passing go through the keys, inside the round's own
        // pass, so that the end of a blocked round sees the turn change.
        const bool mayDraw =
            !round.boneyard.empty() && static_cast<int>(round.Current()->hand.size()) < RoundState::kFullHand;
        const SDLKey key = mayDraw ? SDLK_RETURN : SDLK_SPACE;
        PushKey(SDL_KEYDOWN, key);
        PushKey(SDL_KEYUP, key);
    }
    // Play, then One player, pressed through the menu script, which reports
    // the one-player button by its stored event; the pass that acts on it
    // starts the round and draws nothing.
    void PressOnePlayer() {
        ASSERT_TRUE(Pass());
        for (const char* button : {"BUTTON_PLAY", "BUTTON_ONE_PLAYER"}) {
            Object* object = game.menu->FindObjectByName(button);
            ASSERT_NE(object, nullptr) << button;
            game.menu->PostEvent(object->id, EVENT_STATE_PRESS, 0);
            for (int i = 0; i < 60 && game.round.state == GameState::Menu; ++i) {
                if (!Pass(false)) {
                    EXPECT_EQ(game.round.state, GameState::StartRound);
                }
            }
        }
        ASSERT_EQ(game.round.state, GameState::StartRound);
    }
    // From the start screen into play, on until at least `tiles` are laid
    // and the human is to play.
    void PlayUntil(size_t tiles) {
        ASSERT_NO_FATAL_FAILURE(PressOnePlayer());
        ASSERT_TRUE(Pass(false));
        PushKey(SDL_KEYDOWN, SDLK_SPACE, ' ');
        PushKey(SDL_KEYUP, SDLK_SPACE, ' ');
        ASSERT_TRUE(Pass(false));
        ASSERT_EQ(game.round.state, GameState::Game);
        for (int passes = 0; passes < 20000; ++passes) {
            if (game.round.board.placed.size() >= tiles && game.round.HumanTurn()) return;
            ASSERT_EQ(game.round.state, GameState::Game) << "the round ended before " << tiles << " tiles";
            HumanMove();
            Pass(false);
        }
        FAIL() << "no human turn with " << tiles << " tiles laid";
    }
};

TEST_F(WholeGame, TheMenusAreDrawnWithThePointerOverThem) {
    SDL_WarpMouse(400, 300);
    // The main page fades in whole over its first 0.3 seconds (15 passes),
    // each of them drawn; then the frame stays as it was last drawn.
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(Pass());
    for (int i = 0; i < 15; ++i) Pass();
    const Picture menu = Frame("menu");
    ASSERT_EQ(menu.width, 800);
    ASSERT_EQ(menu.height, 600);
    // The main page of the script: the title's cream letters across the top
    // and the first button's caption below them, on the green backdrop.
    EXPECT_GT(menu.CountBright(100, 70, 700, 150, 500), 2000);
    EXPECT_GT(menu.CountBright(360, 198, 440, 224, 450), 100);
    const std::uint8_t* backdrop = menu.At(20, 580);
    EXPECT_GT(backdrop[1], backdrop[0] + 30);
    EXPECT_GT(backdrop[1], backdrop[2] + 20);
}

TEST_F(WholeGame, ARoundIsPlayedFromItsStartScreenToItsEndScreenAndBackToTheMenus) {
    ASSERT_NO_FATAL_FAILURE(PressOnePlayer());
    ASSERT_TRUE(Pass());
    const Picture start = Frame("start");
    // The start screen shows the table, not a black frame.
    EXPECT_GT(start.CountBright(0, 0, 800, 600, 60), 100000);

    PushKey(SDL_KEYDOWN, SDLK_SPACE, ' ');
    PushKey(SDL_KEYUP, SDLK_SPACE, ' ');
    ASSERT_TRUE(Pass());
    ASSERT_EQ(game.round.state, GameState::Game);

    int passes = 0;
    bool tookPlayFrame = false;
    while (game.round.state == GameState::Game && passes < 20000) {
        HumanMove();
        const bool wantFrame = !tookPlayFrame && game.round.board.placed.size() >= 3;
        Pass(wantFrame || passes % 16 == 0);
        ++passes;
        if (wantFrame && game.round.state == GameState::Game) {
            const Picture play = Frame("play");
            EXPECT_GT(play.CountBright(0, 0, 800, 600, 60), 100000);
            tookPlayFrame = true;
        }
    }
    ASSERT_EQ(game.round.state, GameState::EndRound)
        << passes << " passes, player " << game.round.currentPlayer << " first " << game.round.firstMove << " hand "
        << (game.round.Current() ? game.round.Current()->hand.size() : 99) << " canLay " << game.round.canLay[0]
        << game.round.canLay[1] << " boneyard " << game.round.boneyard.size() << " ends "
        << game.round.board.openEnds.size() << " cpu " << static_cast<int>(game.round.cpuresult);
    EXPECT_TRUE(tookPlayFrame);
    ASSERT_TRUE(Pass());
    Frame("end");

    PushButton(SDL_MOUSEBUTTONDOWN, 100, 100);
    PushButton(SDL_MOUSEBUTTONUP, 100, 100);
    Pass();
    EXPECT_EQ(game.round.state, GameState::Menu);
    // Back in the menus, the quit button's event ends the loop.
    game.menu->storedEvents.emplace_back("BUTTON_QUIT", EVENT_STATE_PRESSED, 0);
    RunGame();
    EXPECT_EQ(game.quit, 1);
}

// Pixels of two pictures of one size whose colours differ.
int CountDifferent(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return a.width * a.height;
    int count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (std::memcmp(a.At(x, y), b.At(x, y), 3) != 0) ++count;
    return count;
}

// The round draws the game's own settings: a switch changed in the options,
// or a new screen size, shows in the very next round frame, with no pass of
// the round's update in between.
TEST_F(WholeGame, TheOptionSwitchesAndASizeChangeShowInTheNextRoundFrame) {
    ASSERT_NO_FATAL_FAILURE(PlayUntil(4));
    // The markers' pulse is held still, so that equal settings give equal frames.
    const float pulse = game.round.markerPulse;
    const auto roundFrame = [this, pulse](const std::string& name) {
        game.round.markerPulse = pulse;
        StateTable[static_cast<int>(GameState::Game)].render();
        return Frame(name);
    };
    const Picture allOn = roundFrame("switches_on");
    for (const char* button : {"BUTTONOPTION_SHADOW", "BUTTONOPTION_REFLECT"}) {
        SCOPED_TRACE(button);
        auto* option = dynamic_cast<Option*>(game.menu->FindObjectByName(button));
        ASSERT_NE(option, nullptr);
        option->Select(0);
        PerformMenuAction(button);
        const Picture off = roundFrame(std::string(button) + "_off");
        EXPECT_GT(CountDifferent(allOn, off), 100) << "the tiles' copies are still drawn";
        option->Select(1);
        PerformMenuAction(button);
        const Picture on = roundFrame(std::string(button) + "_on");
        EXPECT_EQ(CountDifferent(allOn, on), 0) << "switched back on, the frame is the first one again";
    }

    // The private X server's screen size, which its mode list holds.
    ASSERT_EQ(ChangeResolution(1280, 1024), 1);
    const Picture larger = roundFrame("size_1280");
    ASSERT_EQ(larger.width, 1280);
    ASSERT_EQ(larger.height, 1024);
    // The second player's name is centred over the last 200 pixels of the
    // new width, not of the old one.
    EXPECT_GT(larger.CountBright(1104, 8, 1280, 40, 600), 30);
}

TEST_F(WholeGame, AFocusedNameIsDrawnWithAnUnderscoreAndKeepsItsText) {
    Object* field = game.menu->FindObjectByName("TEXTEPLAYER1NAME");
    if (field == nullptr) GTEST_SKIP() << "the menus have no name field";
    // The names page, reached as the buttons reach it: Play, then Players.
    for (const char* button : {"BUTTON_PLAY", "BUTTON_CONFIG"}) {
        Object* object = game.menu->FindObjectByName(button);
        ASSERT_NE(object, nullptr) << button;
        game.menu->PostEvent(object->id, EVENT_STATE_PRESS, 0);
        for (int i = 0; i < 60; ++i) Pass(false);
    }
    field->SetText(u"Bob", field->textId);
    for (int i = 0; i < 3; ++i) Pass();
    const Picture plain = Frame("plain");

    field->flags |= ObjectFlag::FOCUS;
    Pass();
    const Picture focused = Frame("focused");
    EXPECT_EQ(std::u16string(field->text), u"Bob");
    int differing = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (std::abs(plain.Brightness(x, y) - focused.Brightness(x, y)) > 60) ++differing;
    EXPECT_GT(differing, 10);

    // An empty focused field shows a lone underscore and stays empty.
    field->SetText(u"", field->textId);
    Pass();
    EXPECT_EQ(std::u16string(field->text), u"");
}

// The program itself, started in a prepared folder: closing its window does
// nothing, but a termination request ends it through the shut-down. The
// help page is handed to an opener of the test's own, which notes it.
class GameProgram : public ProgramInFolder {
protected:
    pid_t Start(const char* argument) {
        AdoptWhatTheGameLeaves();
        return StartProgram(argument, "#!/bin/sh\necho \"$1\" > opened.txt\n");
    }
    // The opener runs on its own after the game has ended: the page it was
    // given, once it has ended too.
    static std::string OpenedPage() {
        EXPECT_EQ(ReapWhatTheGameLeft(), 1) << "the opener's watcher";
        return ReadFile("opened.txt");
    }
};

TEST_F(GameProgram, StartsShowsItsMenusAndEndsCleanlyOnATerminationRequest) {
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    ShownFrames screen;
    ASSERT_TRUE(screen.Ready());
    const pid_t pid = Start("-windowed");
    // The start-up (intro and splash included) has ended, and the menus
    // are shown: frames drawn after it.
    ASSERT_TRUE(WaitForLogLine(pid, "* Game : End Init"));
    ASSERT_TRUE(ShowsFrames(screen, pointer, pid, 2));
    kill(pid, SIGTERM);
    // A termination request is a normal end.
    EXPECT_EQ(Finish(pid), 0);
    const std::vector<std::string> log = ReadLines("game.log");
    ASSERT_GE(log.size(), 12u);
    EXPECT_EQ(log[log.size() - 12], "- End Game:");
    EXPECT_EQ(log[log.size() - 11], "- Quit:");
    EXPECT_EQ(log.back(), "- Free Game : end");
    const std::string page = (std::filesystem::canonical(folder) / "html" / "ar01s04s03.html").string();
    EXPECT_EQ(OpenedPage(), page + "\n");
}

TEST_F(GameProgram, AFailedStartUpStillShutsDownAndOpensTheHelpPage) {
    std::filesystem::remove("data/text_en.txt");
    const pid_t pid = Start("-nologo");
    EXPECT_EQ(Finish(pid), 1);
    const std::vector<std::string> log = ReadLines("game.log");
    ASSERT_EQ(log.size(), 14u);
    EXPECT_EQ(log[1].rfind("- Folders : data ", 0), 0u) << log[1];
    EXPECT_EQ(log[2], "- Load Texts :");
    EXPECT_EQ(log[3], "- Start's reading : 0.000 s of CPU time, of the 3 s it may");
    EXPECT_EQ(log.back(), "- Free Game : end");
    EXPECT_NE(OpenedPage().find("ar01s04s03.html"), std::string::npos);
}

}  // namespace
