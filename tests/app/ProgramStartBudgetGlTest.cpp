// The start's budget in the real game, in a copy of the run folder on the
// private X server: a menu picture that holds the start's clock past its
// 3 s of CPU time (a 1x1 PNG of 80 MB of empty dynamic blocks, whose decode
// takes seconds) is stopped with the line naming it and the bound, the
// menus' pictures after it are refused unread with the same line, and the
// start still reaches the menus, where a request to end ends the game
// through its shut-down.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>

#include "GameTestSupport.h"
#include "SlowPng.h"

namespace {

class ProgramStartBudget : public ProgramInFolder {};

TEST_F(ProgramStartBudget, AMenuPicturePastTheBudgetIsStoppedAndTheStartReachesTheMenus) {
    WriteText("data/gfx/menu/backdrop.png", slowpng::EmptyDynamicBlocksPng(80000000));
    const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n", "errors.txt");
    ASSERT_TRUE(WaitForLogLine("* Game : End Init")) << ReadFile("errors.txt");
    const std::string errors = ReadFile("errors.txt");
    const char kBound[] = " : not read, the start's reading has taken the 3 s of CPU time it may\n";
    EXPECT_NE(errors.find(std::string("data/gfx/menu/backdrop.png") + kBound), std::string::npos) << errors;
    // The script's next picture, refused before its file is read.
    EXPECT_NE(errors.find(std::string("data/gfx/menu/panel.png") + kBound), std::string::npos) << errors;
    kill(pid, SIGTERM);
    EXPECT_EQ(Finish(pid), 0) << ReadFile("errors.txt");
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_FALSE(log.empty() || log.back() != "- Free Game : end") << "the shut-down did not run";
}

}  // namespace
