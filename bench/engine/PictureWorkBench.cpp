// What the worst pictures a run folder may hold cost before and through
// their decoder: each within the file cap and the pixel budget, either
// accepted (their cost is the most a picture can take) or refused (their
// cost is that of the checks). Run with the benchmark's own timings; the
// figures go in the issue note.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Crc.h"
#include "PngImage.h"
#include "SlowPng.h"
#include "TextureContainer.h"

namespace {

constexpr int kLargestSide = 16384;

void AppendBig32(std::string* out, uint32_t value) { slowpng::AppendBig32(out, value); }

// A width x height PNG of depth and colour type, its rows (every Adam7 pass
// when interlaced) of `filter` followed by zeros, or by random bytes when
// noisy, compressed by zlib at level.
std::string RowsPng(uint32_t width, uint32_t height, int depth, int colourType, bool interlaced, int filter, bool noisy,
                    int level) {
    const int channels = colourType == 6 ? 4 : colourType == 2 ? 3 : colourType == 4 ? 2 : 1;
    const size_t pixelBytes = size_t(channels) * depth / 8;
    static const int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::mt19937 rng(3);
    std::string rows;
    for (int p = 0; p < (interlaced ? 7 : 1); ++p) {
        const int* pass = interlaced ? kPass[p] : nullptr;
        const uint32_t columns =
            pass ? (width > uint32_t(pass[0]) ? (width - pass[0] + pass[2] - 1) / pass[2] : 0) : width;
        const uint32_t passRows =
            pass ? (height > uint32_t(pass[1]) ? (height - pass[1] + pass[3] - 1) / pass[3] : 0) : height;
        if (!columns) continue;
        for (uint32_t y = 0; y < passRows; ++y) {
            rows.push_back(char(filter));
            for (size_t x = 0; x < columns * pixelBytes; ++x) rows.push_back(noisy ? char(rng()) : '\0');
        }
    }
    uLongf length = compressBound(rows.size());
    std::string stream(length, '\0');
    compress2(reinterpret_cast<Bytef*>(stream.data()), &length, reinterpret_cast<const Bytef*>(rows.data()),
              rows.size(), level);
    stream.resize(length);
    MakeCrcTable();
    std::string header;
    AppendBig32(&header, width);
    AppendBig32(&header, height);
    header.append({char(depth), char(colourType), 0, 0, char(interlaced ? 1 : 0)});
    std::string out("\x89PNG\r\n\x1a\n", 8);
    slowpng::AppendChunk(&out, "IHDR", header);
    for (size_t at = 0; at < stream.size(); at += 1 << 20)
        slowpng::AppendChunk(&out, "IDAT", stream.substr(at, 1 << 20));
    slowpng::AppendChunk(&out, "IEND", "");
    return out;
}

const std::string& File(int which) {
    static std::string files[6];
    if (files[which].empty()) {
        switch (which) {
        case 0:  // accepted: the slowest kind libpng decodes, all zeros
            files[0] = RowsPng(4096, 4096, 16, 6, true, 4, false, 9);
            break;
        case 1:  // accepted: 4096 x 4096 RGB noise, its stream as large as its rows
            files[1] = RowsPng(4096, 4096, 8, 2, false, 0, true, 0);
            break;
        case 2:  // refused: a stream of zeros past its rows, within the bound of a 4096 x 4096 RGB picture
            files[2] = slowpng::LongStreamPng(4096, 4096, 50u << 20, 1 << 20);
            break;
        case 3:  // refused: megabytes of empty blocks before a 64 x 64 picture's rows
            files[3] = slowpng::EmptyBlocksPng(64, 64, 4u << 20);
            break;
        case 4:  // accepted: empty blocks within the bound of a 1024 x 1024 picture
            files[4] = slowpng::EmptyBlocksPng(1024, 1024, 300u << 10);
            break;
        case 5:  // accepted: empty blocks up to the bound of a 4096 x 4096 picture
            files[5] = slowpng::EmptyBlocksPng(4096, 4096, 5u << 20);
            break;
        }
    }
    return files[which];
}

const char* const kNames[] = {"4096x4096 RGBA 16-bit interlaced zeros",  "4096x4096 RGB noise, stored",
                              "4096x4096 stream of zeros past its rows", "64x64 behind 4 MB of empty blocks",
                              "1024x1024 behind 300 KB of empty blocks", "4096x4096 behind 5 MB of empty blocks"};

// The SDL_image road: the admission, the work bound, the stream's inflate
// as far as the rows, then libpng.
void BM_DecodePicture(benchmark::State& state) {
    const std::string& file = File(int(state.range(0)));
    std::freopen("/dev/null", "w", stderr);
    for (auto _ : state) {
        SDL_Surface* surface = DecodePicture(reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                                             "bench.png", kLargestSide, true);
        benchmark::DoNotOptimize(surface);
        if (surface) SDL_FreeSurface(surface);
        state.counters["decoded"] = surface ? 1 : 0;
    }
    state.SetLabel(std::string(kNames[state.range(0)]) + ", " + std::to_string(file.size() >> 10) + " KB");
}

// Our own reader's road, the menus'.
void BM_LoadPngFromMemory(benchmark::State& state) {
    const std::string& file = File(int(state.range(0)));
    std::freopen("/dev/null", "w", stderr);
    for (auto _ : state) {
        PngImage image{};
        LoadPngFromMemory(reinterpret_cast<const unsigned char*>(file.data()), file.size(), "bench.png", &image,
                          kPngAlphaDarkClear);
        state.counters["decoded"] = image.pixels ? 1 : 0;
        std::free(image.pixels);
    }
    state.SetLabel(std::string(kNames[state.range(0)]) + ", " + std::to_string(file.size() >> 10) + " KB");
}

}  // namespace

BENCHMARK(BM_DecodePicture)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LoadPngFromMemory)->DenseRange(2, 5)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
