// The command line's choices and the state loop's dispatch, with the four
// states' operations replaced by scripted ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game.h"
#include "GameTestSupport.h"
#include "StateLoop.h"

namespace {

struct ArgumentCase {
    std::vector<const char*> arguments;  // after the program name
    int windowed;
    int showIntro;
    CommandAction action = CommandAction::Play;
};

// A failing case names its arguments, not its bytes.
void PrintTo(const ArgumentCase& c, std::ostream* out) {
    *out << "kestrane";
    for (const char* argument : c.arguments)
        *out << " " << (argument == nullptr ? "(null)" : *argument ? argument : "''");
    *out << ": windowed " << c.windowed << ", intro " << c.showIntro << ", action " << int(c.action);
}

class CommandLineChoice : public testing::TestWithParam<ArgumentCase> {};

// Every argument counts: an unknown one, or a misspelt one, no longer
// starts the game full screen with its intro.
TEST_P(CommandLineChoice, EveryArgumentCountsAndAnUnknownOneIsRefused) {
    std::vector<const char*> argv{"kestrane"};
    for (const char* a : GetParam().arguments) argv.push_back(a);
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(int(line.action), int(GetParam().action));
    if (GetParam().action != CommandAction::Play) return;
    EXPECT_EQ(line.windowed, GetParam().windowed);
    EXPECT_EQ(line.showIntro, GetParam().showIntro);
}

constexpr CommandAction kHelp = CommandAction::Help;
constexpr CommandAction kVersion = CommandAction::Version;
constexpr CommandAction kRefuse = CommandAction::Refuse;

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineChoice,
    testing::Values(ArgumentCase{{}, 1, 1}, ArgumentCase{{"-windowed"}, 1, 1}, ArgumentCase{{"-nologo"}, 0, 0},
                    ArgumentCase{{"-fullscreen"}, 0, 1}, ArgumentCase{{"-windowed", "-nologo"}, 1, 0},
                    ArgumentCase{{"-nologo", "-windowed"}, 1, 0}, ArgumentCase{{"-fullscreen", "-nologo"}, 0, 0},
                    ArgumentCase{{"--help"}, 0, 0, kHelp}, ArgumentCase{{"-h"}, 0, 0, kHelp},
                    ArgumentCase{{"-windowed", "--help"}, 0, 0, kHelp}, ArgumentCase{{"--version"}, 0, 0, kVersion},
                    ArgumentCase{{"--version", "--help"}, 0, 0, kVersion}, ArgumentCase{{"-NOLOGO"}, 0, 0, kRefuse},
                    ArgumentCase{{"-Windowed"}, 0, 0, kRefuse}, ArgumentCase{{""}, 0, 0, kRefuse},
                    ArgumentCase{{"-windowed", "extra"}, 0, 0, kRefuse},
                    ArgumentCase{{"--bogus", "--help"}, 0, 0, kRefuse}));

// Each scripted update records "u<state>" and returns the next scripted
// result; it may move the state. Each render records "r<state>".
struct Step {
    int result;
    int nextState;  // -1 keeps the state
    bool quit;
};

std::vector<Step> script;
size_t scriptAt = 0;
std::vector<std::string> calls;

template <int State> int ScriptedUpdate() {
    calls.push_back("u" + std::to_string(State));
    const Step step = scriptAt < script.size() ? script[scriptAt++] : Step{1, -1, true};
    if (step.nextState >= 0) game.round.state = static_cast<GameState>(step.nextState);
    if (step.quit) game.quit = 1;
    return step.result;
}

template <int State> void ScriptedRender() { calls.push_back("r" + std::to_string(State)); }

class StateLoop : public GameFolder {
protected:
    void SetUp() override {
        EnterFolder(false);
        saved[0] = StateTable[0];
        saved[1] = StateTable[1];
        saved[2] = StateTable[2];
        saved[3] = StateTable[3];
        StateTable[0] = {ScriptedUpdate<0>, ScriptedRender<0>};
        StateTable[1] = {ScriptedUpdate<1>, ScriptedRender<1>};
        StateTable[2] = {ScriptedUpdate<2>, ScriptedRender<2>};
        StateTable[3] = {ScriptedUpdate<3>, ScriptedRender<3>};
        game.quit = 0;
        game.round.state = GameState::Menu;
        calls.clear();
        scriptAt = 0;
    }
    void TearDown() override {
        for (int i = 0; i < kGameStateCount; ++i) StateTable[i] = saved[i];
        GameFolder::TearDown();
    }
    StateOps saved[kGameStateCount];
};

TEST_F(StateLoop, RendersTheStateReadAtTheStartOfEachPassOnlyAfterANonZeroUpdate) {
    script = {
        {1, -1, false},  // menus drawn
        {0, 2, false},   // a round starts: nothing drawn this pass
        {1, -1, false},  // start screen drawn
        {1, 1, false},   // play starts: the start screen is still drawn
        {1, 3, false},   // the round ends: play drawn
        {0, 0, false},   // back to the menus, not drawn
        {1, -1, true},   // quit: this pass still draws
    };
    RunGame();
    const std::vector<std::string> expected{"u0", "r0", "u0", "u2", "r2", "u2", "r2", "u1", "r1", "u3", "u0", "r0"};
    EXPECT_EQ(calls, expected);
}

TEST_F(StateLoop, AQuitAlreadySetRunsNoPassAndTheLogClosesWithTwoLines) {
    game.quit = 1;
    RunGame();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ReadFile("game.log"), "- End Game:\n- Quit:\n");
}

}  // namespace
