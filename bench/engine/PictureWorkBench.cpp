// What the worst pictures a run folder may hold cost through both picture
// roads, each within the file cap both keep and the pixel budget, against the
// largest ordinary picture (a 4096 x 4096 RGBA photograph-like picture as
// zlib writes it): accepted ones (`decoded` 1) give the most a picture
// costs, refused ones (`decoded` 0) what reaching their refusal costs. The
// costliest accepted one must take at most twice the ordinary one.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BitPacker.h"
#include "Crc.h"
#include "CraftedDeflate.h"
#include "PictureSize.h"
#include "PngImage.h"
#include "PngRows.h"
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
    std::mt19937 rng(3);
    std::string rows;
    for (uint64_t rowBytes : pngrows::RowBytes(width, height, uint64_t(channels) * depth, interlaced)) {
        rows.push_back(char(filter));
        for (uint64_t x = 0; x < rowBytes; ++x) rows.push_back(noisy ? char(rng()) : '\0');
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

// A 4096 x 4096 RGBA picture as a camera gives one, smooth with a little
// noise, each row Paeth-filtered as encoders choose for such pictures.
std::string PhotographPng() {
    constexpr uint32_t side = 4096;
    std::mt19937 rng(5);
    std::vector<unsigned char> pixels(size_t(side) * side * 4);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            for (int c = 0; c < 4; ++c)
                pixels[(size_t(y) * side + x) * 4 + c] =
                    c == 3 ? 255 : static_cast<unsigned char>((x * (c + 1) + y * (3 - c)) / 40 + rng() % 6);
    std::string rows;
    rows.reserve(size_t(side) * (side * 4 + 1));
    for (uint32_t y = 0; y < side; ++y) {
        rows.push_back(4);
        const unsigned char* row = pixels.data() + size_t(y) * side * 4;
        const unsigned char* up = y ? row - side * 4 : nullptr;
        for (uint32_t i = 0; i < side * 4; ++i) {
            const int a = i >= 4 ? row[i - 4] : 0, b = up ? up[i] : 0, c = up && i >= 4 ? up[i - 4] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            rows.push_back(static_cast<char>(row[i] - predicted));
        }
    }
    uLongf length = compressBound(rows.size());
    std::string stream(length, '\0');
    compress2(reinterpret_cast<Bytef*>(stream.data()), &length, reinterpret_cast<const Bytef*>(rows.data()),
              rows.size(), 6);
    stream.resize(length);
    return crafted::Png(side, side, 6, crafted::Bytes(stream.begin(), stream.end()));
}

// A width x height RGBA picture whose rows (zeros) are coded as literals
// of literalBits, the longest deflate allows at 15.
std::string LongLiteralsPng(uint32_t width, uint32_t height, int colourType, int literalBits) {
    const size_t channels = colourType == 6 ? 4 : 1;
    const crafted::Bytes rows(size_t(height) * (1 + width * channels), 0);
    BitPacker bits;
    crafted::DynamicLiteralBlock(bits, true, crafted::LongLiteralLengths(literalBits), rows);
    return crafted::Png(width, height, colourType, crafted::Zlib(bits.Done(), rows));
}

// A 1 x 1 picture's row behind empty blocks of one kind (0 stored, 1 fixed,
// 2 dynamic) filling the file to fileBytes: a few blocks made bit by bit,
// repeated whole bytes at a time.
std::string EmptyBlocksToTheCap(int kind, size_t fileBytes) {
    BitPacker bits;
    for (int i = 0; i < 8; ++i) {  // 8 blocks end on a byte boundary for each kind
        if (kind == 0) crafted::EmptyStoredBlock(bits);
        if (kind == 1) crafted::EmptyFixedBlock(bits);
        if (kind == 2) crafted::EmptyDynamicBlock(bits);
    }
    const crafted::Bytes unit = bits.Done();
    const crafted::Bytes row = {0, 0, 0, 0};
    std::string blocks;
    blocks.reserve(fileBytes);
    while (blocks.size() + unit.size() + 128 < fileBytes) blocks.append(unit.begin(), unit.end());
    BitPacker tail;
    crafted::StoredBlocks(tail, row);
    const crafted::Bytes end = tail.Done();
    blocks.append(end.begin(), end.end());
    return crafted::Png(1, 1, 2, crafted::Zlib(crafted::Bytes(blocks.begin(), blocks.end()), {0, 0, 0, 0}));
}

constexpr int kCases = 10;
const char* const kNames[kCases] = {"4096x4096 RGBA photograph, zlib level 6 (the ordinary)",
                                    "4096x4096 RGBA 16-bit interlaced zeros",
                                    "4096x4096 RGB noise, stored",
                                    "4096x4096 grey in 15-bit literals",
                                    "4096x2600 RGBA in 15-bit literals (the file cap)",
                                    "1x1 behind empty stored blocks to the file cap",
                                    "1x1 behind empty fixed blocks to the file cap",
                                    "1x1 behind empty dynamic blocks to the file cap",
                                    "4096x4096 stream of zeros past its rows (read to the symbol past them)",
                                    "64x64 stream of zeros past its rows, 80 MB (read to the symbol past them)"};

const std::string& File(int which) {
    static std::string files[kCases];
    const size_t cap = kMaxPictureFileBytes - 4096;
    if (files[which].empty()) {
        switch (which) {
        case 0:
            files[0] = PhotographPng();
            break;
        case 1:
            files[1] = RowsPng(4096, 4096, 16, 6, true, 4, false, 9);
            break;
        case 2:
            files[2] = RowsPng(4096, 4096, 8, 2, false, 0, true, 0);
            break;
        case 3:
            files[3] = LongLiteralsPng(4096, 4096, 0, 15);
            break;
        case 4:
            files[4] = LongLiteralsPng(4096, 2600, 6, 15);
            break;
        case 5:
        case 6:
        case 7:
            files[which] = EmptyBlocksToTheCap(which - 5, cap);
            break;
        case 8:
            files[8] = slowpng::LongStreamPng(4096, 4096, 50u << 20, 1 << 20);
            break;
        case 9:
            files[9] = slowpng::LongStreamPng(64, 64, cap, 1 << 20);
            break;
        }
    }
    return files[which];
}

// The engine's road: the admission, the work bound, then our decoder and
// the surface SDL_image's reader made.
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

// The menus read no 16-bit or interlaced picture.
BENCHMARK(BM_DecodePicture)->DenseRange(0, kCases - 1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LoadPngFromMemory)->Arg(0)->DenseRange(2, kCases - 1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
