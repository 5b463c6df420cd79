// The built run folder as a case meets it: a copy of its own. The suites
// that include this header are built with KESTRANE_RUN_DIR, the run folder's
// path.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "OwnTempFolder.h"

namespace owntemp {

// The run folder the cases take the build's files from: the build's own
// (KESTRANE_RUN_DIR), or the one KESTRANE_TEST_RUN_FOLDER names, for a run
// of the suites over a copy of it that a player has used.
inline std::filesystem::path BuiltRunFolder() {
    const char* other = std::getenv("KESTRANE_TEST_RUN_FOLDER");
    return other != nullptr && *other != '\0' ? std::filesystem::path(other) : std::filesystem::path(KESTRANE_RUN_DIR);
}

// What the build puts into the run folder: the program and these two
// folders, nothing else. The game writes the rest there as it is played
// (game.log, config.ini, playersname.txt, captures/, save/), so a case takes
// nothing from the run folder but these, or a played folder would change
// its verdict.
constexpr const char* kBuiltProgram = "kestrane";
constexpr const char* kBuiltFolders[] = {"data", "html"};

// A copy of the built run folder's data and html in the running case's own
// folder, made the working directory: what the case and the code under test
// write by a relative name (the engine's log, settings, damaged models) lands
// beside the copy. The built run folder is shared by every case running at
// the same moment and by scripts/play, so no case writes into it or works
// inside it.
inline std::filesystem::path EnterRunFolderCopy() {
    const std::filesystem::path folder = EnterTestFolder();
    if (folder.empty()) return folder;
    const std::filesystem::path run = BuiltRunFolder();
    for (const char* part : kBuiltFolders) {
        if (!std::filesystem::exists(run / part)) continue;
        std::error_code error;
        std::filesystem::copy(run / part, folder / part, std::filesystem::copy_options::recursive, error);
        if (error) ADD_FAILURE() << "cannot copy " << (run / part) << ": " << error.message();
    }
    return folder;
}

}  // namespace owntemp
