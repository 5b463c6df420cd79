// The game program as a player starts it, in a copy of the run folder on the
// private X server: its exit status after the quit button, a termination
// signal, an SDL that cannot start and a start-up that fails; how soon a
// termination signal ends the intro and the splash; and the one line that
// names what a damaged run folder lacks. Then the game under what a hostile
// system does to it: every signal that asks it to end, a start from another
// folder, a file-size limit under a save, an address-space limit, and an
// error stream that is a pipe with no reader.
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "DamagedTrueType.h"
#include "GameTestSupport.h"
#include "RealPointer.h"
#include "ShownFrames.h"
#include "SlowPng.h"

namespace {

using Clock = std::chrono::steady_clock;

class Program : public ProgramInFolder {
protected:
    // The game's error stream goes to "errors.txt"; the help page to an
    // opener that does nothing.
    pid_t Start(const char* argument, const std::vector<std::string>& wrapper = {}, const char* startFolder = nullptr) {
        return StartProgram(argument, "#!/bin/sh\n", "errors.txt", wrapper, startFolder);
    }
    // Sends the signal and returns the exit status, checking that the game
    // ended through its shut-down, not through the watchdog, which judges by
    // the shut-down's progress and says so.
    static int EndWith(pid_t pid, int signal) {
        kill(pid, signal);
        const int status = Finish(pid);
        EXPECT_EQ(ReadFile("errors.txt").find("it stops now"), std::string::npos) << ReadFile("errors.txt");
        const std::vector<std::string> log = ReadLines("game.log");
        EXPECT_FALSE(log.empty() || log.back() != "- Free Game : end");
        return status;
    }
    // The line of a settings save that failed for the reason: the file as
    // the game names it, from the folder it runs in, the program's.
    std::string SettingsNotSaved(int reason) const {
        return "Cannot save the settings in " + (std::filesystem::canonical(folder) / "config.ini").string() + ": " +
               std::strerror(reason) + "\n";
    }
    // Every file under the folder whose name ends like a temporary file of an
    // atomic write (".XXXXXX").
    std::vector<std::string> TemporaryFiles() const {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            const std::string::size_type dot = name.rfind('.');
            if (dot != std::string::npos && name.size() - dot == 7 && name.find(".png.") != std::string::npos)
                left.push_back(entry.path().string());
            if (name.find(".ini.") != std::string::npos || name.find(".txt.") != std::string::npos)
                left.push_back(entry.path().string());
        }
        return left;
    }
};

TEST_F(Program, TheQuitButtonClickedWithTheRealPointerEndsWithStatusZero) {
    RealPointer pointer;
    ShownFrames screen;
    pid_t pid = -1;
    ASSERT_NO_FATAL_FAILURE(StartAtTheMenus(pointer, screen, &pid));
    // The quit button's centre is the script's (0, -150).
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, -150.0f)) << "the menus did not come to rest";
    EXPECT_EQ(Finish(pid), 0);
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_NE(std::find(log.begin(), log.end(), "- End Game:"), log.end());
    EXPECT_EQ(log.back(), "- Free Game : end");
}

// A size change that can be built neither at the new size nor back at the
// old one ends the game, and the process says so in its status: the pointer
// picture goes once the game runs, then the options page is asked for a new
// size with the real pointer.
TEST_F(Program, ASizeChangeThatCannotBeRebuiltEndsWithAFailureStatus) {
    RealPointer pointer;
    ShownFrames screen;
    pid_t pid = -1;
    ASSERT_NO_FATAL_FAILURE(StartAtTheMenus(pointer, screen, &pid));
    std::filesystem::remove("data/gfx/2d/pointeur.png");
    ASSERT_NO_FATAL_FAILURE(AskForTheNextSize(pointer, screen, pid));
    EXPECT_EQ(Finish(pid), 1);
    EXPECT_EQ(SizeChanges(), 2) << "the new size, then the old";
    EXPECT_EQ(ReadLines("game.log").back(), "- Free Game : end");
}

// A size change that fails, and a SIGTERM during its change back to the old
// size: the request, not the failure, ends the game, through its shut-down
// with status 0. The change fails at the room, a copy of the table, which
// has no lights; a tile face before it takes a second or so to decode, so
// that the signal, sent once the log names the change back, comes before
// the change back has come to the room.
TEST_F(Program, ASigtermDuringTheChangeBackOfAFailedSizeChangeEndsWithStatus0) {
    RealPointer pointer;
    ShownFrames screen;
    pid_t pid = -1;
    ASSERT_NO_FATAL_FAILURE(StartAtTheMenus(pointer, screen, &pid));
    std::filesystem::copy_file("data/gfx/3d/table.3ds", "data/gfx/3d/background.3ds",
                               std::filesystem::copy_options::overwrite_existing);
    WriteText("data/gfx/3d/0-0.png", slowpng::SlowToDecodePng());
    ASSERT_NO_FATAL_FAILURE(AskForTheNextSize(pointer, screen, pid));
    ASSERT_TRUE(owntemp::WaitUntil([&] { return SizeChanges() == 2 || !Running(pid); }) && Running(pid))
        << "no change back: " << ReadFile("errors.txt");
    kill(pid, SIGTERM);
    const std::string errors = [&] {
        const int status = Finish(pid);
        const std::string text = ReadFile("errors.txt");
        EXPECT_EQ(status, 0) << "the request was taken for the change back's failure: " << text;
        return text;
    }();
    // The first change failed at the room; the change back was stopped
    // before it.
    const char kNoLights[] = "Light source not found in background.3ds !\n";
    EXPECT_NE(errors.find(kNoLights), std::string::npos) << errors;
    EXPECT_EQ(errors.find(kNoLights), errors.rfind(kNoLights)) << "the signal came after the change back: " << errors;
    EXPECT_EQ(SizeChanges(), 2);
    EXPECT_EQ(ReadLines("game.log").back(), "- Free Game : end");
}

// A termination signal while the intro or the splash runs ends the game at
// once: the intro and the splash alone last about eight seconds.
TEST_F(Program, ATerminationSignalDuringTheIntroOrTheSplashEndsTheGameAtOnce) {
    struct Moment {
        const char* argument;
        const char* logLine;  // written just before the intro or the splash starts
        bool splash;          // the splash, whose frames are its picture's green felt
    };
    ShownFrames screen;
    ASSERT_TRUE(screen.Ready());
    for (const Moment& moment :
         {Moment{"-windowed", "- Load Small Font :", false}, Moment{"-nologo", "- Load Small Font :", true}}) {
        const pid_t pid = Start(moment.argument);
        ASSERT_TRUE(WaitForLogLine(pid, moment.logLine)) << moment.argument << ": " << ReadFile("errors.txt");
        // Two frames shown after the line: the intro or the splash is on
        // screen. Nothing is pressed, since a key ends either. The splash
        // comes after its picture's decode, and the window's mapping shows
        // frames before it.
        ASSERT_TRUE(ShowsFrames(screen, pid, 2)) << moment.argument;
        if (moment.splash) ASSERT_TRUE(ShowsTheSplash(screen, pid)) << "the splash never came";
        ASSERT_FALSE(LogHolds("* Game : End Init")) << moment.argument << ": the menus had come";
        const Clock::time_point sent = Clock::now();
        kill(pid, SIGTERM);
        // The frames shown after the signal, each proven by a mark it
        // covered, until the shut-down closes the window (whose going
        // uncovers the screen): the one under way, and the few covers of a
        // full-screen window's mapping (up to four seen) when the request
        // comes in the video's start. An intro or a splash that let the
        // request wait shows frames for seconds (about 180 in the intro's).
        int shown = 0;
        while (screen.WaitForFrames(
            1, [pid] { return Running(pid) && !LogHolds("- Destroy Video:"); }, [] {}))
            ++shown;
        EXPECT_EQ(Finish(pid), 0) << moment.argument;
        const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
        std::printf("%s: ended %.2f s after the signal, %d frames shown after it\n", moment.argument, seconds, shown);
        EXPECT_LE(shown, 8) << moment.argument;
        EXPECT_EQ(ReadFile("errors.txt").find("it stops now"), std::string::npos) << ReadFile("errors.txt");
        EXPECT_EQ(ReadLines("game.log").back(), "- Free Game : end") << moment.argument;
    }
}

// The game never opens the audio device: SDL's audio start-up, left in its
// start, opened the default one to try its drivers, and ALSA wrote its
// lines on the error stream where no card answers. An empty ALSA
// configuration makes every opening of the device fail with such a line.
TEST_F(Program, StartsWithoutOpeningTheAudioDevice) {
    WriteText("no-sound-cards.conf", "");
    setenv("ALSA_CONFIG_PATH", (folder / "no-sound-cards.conf").c_str(), 1);
    unsetenv("SDL_AUDIODRIVER");
    const pid_t pid = Start("-nologo");
    unsetenv("ALSA_CONFIG_PATH");
    ASSERT_TRUE(WaitForLogLine(pid, "* Game : End Init")) << ReadFile("errors.txt");
    EXPECT_EQ(EndWith(pid, SIGTERM), 0);
    const std::string errors = ReadFile("errors.txt");
    EXPECT_EQ(errors.find("ALSA"), std::string::npos) << errors;
}

TEST_F(Program, AnSdlThatCannotStartEndsWithAFailureStatusAndSdlsReason) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    const pid_t pid = Start("-nologo");
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(Finish(pid), 1);
    const std::string errors = ReadFile("errors.txt");
    const std::string line = "Can't initialize SDL: ";
    ASSERT_EQ(errors.rfind(line, 0), 0u) << errors;
    EXPECT_GT(errors.size(), line.size() + 1) << errors;
    EXPECT_FALSE(std::filesystem::exists("game.log"));
}

// Without a display the game could have (no DISPLAY, one that does not
// open, SDL's dummy driver), it used to read memory SDL had freed, say only
// that the video mode failed, and with no DISPLAY let SDL's text-mode
// driver take over the terminal. It now ends with a failure status and a
// line saying what is missing, and writes no terminal control sequence.
struct NoDisplay {
    const char* name;
    const char* display;      // nullptr: unset
    const char* videoDriver;  // nullptr: unset
    const char* line;
};

void PrintTo(const NoDisplay& c, std::ostream* out) { *out << c.name; }

class WithoutADisplay : public Program, public testing::WithParamInterface<NoDisplay> {};

TEST_P(WithoutADisplay, EndsWithALineSayingWhatIsMissing) {
    const NoDisplay& c = GetParam();
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    if (c.display)
        setenv("DISPLAY", c.display, 1);
    else
        unsetenv("DISPLAY");
    if (c.videoDriver) setenv("SDL_VIDEODRIVER", c.videoDriver, 1);
    const pid_t pid = Start("-windowed");
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(Finish(pid), 1);
    const std::string errors = ReadFile("errors.txt");
    EXPECT_NE(errors.find(c.line), std::string::npos) << errors;
    EXPECT_EQ(errors.find('\x1b'), std::string::npos) << errors;
}

const NoDisplay kNoDisplays[] = {
    {"NoDisplaySet", nullptr, nullptr,
     "No X display: DISPLAY is not set (the game needs an X display with OpenGL, GLX)\n"},
    {"ADisplayThatDoesNotOpen", ":7391", nullptr, "The X display \":7391\" cannot be opened"},
    {"TheDummyDriver", nullptr, "dummy",
     "Cannot open an OpenGL window through SDL's \"dummy\" video driver: OpenGL not available (the game needs an X "
     "display with OpenGL, GLX)\n"},
};

INSTANTIATE_TEST_SUITE_P(Video, WithoutADisplay, testing::ValuesIn(kNoDisplays),
                         [](const testing::TestParamInfo<NoDisplay>& info) { return std::string(info.param.name); });

// A damaged run folder stops the start-up with one line naming what it
// lacks, and a failure status (a menu that did not load left a black window
// with no way out).
struct Damage {
    const char* name;
    const char* file;
    const char* contents;  // nullptr: the file is removed
    const char* line;      // the line on the error stream names this
};

// A failing case names its damage, not its bytes.
void PrintTo(const Damage& c, std::ostream* out) {
    *out << c.name << ": " << c.file << (c.contents != nullptr ? " damaged" : " removed");
}

class DamagedRunFolder : public Program, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedRunFolder, StopsTheStartUpWithALineNamingTheFile) {
    const Damage& damage = GetParam();
    if (damage.contents == nullptr)
        std::filesystem::remove(damage.file);
    else
        WriteText(damage.file, damage.contents);
    const pid_t pid = Start("-nologo");
    EXPECT_EQ(Finish(pid), 1);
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
    {"UnknownLanguage", "config.ini", "[Game]\nLang=xx\n", "data/text_xx.txt : No such file or directory\n"},
};

INSTANTIATE_TEST_SUITE_P(Files, DamagedRunFolder, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// The shipped menu script changed so that its menus would hold the player: a
// script cut before its end left a main page without its buttons, or every
// page over the others, and one without a way to Quit a page no click could
// leave; only a signal ended the game. The start now stops with one line
// naming the cut or the missing way out, and status 1. Each row: the edit
// of the shipped script and the line.
struct MenuScriptEdit {
    const char* name;
    const char* replaced;  // the shipped text replaced (nullptr: the edit is appended)
    const char* by;
    const char* line;
};

void PrintTo(const MenuScriptEdit& c, std::ostream* out) { *out << c.name; }

class MenuScriptWithoutAWayOut : public Program, public testing::WithParamInterface<MenuScriptEdit> {};

TEST_P(MenuScriptWithoutAWayOut, StopsTheStartUpWithItsLine) {
    const MenuScriptEdit& c = GetParam();
    std::string script = ReadFile("data/scriptdemo.lub");
    if (c.replaced == nullptr) {
        script += c.by;
    } else {
        const std::size_t at = script.find(c.replaced);
        ASSERT_NE(at, std::string::npos) << c.replaced;
        script.replace(at, std::strlen(c.replaced), c.by);
    }
    WriteText("data/scriptdemo.lub", script);
    const pid_t pid = Start("-nologo");
    EXPECT_EQ(Finish(pid), 1);
    const std::string errors = ReadFile("errors.txt");
    EXPECT_NE(errors.find(c.line), std::string::npos) << errors;
    EXPECT_EQ(errors.find(c.line), errors.rfind(c.line)) << "said once: " << errors;
    const std::vector<std::string> log = ReadLines("game.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(std::find(log.begin(), log.end(), "* Game : End Init"), log.end());
    EXPECT_EQ(log.back(), "- Free Game : end");
}

const char* const kNoQuitLine =
    "The menu script ./data/scriptdemo.lub built a main menu without a button to Quit: the game cannot start\n";

const MenuScriptEdit kMenuScriptEdits[] = {
    {"ARunawayCutByItsInstructionBudget", "local ROW = 60\n", "local ROW = 60\nwhile true do end\n",
     "The menu script ./data/scriptdemo.lub was cut before its end (the script runs too long: past its 100 million "
     "instructions): the game cannot start\n"},
    {"ARunawayAfterTheWholeScript", nullptr, "\nwhile true do end\n",
     "The menu script ./data/scriptdemo.lub was cut before its end (the script runs too long: past its 100 million "
     "instructions): the game cannot start\n"},
    {"QuitThatStoresNothing", "onPress(\"BUTTON_QUIT\")\n", "", kNoQuitLine},
    {"QuitOnAnotherPage", "button(\"BUTTON_QUIT\", \"MENUMAIN\"", "button(\"BUTTON_QUIT\", \"MENUOPTION\"",
     kNoQuitLine},
    {"AnErrorBeforeQuitIsBound", "onPress(\"BUTTON_QUIT\")\n", "undefinedFunction()\n", kNoQuitLine},
};

INSTANTIATE_TEST_SUITE_P(Scripts, MenuScriptWithoutAWayOut, testing::ValuesIn(kMenuScriptEdits),
                         [](const testing::TestParamInfo<MenuScriptEdit>& info) {
                             return std::string(info.param.name);
                         });

// The shipped font with its glyph locations or outlines damaged: it opened,
// every label of the menus and the round came out blank, and no line named
// it. The start-up now stops on it with one line naming it and the reason.
struct DamagedFont {
    const char* name;
    damagedtruetype::Damage damage;
    const char* why;  // the line's reason holds this
};

void PrintTo(const DamagedFont& c, std::ostream* out) { *out << c.name; }

class DamagedFontRunFolder : public Program, public testing::WithParamInterface<DamagedFont> {};

TEST_P(DamagedFontRunFolder, StopsTheStartUpWithOneLineNamingTheFont) {
    const DamagedFont& c = GetParam();
    const char* font = "data/gfx/font/vagron.ttf";
    WriteText(font, damagedtruetype::Damaged(ReadFile(font), c.damage));
    const pid_t pid = Start("-windowed");
    EXPECT_EQ(Finish(pid), 1);
    const std::string errors = ReadFile("errors.txt");
    const std::string line = std::string(font) + " : ";
    const size_t at = errors.find(line);
    ASSERT_NE(at, std::string::npos) << errors;
    const std::string said = errors.substr(at, errors.find('\n', at) - at);
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
    EXPECT_NE(said.find(": the font is not used"), std::string::npos) << said;
    EXPECT_EQ(errors.find(said), errors.rfind(said)) << "said once: " << errors;
    EXPECT_EQ(ReadLines("game.log").back(), "- Free Game : end");
}

const DamagedFont kDamagedFonts[] = {
    {"LocationsPastTheGlyphTable", damagedtruetype::Damage::LocaPastGlyf, "glyphs tried draws anything"},
    {"LocationsInReverseOrder", damagedtruetype::Damage::LocaReversed, "glyphs tried fail to load"},
    {"ContourEndsPastTheTable", damagedtruetype::Damage::ContourEndsPastTable, "glyphs tried fail to load"},
    {"ManyContours", damagedtruetype::Damage::ManyContours, "glyphs tried fail to load"},
    {"CompositesNamingThemselves", damagedtruetype::Damage::CompositeNamingItself, "glyphs tried fail to load"},
};

INSTANTIATE_TEST_SUITE_P(Fonts, DamagedFontRunFolder, testing::ValuesIn(kDamagedFonts),
                         [](const testing::TestParamInfo<DamagedFont>& info) { return std::string(info.param.name); });

// The help page opened at the end by an opener that is missing or fails
// (xdg-open not installed, or no browser) used to give no line at all.
TEST_F(Program, AHelpPageOpenerThatIsMissingOrFailsGetsALine) {
    std::filesystem::remove("data/text_en.txt");  // the game ends at once
    const std::string page = (std::filesystem::canonical(folder) / "html" / "ar01s04s03.html").string();
    const struct {
        const char* opener;
        std::string line;
    } cases[] = {
        {"#!/bin/sh\nexit 4\n",
         (folder / "opener.sh").string() + " could not open " + page + ": it ended with status 4\n"},
        {"", (folder / "no-opener").string() + " is not installed: " + page + " cannot be opened\n"},
    };
    // The failing opener's line comes from its watcher, after the game: its
    // end is waited for.
    AdoptWhatTheGameLeaves();
    for (const auto& c : cases) {
        const pid_t pid = StartProgram("-nologo", c.opener, "errors.txt");
        EXPECT_EQ(Finish(pid), 1);
        EXPECT_GE(ReapWhatTheGameLeft(), 0) << "the watcher did not end";
        EXPECT_NE(ReadFile("errors.txt").find(c.line), std::string::npos) << ReadFile("errors.txt");
    }
}

// A names file the game cannot read (UTF-8) used to be replaced with the
// default names at start-up.
TEST_F(Program, ANamesFileTheGameCannotReadIsLeftAsItWas) {
    const std::string names = "Zo\xC3\xA9\r\nMarc\r\n";
    WriteText("playersname.txt", names);
    const pid_t pid = Start("-nologo");
    ASSERT_TRUE(WaitForLogLine(pid, "* Game : End Init"));
    EXPECT_EQ(EndWith(pid, SIGTERM), 0);
    EXPECT_EQ(ReadFile("playersname.txt"), names);
    EXPECT_NE(ReadFile("errors.txt").find("the file is kept"), std::string::npos) << ReadFile("errors.txt");
}

// A menu script that defines the largest animations without end used to
// take the game to gigabytes: it now stops at its animation limit with the
// script's error line, and the menus it built before go on.
TEST_F(Program, ARunawayMenuScriptStopsAtItsAnimationLimitAndTheGameGoesOn) {
    const std::string script = ReadFile("data/scriptdemo.lub");
    WriteText("data/scriptdemo.lub",
              script + "\nlocal cs = {'TRANSLATION_X','TRANSLATION_Y','TRANSLATION_Z','ROTATION_X','ROTATION_Y',"
                       "'ROTATION_Z','SCALE_X','SCALE_Y','SCALE_Z','COLOR_R','COLOR_G','COLOR_B','COLOR_A'}\n"
                       "for i = 1, 100000 do setAnimation('RUNAWAY' .. i, 256, 1, 0)\n"
                       "  for t = 1, 256 do animate('MENUMAIN') for k = 1, 13 do setCurve(cs[k], 1024) end end\n"
                       "  endAnim() end\n");
    const pid_t pid = Start("-nologo");
    ASSERT_TRUE(WaitForLogLine(pid, "* Game : End Init")) << ReadFile("errors.txt");
    EXPECT_NE(ReadFile("errors.txt").find("the script's animations need more than the 32 MB the menus allow"),
              std::string::npos)
        << ReadFile("errors.txt");
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const std::string::size_type peak = status.find("VmHWM:");
    if (peak != std::string::npos)
        std::printf("peak resident memory: %s\n", status.substr(peak + 6, status.find('\n', peak) - peak - 6).c_str());
    EXPECT_EQ(EndWith(pid, SIGTERM), 0);
}

// Closing the terminal (SIGHUP), Ctrl+\ (SIGQUIT) and Ctrl+C end the game
// through its shut-down, as SIGTERM does; SIGHUP and SIGQUIT used to skip it.
struct Ending {
    const char* name;
    int signal;
};

void PrintTo(const Ending& c, std::ostream* out) { *out << c.name << " (signal " << c.signal << ")"; }

class EndingSignal : public Program, public testing::WithParamInterface<Ending> {};

TEST_P(EndingSignal, RunsTheShutDownAndEndsWithStatusZero) {
    const pid_t pid = Start("-nologo");
    ASSERT_TRUE(WaitForLogLine(pid, "* Game : End Init"));
    EXPECT_EQ(EndWith(pid, GetParam().signal), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         testing::Values(Ending{"Hangup", SIGHUP}, Ending{"Quit", SIGQUIT}, Ending{"Interrupt", SIGINT},
                                         Ending{"Terminate", SIGTERM}),
                         [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// Started from another folder (the repository's top, say), the game still
// finds its files in its own folder and writes nothing where it was started.
TEST_F(Program, StartedFromAnotherFolderRunsFromItsOwnAndLeavesThatOneAlone) {
    // A second temporary folder, outside the game's, removed when the test ends.
    const std::filesystem::path elsewhere = owntemp::MakeTempFolder("elsewhere");
    ASSERT_FALSE(elsewhere.empty());
    struct RemovedAtEnd {
        std::filesystem::path path;
        ~RemovedAtEnd() {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
    } removed{elsewhere};
    const pid_t pid = Start("-nologo", {}, elsewhere.c_str());
    ASSERT_TRUE(WaitForLogLine(pid, "* Game : End Init")) << ReadFile("errors.txt");
    EXPECT_EQ(EndWith(pid, SIGTERM), 0);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_TRUE(std::filesystem::exists("config.ini"));
    EXPECT_TRUE(std::filesystem::is_directory("captures"));
}

// A write past the file-size limit used to kill the game with SIGXFSZ
// (status 153, no line, the temporary file left): the write now fails, the
// save says so and keeps the old file, and the game goes on.
TEST_F(Program, ASettingsSavePastTheFileSizeLimitKeepsTheOldFileAndTheGameGoesOn) {
    // Larger than the limit, so that rewriting it fails; the log stays under.
    const std::string settings = "[Game]\nWidth=1280\nHeight=1024\n;" + std::string(5000, '-') + "\n";
    WriteText("config.ini", settings);
    // A missing names file makes the start-up save both files.
    std::filesystem::remove("playersname.txt");
    const pid_t pid = Start("-nologo", {"prlimit", "--fsize=4000", "--"});
    ASSERT_TRUE(WaitForLogLine(pid, "* Game : End Init")) << ReadFile("errors.txt");
    EXPECT_NE(ReadFile("errors.txt").find(SettingsNotSaved(EFBIG)), std::string::npos) << ReadFile("errors.txt");
    EXPECT_EQ(EndWith(pid, SIGTERM), 0);
    EXPECT_EQ(ReadFile("config.ini"), settings);
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>());
}

TEST_F(Program, AScreenshotPastTheFileSizeLimitFailsWithALineAndTheGameGoesOn) {
    RealPointer pointer;
    ShownFrames screen;
    pid_t pid = -1;
    ASSERT_NO_FATAL_FAILURE(StartAtTheMenus(pointer, screen, &pid, {"prlimit", "--fsize=16000", "--"}));
    pointer.MoveTo(640, 300);
    // Once the menus are at rest, they take the key in their next pass.
    ASSERT_TRUE(WaitUntilMenusStill(pointer, screen, pid)) << ReadFile("errors.txt");
    pointer.Tap(XK_F10);
    const auto reported = [] { return ReadFile("errors.txt").find("SavePng(") != std::string::npos; };
    owntemp::WaitUntil([&] { return reported() || !Running(pid); });
    EXPECT_TRUE(reported()) << ReadFile("errors.txt");
    EXPECT_EQ(EndWith(pid, SIGTERM), 0);
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>());
}

// Out of address space, operator new throws: the game used to end in
// "terminate called after throwing an instance of 'std::bad_alloc'" (134).
TEST_F(Program, RunningOutOfAddressSpaceEndsWithALineAfterTheShutDown) {
    const pid_t pid = Start("-nologo", {"prlimit", "--as=300000000", "--"});
    EXPECT_EQ(Finish(pid), 1);
    EXPECT_NE(ReadFile("errors.txt").find("Out of memory: the game stops\n"), std::string::npos)
        << ReadFile("errors.txt");
    EXPECT_EQ(ReadFile("errors.txt").find("terminate called"), std::string::npos);
    const std::vector<std::string> log = ReadLines("game.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "- Free Game : end");
}

// The software OpenGL driver starts two pools of threads, one thread a
// processor each (or LP_NUM_THREADS), and each thread used to get a malloc
// arena of 64 MiB of address space: under a limit in between, the driver
// crashed in the window's opening (SIGSEGV), aborted in LLVM or waited for
// ever. The thread count and their stack size are set here, so that the
// sizes hold on any machine.
struct AddressLimit {
    const char* name;
    const char* threads;
    long long megabytes;
    bool runs;  // else refused before the driver starts
};

void PrintTo(const AddressLimit& c, std::ostream* out) {
    *out << c.name << ": " << c.threads << " threads a pool in " << c.megabytes << " MiB";
}

class ProgramUnderAddressLimit : public Program, public ::testing::WithParamInterface<AddressLimit> {};

TEST_P(ProgramUnderAddressLimit, RunsOrRefusesWithALineNeverASignal) {
    const AddressLimit& c = GetParam();
    const pid_t pid = Start("-windowed", {"env", std::string("LP_NUM_THREADS=") + c.threads, "prlimit",
                                          "--as=" + std::to_string(c.megabytes << 20), "--stack=8388608", "--"});
    if (c.runs) {
        ASSERT_TRUE(WaitForLogLine(pid, "* Game : End Init")) << ReadFile("errors.txt");
        EXPECT_EQ(EndWith(pid, SIGTERM), 0) << ReadFile("errors.txt");
        EXPECT_EQ(ReadFile("errors.txt").find("Out of memory"), std::string::npos) << ReadFile("errors.txt");
        return;
    }
    EXPECT_EQ(Finish(pid), 1) << "-1: blocked or killed by a signal";
    const std::string errors = ReadFile("errors.txt");
    EXPECT_NE(errors.find("threads needs about"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Out of memory: the game stops\n"), std::string::npos) << errors;
    const std::vector<std::string> log = ReadLines("game.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "- Free Game : end");
}

// 16 threads a pool took 2.6 GB with an arena each; shared, under 1 GB.
// 32 threads a pool need 512 MiB of stacks alone, past what 1000 MiB leaves.
INSTANTIATE_TEST_SUITE_P(Limits, ProgramUnderAddressLimit,
                         ::testing::Values(AddressLimit{"SixteenThreadsIn2GiB", "16", 2048, true},
                                           AddressLimit{"ThirtyTwoThreadsIn1000MiB", "32", 1000, false}),
                         [](const ::testing::TestParamInfo<AddressLimit>& info) { return info.param.name; });

// An error stream that is a pipe whose reader has gone (`kestrane 2>&1 |
// head -1`, a log reader that quit): the next line written used to kill the
// game with SIGPIPE.
TEST_F(Program, AnErrorPipeWithoutAReaderLeavesTheGameRunning) {
    // A size no screen mode serves: the start-up writes a line about it.
    WriteText("config.ini", "[Game]\nWidth=20000\n");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    const int errors = dup(2);
    dup2(ends[1], 2);
    const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n");
    dup2(errors, 2);
    close(errors);
    close(ends[1]);
    ASSERT_TRUE(WaitForLogLine(pid, "* Game : End Init"));
    EXPECT_EQ(EndWith(pid, SIGTERM), 0);
}

// A config.ini just under the 64 KB cap of the settings reads: the start-up's
// save (the names file is missing) added Width=1280, the file grew past the
// cap, and every later start said it was too large: the player's settings
// were gone for good. The save that would pass the cap is refused with its
// lines and the file kept, so the next start reads it.
struct NearCapSettings {
    const char* name;
    const char* filler;  // repeated up to the size
    size_t size;
};

void PrintTo(const NearCapSettings& c, std::ostream* out) { *out << c.name << ", " << c.size << " bytes"; }

class ProgramWithSettingsNearTheCap : public Program, public testing::WithParamInterface<NearCapSettings> {};

TEST_P(ProgramWithSettingsNearTheCap, KeepsThePlayersSettingsAcrossStarts) {
    const NearCapSettings& c = GetParam();
    std::string settings = "[Game]\nShadow=0\nReflect=0\nLang=en\n";
    while (settings.size() + std::strlen(c.filler) <= c.size) settings += c.filler;
    settings += std::string(c.size - settings.size(), '\n');
    WriteText("config.ini", settings);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "second start");
        std::filesystem::remove("playersname.txt");
        std::filesystem::remove("game.log");  // the first start's would be taken for the second's
        const pid_t pid = Start("-nologo");
        ASSERT_TRUE(WaitForLogLine(pid, "* Game : End Init")) << ReadFile("errors.txt");
        EXPECT_EQ(EndWith(pid, SIGTERM), 0);
        const std::string errors = ReadFile("errors.txt");
        EXPECT_EQ(errors.find("larger than 64 KB"), std::string::npos) << errors;
        EXPECT_NE(errors.find("./config.ini : would grow to "), std::string::npos) << errors;
        EXPECT_NE(errors.find(SettingsNotSaved(EFBIG)), std::string::npos) << errors;
        EXPECT_TRUE(ReadFile("config.ini") == settings) << "config.ini was changed";
        EXPECT_EQ(TemporaryFiles(), std::vector<std::string>());
    }
}

INSTANTIATE_TEST_SUITE_P(Fillers, ProgramWithSettingsNearTheCap,
                         testing::Values(NearCapSettings{"TinyKeys", "k=\n", 65534},
                                         NearCapSettings{"TinySections", "[s]\n", 65535},
                                         NearCapSettings{"RepeatedGameSections", "[Game]\n", 65535}),
                         [](const testing::TestParamInfo<NearCapSettings>& info) { return info.param.name; });

}  // namespace
