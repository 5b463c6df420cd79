// The game program asked to end from outside in every phase, in a copy of
// the run folder on the private X server. Only its loops used to look at a
// termination request: inside a slow picture decode (a progressive JPEG
// repeating one scan 30,000 times in place of the table's felt) or a slow
// menu script (a loop concatenating 8 MB strings), SIGTERM waited for a
// minute or for hours. And the help page's opener, when it stays (a
// browser), held the game's output: `kestrane 2>&1 | cat` ended only with
// the browser.
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "CraftedJpeg.h"
#include "SlowPng.h"
#include "GameTestSupport.h"
#include "RealPointer.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kOverdueLine[] = "it stops now";  // the watchdog's, had the orderly end not come in time

class ProgramEnding : public ProgramInFolder {
protected:
    pid_t Start(const char* argument) { return StartProgram(argument, "#!/bin/sh\n", "errors.txt"); }
    // Sends the signal; the game must end by itself within five seconds,
    // through its shut-down and not through the watchdog.
    void ExpectEndsSoonAfter(pid_t pid, int signal) {
        const Clock::time_point sent = Clock::now();
        kill(pid, signal);
        const int status = Finish(pid, 30);
        const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
        std::printf("ended with status %d %.2f s after signal %d\n", status, seconds, signal);
        EXPECT_NE(status, -1) << "still running 30 s after the signal";
        EXPECT_LT(seconds, 5.0);
        const std::vector<std::string> log = ReadLines("game.log");
        EXPECT_FALSE(log.empty() || log.back() != "- Free Game : end") << "the shut-down did not run";
        EXPECT_EQ(ReadFile("errors.txt").find(kOverdueLine), std::string::npos) << ReadFile("errors.txt");
    }
};

enum class Phase { ManyScanJpeg, SlowPng, SlowPngAfterSplash, EndlessScript, SlowScript };

struct Moment {
    const char* name;
    Phase phase;
    int signal;
};

void PrintTo(const Moment& m, std::ostream* out) { *out << m.name << " (signal " << m.signal << ")"; }

class ProgramEndingIn : public ProgramEnding, public testing::WithParamInterface<Moment> {};

TEST_P(ProgramEndingIn, EndsWithinFiveSecondsOfTheRequest) {
    const Moment& m = GetParam();
    const char* waitFor = nullptr;
    std::string line;  // the error stream must hold it
    switch (m.phase) {
    case Phase::ManyScanJpeg:
        // 53 s of libjpeg's time at 4096 x 4096, in 300 KB: now refused at
        // once (the table cannot go without its felt, so the start-up ends).
        WriteText("data/gfx/3d/felt.png", craftedjpeg::Progressive(4096, 4096, 30000));
        waitFor = "- Load Background Objet :";  // the table and its felt follow
        line = "data/gfx/3d/felt.png : 4096x4096 JPEG of more than 100 scans (a picture needs about 10): not read\n";
        break;
    case Phase::SlowPng:
        // A decode under way at the signal: the good picture libpng takes
        // longest over (a second or so; a stream past its rows, which took
        // longer, is refused now).
        WriteText("data/gfx/3d/felt.png", slowpng::SlowToDecodePng());
        waitFor = "- Load Background Objet :";
        line = "data/gfx/3d/felt.png : not read, the game was asked to end\n";
        break;
    case Phase::SlowPngAfterSplash:
        // The request during the splash, with more start-up after it than
        // the grace the request leaves: here the felt, a decode that would
        // start after the request and so run to its end; on a loaded
        // machine the board, the scenes and the menus took as long.
        WriteText("data/gfx/3d/felt.png", slowpng::SlowToDecodePng());
        waitFor = "- Load Small Font :";  // the font, then the splash
        break;
    case Phase::EndlessScript:
        WriteText("data/scriptdemo.lub", "while true do end\n");
        waitFor = "- Load Menu:";
        break;
    case Phase::SlowScript:
        // 0.6 ms an instruction: its instruction budget would stop it after
        // some two hours.
        WriteText("data/scriptdemo.lub",
                  "local s = 'x' for i = 1, 23 do s = s .. s end\nwhile true do local t = s .. 'y' end\n");
        waitFor = "- Load Menu:";
        line = "error: the script was stopped: the game was asked to end\n";
        break;
    }
    const pid_t pid = Start("-nologo");
    ASSERT_TRUE(WaitForLogLine(waitFor)) << ReadFile("errors.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ExpectEndsSoonAfter(pid, m.signal);
    if (m.phase == Phase::SlowPngAfterSplash) {
        // The steps after the request were left out: the table was not begun.
        const std::vector<std::string> log = ReadLines("game.log");
        EXPECT_EQ(std::find(log.begin(), log.end(), "- Load Background Objet :"), log.end());
    }
    if (!line.empty()) {
        EXPECT_NE(ReadFile("errors.txt").find(line), std::string::npos) << ReadFile("errors.txt");
    }
}

const Moment kMoments[] = {
    {"ManyScanJpegTerminate", Phase::ManyScanJpeg, SIGTERM},
    {"SlowPngTerminate", Phase::SlowPng, SIGTERM},
    {"SlowPngHangup", Phase::SlowPng, SIGHUP},
    {"SlowPngAfterSplashTerminate", Phase::SlowPngAfterSplash, SIGTERM},
    {"EndlessScriptTerminate", Phase::EndlessScript, SIGTERM},
    {"SlowScriptTerminate", Phase::SlowScript, SIGTERM},
    {"SlowScriptInterrupt", Phase::SlowScript, SIGINT},
    {"SlowScriptHangup", Phase::SlowScript, SIGHUP},
    {"SlowScriptQuit", Phase::SlowScript, SIGQUIT},
};

INSTANTIATE_TEST_SUITE_P(Phases, ProgramEndingIn, testing::ValuesIn(kMoments),
                         [](const testing::TestParamInfo<Moment>& info) { return std::string(info.param.name); });

// In a round in play, reached with the real pointer: Play, then One player,
// then a click that starts play from the start screen.
TEST_F(ProgramEnding, InARoundEndsWithinFiveSecondsOfTheRequest) {
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    // Full screen on the server's only mode, 1280 x 1024: the script's
    // camera at z 520 with a 60-degree field of view and an aspect of 1.
    const pid_t pid = Start("-nologo");
    ASSERT_TRUE(WaitForLogLine("* Game : End Init")) << ReadFile("errors.txt");
    ClickOnPage(pointer, 0.0f, 90.0f);  // Play
    ClickOnPage(pointer, 0.0f, 60.0f);  // One player: the round's start screen
    ClickOnPage(pointer, 0.0f, 0.0f);   // the start screen's release starts play
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    pointer.Tap(XK_F10);  // a picture of the round, to be looked at
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ExpectEndsSoonAfter(pid, SIGTERM);
    EXPECT_FALSE(NewestCapture("captures", "").empty());
}

// A full-screen start while another program holds the pointer: SDL's mode
// set waited for the grab without end and without a word, and SIGTERM
// reached the game only through the watchdog. The game now says why it
// waits, ends on the request, and goes on once the pointer is free.
TEST_F(ProgramEnding, AFullScreenStartWaitingForThePointerSaysSoAndEndsOnTheRequest) {
    const std::string waiting = "Another program holds the pointer: the game waits for it to open full screen\n";
    RealPointer other;
    ASSERT_TRUE(other.Grab());
    const pid_t pid = Start("-nologo");
    for (int i = 0; i < 60 * 20 && ReadFile("errors.txt").find(waiting) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string errors = ReadFile("errors.txt");
    EXPECT_NE(errors.find(waiting), std::string::npos) << errors;
    EXPECT_EQ(errors.find(waiting), errors.rfind(waiting)) << "said once: " << errors;
    ExpectEndsSoonAfter(pid, SIGTERM);
    other.Ungrab();
    EXPECT_EQ(ReadFile("errors.txt").find("Impossible d'initialiser"), std::string::npos) << ReadFile("errors.txt");
}

TEST_F(ProgramEnding, AFullScreenStartWaitingForThePointerGoesOnOnceItIsFree) {
    RealPointer other;
    ASSERT_TRUE(other.Grab());
    const pid_t pid = Start("-nologo");
    ASSERT_TRUE(WaitForLogLine("- InitVideo :")) << ReadFile("errors.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    other.Ungrab();
    EXPECT_TRUE(WaitForLogLine("* Game : End Init")) << ReadFile("errors.txt");
    ExpectEndsSoonAfter(pid, SIGTERM);
}

// `kestrane 2>&1 | cat` with a help page opener that stays: the pipe must
// close within five seconds of the game's end, though the opener runs on.
TEST_F(ProgramEnding, ItsOutputPipeClosesWithTheGameWhileTheHelpPageOpenerRunsOn) {
    std::filesystem::remove("data/text_en.txt");  // the game ends at once, after its shut-down
    const std::string pidFile = (folder / "opener.pid").string();
    WriteText("opener.sh", "#!/bin/sh\necho $$ > \"" + pidFile + "\"\nexec sleep 30\n");
    std::filesystem::permissions("opener.sh", std::filesystem::perms::owner_all);
    setenv("KESTRANE_OPEN_COMMAND", (folder / "opener.sh").c_str(), 1);
    std::string program = ProgramInThisFolder();
    std::string argument = "-nologo";
    char* arguments[] = {program.data(), argument.data(), nullptr};
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);

    EXPECT_EQ(Finish(pid, 60), 1);
    const Clock::time_point ended = Clock::now();
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    const double seconds = std::chrono::duration<double>(Clock::now() - ended).count();
    std::printf("the pipe closed %.2f s after the game ended\n", seconds);
    EXPECT_LT(seconds, 5.0);
    EXPECT_NE(output.find("Probleme de lecture du fichier texte"), std::string::npos) << output;

    for (int i = 0; i < 100 && ReadFile(pidFile).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const pid_t opener = static_cast<pid_t>(std::atoi(ReadFile(pidFile).c_str()));
    ASSERT_GT(opener, 0);
    EXPECT_EQ(kill(opener, 0), 0) << "the opener had already ended: the test proves nothing";
    kill(opener, SIGTERM);
}

}  // namespace
