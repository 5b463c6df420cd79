// The game program started as the benches of a whole program start it: the
// kestrane of a copied run folder, in that folder, without its logo unless
// told otherwise, with no sound card and no opener for links, its error
// stream in the folder's errors.txt.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

extern char** environ;

namespace benchstart {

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
