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
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include <Process.h>

#include "ChildEvents.h"
#include "CraftedJpeg.h"
#include "SlowPng.h"
#include "GameTestSupport.h"
#include "OwnCores.h"
#include "RealPointer.h"
#include "ShownFrames.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kOverdueLine[] = "it stops now";  // the watchdog's, had the orderly end not come in time

// A stop past the grace, from the moment every thread of the game is
// stopped to the continue: were the time stopped counted, the watchdog's
// first look after the continue would find the grace spent by the stop
// alone. Half a second past it is five of the watchdog's looks, whatever
// their phase.
constexpr auto kStopPastTheGrace = std::chrono::seconds(kTerminationGraceSeconds) + std::chrono::milliseconds(500);

// The CPU time the game's main thread, which runs its start-up, its frames
// and its shut-down, has had: -1 once the game has ended.
double MainThreadCpuSeconds(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
    const std::string::size_type close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    fields >> state;
    if (state == "Z" || state == "X") return -1;
    std::string field;
    for (int i = 4; i <= 13 && fields >> field; ++i) {
    }
    long user = 0;
    long system = 0;
    fields >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Waits until the game's main thread has worked `seconds` of CPU time more
// than it had at the call, or has ended: a request then comes inside the
// step that follows a log line (a decode, a script) on a host of any speed,
// where a window of wall-clock time could end before the step had begun.
bool WaitForMainThreadWork(pid_t pid, double seconds) {
    const double start = MainThreadCpuSeconds(pid);
    if (start < 0) return true;
    return owntemp::WaitUntil(
        [&] {
            const double now = MainThreadCpuSeconds(pid);
            return now < 0 || now - start >= seconds;
        },
        std::chrono::milliseconds(10));
}

// How often the main thread of `pid` has given up the CPU to wait (sleeps
// and blocking calls): -1 once it has ended.
long VoluntarySwitches(pid_t pid) {
    for (const std::string& line :
         ReadLines("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status"))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
    return -1;
}

// Whether the main thread of `pid` waits for room in a full pipe: in the
// write itself or, through the error stream that never blocks, in the poll
// between its tries.
bool WaitsInAPipeWrite(pid_t pid) {
    const std::string where = ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/wchan");
    return where.find("pipe_write") != std::string::npos || where.find("poll") != std::string::npos;
}

// Whether the signal sent to `pid` has been taken by one of its threads
// (its handler has run or runs): no longer pending in the process.
bool SignalTaken(pid_t pid, int signal) {
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const std::string::size_type at = status.find("ShdPnd:");
    if (at == std::string::npos) return true;
    const unsigned long long pending = std::strtoull(status.c_str() + at + 7, nullptr, 16);
    return (pending >> (signal - 1) & 1) == 0;
}

class ProgramEnding : public ProgramInFolder {
protected:
    pid_t Start(const char* argument) { return Track(StartProgram(argument, "#!/bin/sh\n", "errors.txt")); }
    // A game the case started, ended with the case however it ends: a
    // failed wait returns from the case with the game still running.
    pid_t Track(pid_t pid) {
        started.push_back(pid);
        return pid;
    }
    void TearDown() override {
        for (pid_t pid : started) {
            if (pid > 0 && Running(pid)) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        ProgramInFolder::TearDown();
    }
    std::vector<pid_t> started;
    // Sends the signal; the game must end by itself through its shut-down,
    // not through the watchdog, whose line would say so: the watchdog judges
    // by the shut-down's progress, so a request left unanswered in a step
    // that never looks at it ends with that line however loaded the host is.
    void ExpectEndsSoonAfter(pid_t pid, int signal) {
        const Clock::time_point sent = Clock::now();
        kill(pid, signal);
        const int status = Finish(pid);
        const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
        std::printf("ended with status %d %.2f s after signal %d\n", status, seconds, signal);
        EXPECT_NE(status, -1) << "still running at the case's deadline";
        const std::vector<std::string> log = ReadLines("game.log");
        EXPECT_FALSE(log.empty() || log.back() != "- Free Game : end") << "the shut-down did not run";
        EXPECT_EQ(ReadFile("errors.txt").find(kOverdueLine), std::string::npos) << ReadFile("errors.txt");
    }
};

enum class Phase { ManyScanJpeg, SlowPng, SlowTileFace, SlowPngAfterSplash, EndlessScript, SlowScript };

struct Moment {
    const char* name;
    Phase phase;
    int signal;
};

void PrintTo(const Moment& m, std::ostream* out) { *out << m.name << " (signal " << m.signal << ")"; }

class ProgramEndingIn : public ProgramEnding, public testing::WithParamInterface<Moment> {};

TEST_P(ProgramEndingIn, EndsThroughItsShutDownOnTheRequest) {
    const Moment& m = GetParam();
    const char* waitFor = nullptr;
    std::string line;  // the error stream must hold it
    switch (m.phase) {
    case Phase::ManyScanJpeg:
        // 53 s of libjpeg's time at 4096 x 4096, in 300 KB: libjpeg's
        // progress monitor hears the request at its next row.
        WriteText("data/gfx/3d/felt.png", craftedjpeg::Progressive(4096, 4096, 30000));
        waitFor = "- Load Background Objet :";  // the table and its felt follow
        line = "data/gfx/3d/felt.png : not read, the game was asked to end\n";
        break;
    case Phase::SlowPng:
        // A decode under way at the signal: the good picture libpng takes
        // longest over (a second or so; a stream past its rows, which took
        // longer, is refused now).
        WriteText("data/gfx/3d/felt.png", slowpng::SlowToDecodePng());
        waitFor = "- Load Background Objet :";
        // The felt's decode, or on a loaded host the room's picture before
        // it: the request stops the one under way and any after it.
        line = " : not read, the game was asked to end\n";
        break;
    case Phase::SlowTileFace:
        // The same decode as the first tile face: the board's load stopped
        // with "Texture not found", "Impossible de lire" and "InitBoard :
        // Erreur" after it, as if the file were faulty.
        WriteText("data/gfx/3d/0-0.png", slowpng::SlowToDecodePng());
        waitFor = "- InitBoard :";
        // That face's, or the next one's when the slow one ended before
        // the request: the request stops the decode under way and any
        // after it.
        line = " : not read, the game was asked to end\n";
        break;
    case Phase::SlowPngAfterSplash:
        // The request during the splash, with more start-up after it than
        // the grace the request leaves: here the felt, a decode that would
        // start after the request and is not begun; on a loaded machine the
        // board, the scenes and the menus took as long.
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
    if (m.phase == Phase::SlowPngAfterSplash) {
        // The request once the splash is on screen.
        ShownFrames screen;
        ASSERT_TRUE(screen.Ready());
        ASSERT_TRUE(ShowsTheSplash(screen, pid)) << "the splash never came";
    } else {
        // Inside the decode or the script that follows the line: the slow
        // picture's decode takes the main thread's first half-second of CPU
        // time after it, the script all of it.
        ASSERT_TRUE(WaitForMainThreadWork(pid, 0.15)) << "the game did not work on";
    }
    ExpectEndsSoonAfter(pid, m.signal);
    if (m.phase == Phase::SlowPngAfterSplash) {
        // The steps after the request were left out: the table was not begun.
        const std::vector<std::string> log = ReadLines("game.log");
        EXPECT_EQ(std::find(log.begin(), log.end(), "- Load Background Objet :"), log.end());
    }
    if (!line.empty()) {
        EXPECT_NE(ReadFile("errors.txt").find(line), std::string::npos) << ReadFile("errors.txt");
    }
    // A request says that the game was asked to end, and nothing about the
    // file whose read it cut.
    if (m.phase == Phase::SlowTileFace) {
        for (const char* faulty : {"Texture not found", "Impossible de lire", "Erreur"})
            EXPECT_EQ(ReadFile("errors.txt").find(faulty), std::string::npos) << ReadFile("errors.txt");
    }
}

const Moment kMoments[] = {
    {"ManyScanJpegTerminate", Phase::ManyScanJpeg, SIGTERM},
    {"SlowPngTerminate", Phase::SlowPng, SIGTERM},
    {"SlowPngHangup", Phase::SlowPng, SIGHUP},
    {"SlowTileFaceTerminate", Phase::SlowTileFace, SIGTERM},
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
TEST_F(ProgramEnding, InARoundEndsThroughItsShutDownOnTheRequest) {
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    ShownFrames screen;
    ASSERT_TRUE(screen.Ready());
    // Full screen on the server's only mode, 1280 x 1024: the script's
    // camera at z 520 with a 60-degree field of view and an aspect of 1.
    const pid_t pid = Start("-nologo");
    ASSERT_TRUE(WaitForLogLine("* Game : End Init")) << ReadFile("errors.txt");
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, 90.0f)) << "Play";
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, 60.0f)) << "One player: the round's start screen";
    ASSERT_TRUE(ClickOnTheStartScreen(pointer, screen, pid)) << "the start screen's release starts play";
    ASSERT_TRUE(TapF10UntilCaptured(pointer, screen, pid))
        << "no screenshot: the round took no key";  // to be looked at
    ExpectEndsSoonAfter(pid, SIGTERM);
}

// A request during the options' size change, while the room's picture is
// decoded: the read cut by the request was followed by lines about files
// that are fine (the texture not found, the room not read), and the change
// having failed, a second whole change back to the old size ran after the
// request. The change now stops at the request, with one line for the read.
TEST_F(ProgramEnding, ARequestDuringASizeChangeStopsItWithOneLine) {
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    ShownFrames screen;
    ASSERT_TRUE(screen.Ready());
    const pid_t pid = Start("-nologo");
    ASSERT_TRUE(WaitForLogLine("* Game : End Init")) << ReadFile("errors.txt");
    // The room's and the table's picture, read again by the change: a decode
    // of some 2 s of CPU time here (a 4096x4096 arithmetic progressive JPEG
    // of 150 refinement scans), so that the request, a tenth of that after
    // the room's line, comes inside it however late the case sees the line.
    WriteText("data/gfx/3d/wood.png", craftedjpeg::ArithmeticProgressive(4096, 4096, 150));
    ASSERT_NO_FATAL_FAILURE(AskForTheNextSize(pointer, screen, pid));
    ASSERT_TRUE(WaitForLogLine("- Init Background:")) << ReadFile("errors.txt");
    ASSERT_TRUE(WaitForMainThreadWork(pid, 0.2)) << "the game did not work on";  // inside the room's decode
    ExpectEndsSoonAfter(pid, SIGTERM);
    EXPECT_EQ(SizeChanges(), 1) << "no change after the request";
    const std::string errors = ReadFile("errors.txt");
    EXPECT_NE(errors.find("data/gfx/3d/wood.png : not read, the game was asked to end\n"), std::string::npos) << errors;
    for (const char* line : {"Texture not found", "Impossible de lire"})
        EXPECT_EQ(errors.find(line), std::string::npos) << errors;
}

// An X server of the test's own, on a free display (-displayfd), that the
// test may kill: the one the window tests run on outlives them.
class KillableXServer {
public:
    KillableXServer() {
        int ends[2];
        if (pipe(ends) != 0) return;
        const std::string fd = std::to_string(ends[1]);
        const char* words[] = {"Xvfb",      "-displayfd", fd.c_str(), "-screen",    "0",   "1280x1024x24",
                               "-nolisten", "tcp",        "-noreset", "+extension", "GLX", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid, words[0], &actions, nullptr, const_cast<char* const*>(words), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        std::string number;
        char c = 0;
        // The display's number and a newline, once the server takes clients;
        // nothing when it cannot start.
        while (pid > 0 && read(ends[0], &c, 1) == 1 && c != '\n') number += c;
        close(ends[0]);
        if (!number.empty()) display = ":" + number;
    }
    ~KillableXServer() { Kill(); }
    KillableXServer(const KillableXServer&) = delete;
    KillableXServer& operator=(const KillableXServer&) = delete;

    void Kill() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        // What a killed server leaves behind for the next to take the number.
        if (!display.empty()) {
            std::remove(("/tmp/.X" + display.substr(1) + "-lock").c_str());
            std::remove(("/tmp/.X11-unix/X" + display.substr(1)).c_str());
        }
    }

    pid_t pid = -1;
    std::string display;  // ":N", empty when the server did not start
};

// The X server gone under the game in a burst of F10s: Xlib's own end took
// the game at once, status 1 with Xlib's line, game.log cut where it stood
// and the screenshots still waiting lost without a word. The game now does
// what its shut-down can without the display: the file under way finished,
// the frames still waiting counted in one line, the log ended with a line
// saying why, and a failure status.
TEST_F(ProgramEnding, ALostDisplayEndsWithTheScreenshotsAccountedFor) {
    KillableXServer server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    const std::string ownDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", server.display.c_str(), 1);
    const pid_t pid = Start("-nologo");
    setenv("DISPLAY", ownDisplay.c_str(), 1);
    ASSERT_TRUE(WaitForLogLine("* Game : End Init")) << ReadFile("errors.txt");
    constexpr int kShots = 10;  // 50 MB of frames at 1280x1024: all may wait at once
    {
        setenv("DISPLAY", server.display.c_str(), 1);
        RealPointer keys;  // closed before the server goes: Xlib would end the test too
        setenv("DISPLAY", ownDisplay.c_str(), 1);
        ASSERT_TRUE(keys.Ready());
        ShownFrames screen(server.display.c_str());
        ASSERT_TRUE(screen.Ready());
        // The keys go while the game is stopped, so that all of them wait
        // in its connection together: the first pass of its loop after it
        // goes on reads every event the connection holds, and queues the
        // screenshots one after the other before its frame is shown. SDL
        // takes a key's release followed at once by its press (within 2 ms)
        // for the key's repeat: a move of the pointer between two taps puts
        // another event between them, so each tap is one of its own.
        ASSERT_EQ(kill(pid, SIGSTOP), 0);
        ASSERT_TRUE(owntemp::WaitUntilStopped(pid)) << "the game did not stop";
        for (int i = 0; i < kShots; ++i) {
            keys.Tap(XK_F10);
            keys.MoveTo(600 + i, 1000);
        }
        screen.PaintMark();
        ASSERT_EQ(kill(pid, SIGCONT), 0);
        // The first frame shown may be the one under way at the stop, whose
        // events were taken before the keys came; the frame after the next
        // mark comes from a pass that took them. A third makes sure of it
        // even if the server showed a frame of before the stop late. Each
        // mark comes with a move of the pointer, an event the menus draw
        // a frame for.
        for (int frame = 0; frame < 3; ++frame) {
            if (frame > 0) {
                screen.PaintMark();
                keys.MoveTo(640 + frame, 512);
            }
            ShownFrames::Mark mark = ShownFrames::kShown;
            ASSERT_TRUE(owntemp::WaitUntil([&] {
                mark = screen.MarkShown();
                return mark != ShownFrames::kShown;
            })) << "no frame after mark "
                << frame;
            ASSERT_EQ(mark, ShownFrames::kCovered) << "the screen could not be read after mark " << frame;
        }
        screen.Close();
    }
    const Clock::time_point killed = Clock::now();
    server.Kill();
    const int status = Finish(pid);
    const double seconds = std::chrono::duration<double>(Clock::now() - killed).count();
    const std::string errors = ReadFile("errors.txt");
    std::printf("ended with status %d %.2f s after the server\n", status, seconds);
    EXPECT_EQ(status, 1) << errors;
    EXPECT_EQ(errors.find(kOverdueLine), std::string::npos) << errors;
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_FALSE(log.empty() || log.back() != "- Display lost: the game ends") << errors;
    EXPECT_NE(errors.find("The X display was lost: the game ends without its window\n"), std::string::npos) << errors;
    // Each frame is a whole file or counted in the one line.
    int written = 0;
    for (const auto& entry : std::filesystem::directory_iterator("captures")) {
        Picture shot;
        EXPECT_TRUE(shot.Load(entry.path().string())) << entry.path() << " is not a whole PNG";
        ++written;
    }
    const std::string dropped = " not written: the game was asked to end\n";
    const std::string::size_type at = errors.find(dropped);
    EXPECT_EQ(at, errors.rfind(dropped)) << errors;
    const int counted = at == std::string::npos ? 0 : std::atoi(errors.c_str() + errors.rfind('\n', at) + 1);
    std::printf("%d screenshots written, %d counted as not written\n", written, counted);
    EXPECT_EQ(written + counted, kShots) << errors;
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
    ASSERT_TRUE(owntemp::WaitUntil([&] { return ReadFile("errors.txt").find(waiting) != std::string::npos; },
                                   std::chrono::milliseconds(50)))
        << ReadFile("errors.txt");
    // The proof that the line is not said again: the wait for the pointer
    // asks again every tenth of a second, sleeping between its asks; once
    // the main thread has slept and woken kAsksAfterTheLine times more,
    // several asks have come after the line.
    constexpr long kAsksAfterTheLine = 10;
    const long slept = VoluntarySwitches(pid);
    ASSERT_GE(slept, 0);
    ASSERT_TRUE(owntemp::WaitUntil([&] { return VoluntarySwitches(pid) >= slept + kAsksAfterTheLine; }))
        << "the game asked for the pointer no more";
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
    // The game waits for the pointer, and says so, before it is let go.
    ASSERT_TRUE(owntemp::WaitUntil(
        [] { return ReadFile("errors.txt").find("Another program holds the pointer") != std::string::npos; },
        std::chrono::milliseconds(50)))
        << ReadFile("errors.txt");
    other.Ungrab();
    EXPECT_TRUE(WaitForLogLine("* Game : End Init")) << ReadFile("errors.txt");
    ExpectEndsSoonAfter(pid, SIGTERM);
}

// `kestrane 2>&1 | cat` with a help page opener that stays: the pipe must
// close after the game's end, though the opener runs on.
TEST_F(ProgramEnding, ItsOutputPipeClosesWithTheGameWhileTheHelpPageOpenerRunsOn) {
    std::filesystem::remove("data/text_en.txt");  // the game ends at once, after its shut-down
    const std::string pidFile = (folder / "opener.pid").string();
    // The opener stays until the case ends it, or this process is gone: a
    // number of seconds would let it end before the check below on a host
    // slow enough.
    WriteText("opener.sh", "#!/bin/sh\necho $$ > \"" + pidFile + "\"\nwhile kill -0 " + std::to_string(getpid()) +
                               " 2>/dev/null; do sleep 0.1; done\n");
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

    EXPECT_EQ(Finish(pid), 1);
    const Clock::time_point ended = Clock::now();
    // The pipe reaches its end once no process holds its write end. The
    // opener's watcher holds the error stream until it has seen how the
    // opener starts; the opener, which runs on, must never hold it.
    struct stat pipeStat {};
    ASSERT_EQ(fstat(ends[0], &pipeStat), 0);
    const std::string pipeName = "pipe:[" + std::to_string(pipeStat.st_ino) + "]";
    const auto holdsThePipe = [&](pid_t holder) {
        std::error_code error;
        const std::string fds = "/proc/" + std::to_string(holder) + "/fd";
        for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
            if (std::filesystem::read_symlink(fd.path(), error).string() == pipeName) return true;
        }
        return false;
    };
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    std::string output;
    bool openerHeld = false;
    const bool closed = owntemp::WaitUntil(
        [&] {
            char buffer[4096];
            ssize_t n;
            while ((n = read(ends[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
            if (n == 0) return true;
            const pid_t opener = static_cast<pid_t>(std::atoi(ReadFile(pidFile).c_str()));
            openerHeld = opener > 0 && holdsThePipe(opener);
            return openerHeld;
        },
        std::chrono::milliseconds(10));
    close(ends[0]);
    const double seconds = std::chrono::duration<double>(Clock::now() - ended).count();
    if (closed && !openerHeld) std::printf("the pipe closed %.2f s after the game ended\n", seconds);
    EXPECT_FALSE(openerHeld) << "the help page's opener holds the game's output";
    EXPECT_TRUE(closed) << "the pipe was still open at the case's deadline";
    EXPECT_NE(output.find("Probleme de lecture du fichier texte"), std::string::npos) << output;

    owntemp::WaitUntil([&] { return !ReadFile(pidFile).empty(); }, std::chrono::milliseconds(50));
    const pid_t opener = static_cast<pid_t>(std::atoi(ReadFile(pidFile).c_str()));
    ASSERT_GT(opener, 0);
    EXPECT_EQ(kill(opener, 0), 0) << "the opener had already ended: the test proves nothing";
    kill(opener, SIGTERM);
}

// An error stream that is a pipe whose reader never reads (a script
// flooding it), filled before the request, or a terminal stopped with
// Ctrl+S: the shut-down's last line (the help page's opener is missing)
// waited for good, then so did the watchdog's own line, and SIGTERM never
// ended the game. Filled before the start, the game already waits in its
// first line. A socket (a service manager's log stream) cannot be opened
// again without blocking as a pipe can: its lines after the request still
// waited, and the watchdog's line was dropped.
enum class Blocked { PipeFilledBeforeTheStart, PipeFilledInTheMenu, TerminalStoppedInTheMenu, SocketFilledInTheMenu };

struct BlockedStream {
    const char* name;
    Blocked how;
};

void PrintTo(const BlockedStream& b, std::ostream* out) { *out << b.name; }

class ProgramEndingWithABlockedErrorStream : public ProgramEnding, public testing::WithParamInterface<BlockedStream> {
protected:
    // Fills the pipe through a description of its own, so that the one the
    // game writes through keeps blocking writes.
    static void Fill(int writeEnd) {
        const int filler = open(("/proc/self/fd/" + std::to_string(writeEnd)).c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'x');
        while (write(filler, block.data(), block.size()) > 0) {
        }
        while (write(filler, "x", 1) > 0) {
        }
        close(filler);
    }
    // A socket is filled through the game's own description with sends that
    // do not wait, which leave the description's blocking as it is.
    static void FillSocket(int end) {
        const std::string block(4096, 'x');
        while (send(end, block.data(), block.size(), MSG_DONTWAIT) > 0) {
        }
        while (send(end, "x", 1, MSG_DONTWAIT) > 0) {
        }
    }
};

TEST_P(ProgramEndingWithABlockedErrorStream, EndsThroughItsShutDown) {
    const Blocked how = GetParam().how;
    // stream: what the game writes to; other: the pipe's read end, or the
    // terminal's master side, which the test never reads.
    int stream = -1;
    int other = -1;
    if (how == Blocked::TerminalStoppedInTheMenu) {
        ASSERT_EQ(openpty(&other, &stream, nullptr, nullptr, nullptr), 0);
        termios modes{};
        ASSERT_EQ(tcgetattr(stream, &modes), 0);
        modes.c_iflag |= IXON;  // Ctrl+S stops the output
        ASSERT_EQ(tcsetattr(stream, TCSANOW, &modes), 0);
    } else {
        int ends[2];
        if (how == Blocked::SocketFilledInTheMenu) {
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        } else {
            ASSERT_EQ(pipe(ends), 0);
        }
        other = ends[0];
        stream = ends[1];
    }
    if (how == Blocked::PipeFilledBeforeTheStart) {
        ASSERT_NO_FATAL_FAILURE(Fill(stream));
    }
    // The error stream: descriptor 2 of the test, for the start.
    const int errors = dup(2);
    dup2(stream, 2);
    const pid_t pid = Track(StartProgram("-nologo", ""));  // no opener: the shut-down's last line says so
    dup2(errors, 2);
    close(errors);
    if (how == Blocked::PipeFilledBeforeTheStart) {
        // The shipped start writes no line, so the first to wait may be the
        // shut-down's: the request goes once the game waits in a line or
        // has reached the menus, whichever comes first. (Waiting for the
        // line alone took the main thread's poll of the X connection for
        // it, and at the menus, which sleep between their passes, waited
        // to the case's deadline.)
        ASSERT_TRUE(owntemp::WaitUntil([pid] { return WaitsInAPipeWrite(pid) || LogHolds("* Game : End Init"); }))
            << "the game neither waited in a line nor reached the menus";
    } else {
        ASSERT_TRUE(WaitForLogLine("* Game : End Init"));
        if (how == Blocked::PipeFilledInTheMenu) {
            ASSERT_NO_FATAL_FAILURE(Fill(stream));
        } else if (how == Blocked::SocketFilledInTheMenu) {
            FillSocket(stream);
        } else {
            ASSERT_EQ(write(other, "\x13", 1), 1);  // Ctrl+S
            // Stopped once a write that does not wait finds no room.
            const int probe =
                open(("/proc/self/fd/" + std::to_string(stream)).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
            ASSERT_GE(probe, 0);
            const bool stopped = owntemp::WaitUntil([probe] { return write(probe, "x", 1) < 0; });
            close(probe);
            ASSERT_TRUE(stopped) << "the terminal took no Ctrl+S";
        }
    }
    const Clock::time_point sent = Clock::now();
    kill(pid, SIGTERM);
    const int status = Finish(pid);
    const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    std::printf("ended with status %d %.2f s after the signal\n", status, seconds);
    // The watchdog's end has status 1, and its line would go to the blocked
    // stream: status 0 is the game's own shut-down.
    EXPECT_EQ(status, 0) << "-1: still running at the case's deadline";
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_FALSE(log.empty() || log.back() != "- Free Game : end") << "the shut-down did not run";
    close(other);
    close(stream);
}

INSTANTIATE_TEST_SUITE_P(Streams, ProgramEndingWithABlockedErrorStream,
                         testing::Values(BlockedStream{"PipeFilledBeforeTheStart", Blocked::PipeFilledBeforeTheStart},
                                         BlockedStream{"PipeFilledInTheMenu", Blocked::PipeFilledInTheMenu},
                                         BlockedStream{"TerminalStoppedInTheMenu", Blocked::TerminalStoppedInTheMenu},
                                         BlockedStream{"SocketFilledInTheMenu", Blocked::SocketFilledInTheMenu}),
                         [](const testing::TestParamInfo<BlockedStream>& info) {
                             return std::string(info.param.name);
                         });

// Stopped right after the request, in its shut-down, and continued long
// after the grace: the watchdog counted the time stopped and ended the game
// on the continue, with status 1 and its line. The game now finishes its
// shut-down.
TEST_F(ProgramEnding, StoppedDuringItsShutDownAndContinuedFinishesIt) {
    const pid_t pid = Start("-nologo");
    ASSERT_TRUE(WaitForLogLine("* Game : End Init")) << ReadFile("errors.txt");
    kill(pid, SIGTERM);
    // Stopped once the request is taken (its handler started the grace),
    // so within the shut-down or just before it; a stop after it proves
    // less, but passes too.
    ASSERT_TRUE(owntemp::WaitUntil([pid] { return SignalTaken(pid, SIGTERM); }, std::chrono::milliseconds(1)));
    kill(pid, SIGSTOP);
    ASSERT_TRUE(owntemp::WaitUntilStopped(pid) || owntemp::Ended(pid)) << "the game did not stop";
    ASSERT_TRUE(owntemp::HoldsFor(kStopPastTheGrace, [pid] {
        return owntemp::AllThreadsStopped(pid) || owntemp::Ended(pid);
    })) << "the game did not stay stopped";
    kill(pid, SIGCONT);
    EXPECT_EQ(Finish(pid), 0);
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_FALSE(log.empty() || log.back() != "- Free Game : end") << "the shut-down did not run";
    EXPECT_EQ(ReadFile("errors.txt").find(kOverdueLine), std::string::npos) << ReadFile("errors.txt");
}

// The game and a busy program on one core, a burst of F10s in a round, then
// SIGTERM: the writer at the weakest nice level got some 1.5 % of the core,
// the shut-down waited for every frame queued and the watchdog ended the
// game (status 1, one file written of 20, game.log not ended). On a request
// the writer finishes its file at normal priority and the frames still
// waiting are dropped with one line. Without CAP_SYS_NICE (an ordinary
// user, whose RLIMIT_NICE is 0) the way back from nice 19 is closed, so the
// writer is never lowered.
struct StarvedWriter {
    const char* name;
    bool dropNiceCapability;  // as an ordinary user runs it
    int writerNice;           // what the writer runs at before the request; -1: 19 where it may come back
};

// Whether this process may raise a thread's priority again: CAP_SYS_NICE
// (bit 23 of the effective set) or an RLIMIT_NICE that reaches nice 0.
bool MayRaisePriority() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 20)) return true;
    const std::string status = ReadFile("/proc/self/status");
    const std::string::size_type at = status.find("CapEff:");
    if (at == std::string::npos) return false;
    return (std::strtoull(status.c_str() + at + 7, nullptr, 16) >> 23 & 1) != 0;
}

void PrintTo(const StarvedWriter& w, std::ostream* out) { *out << w.name; }

class ProgramEndingWithAStarvedWriter : public ProgramEnding, public testing::WithParamInterface<StarvedWriter> {
protected:
    // A core this test may run on, chosen by the number of its own X
    // server's display: tests run side by side each on a server of their
    // own, so each case starves its game on a core of its own. On one core
    // shared by every case, a game got a fraction of a core while another
    // case's busy loop ran, and was not yet in play when the keys came.
    static int OwnCore() {
        const char* display = std::getenv("DISPLAY");
        const char* number = display ? std::strchr(display, ':') : nullptr;
        const int server = number ? std::atoi(number + 1) : static_cast<int>(getpid());
        return owncores::ChosenBy(static_cast<size_t>(server));
    }
    // The nice level of the game's thread named "screenshot", or 100 when it has none.
    static int WriterNice(pid_t pid) {
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            if (ReadFile((task.path() / "comm").string()) != "screenshot\n") continue;
            // Field 19 of stat; the name in parentheses may hold blanks.
            const std::string stat = ReadFile((task.path() / "stat").string());
            std::istringstream fields(stat.substr(stat.rfind(')') + 2));
            std::string field;
            for (int i = 3; i <= 19 && fields >> field; ++i) {
            }
            return std::atoi(field.c_str());
        }
        return 100;
    }
};

TEST_P(ProgramEndingWithAStarvedWriter, EndsThroughItsShutDownWithEveryFileWhole) {
    const StarvedWriter& w = GetParam();
    if (w.dropNiceCapability && geteuid() != 0) GTEST_SKIP() << "not root: the run above is already an ordinary user's";
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    ShownFrames screen;
    ASSERT_TRUE(screen.Ready());
    const std::string core = std::to_string(OwnCore());
    std::vector<std::string> wrapper;
    if (w.dropNiceCapability) wrapper = {"setpriv", "--bounding-set=-sys_nice", "--"};
    for (const char* word : {"taskset", "-c"}) wrapper.push_back(word);
    wrapper.push_back(core);
    const pid_t pid = Track(StartProgram("-nologo", "#!/bin/sh\n", "errors.txt", wrapper));
    ASSERT_TRUE(WaitForLogLine("* Game : End Init")) << ReadFile("errors.txt");
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, 90.0f)) << "Play";
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, 60.0f)) << "One player: the round's start screen";
    ASSERT_TRUE(ClickOnTheStartScreen(pointer, screen, pid)) << "the start screen's release starts play";
    ASSERT_TRUE(TapF10UntilCaptured(pointer, screen, pid)) << "no screenshot: the round took no key";
    const int before = WrittenCaptures();
    const pid_t busy = owncores::BusyLoop(std::atoi(core.c_str()));
    ASSERT_GT(busy, 0);
    // A burst of keys, a move of the pointer over the board between two
    // taps so that SDL takes none for a key's repeat, then the request once
    // the writer has begun a file of the burst (a new name in captures/,
    // its file being written or written): the keys were taken, and their
    // frames queued. The writer, at the weakest nice level beside the busy
    // loop, gets some 1.5 % of the core: the rest of the burst's frames
    // wait at the request. (The frames shown are no event here: with the
    // writer's queue full, they wait for it too.)
    const auto names = [] {
        std::error_code error;
        const std::filesystem::directory_iterator folder("captures", error);
        return error ? -1 : int(std::distance(folder, std::filesystem::directory_iterator()));
    };
    const int namesBefore = names();
    for (int i = 0; i < 20; ++i) {
        pointer.Tap(XK_F10);
        pointer.MoveTo(600 + i, 300);
    }
    ASSERT_TRUE(owntemp::WaitUntil([&] { return names() > namesBefore || !Running(pid); }) && Running(pid))
        << "the writer began no file of the burst";
    const int nice = WriterNice(pid);
    const Clock::time_point sent = Clock::now();
    kill(pid, SIGTERM);
    const int status = Finish(pid);
    const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    kill(busy, SIGKILL);
    waitpid(busy, nullptr, 0);
    std::printf("ended with status %d %.2f s after the signal, the writer at nice %d\n", status, seconds, nice);
    EXPECT_EQ(nice, w.writerNice >= 0 ? w.writerNice : MayRaisePriority() ? 19 : 0);
    EXPECT_EQ(status, 0);
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_FALSE(log.empty() || log.back() != "- Free Game : end") << "the shut-down did not run";
    const std::string errors = ReadFile("errors.txt");
    EXPECT_EQ(errors.find(kOverdueLine), std::string::npos) << errors;
    // One line for every frame dropped, however many.
    const std::string dropped = " not written: the game was asked to end\n";
    EXPECT_EQ(errors.find(dropped), errors.rfind(dropped)) << errors;
    // Every file in captures/ is a whole PNG of the screen, none left half written.
    int written = 0;
    for (const auto& entry : std::filesystem::directory_iterator("captures")) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(entry.path().extension(), ".png") << name << " is left half written";
        Picture shot;
        EXPECT_TRUE(shot.Load(entry.path().string())) << name;
        EXPECT_EQ(shot.width, 1280) << name;
        EXPECT_EQ(shot.height, 1024) << name;
        ++written;
    }
    std::printf("%d screenshots written; %s", written,
                errors.find(dropped) == std::string::npos
                    ? "none dropped\n"
                    : errors.substr(errors.rfind('\n', errors.find(dropped)) + 1).c_str());
    EXPECT_GT(written, before) << "no file of the burst: the round took none of its keys";
}

INSTANTIATE_TEST_SUITE_P(Users, ProgramEndingWithAStarvedWriter,
                         testing::Values(StarvedWriter{"AsStarted", false, -1},
                                         StarvedWriter{"WithoutCapSysNice", true, 0}),
                         [](const testing::TestParamInfo<StarvedWriter>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
