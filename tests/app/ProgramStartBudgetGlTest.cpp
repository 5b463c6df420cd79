// The start's budget in the real game, in a copy of the run folder on the
// private X server. The shipped game on one core, where the renderer draws
// on the game thread, with its intro: the frames, the video, the fonts and
// the menu script are not the start's reading, and its reading is well
// within the budget. And the menus' pictures, each a 1x1 PNG behind 64 MB
// of empty dynamic blocks whose headers differ from one block to the next
// (so that each builds its codes anew: about a second of decode each
// here), hold the start's reading past its 3 s of CPU time. The picture
// under way then is stopped with the line naming it and the bound, and
// every file the script names after it is refused unread with the same
// line. Which picture that is depends on the host's speed, and so does
// what follows: past the last of the menus' models the start reaches the
// menus, where a request to end ends the game through its shut-down;
// before it the model refused ends the start with status 1, as a model
// that cannot be read does.
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "GameTestSupport.h"
#include "SlowPng.h"

namespace {

// The CPU the program may run on, one alone: the first this process may
// run on. The program, started from this thread, keeps it, and its
// renderer takes as many threads as it has cores, as on a one-core
// machine: not the two the window suites give it.
class OneCore {
public:
    OneCore() {
        if (const char* threads = std::getenv("LP_NUM_THREADS")) renderThreads = threads;
        unsetenv("LP_NUM_THREADS");
        sched_getaffinity(0, sizeof all, &all);
        while (!CPU_ISSET(core, &all)) ++core;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        pinned = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCore() {
        sched_setaffinity(0, sizeof all, &all);
        if (!renderThreads.empty()) setenv("LP_NUM_THREADS", renderThreads.c_str(), 1);
    }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;
    cpu_set_t all{};
    int core = 0;
    bool pinned = false;
    std::string renderThreads;
};

class ProgramStartBudget : public ProgramInFolder {
protected:
    // What the log's line says the start's reading was charged, in
    // seconds (-1 without the line), and the file it says the budget ran
    // out in.
    static double ReadingCharged(std::string* spentIn = nullptr) {
        const char kCharge[] = "- Start's reading : ";
        const char kSpentIn[] = ", spent in ";
        for (const std::string& line : ReadLines("game.log")) {
            if (line.rfind(kCharge, 0) != 0) continue;
            const size_t in = line.find(kSpentIn);
            if (spentIn) *spentIn = in == std::string::npos ? "" : line.substr(in + sizeof kSpentIn - 1);
            return std::atof(line.c_str() + sizeof kCharge - 1);
        }
        return -1;
    }
    // Whether a reader asked the budget from outside every reading.
    static bool AskedOutsideReading() {
        for (const std::string& line : ReadLines("game.log"))
            if (line.rfind("(!) The start's budget was asked ", 0) == 0) return true;
        return false;
    }
    // A SIGTERM once the log says `line`: the game ends with status 0, every
    // file read and no reader's work left out of the charge.
    static void ExpectEndsCleanlyOnceLogged(pid_t pid, const char* line) {
        const bool logged = WaitForLogLine(pid, line);
        if (logged) kill(pid, SIGTERM);
        const int status = Finish(pid);
        const std::string errors = ReadFile("errors.txt");
        EXPECT_TRUE(logged) << "no line " << line << ":\n" << errors;
        EXPECT_EQ(status, 0) << errors;
        EXPECT_EQ(errors.find("not read"), std::string::npos) << errors;
        EXPECT_FALSE(AskedOutsideReading()) << "a reader's work is not charged";
    }
    // Starts the program with `argument` on one core; -1 when it could not
    // be pinned.
    pid_t StartOnOneCore(const char* argument, int* core) {
        const OneCore pin;
        if (!pin.pinned) return -1;
        *core = pin.core;
        const pid_t pid = StartProgram(argument, "#!/bin/sh\n", "errors.txt");
        std::string allowed;
        for (const std::string& line : ReadLines("/proc/" + std::to_string(pid) + "/status"))
            if (line.rfind("Cpus_allowed_list:", 0) == 0) allowed = line.substr(line.find_first_not_of(" \t", 18));
        EXPECT_EQ(allowed, std::to_string(pin.core));
        return pid;
    }
};

// A small machine's start: the shipped game on one core, with its intro,
// reaches the menus with every file read and ends on SIGTERM with status 0.
TEST_F(ProgramStartBudget, TheShippedGameStartsOnOneCoreWithItsIntro) {
    int core = 0;
    const pid_t pid = StartOnOneCore("-windowed", &core);
    ASSERT_GT(pid, 0);
    ExpectEndsCleanlyOnceLogged(pid, "* Game : End Init");
    const double charged = ReadingCharged();
    EXPECT_GE(charged, 0) << "no line of the reading's charge";
    EXPECT_LT(charged, 3);
    std::printf("on core %d, the start's reading charged %.3f s\n", core, charged);
}

// The same small machine through a size change: full screen with the
// intro, then Options, the size switch and Back, which reads the pictures
// and the models again under a budget of its own; every file is read and
// the game ends on SIGTERM with status 0.
TEST_F(ProgramStartBudget, TheShippedGameChangesSizeOnOneCore) {
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    ShownFrames screen;
    ASSERT_TRUE(screen.Ready());
    int core = 0;
    const pid_t pid = StartOnOneCore("-fullscreen", &core);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForLogLine(pid, "* Game : End Init")) << ReadFile("errors.txt");
    ASSERT_NO_FATAL_FAILURE(AskForTheNextSize(pointer, screen, pid));
    ExpectEndsCleanlyOnceLogged(pid, "- Create Board:");
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.rfind("- Start's reading : ", 0) == 0; }),
              2)
        << "the start's and the size change's";
}

// The game stopped (SIGSTOP, as Ctrl+Z or a host pausing its machine does)
// while its menu script runs, and continued past the script's 10 s: the
// script's budget counted the wall clock, cut the script ("the script runs
// past its time budget of 10000 ms") and left no menu, or one without its
// buttons. A stop is no work of the script's: it runs to its end, the menus
// come whole and Quit ends the game with status 0. The script does a second
// or so of its own legal work first (8 MB strings joined), so that the stop
// sent once the log says the menus begin to load lands within the script,
// which the log then shows.
TEST_F(ProgramStartBudget, AStartStoppedWhileItsMenuScriptRunsGoesOnToWholeMenus) {
    // The old bound's 10 s and a second: how long the stop lasts is the
    // fault's model, not a wait for an event.
    constexpr std::chrono::seconds kStopPastTheOldBound(11);
    const std::string script = ReadFile("data/scriptdemo.lub");
    WriteText("data/scriptdemo.lub", "do local s = 'x' for i = 1, 23 do s = s .. s end\n"
                                     "for i = 1, 2000 do local t = s .. 'y' end end\n" +
                                         script);
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    ShownFrames screen;
    ASSERT_TRUE(screen.Ready());
    const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n", "errors.txt");
    ASSERT_TRUE(WaitForLogLine(pid, "- Load Menu:")) << ReadFile("errors.txt");
    kill(pid, SIGSTOP);
    ASSERT_TRUE(owntemp::WaitUntilStopped(pid)) << "the game did not stop";
    ASSERT_FALSE(LogHolds("- Init Menu texts:")) << "the stop came after the script";
    ASSERT_TRUE(owntemp::HoldsFor(kStopPastTheOldBound, [pid] { return owntemp::AllThreadsStopped(pid); }))
        << "the game did not stay stopped";
    kill(pid, SIGCONT);
    ASSERT_TRUE(WaitForLogLine(pid, "* Game : End Init")) << ReadFile("errors.txt");
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, -150.0f)) << "Quit";
    EXPECT_EQ(Finish(pid), 0) << ReadFile("errors.txt");
    EXPECT_EQ(ReadFile("errors.txt").find("time budget"), std::string::npos) << ReadFile("errors.txt");
}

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
    // The budget ran out in the reading of the first picture not read:
    // that picture was under way, and stopped there. The reading was
    // charged its 3 s and little more: the millisecond in which the CPU
    // clock is read, the stopped decode's release of its 64 MB, and the
    // refusals after it.
    std::string spentIn;
    const double charged = ReadingCharged(&spentIn);
    EXPECT_EQ(spentIn, std::string("data/gfx/menu/") + kFiles[firstStopped])
        << "the picture under way was read on past the budget";
    // The error stream names it too, for the player.
    EXPECT_NE(errors.find(std::string(", of the 3 s it may: spent in data/gfx/menu/") + kFiles[firstStopped] + "\n"),
              std::string::npos)
        << errors;
    EXPECT_GE(charged, 3.0);
    EXPECT_LT(charged, 3.1);
    EXPECT_FALSE(AskedOutsideReading()) << "a reader's work is not charged";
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
