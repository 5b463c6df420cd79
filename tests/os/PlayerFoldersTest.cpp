// Where the game reads its data and keeps each player's files: the choice
// from where the program lies, what the player may write and the XDG
// variables, on a system the test stands in for.
#include <gtest/gtest.h>

#include <NativePath.h>
#include <PlayerFolders.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "OwnTempFolder.h"

namespace {

// A system of a few folders, some writable, and an environment.
struct System {
    // Matched by exact text, so a lookup that asks with a doubled or trailing slash finds nothing.
    std::set<std::string> folders;
    // Independent of folders: a path listed here is not thereby an existing folder for isFolder,
    // and the cases list the program's folder here alone.
    std::set<std::string> writable;
    std::map<std::string, std::string> environment;
    // Differs from the /home/ann of the HOME variable, so an expected path shows which of the two
    // sources supplied the home.
    std::string userHome = "/home/from-passwd";

    // The callbacks hold a pointer to this System and not a copy of its sets, so it must outlive
    // the returned lookup and stay where it is.
    FolderLookup Lookup() const {
        FolderLookup lookup;
        // Answers as getenv does: null for an unset variable, an empty text for one set to
        // nothing. The pointer leads into the map's own string and holds only while that entry is
        // unchanged.
        lookup.environment = [this](const char* name) -> const char* {
            const auto found = environment.find(name);
            return found == environment.end() ? nullptr : found->second.c_str();
        };
        lookup.isFolder = [this](const std::string& path) { return folders.count(path) != 0; };
        lookup.writable = [this](const std::string& path) { return writable.count(path) != 0; };
        lookup.userHome = [this] { return userHome; };
        return lookup;
    }
};

const std::map<std::string, std::string> kNoVariables;
const std::map<std::string, std::string> kHomeOnly{{"HOME", "/home/ann"}};
// The slash ending /dat/ is deliberate: the expected folder is /dat/kestrane, so joining must not
// double the separator.
const std::map<std::string, std::string> kEveryVariable{
    {"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/dat/"}, {"XDG_STATE_HOME", "/st"}};
// Relative values are to be ignored, by the XDG rules, as unset ones are.
const std::map<std::string, std::string> kRelativeVariables{
    {"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_DATA_HOME", "./dat"}, {"XDG_STATE_HOME", ""}};
// A home that is not absolute must be passed over, as an unset one is, in favour of userHome.
const std::map<std::string, std::string> kRelativeHome{{"HOME", "ann"}};

// One system and the folders expected from it. The rows fill the fields by position, and
// neighbouring fields share a type, so swapping two of them still compiles but changes what is
// checked.
struct ChoiceCase {
    const char* says;
    std::set<std::string> folders;
    std::set<std::string> writable;
    std::map<std::string, std::string> environment;
    RunMode mode;
    // The folder that holds data, not data itself: /opt/game/share/kestrane for a system with
    // /opt/game/share/kestrane/data.
    const char* dataFolder;
    const char* configFolder;
    const char* dataHome;
    const char* stateFolder;
    // Whether a note for the player is expected; a true here also makes the test look into its
    // text.
    bool noted;
};

// GoogleTest finds this through the parameter's own namespace, so it must stay beside ChoiceCase;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.says; }

class FolderChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(FolderChoice, PutsEachFileWhereThePlayerMayKeepIt) {
    const ChoiceCase& c = GetParam();
    // Only three fields are given, so userHome keeps its default and the rows without a usable
    // HOME end up under /home/from-passwd.
    System system{c.folders, c.writable, c.environment};
    const GameFolders folders = ChooseGameFolders("/opt/game/bin", system.Lookup());
    // Compared as ints so that a mismatch prints the two numbers.
    EXPECT_EQ(int(folders.mode), int(c.mode));
    EXPECT_EQ(folders.dataFolder, c.dataFolder);
    EXPECT_EQ(folders.configFolder, c.configFolder);
    EXPECT_EQ(folders.dataHome, c.dataHome);
    EXPECT_EQ(folders.stateFolder, c.stateFolder);
    EXPECT_EQ(!folders.note.empty(), c.noted) << folders.note;
    if (c.noted) {
        // The line names the folder that cannot be written and where the
        // files go instead.
        EXPECT_NE(folders.note.find("/opt/game/bin"), std::string::npos) << folders.note;
        EXPECT_NE(folders.note.find(c.configFolder), std::string::npos) << folders.note;
    }
}

// The sets name the data folder itself, while the rows expect its parent. Installed data is looked
// for beside the program's folder: from /opt/game/bin, up to /opt/game, then down into
// share/kestrane.
const std::set<std::string> kDataBesideProgram{"/opt/game/bin/data"};
const std::set<std::string> kDataInstalled{"/opt/game/share/kestrane/data"};
const std::set<std::string> kBoth{"/opt/game/bin/data", "/opt/game/share/kestrane/data"};
const std::set<std::string> kProgramWritable{"/opt/game/bin"};

// Data beside the program decides first: with a writable folder the run is Portable and all four
// folders are the program's; without, it is ReadOnlyCopy, which still reads there but keeps the
// player's files under home. With installed data only, the run is Installed even if the program's
// folder is writable. With no data at all, a writable program folder is Portable again.
INSTANTIATE_TEST_SUITE_P(
    Systems, FolderChoice,
    testing::Values(ChoiceCase{"a writable folder with its data is portable, whatever the variables",
                               kDataBesideProgram, kProgramWritable, kEveryVariable, RunMode::Portable, "/opt/game/bin",
                               "/opt/game/bin", "/opt/game/bin", "/opt/game/bin", false},
                    ChoiceCase{"data beside the program wins over installed data", kBoth, kProgramWritable, kHomeOnly,
                               RunMode::Portable, "/opt/game/bin", "/opt/game/bin", "/opt/game/bin", "/opt/game/bin",
                               false},
                    ChoiceCase{"a copy the player cannot write sends the files home, with a line",
                               kDataBesideProgram,
                               {},
                               kHomeOnly,
                               RunMode::ReadOnlyCopy,
                               "/opt/game/bin",
                               "/home/ann/.config/kestrane",
                               "/home/ann/.local/share/kestrane",
                               "/home/ann/.local/state/kestrane",
                               true},
                    ChoiceCase{"installed, the variables unset: under HOME", kDataInstalled, kProgramWritable,
                               kHomeOnly, RunMode::Installed, "/opt/game/share/kestrane", "/home/ann/.config/kestrane",
                               "/home/ann/.local/share/kestrane", "/home/ann/.local/state/kestrane", false},
                    ChoiceCase{"installed, the variables set and absolute: theirs",
                               kDataInstalled,
                               {},
                               kEveryVariable,
                               RunMode::Installed,
                               "/opt/game/share/kestrane",
                               "/cfg/kestrane",
                               "/dat/kestrane",
                               "/st/kestrane",
                               false},
                    ChoiceCase{"installed, relative or empty variables are ignored",
                               kDataInstalled,
                               {},
                               kRelativeVariables,
                               RunMode::Installed,
                               "/opt/game/share/kestrane",
                               "/home/ann/.config/kestrane",
                               "/home/ann/.local/share/kestrane",
                               "/home/ann/.local/state/kestrane",
                               false},
                    ChoiceCase{"installed, HOME unset: the user database's home",
                               kDataInstalled,
                               {},
                               kNoVariables,
                               RunMode::Installed,
                               "/opt/game/share/kestrane",
                               "/home/from-passwd/.config/kestrane",
                               "/home/from-passwd/.local/share/kestrane",
                               "/home/from-passwd/.local/state/kestrane",
                               false},
                    ChoiceCase{"installed, a relative HOME: the user database's home",
                               kDataInstalled,
                               {},
                               kRelativeHome,
                               RunMode::Installed,
                               "/opt/game/share/kestrane",
                               "/home/from-passwd/.config/kestrane",
                               "/home/from-passwd/.local/share/kestrane",
                               "/home/from-passwd/.local/state/kestrane",
                               false},
                    ChoiceCase{"no data anywhere: the program's folder, as before",
                               {},
                               kProgramWritable,
                               kHomeOnly,
                               RunMode::Portable,
                               "/opt/game/bin",
                               "/opt/game/bin",
                               "/opt/game/bin",
                               "/opt/game/bin",
                               false}));

// The empty fourth field takes away the user database's answer too, so neither source gives a home
// and the folder that holds the data is the last resort.
TEST(FolderChoiceWithoutHome, KeepsThePlayersFilesInTheDataFolderWhenNoHomeIsKnown) {
    System system{kDataInstalled, {}, kNoVariables, ""};
    const GameFolders folders = ChooseGameFolders("/opt/game/bin", system.Lookup());
    EXPECT_EQ(int(folders.mode), int(RunMode::Installed));
    EXPECT_EQ(folders.configFolder, "/opt/game/share/kestrane");
    EXPECT_EQ(folders.stateFolder, "/opt/game/share/kestrane");
}

// The root has no parent to climb to, so share is looked for directly under it. The set matches
// exact text, so a path built as //share/kestrane/data would not be found.
TEST(FolderChoiceAtTheRoot, FindsTheDataOfAProgramInTheRootFolder) {
    System system{{"/share/kestrane/data"}, {}, kHomeOnly};
    const GameFolders folders = ChooseGameFolders("/", system.Lookup());
    EXPECT_EQ(int(folders.mode), int(RunMode::Installed));
    EXPECT_EQ(folders.dataFolder, "/share/kestrane");
}

// Only the leading home part is replaced, and only when the text ends there or a separator of
// either kind follows. The rest is kept as written: ~\kestrane becomes /home/ann\kestrane, its
// backslash untouched.
TEST(HomeFolderSpelling, ExpandsALeadingTildeOrHomeAlone) {
    System system{{}, {}, kHomeOnly};
    const struct {
        const char* written;
        const char* expanded;
    } cases[] = {
        {"~", "/home/ann"},
        {"~/games/kestrane", "/home/ann/games/kestrane"},
        {"~\\kestrane", "/home/ann\\kestrane"},
        {"$HOME/kestrane", "/home/ann/kestrane"},
        {"${HOME}/kestrane", "/home/ann/kestrane"},
        // Another user's home, a longer name and a tilde inside are kept.
        {"~bob/kestrane", "~bob/kestrane"},
        {"$HOMES/kestrane", "$HOMES/kestrane"},
        {"saves/~", "saves/~"},
        {".\\", ".\\"},
        {"/srv/kestrane", "/srv/kestrane"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandHomeFolder(c.written, system.Lookup()), c.expanded) << c.written;
}

// With HOME unset the tilde falls back to userHome, the same source the folder choice uses.
TEST(HomeFolderSpelling, UsesTheUserDatabaseWithoutHome) {
    System system{{}, {}, kNoVariables};
    EXPECT_EQ(ExpandHomeFolder("~/k", system.Lookup()), "/home/from-passwd/k");
}

// The real system: a folder made in the case's own folder, and a file in
// the way of one.
TEST(PlayerFolderMaking, MakesEveryMissingFolderPrivateAndSaysWhyItCannot) {
    namespace fs = std::filesystem;
    const fs::path base = owntemp::EnterTestFolder();
    // Three levels are missing at once, so a single mkdir of the last one would fail.
    const fs::path made = base / "a" / "b" / "kestrane";
    ASSERT_EQ(MakePlayerFolder(made.string() + "/"), 1);
    ASSERT_TRUE(fs::is_directory(made));
    struct stat info;
    ASSERT_EQ(stat(made.c_str(), &info), 0);
    // The mask 077 picks the permission bits of group and others, which must all be clear: 0700
    // passes, while 0755 leaves 055 and fails.
    EXPECT_EQ(info.st_mode & 077, 0u) << "the player's folder is the player's alone";
    EXPECT_EQ(MakePlayerFolder(made.string()), 1) << "an existing folder is fine";

    {
        // Left empty, since all that matters is that something other than a folder holds the name.
        std::FILE* file = std::fopen((base / "plain").c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    // Cleared so that an errno left by an earlier call cannot pass for the reason of this failure.
    errno = 0;
    EXPECT_EQ(MakePlayerFolder((base / "plain" / "under").string()), 0);
    EXPECT_EQ(errno, ENOTDIR);
    // Here the file stands in the place of the wanted folder itself, where above it stood in the
    // place of a parent; both report ENOTDIR.
    EXPECT_EQ(MakePlayerFolder((base / "plain").string()), 0);
    EXPECT_EQ(errno, ENOTDIR);
}

// Expected paths are built on the current folder read at run time, since it differs from run to
// run. Backslashes, doubled separators and "." parts must all vanish, "." alone gives the folder
// without a trailing slash, and an already absolute path is respelled without the current folder
// in front.
TEST(AbsolutePaths, NameAFileFromTheCurrentFolder) {
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(AbsoluteNativePath(".\\config.ini"), here + "/config.ini");
    EXPECT_EQ(AbsoluteNativePath(".//captures\\screenshot000000.png"), here + "/captures/screenshot000000.png");
    EXPECT_EQ(AbsoluteNativePath("save/./save1.sav"), here + "/save/save1.sav");
    EXPECT_EQ(AbsoluteNativePath("."), here);
    EXPECT_EQ(AbsoluteNativePath("/srv\\k"), "/srv/k");
}

}  // namespace
