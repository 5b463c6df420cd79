// Shared pieces of the game's own suites: a copy of the generated run folder
// as the working directory, a frame clock that advances exactly 20 ms a
// frame, frames read back from the engine's screenshots, and synthesised
// SDL input.
#pragma once

#include <SDL/SDL.h>
#include <SDL/SDL_image.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CaseDeadline.h"
#include "ChildEvents.h"
#include "FrameTimer.h"
#include "FrameTimerTesting.h"
#include "OwnTempFolder.h"
#include "RunFolderCopy.h"
#include "RealPointer.h"
#include "ShownFrames.h"

// The run folder the build assembles: read, never written, and only for what
// the build put there (see owntemp::EnterRunFolderCopy).
inline std::filesystem::path GeneratedRunFolder() { return owntemp::BuiltRunFolder(); }

// Each case works in a fresh folder of its own; with a run folder, its data
// and html folders are copied in first.
class GameFolder : public testing::Test {
protected:
    void EnterFolder(bool withData) {
        folder = withData ? owntemp::EnterRunFolderCopy() : owntemp::EnterTestFolder();
        FreshSoundManager();
    }

    // The shut-down deletes the sound manager; a later case in the same
    // process starts with a new one, as a new game object would.
    static void FreshSoundManager();

    std::filesystem::path folder;
};

// 20 ms a frame: a frame step of exactly 1.0.
struct SteadyClock {
    static inline std::int64_t counter = 0;
    static int Frequency(std::int64_t* f) {
        *f = 1000;
        return 1;
    }
    static std::int64_t Counter() {
        counter += 20;
        return counter;
    }
    static std::uint32_t Tick() { return static_cast<std::uint32_t>(counter); }
    static const FrameClock* Get() {
        static const FrameClock clock{Frequency, Counter, Tick};
        return &clock;
    }
};

// An RGBA picture read back with SDL_image.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    bool Load(const std::string& path) {
        SDL_Surface* loaded = IMG_Load(path.c_str());
        if (loaded == nullptr) return false;
        SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, loaded->w, loaded->h, 32, 0x000000ff, 0x0000ff00,
                                                    0x00ff0000, 0xff000000);
        SDL_SetAlpha(loaded, 0, 255);
        SDL_BlitSurface(loaded, nullptr, surface, nullptr);
        width = surface->w;
        height = surface->h;
        rgba.resize(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            std::memcpy(&rgba[static_cast<size_t>(y) * width * 4],
                        static_cast<std::uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch,
                        static_cast<size_t>(width) * 4);
        SDL_FreeSurface(surface);
        SDL_FreeSurface(loaded);
        return true;
    }
    const std::uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    int Brightness(int x, int y) const {
        const std::uint8_t* p = At(x, y);
        return p[0] + p[1] + p[2];
    }
    // Pixels of the rectangle brighter than threshold (sum of R, G, B).
    int CountBright(int x0, int y0, int x1, int y1, int threshold) const {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (Brightness(x, y) > threshold) ++count;
        return count;
    }
    // Pixels of the rectangle that are white (every channel above 190): the
    // pages' lines are white, the highlight bar, the felt and the backdrop
    // are not.
    int CountWhite(int x0, int y0, int x1, int y1) const {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* c = At(x, y);
                if (c[0] > 190 && c[1] > 190 && c[2] > 190) ++count;
            }
        return count;
    }
};

// The newest file whose name starts with prefix in the folder, or "".
inline std::string NewestCapture(const std::filesystem::path& dir, const std::string& prefix) {
    std::string best;
    if (!std::filesystem::exists(dir)) return best;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && (best.empty() || name > std::filesystem::path(best).filename().string()))
            best = entry.path().string();
    }
    return best;
}

inline void PushKey(Uint8 type, SDLKey key, Uint16 unicode = 0) {
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.unicode = unicode;
    SDL_PushEvent(&event);
}

inline void PushButton(Uint8 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event event{};
    event.type = type;
    event.button.type = type;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = static_cast<Uint16>(x);
    event.button.y = static_cast<Uint16>(y);
    SDL_PushEvent(&event);
}

inline void PushMotion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.x = static_cast<Uint16>(x);
    event.motion.y = static_cast<Uint16>(y);
    SDL_PushEvent(&event);
}

#include <fstream>
#include <iterator>

inline std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

inline void WriteText(const std::string& path, const std::string& bytes) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    std::ofstream(path, std::ios::binary) << bytes;
}

#include "Game.h"
#include "GameInit.h"
#include "GamePages.h"

inline void GameFolder::FreshSoundManager() {
    if (SoundManager::singleton == nullptr) SoundManager::singleton = new SoundManager();
    game.sound = SoundManager::singleton;
}

// A game to be started by the case from a copy of the run folder, with
// SDL's video, without the intro, on a clock that steps exactly one frame a
// pass; shut down after each case.
class GameToStart : public GameFolder {
protected:
    void SetUp() override {
        EnterFolder(true);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SetFrameClock(SteadyClock::Get());
        game.showIntro = 0;
    }
    void TearDown() override {
        FreeGame();
        SetFrameClock(nullptr);
        SDL_Quit();
        GameFolder::TearDown();
    }
};

// The same game started, windowed.
class StartedGame : public GameToStart {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GameToStart::SetUp());
        ASSERT_EQ(InitGame(1), 1);
    }
};

extern char** environ;

// The game program itself, started from outside in a copy of the run
// folder; the help page goes to an opener of the test's own.
class ProgramInFolder : public GameFolder {
protected:
    void SetUp() override { EnterFolder(true); }
    // However the case ended (an assertion that returned early, a wait
    // missed), no game it started outlives it: the next case would share
    // its X server and its processor with it.
    void TearDown() override {
        for (const pid_t pid : unreaped) {
            if (Running(pid)) std::printf("the game %d still ran at the end of the case: killed\n", int(pid));
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        unreaped.clear();
    }

    // The PNG files in captures/ (a file being written has another name).
    static int WrittenCaptures() {
        int written = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(capturesFolder, error))
            if (entry.path().extension() == ".png") ++written;
        return written;
    }
    // An event that makes an idle menu draw its next frame and changes
    // nothing: a tap of the left Shift key, which no page reads.
    static auto NoChange(RealPointer& pointer) {
        return [&pointer] { pointer.Tap(XK_Shift_L); };
    }
    // The files in captures/: screenshots written or under way.
    static int CapturesBegun() {
        std::error_code error;
        int begun = 0;
        for (std::filesystem::directory_iterator it(capturesFolder, error), end; !error && it != end;
             it.increment(error))
            ++begun;
        return begun;
    }
    // Taps F10 until a screenshot is written, up to the case's deadline or
    // the game's end: the proof that the menus or the round are in play and
    // take keys. The start screen takes every release queued before its
    // pass, the F10s included, as the one that starts play, and the splash
    // ends on any release: a tap is made again once two frames shown after
    // it prove that it was read and no screenshot came of it. `captures`
    // counts the screenshots already written before, and the new one.
    static bool TapF10UntilCaptured(RealPointer& pointer, ShownFrames& screen, pid_t pid, int captures = 1) {
        const auto running = [pid] { return pid <= 0 || Running(pid); };
        const auto tapRead = [&] { return running() && CapturesBegun() < captures; };
        int taps = 0;
        while (CapturesBegun() < captures) {
            pointer.Tap(XK_F10);
            ++taps;
            if (!screen.WaitForFrames(2, tapRead, NoChange(pointer)) && CapturesBegun() < captures) return false;
        }
        std::printf("a screenshot under way after %d F10s\n", taps);
        return owntemp::WaitUntil([&] { return WrittenCaptures() >= captures || !running(); }) &&
               WrittenCaptures() >= captures;
    }
    // Without the game's pid: up to the case's deadline alone.
    static bool TapF10UntilCaptured(RealPointer& pointer, int captures = 1) {
        ShownFrames screen;
        return screen.Ready() && TapF10UntilCaptured(pointer, screen, -1, captures);
    }
    // Waits until the game has shown `frames` frames after the call (see
    // ShownFrames::WaitForFrames), with no event sent: the intro, the
    // splash and the credits draw frame after frame by themselves.
    static bool ShowsFrames(ShownFrames& screen, pid_t pid, int frames) {
        return screen.WaitForFrames(
            frames, [pid] { return Running(pid); }, [] {});
    }
    // Waits until the splash is on screen: a frame shown whose screen is a
    // quarter or more green felt, as the splash's picture is (the window at
    // least), green above red and blue by more than a fade's first steps.
    // The window's mapping shows frames before it, while its picture is
    // decoded. False when the game ended first or the case's deadline came.
    static bool ShowsTheSplash(ShownFrames& screen, pid_t pid) {
        std::vector<std::uint32_t> pixels;
        while (ShowsFrames(screen, pid, 1)) {
            if (!screen.ReadScreen(&pixels)) return false;
            size_t green = 0;
            for (std::uint32_t pixel : pixels) {
                const int r = int(pixel >> 16 & 0xff), g = int(pixel >> 8 & 0xff), b = int(pixel & 0xff);
                if (g > r + 24 && g > b + 24) ++green;
            }
            if (green * 4 > pixels.size()) return true;
        }
        return false;
    }
    // The same for the menus, which draw only for an event: one that
    // changes nothing is sent for each frame.
    static bool ShowsFrames(ShownFrames& screen, RealPointer& pointer, pid_t pid, int frames) {
        return screen.WaitForFrames(
            frames, [pid] { return Running(pid); }, NoChange(pointer));
    }
    // Waits, while the game runs, until two frames of the menus shown one
    // after the other are the same: the page shown, the pointer's hover and
    // every animation have come to rest, so a click lands where the page
    // will stay.
    static bool WaitUntilMenusStill(RealPointer& pointer, ShownFrames& screen, pid_t pid) {
        return screen.WaitUntilStill([pid] { return Running(pid); }, NoChange(pointer));
    }
    // A click on the point (x, y) of a menu page once the page and the
    // pointer's hover have come to rest (ClickOnMenuPage). False when the
    // game ended first or the case's deadline came.
    static bool ClickWhenStill(RealPointer& pointer, ShownFrames& screen, pid_t pid, float x, float y,
                               MenuWindow window = MenuWindow()) {
        return ClickOnMenuPage(
            pointer, screen, [pid] { return Running(pid); }, x, y, window);
    }

    // A click on the round's start screen, which takes any release: once
    // three frames shown one after the other each differ from the one
    // before, as its orbiting camera makes them, and the menus at rest
    // never do. The start screen draws every pass by itself, so nothing is
    // sent to make its frames come: the key that changes nothing on a menu
    // page is a release there, which would start play before the click.
    // False when the game ended first or the case's deadline came.
    static bool ClickOnTheStartScreen(RealPointer& pointer, ShownFrames& screen, pid_t pid) {
        if (!screen.WaitUntilMoving(
                3, [pid] { return Running(pid); }, [] {}))
            return false;
        pointer.Click();
        return true;
    }

    // The program runs from the folder that holds it, so each case puts the
    // executable into its own folder (a hard link, or a copy across file
    // systems) and starts it from there.
    std::string ProgramInThisFolder() {
        const std::filesystem::path built = GeneratedRunFolder() / owntemp::kBuiltProgram;
        EXPECT_TRUE(std::filesystem::exists(built));
        const std::filesystem::path program = folder / "kestrane";
        if (!std::filesystem::exists(program)) {
            std::error_code error;
            std::filesystem::create_hard_link(built, program, error);
            if (error) std::filesystem::copy_file(built, program);
        }
        return program.string();
    }

    // Starts the program with one argument, its opener being the shell
    // script `opener` (none at all when empty); its error stream goes to `errorsFile` when one is
    // named. `wrapper` is a command line that starts it (prlimit and its
    // options, say); `startFolder` the folder it is started from, when not
    // its own.
    pid_t StartProgram(const char* argument, const std::string& opener, const char* errorsFile = nullptr,
                       const std::vector<std::string>& wrapper = {}, const char* startFolder = nullptr) {
        // An empty opener names one that does not exist.
        if (!opener.empty()) {
            WriteText("opener.sh", opener);
            std::filesystem::permissions("opener.sh", std::filesystem::perms::owner_all);
        }
        setenv("KESTRANE_OPEN_COMMAND", (folder / (opener.empty() ? "no-opener" : "opener.sh")).c_str(), 1);
        const std::string program = installedProgram.empty() ? ProgramInThisFolder() : installedProgram;
        std::vector<std::string> words = wrapper;
        words.push_back(program);
        words.push_back(argument);
        words.insert(words.end(), moreArguments.begin(), moreArguments.end());
        std::vector<char*> arguments;
        for (std::string& word : words) arguments.push_back(word.data());
        arguments.push_back(nullptr);
        const std::string errorsPath = errorsFile ? (folder / errorsFile).string() : std::string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (errorsFile)
            posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (startFolder) posix_spawn_file_actions_addchdir_np(&actions, startFolder);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        if (pid > 0) unreaped.push_back(pid);
        return pid;
    }

    // Starts the program without its logo, full screen on the server's only
    // mode (1280 x 1024, the size the script's points are clicked in), its
    // opener one that does nothing and its error stream in "errors.txt",
    // and waits for its menus, with the real pointer and the shown frames
    // ready to click them. `wrapper` is as StartProgram's.
    void StartAtTheMenus(RealPointer& pointer, ShownFrames& screen, pid_t* pid,
                         const std::vector<std::string>& wrapper = {}) {
        ASSERT_TRUE(pointer.Ready());
        ASSERT_TRUE(screen.Ready());
        *pid = StartProgram("-nologo", "#!/bin/sh\n", "errors.txt", wrapper);
        ASSERT_TRUE(WaitForLogLine(*pid, "* Game : End Init")) << ReadFile("errors.txt");
    }

    // Asks the options page for the next screen size with the real pointer,
    // then leaves it, which changes the size.
    static void AskForTheNextSize(RealPointer& pointer, ShownFrames& screen, pid_t pid) {
        ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, 30.0f)) << "Options";
        ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 90.0f, -120.0f)) << "the size switch: 1280 x 1024 to the next";
        ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, -200.0f)) << "Back, which changes the size";
    }

    // How many size changes the game's log names so far.
    static long SizeChanges() {
        const std::vector<std::string> log = ReadLines(logFile);
        return long(std::count(log.begin(), log.end(), "- *** Change Resolution :"));
    }

    // The exit status, or -1 when a signal ended the program or it had not
    // exited by itself after `seconds` (it is then killed); without
    // `seconds`, as long as the case's own time limit allows.
    static int Finish(pid_t pid, double seconds = 0) {
        int status = 0;
        long peakKilobytes = 0;
        if (!Reap(pid, seconds, &status, &peakKilobytes)) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Exit status and peak resident size; 128 + the signal when a signal
    // ended it; -1 when the program had not exited by itself after
    // `seconds` (it is then killed).
    static int Finish(pid_t pid, double seconds, long* peakKilobytes) {
        int status = 0;
        if (!Reap(pid, seconds, &status, peakKilobytes)) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Waits for the program's end for at most `seconds` (0: up to the
    // case's deadline), and kills it when it has not ended: false then. Its
    // wait status and peak resident size are kept either way.
    static bool Reap(pid_t pid, double seconds, int* status, long* peakKilobytes) {
        using Clock = owntemp::CaseClock;
        rusage usage{};
        const Clock::time_point until =
            seconds > 0
                ? Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))
                : owntemp::CaseDeadline();
        const bool ended = owntemp::ReapBy(pid, until, status, &usage);
        if (!ended) {
            kill(pid, SIGKILL);
            wait4(pid, status, 0, &usage);
        }
        unreaped.erase(std::remove(unreaped.begin(), unreaped.end(), pid), unreaped.end());
        *peakKilobytes = usage.ru_maxrss;
        return ended;
    }
    static bool LogHolds(const std::string& line) {
        const std::vector<std::string> log = ReadLines(logFile);
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // Waits until the game's log holds the line, up to the case's deadline,
    // given up at once when every game the case started has ended without it.
    static bool WaitForLogLine(const std::string& line) {
        owntemp::WaitUntil([&] { return LogHolds(line) || !AnyGameRunning(); }, std::chrono::milliseconds(20));
        return LogHolds(line);
    }
    // The same, given up at once when the game has ended without the line.
    static bool WaitForLogLine(pid_t pid, const std::string& line) {
        owntemp::WaitUntil([&] { return LogHolds(line) || !Running(pid); }, std::chrono::milliseconds(20));
        return LogHolds(line);
    }
    // Whether it still runs; an ended child is left to be reaped by Finish.
    static bool Running(pid_t pid) {
        siginfo_t info{};
        return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }
    // Whether one of the games the case started and has not reaped runs.
    static bool AnyGameRunning() { return std::any_of(unreaped.begin(), unreaped.end(), Running); }

    // Waits until the game's log says its start is done, or it has ended,
    // up to the case's deadline. True when it started and is still running.
    static bool WaitForStartOrEnd(pid_t pid) { return WaitForLogLine(pid, "* Game : End Init") && Running(pid); }

    // Whether a thread of the game sleeps in the opening of a FIFO that no
    // writer has opened (the kernel's wait_for_partner): it would wait
    // there for ever.
    static bool BlockedOnAFifo(pid_t pid) {
        std::error_code error;
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            // A thread may end between the listing and the read: read(2)
            // then fails, where a stream would throw.
            const int file = open((task.path() / "wchan").c_str(), O_RDONLY);
            if (file < 0) continue;
            char wchan[64] = {};
            const ssize_t got = read(file, wchan, sizeof wchan - 1);
            close(file);
            if (got > 0 && std::strcmp(wchan, "wait_for_partner") == 0) return true;
        }
        return false;
    }

    // This process made the child subreaper of what the game leaves running
    // when it ends: the opener's watcher, started in a session of its own,
    // would otherwise belong to init, and its end could only be guessed.
    static void AdoptWhatTheGameLeaves() { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    // Once the game has been reaped: waits for every process it left (see
    // AdoptWhatTheGameLeaves) to end, up to the case's deadline, and says
    // how many there were; -1 when some still run at the deadline.
    static int ReapWhatTheGameLeft() {
        int reaped = 0;
        bool none = false;
        const bool ended = owntemp::WaitUntil([&] {
            int status = 0;
            pid_t child = 0;
            while ((child = waitpid(-1, &status, WNOHANG)) > 0) ++reaped;
            none = child < 0 && errno == ECHILD;
            return none;
        });
        return ended ? reaped : -1;
    }

    // The games started and not yet reaped.
    static inline std::vector<pid_t> unreaped;
    // Where the game started keeps its log and its screenshots: in its own
    // folder, unless a case starts it installed (installedProgram) and
    // names the player's folders.
    static inline std::string logFile = "game.log";
    static inline std::string capturesFolder = "captures";
    std::string installedProgram;
    // Arguments StartProgram gives after its one.
    std::vector<std::string> moreArguments;
};
