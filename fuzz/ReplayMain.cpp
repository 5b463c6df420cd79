// Replays a fuzz target's seed corpus without libFuzzer: every regular file
// under the folders given, and every file given by name (a shipped file
// replayed where it stands, so that no copy of it can drift), is passed once
// to LLVMFuzzerTestOneInput. A target reports a broken invariant by aborting,
// so the replay passes when it returns; an empty or missing corpus fails, so
// that a lost folder shows.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder> [seed file...]\n", argv[0]);
        return 2;
    }
    std::error_code error;
    std::vector<std::filesystem::path> seeds;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1], error))
        if (entry.is_regular_file()) seeds.push_back(entry.path());
    if (error || seeds.empty()) {
        std::fprintf(stderr, "no seeds under %s\n", argv[1]);
        return 1;
    }
    std::vector<std::filesystem::path> named;
    for (int i = 2; i < argc; ++i) {
        if (!std::filesystem::is_regular_file(argv[i], error)) {
            std::fprintf(stderr, "no seed file %s\n", argv[i]);
            return 1;
        }
        named.emplace_back(argv[i]);
    }
    std::sort(seeds.begin(), seeds.end());
    const size_t inCorpus = seeds.size();
    seeds.insert(seeds.end(), named.begin(), named.end());
    for (const auto& seed : seeds) {
        std::ifstream in(seed, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("replayed %zu seeds from %s and %zu named\n", inCorpus, argv[1], named.size());
    return 0;
}
