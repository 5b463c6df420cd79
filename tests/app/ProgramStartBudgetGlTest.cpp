// The start's budget in the real game, in a copy of the run folder on the
// private X server: the menus' pictures, each a 1x1 PNG behind 64 MB of
// empty dynamic blocks whose headers differ from one block to the next (so
// that each builds its codes anew: about a second of decode each here),
// hold the start's clock past its 3 s of CPU time. The picture under way
// then is stopped with the line naming it and the bound, and every file
// the script names after it is refused unread with the same line. Which
// picture that is depends on the host's speed, and so does what follows:
// past the last of the menus' models the start reaches the menus, where a
// request to end ends the game through its shut-down; before it the model
// refused ends the start with status 1, as a model that cannot be read
// does.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>

#include "GameTestSupport.h"
#include "SlowPng.h"

namespace {

class ProgramStartBudget : public ProgramInFolder {};

TEST_F(ProgramStartBudget, TheMenuPictureUnderWayIsStoppedAndEveryFileAfterItRefused) {
    // The script's files in the order it reads them; the pictures are the
    // slow ones.
    const char* const kFiles[] = {"backdrop.png", "panel.png",  "title.3ds",       "title.png",
                                  "button.3ds",   "button.png", "button_over.png", "button_press.png"};
    const std::string slow = slowpng::EmptyDynamicBlocksPng(size_t(64) << 20, true);
    for (const char* file : kFiles)
        if (std::string(file).find(".png") != std::string::npos) WriteText(std::string("data/gfx/menu/") + file, slow);
    const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n", "errors.txt");
    const bool started = WaitForLogLine(pid, "* Game : End Init");
    if (started) kill(pid, SIGTERM);
    const int status = Finish(pid);
    const std::string errors = ReadFile("errors.txt");
    const char kBound[] = " : not read, the start's reading has taken the 3 s of CPU time it may\n";
    int firstStopped = -1;
    for (int i = 0; i < int(std::size(kFiles)); ++i) {
        const bool stopped = errors.find(std::string("data/gfx/menu/") + kFiles[i] + kBound) != std::string::npos;
        if (stopped && firstStopped < 0) firstStopped = i;
        // Once the budget is spent, nothing after is read.
        if (firstStopped >= 0) {
            EXPECT_TRUE(stopped) << kFiles[i] << " read after the budget was spent:\n" << errors;
        }
    }
    ASSERT_GE(firstStopped, 0) << "six pictures of a second each and no stop:\n" << errors;
    EXPECT_NE(std::string(kFiles[firstStopped]).find(".png"), std::string::npos) << "the budget was spent in a model";
    const bool aModelRefused = firstStopped <= 4;
    if (aModelRefused) {
        EXPECT_FALSE(started) << "the menus came without their models";
        EXPECT_EQ(status, 1) << errors;
    } else {
        EXPECT_TRUE(started) << errors;
        EXPECT_EQ(status, 0) << errors;
        const std::vector<std::string> log = ReadLines("game.log");
        EXPECT_FALSE(log.empty() || log.back() != "- Free Game : end") << "the shut-down did not run";
    }
    std::printf("stopped at %s, %s\n", kFiles[firstStopped], started ? "the menus reached" : "the start ended");
}

}  // namespace
