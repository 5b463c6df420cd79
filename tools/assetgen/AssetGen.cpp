// Builds the game's run folder from the authored data: the UTF-16 text
// files, the 3DS models and the pictures.
//
//   kestrane_assetgen <data folder> <run folder> <title font>
#include <filesystem>
#include <cstdio>
#include <string>

#include "Models.h"
#include "Pictures.h"
#include "TextFiles.h"

namespace fs = std::filesystem;

namespace {

bool Report(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "assetgen: could not write %s\n", what);
    return ok;
}

// Every text of data/text/ and the menu texts of data/script/ become the
// UTF-16 files of run/data/, under the same names; the menu script is
// copied beside them. No names file is written: on its first run the game
// names the players in the language of its settings and saves the names.
bool ConvertTexts(const fs::path& data, const fs::path& run) {
    bool ok = true;
    for (const char* folder : {"text", "script"}) {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(data / folder, error)) {
            if (entry.path().extension() != ".txt") continue;
            const fs::path target = run / "data" / entry.path().filename();
            ok = Report(ConvertTextFile(entry.path().string(), target.string()), target.c_str()) && ok;
        }
    }
    // The menu script, which the game loads as source text.
    const fs::path script = data / "script" / "scriptdemo.lua";
    if (fs::exists(script)) {
        std::error_code error;
        fs::copy_file(script, run / "data" / "scriptdemo.lub", fs::copy_options::overwrite_existing, error);
        ok = Report(!error, "data/scriptdemo.lub") && ok;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <data folder> <run folder> <title font>\n", argv[0]);
        return 2;
    }
    const fs::path data = argv[1], run = argv[2];
    const std::string font = argv[3];
    for (const char* folder :
         {"data/gfx/3d", "data/gfx/2d", "data/gfx/logo", "data/gfx/font", "data/gfx/menu", "data/gfx/icon", "html"})
        fs::create_directories(run / folder);

    const std::string runFolder = run.string();
    bool ok = ConvertTexts(data, run);
    ok = Report(WriteTileFaces(runFolder), "the tile faces") && ok;
    ok = Report(WriteSceneTextures(runFolder), "the scene textures") && ok;
    ok = Report(WriteSprites(runFolder), "the sprites") && ok;
    ok = Report(WriteSplash(runFolder, font), "the splash picture") && ok;
    ok = Report(WriteIntroMaps(runFolder), "the intro maps") && ok;
    ok = Report(WriteMenuPictures(runFolder, font), "the menu pictures") && ok;
    ok = Report(WriteMenuModels(runFolder), "the menu models") && ok;
    ok = Report(WriteIcons(runFolder), "the icons") && ok;
    ok = Report(WriteDominoModel(runFolder), "domino.3ds") && ok;
    ok = Report(WriteTableModel(runFolder), "table.3ds") && ok;
    ok = Report(WriteBackgroundModel(runFolder), "background.3ds") && ok;
    return ok ? 0 : 1;
}
