// The game installed as a system installs it, played as its players play it:
// installed by the build's own install script (what `cmake --install`
// installs: the program in <prefix>/bin, its data in <prefix>/share/kestrane
// with the font a link to the system's), the prefix mounted read-only
// (permissions stop no root, a read-only mount stops everyone), and each
// player's files in that player's own folders in the case's folder. The
// menus, F10, a setting and a name changed, Quit, and a restart that keeps
// them; two players of one installation; two games of one player at once;
// and a portable copy of the run folder the player cannot write.
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "CaseDeadline.h"
#include "ChildEvents.h"
#include "GameTestSupport.h"
#include "RealPointer.h"
#include "Settings.h"
#include "ShownFrames.h"

namespace {

namespace fs = std::filesystem;

// A player's folders: with `variables`, each XDG variable names a folder of
// its own beside the home; without, only HOME is set and the game takes the
// folders under it.
struct Player {
    fs::path home;
    bool variables = false;
    fs::path Base(const char* variable, const char* underHome) const {
        return variables ? home.parent_path() / (home.filename().string() + "-" + variable) : home / underHome;
    }
    fs::path Config() const { return Base("XDG_CONFIG_HOME", ".config") / "kestrane"; }
    fs::path Data() const { return Base("XDG_DATA_HOME", ".local/share") / "kestrane"; }
    fs::path State() const { return Base("XDG_STATE_HOME", ".local/state") / "kestrane"; }
};

constexpr const char* kPlayerVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};

// Every path under a folder with its size and modification time.
std::map<std::string, std::string> Listing(const fs::path& root) {
    std::map<std::string, std::string> listing;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        struct stat info;
        if (lstat(it->path().c_str(), &info) != 0) continue;
        listing[it->path().string()] = std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
                                       std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_mode);
    }
    return listing;
}

class InstalledProgram : public ProgramInFolder {
protected:
    void SetUp() override {
        ProgramInFolder::SetUp();
        prefix = folder / "prefix";
        fs::create_directories(prefix);
        // As root a mount namespace of its own; otherwise a user namespace
        // too, in which the player may mount.
        readOnly = {"unshare", geteuid() == 0 ? "-m" : "-rm",
                    "--",      "sh",
                    "-c",      "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"",
                    "sh",      prefix.string()};
        std::string probe;
        for (std::size_t n = 0; n + 1 < readOnly.size(); ++n) probe += "'" + readOnly[n] + "' ";
        probe += "'" + prefix.string() + "' sh -c '! touch \"$0\"/probe' '" + prefix.string() + "' 2>/dev/null";
        probeStatus = std::system(probe.c_str());
        std::error_code error;
        fs::remove(prefix / "probe", error);
    }
    void TearDown() override {
        ProgramInFolder::TearDown();
        logFile = "game.log";
        capturesFolder = "captures";
    }

    // Skips the case, saying why, where this system lets no process mount
    // the prefix read-only (a container without the right to unshare).
    bool CanMountReadOnly() const { return probeStatus == 0; }

    // Installs the game into the prefix with the build's own install
    // script, as `cmake --install` installs it (the program in bin, the data
    // in share/kestrane with the font a link to the system's, the desktop
    // entry, the icons, the man page), and takes the installed files' state.
    // The script writes no manifest into the build folder, and its output
    // goes to install.log in the case's folder.
    void Install() {
        std::vector<std::string> words = {KESTRANE_CMAKE, "-DCMAKE_INSTALL_PREFIX=" + prefix.string(), "-P",
                                          KESTRANE_INSTALL_SCRIPT};
        std::vector<char*> arguments;
        for (std::string& word : words) arguments.push_back(word.data());
        arguments.push_back(nullptr);
        const std::string log = (folder / "install.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0) << "cannot start " << words[0];
        int status = 0;
        rusage usage{};
        if (!owntemp::ReapBy(pid, owntemp::CaseDeadline(), &status, &usage)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the install did not end: " << ReadFile(log);
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the install failed: " << ReadFile(log);
        const fs::path program = prefix / "bin" / "kestrane";
        ASSERT_TRUE(fs::is_regular_file(program)) << ReadFile(log);
        ASSERT_TRUE(fs::is_symlink(prefix / "share" / "kestrane" / "data" / "gfx" / "font" / "vagron.ttf"))
            << "the installed font is not the link to the system's";
        installedProgram = program.string();
        installed = Listing(prefix);
    }

    // The player's variables for the games started next, and where the
    // case then looks for the log and the screenshots.
    void BecomePlayer(const Player& player) {
        fs::create_directories(player.home);
        setenv("HOME", player.home.c_str(), 1);
        for (const char* variable : kPlayerVariables) {
            if (player.variables)
                setenv(variable, player.Base(variable, "").c_str(), 1);
            else
                unsetenv(variable);
        }
        logFile = (player.State() / "game.log").string();
        capturesFolder = (player.Data() / "captures").string();
    }

    // Starts the installed game, its prefix read-only, without its logo,
    // and waits for its menus (the log's line, in the player's folder).
    pid_t StartInstalled(RealPointer& pointer, ShownFrames& screen, const std::string& errors) {
        EXPECT_TRUE(pointer.Ready());
        EXPECT_TRUE(screen.Ready());
        const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n", errors.c_str(), readOnly);
        EXPECT_TRUE(WaitForLogLine(pid, "* Game : End Init")) << ReadFile(errors);
        return pid;
    }

    // From the main page at rest: Options, the shadows' switch, Back (which
    // saves the settings).
    static void SwitchShadowsOff(RealPointer& pointer, ShownFrames& screen, pid_t pid,
                                 MenuWindow window = MenuWindow()) {
        ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, 30.0f, window)) << "Options";
        ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 90.0f, 0.0f, window)) << "the shadows' switch";
        ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, -200.0f, window)) << "Back, which saves the settings";
    }

    // From the main page at rest: Play, Players, the first name erased and
    // `name` typed, Back (which saves the names), Back to the main page.
    static void RenameFirstPlayer(RealPointer& pointer, ShownFrames& screen, pid_t pid,
                                  const std::vector<unsigned long>& name) {
        ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, 90.0f)) << "Play";
        ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, 0.0f)) << "Players";
        ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 90.0f, 60.0f)) << "the first player's name";
        // A key a frame: SDL takes a key released and pressed again at once
        // for the key held down, and drops it.
        std::vector<unsigned long> keys(8, XK_BackSpace);
        keys.insert(keys.end(), name.begin(), name.end());
        keys.push_back(XK_Return);
        for (const unsigned long key : keys) {
            ASSERT_TRUE(ShowsFrames(screen, pointer, pid, 1)) << "the game ended on the Players page";
            pointer.Tap(key);
        }
        ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, -150.0f)) << "Back, which saves the names";
        ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, -150.0f)) << "Back to the main page";
    }

    static void Quit(RealPointer& pointer, ShownFrames& screen, pid_t pid, MenuWindow window = MenuWindow()) {
        ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, -150.0f, window)) << "Quit";
    }

    // A whole session: the menus, F10, the shadows off, the first name
    // changed, Quit; status 0.
    void PlaySession(RealPointer& pointer, ShownFrames& screen, const std::string& errors,
                     const std::vector<unsigned long>& name) {
        const pid_t pid = StartInstalled(pointer, screen, errors);
        ASSERT_TRUE(WaitUntilMenusStill(pointer, screen, pid)) << "the menus did not come to rest";
        ASSERT_TRUE(TapF10UntilCaptured(pointer, screen, pid)) << "no screenshot in " << capturesFolder;
        ASSERT_NO_FATAL_FAILURE(SwitchShadowsOff(pointer, screen, pid));
        ASSERT_NO_FATAL_FAILURE(RenameFirstPlayer(pointer, screen, pid, name));
        ASSERT_NO_FATAL_FAILURE(Quit(pointer, screen, pid));
        EXPECT_EQ(Finish(pid), 0) << ReadFile(errors);
    }

    // The start's error stream says nothing of a failed write or folder.
    static void ExpectNoFailedWrite(const std::string& errors) {
        const std::string said = ReadFile(errors);
        EXPECT_EQ(said.find("Cannot"), std::string::npos) << said;
        EXPECT_EQ(said.find("failed"), std::string::npos) << said;
    }

    // What a session left in the player's folders, and nowhere else: the
    // settings and names in the config folder, the screenshot and save/ in
    // the data folder, the log in the state folder.
    static void ExpectPlayersFiles(const Player& player, const std::string& nameStart) {
        EXPECT_NE(ReadFile((player.Config() / "config.ini").string()).find("Shadow=0"), std::string::npos)
            << ReadFile((player.Config() / "config.ini").string());
        EXPECT_EQ(ReadFile((player.Config() / "playersname.txt").string()).substr(0, nameStart.size()), nameStart);
        EXPECT_TRUE(fs::is_regular_file(player.Data() / "captures" / "screenshot000000.png"));
        EXPECT_TRUE(fs::is_directory(player.Data() / "save"));
        const std::vector<std::string> log = ReadLines((player.State() / "game.log").string());
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.back(), "- Free Game : end");
        // The log names the folders it used.
        EXPECT_NE(log[1].find("settings " + player.Config().string()), std::string::npos) << log[1];
        EXPECT_NE(log[1].find("log " + player.State().string()), std::string::npos) << log[1];
    }

    fs::path prefix;
    std::vector<std::string> readOnly;
    int probeStatus = -1;
    std::map<std::string, std::string> installed;
};

#define SKIP_WITHOUT_READ_ONLY_MOUNT()                                                                                 \
    if (!CanMountReadOnly())                                                                                           \
    GTEST_SKIP() << "this system lets no process here mount the prefix read-only in a namespace of its own "           \
                    "(unshare "                                                                                        \
                 << readOnly[1] << " failed): the installed game cannot be tried"

// The UTF-16 names file's first bytes: its mark and the first name.
const std::string kAdaNames("\xFF\xFE"
                            "a\0d\0a\0",
                            8);
const std::string kBobNames("\xFF\xFE"
                            "b\0o\0b\0",
                            8);

TEST_F(InstalledProgram, KeepsASettingANameAndAScreenshotInThePlayersFoldersAcrossARestart) {
    SKIP_WITHOUT_READ_ONLY_MOUNT();
    ASSERT_NO_FATAL_FAILURE(Install());
    const Player ann{folder / "ann", true};
    BecomePlayer(ann);
    RealPointer pointer;
    ShownFrames screen;
    ASSERT_NO_FATAL_FAILURE(PlaySession(pointer, screen, "errors-1.txt", {XK_a, XK_d, XK_a}));
    ExpectNoFailedWrite("errors-1.txt");
    ExpectPlayersFiles(ann, kAdaNames);

    // The restart reads what the first session saved: a game that could not
    // read it would have written the defaults back.
    fs::remove(ann.State() / "game.log");
    const pid_t pid = StartInstalled(pointer, screen, "errors-2.txt");
    ASSERT_TRUE(WaitUntilMenusStill(pointer, screen, pid));
    ASSERT_NO_FATAL_FAILURE(Quit(pointer, screen, pid));
    EXPECT_EQ(Finish(pid), 0) << ReadFile("errors-2.txt");
    ExpectNoFailedWrite("errors-2.txt");
    ExpectPlayersFiles(ann, kAdaNames);
    EXPECT_EQ(Listing(prefix), installed) << "the installed files changed";
}

// Two players of one installation: each sees only the settings, names,
// screenshots and log of their own.
TEST_F(InstalledProgram, TwoPlayersKeepFilesOfTheirOwn) {
    SKIP_WITHOUT_READ_ONLY_MOUNT();
    ASSERT_NO_FATAL_FAILURE(Install());
    const Player ann{folder / "ann", true};
    const Player bob{folder / "bob", false};
    RealPointer pointer;
    ShownFrames screen;
    BecomePlayer(ann);
    ASSERT_NO_FATAL_FAILURE(PlaySession(pointer, screen, "errors-ann.txt", {XK_a, XK_d, XK_a}));
    const auto annsFiles = Listing(ann.home.parent_path() / "ann-XDG_CONFIG_HOME");

    BecomePlayer(bob);
    const pid_t pid = StartInstalled(pointer, screen, "errors-bob.txt");
    // Bob's first start has the defaults, not Ann's settings or names.
    EXPECT_NE(ReadFile((bob.Config() / "config.ini").string()).find("Shadow=1"), std::string::npos);
    EXPECT_EQ(ReadFile((bob.Config() / "playersname.txt").string()).find(std::string("a\0d\0a\0", 6)),
              std::string::npos);
    ASSERT_TRUE(WaitUntilMenusStill(pointer, screen, pid));
    ASSERT_TRUE(TapF10UntilCaptured(pointer, screen, pid)) << "no screenshot in " << capturesFolder;
    ASSERT_NO_FATAL_FAILURE(SwitchShadowsOff(pointer, screen, pid));
    ASSERT_NO_FATAL_FAILURE(RenameFirstPlayer(pointer, screen, pid, {XK_b, XK_o, XK_b}));
    ASSERT_NO_FATAL_FAILURE(Quit(pointer, screen, pid));
    EXPECT_EQ(Finish(pid), 0) << ReadFile("errors-bob.txt");

    for (const char* errors : {"errors-ann.txt", "errors-bob.txt"}) ExpectNoFailedWrite(errors);
    ExpectPlayersFiles(ann, kAdaNames);
    ExpectPlayersFiles(bob, kBobNames);
    EXPECT_EQ(Listing(ann.home.parent_path() / "ann-XDG_CONFIG_HOME"), annsFiles) << "Bob's game touched Ann's";
    EXPECT_EQ(Listing(prefix), installed) << "the installed files changed";
}

// Two games of one player at once: the second's start keeps the first's
// log, the second saves a name, and a switch clicked in the first then
// saves that switch alone, not its own stale names over the second's.
TEST_F(InstalledProgram, TwoGamesOfOnePlayerLoseNoChangeOfEachOther) {
    SKIP_WITHOUT_READ_ONLY_MOUNT();
    ASSERT_NO_FATAL_FAILURE(Install());
    const Player ann{folder / "ann", true};
    BecomePlayer(ann);
    RealPointer pointer;
    ShownFrames screen;
    // The first in a window of the settings' first size, where the server
    // puts it (the top left): a full-screen game holds the pointer, and the
    // second would wait for it.
    moreArguments = {"-windowed"};
    const pid_t first = StartInstalled(pointer, screen, "errors-first.txt");
    moreArguments.clear();
    const MenuWindow window{0, 0, kDefaultWidth, kDefaultHeight};
    ASSERT_TRUE(WaitUntilMenusStill(pointer, screen, first));

    const pid_t second = StartProgram("-nologo", "#!/bin/sh\n", "errors-second.txt", readOnly);
    const auto ends = [] {
        const std::vector<std::string> log = ReadLines(logFile);
        return std::count(log.begin(), log.end(), "* Game : End Init");
    };
    ASSERT_TRUE(owntemp::WaitUntil([&] { return ends() == 2 || !Running(second); }) && ends() == 2)
        << ReadFile("errors-second.txt");
    // The second game's window is on top: its names are saved first.
    ASSERT_TRUE(WaitUntilMenusStill(pointer, screen, second));
    ASSERT_NO_FATAL_FAILURE(RenameFirstPlayer(pointer, screen, second, {XK_b, XK_o, XK_b}));
    ASSERT_NO_FATAL_FAILURE(Quit(pointer, screen, second));
    EXPECT_EQ(Finish(second), 0) << ReadFile("errors-second.txt");
    EXPECT_EQ(ReadFile((ann.Config() / "playersname.txt").string()).substr(0, 8), kBobNames);

    // The first game, shown again, still holds the old names. The pointer
    // goes into its window, where the keys that make its frames come then go.
    pointer.MoveTo(window.width / 2, window.height / 2);
    ASSERT_TRUE(WaitUntilMenusStill(pointer, screen, first));
    ASSERT_NO_FATAL_FAILURE(SwitchShadowsOff(pointer, screen, first, window));
    ASSERT_NO_FATAL_FAILURE(Quit(pointer, screen, first, window));
    EXPECT_EQ(Finish(first), 0) << ReadFile("errors-first.txt");

    EXPECT_EQ(ReadFile((ann.Config() / "playersname.txt").string()).substr(0, 8), kBobNames)
        << "the first game's switch wrote its stale names over the second's";
    EXPECT_NE(ReadFile((ann.Config() / "config.ini").string()).find("Shadow=0"), std::string::npos);
    const std::vector<std::string> log = ReadLines(logFile);
    EXPECT_EQ(std::count(log.begin(), log.end(), "* GAME : Init :"), 2) << "a start emptied the other's log";
    EXPECT_EQ(std::count(log.begin(), log.end(), "- Free Game : end"), 2);
    for (const char* errors : {"errors-first.txt", "errors-second.txt"}) ExpectNoFailedWrite(errors);
    EXPECT_EQ(Listing(prefix), installed) << "the installed files changed";
}

}  // namespace

namespace {

// A portable copy (the program beside its data/) that the player cannot
// write: its data are read where they are, the player's files go to the
// player's folders as an installed game's do, and one line says so.
TEST_F(InstalledProgram, AReadOnlyPortableCopySendsThePlayersFilesHome) {
    SKIP_WITHOUT_READ_ONLY_MOUNT();
    // The case's copy of the run folder, laid out as it was built: the
    // program beside its data/ and html/, the font a file of its own.
    const fs::path copy = prefix / "share" / "kestrane";
    fs::create_directories(copy);
    for (const char* part : owntemp::kBuiltFolders) fs::rename(folder / part, copy / part);
    std::error_code error;
    fs::create_hard_link(GeneratedRunFolder() / owntemp::kBuiltProgram, copy / "kestrane", error);
    if (error) fs::copy_file(GeneratedRunFolder() / owntemp::kBuiltProgram, copy / "kestrane");
    installedProgram = (copy / "kestrane").string();
    installed = Listing(prefix);
    const Player ann{folder / "ann", false};
    BecomePlayer(ann);
    RealPointer pointer;
    ShownFrames screen;
    const pid_t pid = StartInstalled(pointer, screen, "errors.txt");
    ASSERT_TRUE(TapF10UntilCaptured(pointer, screen, pid)) << "no screenshot in " << capturesFolder;
    kill(pid, SIGTERM);
    EXPECT_EQ(Finish(pid), 0) << ReadFile("errors.txt");

    const std::string errors = ReadFile("errors.txt");
    const std::string line = "The game's folder " + copy.string() +
                             " cannot be written: the settings and names go to " + ann.Config().string() +
                             ", saves and screenshots to " + ann.Data().string() + ", the log to " +
                             ann.State().string() + "\n";
    EXPECT_NE(errors.find(line), std::string::npos) << errors;
    EXPECT_EQ(errors.find(line), errors.rfind(line)) << "said more than once";
    ExpectNoFailedWrite("errors.txt");
    EXPECT_TRUE(fs::is_regular_file(ann.Config() / "config.ini"));
    EXPECT_TRUE(fs::is_regular_file(ann.Config() / "playersname.txt"));
    EXPECT_TRUE(fs::is_regular_file(ann.Data() / "captures" / "screenshot000000.png"));
    EXPECT_EQ(ReadLines(logFile).back(), "- Free Game : end");
    EXPECT_EQ(Listing(prefix), installed) << "the copy's files changed";
}

}  // namespace
