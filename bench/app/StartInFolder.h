// The game program started as the benches of a whole program start it: the
// kestrane of a copied run folder, in that folder, without its logo unless
// told otherwise, with no sound card and no opener for links, its error
// stream in the folder's errors.txt; with the copy itself, the reading of
// its log and error stream, and the check of a bench's run folder argument.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace benchstart {

// Whether the first argument names a run folder that holds the program;
// prints `usage` on the error stream when it does not.
inline bool RunFolderGiven(int argc, char** argv, const char* usage) {
    if (argc >= 2 && std::filesystem::exists(std::filesystem::path(argv[1]) / "kestrane")) return true;
    std::fprintf(stderr, "usage: %s\n", usage);
    return false;
}

// Whether an X server is named for the program (DISPLAY); says so on the
// error stream, as `bench`, when none is.
inline bool DisplayNamed(const char* bench) {
    if (std::getenv("DISPLAY")) return true;
    std::fprintf(stderr, "%s: no X server (DISPLAY is not set)\n", bench);
    return false;
}

// A copy of the run folder in a new temporary folder named after `name`,
// without the captures and the log a played run folder holds; empty when it
// cannot be made.
inline std::filesystem::path CopyRunFolder(const std::filesystem::path& runFolder, const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + ".XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return {};
    const std::filesystem::path folder = pattern;
    std::filesystem::copy(runFolder, folder, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(folder / "captures");
    std::filesystem::remove(folder / "game.log");
    return folder;
}

// The whole of a file (the program's log or error stream); empty when it
// cannot be read.
inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the child `pid` has not ended yet; it stays waitable.
inline bool Running(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// The program's pid, or -1 when it could not be started.
inline pid_t StartInFolder(const std::filesystem::path& folder, const char* mode = "-nologo") {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("KESTRANE_OPEN_COMMAND", "", 1);
    std::string program = (folder / "kestrane").string();
    std::string argument = mode;
    char* arguments[] = {program.data(), argument.data(), nullptr};
    const std::string errorsPath = (folder / "errors.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

}  // namespace benchstart
