// Replays a fuzz target's seed corpus without libFuzzer: every regular file
// under the folder given is passed once to LLVMFuzzerTestOneInput. A target
// reports a broken invariant by aborting, so the replay passes when it
// returns; an empty or missing corpus fails, so that a lost folder shows.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    std::error_code error;
    std::vector<std::filesystem::path> seeds;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1], error))
        if (entry.is_regular_file())
            seeds.push_back(entry.path());
    if (error || seeds.empty()) {
        std::fprintf(stderr, "no seeds under %s\n", argv[1]);
        return 1;
    }
    std::sort(seeds.begin(), seeds.end());
    for (const auto& seed : seeds) {
        std::ifstream in(seed, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("replayed %zu seeds from %s\n", seeds.size(), argv[1]);
    return 0;
}
