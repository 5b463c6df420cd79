// The built run folder as a case meets it: a copy of its own. The suites
// that include this header are built with KESTRANE_RUN_DIR, the run folder's
// path.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "OwnTempFolder.h"

namespace owntemp {

// A copy of the built run folder's data and html in the running case's own
// folder, made the working directory: what the case and the code under test
// write by a relative name (the engine's log, settings, damaged models) lands
// beside the copy. The built run folder is shared by every case running at
// the same moment and by scripts/play, so no case writes into it or works
// inside it.
inline std::filesystem::path EnterRunFolderCopy() {
    const std::filesystem::path folder = EnterTestFolder();
    if (folder.empty()) return folder;
    const std::filesystem::path run = KESTRANE_RUN_DIR;
    for (const char* part : {"data", "html"}) {
        if (!std::filesystem::exists(run / part)) continue;
        std::error_code error;
        std::filesystem::copy(run / part, folder / part, std::filesystem::copy_options::recursive, error);
        if (error) ADD_FAILURE() << "cannot copy " << (run / part) << ": " << error.message();
    }
    return folder;
}

}  // namespace owntemp
