// The start's budget in the real game, in a copy of the run folder on the
// private X server: the menus' pictures, each a 1x1 PNG behind 48 MB of
// empty dynamic blocks whose headers differ from one block to the next (so
// that each builds its codes anew: about a second of decode each here),
// hold the start's clock past its 3 s of CPU time. The picture under way
// then is stopped with the line naming it and the bound, those after it
// are refused unread with the same line, and the start still reaches the
// menus, where a request to end ends the game through its shut-down. (A
// picture that spends the budget before the room's and the table's models
// are read stops them too, which ends the start as a model that cannot be
// read does.)
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>

#include "GameTestSupport.h"
#include "SlowPng.h"

namespace {

class ProgramStartBudget : public ProgramInFolder {};

TEST_F(ProgramStartBudget, AMenuPicturePastTheBudgetIsStoppedTheRestRefusedAndTheMenusReached) {
    const char* const kPictures[] = {"backdrop", "panel", "button", "button_over", "button_press"};
    const std::string slow = slowpng::EmptyDynamicBlocksPng(size_t(48) << 20, true);
    for (const char* picture : kPictures) WriteText(std::string("data/gfx/menu/") + picture + ".png", slow);
    const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n", "errors.txt");
    ASSERT_TRUE(WaitForLogLine(pid, "* Game : End Init")) << ReadFile("errors.txt");
    const std::string errors = ReadFile("errors.txt");
    const char kBound[] = ".png : not read, the start's reading has taken the 3 s of CPU time it may\n";
    int stopped = 0;
    for (const char* picture : kPictures)
        stopped += errors.find(std::string("data/gfx/menu/") + picture + kBound) != std::string::npos;
    // At least the last picture is stopped or refused, whatever the host's
    // speed; the first is read whole on any host where a picture costs
    // under a second and a half.
    EXPECT_GE(stopped, 1) << errors;
    EXPECT_EQ(errors.find(std::string("data/gfx/menu/backdrop") + kBound), std::string::npos) << errors;
    EXPECT_NE(errors.find(std::string("data/gfx/menu/button_press") + kBound), std::string::npos) << errors;
    kill(pid, SIGTERM);
    EXPECT_EQ(Finish(pid), 0) << ReadFile("errors.txt");
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_FALSE(log.empty() || log.back() != "- Free Game : end") << "the shut-down did not run";
    std::printf("%d of %zu menu pictures stopped or refused:\n%s", stopped, std::size(kPictures), errors.c_str());
}

}  // namespace
