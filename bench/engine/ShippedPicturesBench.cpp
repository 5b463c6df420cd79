// LoadPicture over the PNGs the run folder ships, by folder: the models'
// textures and the tile faces (data/gfx/3d), the menus' pictures and the
// board's and splash's, as the game reads them at its start. Run from the
// build folder (it reads run/); to compare two builds, run each in turn.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TextureContainer.h"

namespace {

constexpr int kLargestSide = 16384;
const char* const kFolders[] = {"run/data/gfx/3d", "run/data/gfx/menu", "run/data/gfx/2d", "run/data"};

std::vector<std::string> PngsUnder(const char* folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".png") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

void BM_LoadShippedPngs(benchmark::State& state) {
    const std::vector<std::string> files = PngsUnder(kFolders[state.range(0)]);
    size_t decoded = 0;
    for (auto _ : state) {
        decoded = 0;
        for (const std::string& file : files) {
            SDL_Surface* surface = LoadPicture(file.c_str(), kLargestSide, false);
            decoded += surface != nullptr;
            if (surface) SDL_FreeSurface(surface);
        }
    }
    state.counters["files"] = double(files.size());
    state.counters["decoded"] = double(decoded);
    state.SetLabel(kFolders[state.range(0)]);
}

}  // namespace

BENCHMARK(BM_LoadShippedPngs)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
