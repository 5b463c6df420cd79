// The game program as a player starts it, in a copy of the run folder on the
// private X server: its exit status after the quit button, a termination
// signal, an SDL that cannot start and a start-up that fails; how soon a
// termination signal ends the intro and the splash; and the one line that
// names what a damaged run folder lacks.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "GameTestSupport.h"
#include "RealPointer.h"

namespace {

using Clock = std::chrono::steady_clock;

class Program : public ProgramInFolder
{
protected:
    // The game's error stream goes to "errors.txt"; the help page to an
    // opener that does nothing.
    pid_t Start(const char* argument) { return StartProgram(argument, "#!/bin/sh\n", "errors.txt"); }
    // The exit status, or -1 when the program did not exit by itself (it is
    // then stopped).
    static int Finish(pid_t pid, int seconds = 60)
    {
        int status = 0;
        for (int i = 0; i < seconds * 20; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    static bool WaitForLogLine(const std::string& line, int seconds = 60)
    {
        for (int i = 0; i < seconds * 20; ++i) {
            const std::vector<std::string> log = ReadLines("game.log");
            if (std::find(log.begin(), log.end(), line) != log.end()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

TEST_F(Program, TheQuitButtonClickedWithTheRealPointerEndsWithStatusZero)
{
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    // Full screen on the server's only mode, 1280 x 1024.
    const pid_t pid = Start("-nologo");
    ASSERT_TRUE(WaitForLogLine("* Game : End Init"));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // The quit button's centre: the script's (0, -150) seen by its camera at
    // z 520 with a 60-degree field of view.
    const float focal = 1.0f / std::tan(30.0f * 3.1415927f / 180.0f);
    const int x = 640;
    const int y = static_cast<int>(512.0f * (1.0f + 150.0f * focal / 520.0f));
    pointer.MoveTo(x - 40, y - 40);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pointer.MoveTo(x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pointer.Click();
    EXPECT_EQ(Finish(pid, 20), 0);
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_NE(std::find(log.begin(), log.end(), "- End Game:"), log.end());
    EXPECT_EQ(log.back(), "- Free Game : end");
}

// A size change that can be built neither at the new size nor back at the
// old one ends the game, and the process says so in its status: the pointer
// picture goes once the game runs, then the options page is asked for a new
// size with the real pointer.
TEST_F(Program, ASizeChangeThatCannotBeRebuiltEndsWithAFailureStatus)
{
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    // Full screen on the server's only mode, 1280 x 1024: the script's camera
    // at z 520 with a 60-degree field of view and an aspect of 1.
    const pid_t pid = Start("-nologo");
    ASSERT_TRUE(WaitForLogLine("* Game : End Init"));
    std::filesystem::remove("data/gfx/2d/pointeur.png");
    const float focal = 1.0f / std::tan(30.0f * 3.1415927f / 180.0f);
    auto clickAt = [&](float x, float y) {
        const int px = static_cast<int>(640.0f * (1.0f + x * focal / 520.0f));
        const int py = static_cast<int>(512.0f * (1.0f - y * focal / 520.0f));
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        pointer.MoveTo(px - 40, py - 40);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pointer.MoveTo(px, py);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pointer.Click();
    };
    clickAt(0.0f, 30.0f);     // Options
    clickAt(90.0f, -120.0f);  // the size switch: 1280 x 1024 to the next size
    clickAt(0.0f, -200.0f);   // Back, which changes the size
    EXPECT_EQ(Finish(pid, 30), 1);
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), "- *** Change Resolution :"), 2) << "the new size, then the old";
    EXPECT_EQ(log.back(), "- Free Game : end");
}

// A termination signal while the intro or the splash runs ends the game at
// once: the intro and the splash alone last about eight seconds.
TEST_F(Program, ATerminationSignalDuringTheIntroOrTheSplashEndsTheGameAtOnce)
{
    struct Moment
    {
        const char* argument;
        const char* logLine;  // written just before the intro or the splash starts
    };
    for (const Moment& moment : {Moment{"-windowed", "- Load Small Font :"}, Moment{"-nologo", "- Load Small Font :"}}) {
        const pid_t pid = Start(moment.argument);
        ASSERT_TRUE(WaitForLogLine(moment.logLine)) << moment.argument;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const Clock::time_point sent = Clock::now();
        kill(pid, SIGTERM);
        EXPECT_EQ(Finish(pid, 20), 0) << moment.argument;
        const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
        EXPECT_LT(seconds, 3.0) << moment.argument;
        std::printf("%s: ended %.2f s after the signal\n", moment.argument, seconds);
        EXPECT_EQ(ReadLines("game.log").back(), "- Free Game : end") << moment.argument;
    }
}

TEST_F(Program, AnSdlThatCannotStartEndsWithAFailureStatusAndSdlsReason)
{
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    const pid_t pid = Start("-nologo");
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(Finish(pid, 20), 1);
    const std::string errors = ReadFile("errors.txt");
    const std::string line = "Can't initialize SDL: ";
    ASSERT_EQ(errors.rfind(line, 0), 0u) << errors;
    EXPECT_GT(errors.size(), line.size() + 1) << errors;
    EXPECT_FALSE(std::filesystem::exists("game.log"));
}

// A damaged run folder stops the start-up with one line naming what it
// lacks, and a failure status (a menu that did not load left a black window
// with no way out).
struct Damage
{
    const char* name;
    const char* file;
    const char* contents;  // nullptr: the file is removed
    const char* line;      // the line on the error stream names this
};

// A failing case names its damage, not its bytes.
void PrintTo(const Damage& c, std::ostream* out)
{
    *out << c.name << ": " << c.file << (c.contents != nullptr ? " damaged" : " removed");
}

class DamagedRunFolder : public Program, public testing::WithParamInterface<Damage>
{
};

TEST_P(DamagedRunFolder, StopsTheStartUpWithALineNamingTheFile)
{
    const Damage& damage = GetParam();
    if (damage.contents == nullptr)
        std::filesystem::remove(damage.file);
    else
        WriteText(damage.file, damage.contents);
    const pid_t pid = Start("-nologo");
    EXPECT_EQ(Finish(pid, 60), 1);
    const std::string errors = ReadFile("errors.txt");
    EXPECT_NE(errors.find(damage.line), std::string::npos) << errors;
    const std::vector<std::string> log = ReadLines("game.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(std::find(log.begin(), log.end(), "* Game : End Init"), log.end());
    EXPECT_EQ(log.back(), "- Free Game : end");
}

const Damage kDamages[] = {
    {"NoMenuScript", "data/scriptdemo.lub", nullptr, "./data/scriptdemo.lub"},
    {"MenuScriptSyntaxError", "data/scriptdemo.lub", "page(\"MENUMAIN\"\n", "./data/scriptdemo.lub"},
    {"MenuScriptRuntimeError", "data/scriptdemo.lub", "undefinedFunction()\n", "./data/scriptdemo.lub"},
    {"NoBackgroundModel", "data/gfx/3d/background.3ds", nullptr, "background.3ds"},
    {"NoTableModel", "data/gfx/3d/table.3ds", nullptr, "table.3ds"},
    {"NoFont", "data/gfx/font/vagron.ttf", nullptr, "data/gfx/font/vagron.ttf"},
    {"NoTileFace", "data/gfx/3d/2-5.png", nullptr, "data/gfx/3d/2-5.png"},
    {"NoTileModel", "data/gfx/3d/domino.3ds", nullptr, "domino.3ds"},
    {"DamagedTileModel", "data/gfx/3d/domino.3ds", "MM not a model", "domino.3ds"},
};

INSTANTIATE_TEST_SUITE_P(Files, DamagedRunFolder, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

} // namespace
