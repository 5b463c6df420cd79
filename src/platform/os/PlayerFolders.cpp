/*
 * Finds where the game reads its data and where it writes the player's files, then makes the data
 * folder the working directory. EnterGameFolders drives this: it takes the executable's folder,
 * lets ChooseGameFolders decide, and stores the result that CurrentGameFolders hands out. The
 * decision asks about the system only through a FolderLookup, so it can run on made-up answers.
 * Choosing creates no folder; MakePlayerFolder does that separately.
 */
#include "PlayerFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Where the install rule puts the data, from the program's bin/.
constexpr char kInstalledDataFolder[] = "share/kestrane";
// The folder of the game's own in each of the player's folders.
constexpr char kGameName[] = "kestrane";

// The XDG Base Directory variables and the folders under the home folder
// they stand for when unset.
struct BaseFolder {
    const char* variable;
    const char* underHome;
};
constexpr BaseFolder kConfigBase{"XDG_CONFIG_HOME", ".config"};
constexpr BaseFolder kDataBase{"XDG_DATA_HOME", ".local/share"};
constexpr BaseFolder kStateBase{"XDG_STATE_HOME", ".local/state"};

bool Absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Stops at one character, so "/" stays the root and "" stays empty, while "/a//" becomes "/a".
std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string Join(const std::string& folder, const std::string& name) {
    // The root already ends in a separator; without this case "/" and "data" would give "//data".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The folder that holds folder ("/" for "/").
std::string Parent(const std::string& folder) {
    const std::string::size_type slash = folder.rfind('/');
    // A name without a separator also gives "/", not ".", so callers with relative paths must
    // check for one first.
    if (slash == std::string::npos || slash == 0) return "/";
    return folder.substr(0, slash);
}

// HOME wins over the user database when it is absolute. The result is "" when neither gives a
// folder, and callers test for that.
std::string HomeFolder(const FolderLookup& lookup) {
    const char* home = lookup.environment("HOME");
    if (Absolute(home)) return WithoutTrailingSeparators(home);
    return WithoutTrailingSeparators(lookup.userHome());
}

// The variable's folder when it is set and absolute (the rules say a
// relative one is to be ignored), else the one under the home folder; ""
// when neither is known.
std::string PlayerBase(const BaseFolder& base, const FolderLookup& lookup) {
    const char* set = lookup.environment(base.variable);
    if (Absolute(set)) return WithoutTrailingSeparators(set);
    const std::string home = HomeFolder(lookup);
    return home.empty() ? std::string() : Join(home, base.underHome);
}

void ChoosePlayersFolders(GameFolders& folders, const FolderLookup& lookup) {
    const std::string config = PlayerBase(kConfigBase, lookup);
    const std::string data = PlayerBase(kDataBase, lookup);
    const std::string state = PlayerBase(kStateBase, lookup);
    // Without any home folder, the files are tried in the data folder,
    // whose failures then name it.
    folders.configFolder = config.empty() ? folders.dataFolder : Join(config, kGameName);
    folders.dataHome = data.empty() ? folders.dataFolder : Join(data, kGameName);
    folders.stateFolder = state.empty() ? folders.dataFolder : Join(state, kGameName);
}

GameFolders chosen;
bool hasChosen = false;

}  // namespace

FolderLookup SystemFolderLookup() {
    FolderLookup lookup;
    lookup.environment = [](const char* name) { return static_cast<const char*>(std::getenv(name)); };
    lookup.isFolder = [](const std::string& path) {
        struct stat info;
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    };
    // access() answers for the real user, and says EROFS for a read-only
    // mount even to root, whom permissions do not stop.
    lookup.writable = [](const std::string& path) { return access(path.c_str(), W_OK) == 0; };
    lookup.userHome = [] {
        std::vector<char> buffer(16384);
        struct passwd entry;
        struct passwd* found = nullptr;
        // getpwuid_r returns 0 with a null result when the user has no entry, so both are checked.
        // The entry's strings live in buffer, hence the copy into a std::string before it goes.
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
            !Absolute(found->pw_dir))
            return std::string();
        return std::string(found->pw_dir);
    };
    return lookup;
}

GameFolders ChooseGameFolders(const std::string& programFolder, const FolderLookup& lookup) {
    GameFolders folders;
    const std::string program = WithoutTrailingSeparators(programFolder);
    // For a program in "/usr/bin" this is "/usr/share/kestrane".
    const std::string installed = Join(Parent(program), kInstalledDataFolder);
    folders.dataFolder = program;
    // A data folder beside the program is tried first, so a self-contained copy uses its own data
    // even where an installed one exists too.
    if (lookup.isFolder(Join(program, "data"))) {
        if (lookup.writable(program)) {
            folders.configFolder = folders.dataHome = folders.stateFolder = program;
            return folders;
        }
        // Only the written files move; dataFolder stays the program's folder.
        folders.mode = RunMode::ReadOnlyCopy;
        ChoosePlayersFolders(folders, lookup);
        folders.note = "The game's folder " + program + " cannot be written: the settings and names go to " +
                       folders.configFolder + ", saves and screenshots to " + folders.dataHome + ", the log to " +
                       folders.stateFolder;
        return folders;
    }
    if (lookup.isFolder(Join(installed, "data"))) {
        folders.mode = RunMode::Installed;
        folders.dataFolder = installed;
        ChoosePlayersFolders(folders, lookup);
        return folders;
    }
    // Neither: the program's folder, whose missing files then say so.
    folders.configFolder = folders.dataHome = folders.stateFolder = program;
    return folders;
}

std::string ExpandHomeFolder(const std::string& path, const FolderLookup& lookup) {
    for (const char* spelling : {"~", "$HOME", "${HOME}"}) {
        const std::size_t length = std::strlen(spelling);
        if (path.compare(0, length, spelling) != 0) continue;
        // The spelling must be a whole path part: "~/saves" expands, but "~bob/saves" and
        // "$HOMEWORK" stay as they are. A backslash counts as a separator as well.
        if (path.size() > length && path[length] != '/' && path[length] != '\\') continue;
        const std::string home = HomeFolder(lookup);
        return home.empty() ? path : home + path.substr(length);
    }
    return path;
}

std::string RunningProgramFolder() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path short without an error and adds no terminator, so a completely
    // filled buffer is taken as too long. errno is set by hand there because the call itself
    // succeeded, and EnterGameFolders prints it.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        if (length > 0) errno = ENAMETOOLONG;
        return std::string();
    }
    path.resize(static_cast<std::size_t>(length));
    return Parent(path);
}

int EnterGameFolders() {
    const std::string program = RunningProgramFolder();
    if (program.empty()) {
        std::fprintf(stderr, "Cannot find the folder of the game's executable: %s\n", std::strerror(errno));
        return 0;
    }
    const GameFolders folders = ChooseGameFolders(program, SystemFolderLookup());
    // Relative paths resolve against the data folder from here on. The choice is stored only after
    // this succeeds, so a failure leaves the previous one in place.
    if (chdir(folders.dataFolder.c_str()) != 0) {
        std::fprintf(stderr, "Cannot enter the game's folder %s: %s\n", folders.dataFolder.c_str(),
                     std::strerror(errno));
        return 0;
    }
    SetGameFolders(folders);
    if (!folders.note.empty()) std::fprintf(stderr, "%s\n", folders.note.c_str());
    return 1;
}

const GameFolders& CurrentGameFolders() {
    // Until a choice is stored, all four folders are the working directory. The reference is to
    // the shared object, so a later SetGameFolders changes what its holder sees.
    if (!hasChosen) {
        chosen = GameFolders();
        chosen.dataFolder = chosen.configFolder = chosen.dataHome = chosen.stateFolder = ".";
    }
    return chosen;
}

void SetGameFolders(const GameFolders& folders) {
    chosen = folders;
    hasChosen = true;
}

// Works like mkdir -p: it climbs to the nearest folder that exists, then creates the missing ones
// on the way back. On failure it returns 0 with errno set for the caller.
int MakePlayerFolder(const std::string& path, int mode) {
    const std::string folder = WithoutTrailingSeparators(path);
    if (folder.empty()) {
        errno = ENOENT;
        return 0;
    }
    struct stat info;
    if (stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return 1;
        errno = ENOTDIR;
        return 0;
    }
    // The separator test keeps a relative name such as "saves" from having "/" taken as its
    // parent, and the comparison ends the climb at the root.
    if (folder.find('/') != std::string::npos && Parent(folder) != folder && !MakePlayerFolder(Parent(folder), mode))
        return 0;
    // EEXIST can mean that another process made the folder after the first stat, so what is there
    // now decides: a folder counts as success, anything else as ENOTDIR.
    if (mkdir(folder.c_str(), static_cast<mode_t>(mode)) == 0 || errno == EEXIST) {
        if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return 1;
        errno = ENOTDIR;
    }
    return 0;
}
