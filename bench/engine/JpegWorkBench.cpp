// What JPEGs of each coding cost libjpeg, beside what the work estimate says
// of them and what the picture loader does with them: a baseline picture
// and libjpeg's progressive script, read; the same picture arithmetic-coded,
// sequential and progressive, and crafted files of repeated scans, refused
// above the bound. The unbounded decode times the decoder alone, the
// figures the estimate's terms were set from.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "CraftedJpeg.h"
#include "JpegScans.h"
#include "TextureContainer.h"

namespace {

constexpr int kLargestSide = 16384;
constexpr unsigned kSide = 4096;
constexpr int kQuality = 90;

// A photograph's stand-in: two gradients and a fine pattern, so that every
// block holds coefficients to code.
std::vector<unsigned char> PicturePixels() {
    std::vector<unsigned char> pixels(size_t(kSide) * kSide * 3);
    for (unsigned y = 0; y < kSide; ++y) {
        for (unsigned x = 0; x < kSide; ++x) {
            unsigned char* p = &pixels[(size_t(y) * kSide + x) * 3];
            const unsigned pattern = (x * 7 + y * 13) & 63;
            p[0] = static_cast<unsigned char>(y * 255 / kSide + pattern);
            p[1] = static_cast<unsigned char>(x * 255 / kSide + pattern);
            p[2] = static_cast<unsigned char>(x ^ y);
        }
    }
    return pixels;
}

// The picture encoded by libjpeg at quality 90 (4:2:0), arithmetic- or
// Huffman-coded, progressive by libjpeg's own script or sequential.
std::string Encoded(bool arithmetic, bool progressive) {
    static const std::vector<unsigned char> pixels = PicturePixels();
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kSide;
    info.image_height = kSide;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kQuality, TRUE);
    info.arith_code = arithmetic ? TRUE : FALSE;
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(&pixels[size_t(info.next_scanline) * kSide * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

const char* const kNames[] = {"4096x4096 baseline",
                              "4096x4096 libjpeg's progressive script",
                              "4096x4096 arithmetic-coded",
                              "4096x4096 arithmetic-coded, libjpeg's progressive script",
                              "4096x4096 grey, 100 empty AC scans",
                              "4096x4096 grey, 30000 empty AC scans",
                              "2048x2048 grey, 98 empty arithmetic-coded refinements"};

const std::string& File(int which) {
    static std::string files[7];
    if (files[which].empty()) {
        switch (which) {
        case 0:
        case 1:
        case 2:
        case 3:
            files[which] = Encoded(which >= 2, which % 2 == 1);
            break;
        case 4:
            files[4] = craftedjpeg::Progressive(4096, 4096, 100);
            break;
        case 5:
            files[5] = craftedjpeg::Progressive(4096, 4096, 30000);
            break;
        case 6:
            files[6] = craftedjpeg::ArithmeticProgressive(2048, 2048, 98);
            break;
        }
    }
    return files[which];
}

void Label(benchmark::State& state, const std::string& file) {
    JpegWork work;
    MeasureJpegWork(reinterpret_cast<const unsigned char*>(file.data()), file.size(), &work, nullptr);
    state.counters["estimate_ms"] = double(work.work) / 1e6;
    state.SetLabel(std::string(kNames[state.range(0)]) + ", " + std::to_string(file.size() >> 10) + " KB");
}

// The picture loader's road: the work estimate, then libjpeg when within it.
void BM_DecodePicture(benchmark::State& state) {
    const std::string& file = File(int(state.range(0)));
    std::freopen("/dev/null", "w", stderr);
    for (auto _ : state) {
        SDL_Surface* surface = DecodePicture(reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                                             "bench.jpg", kLargestSide, false);
        benchmark::DoNotOptimize(surface);
        state.counters["decoded"] = surface ? 1 : 0;
        if (surface) SDL_FreeSurface(surface);
    }
    Label(state, file);
}

// libjpeg through SDL_image alone, whatever the work.
void BM_DecodeUnbounded(benchmark::State& state) {
    const std::string& file = File(int(state.range(0)));
    std::freopen("/dev/null", "w", stderr);
    for (auto _ : state) {
        SDL_RWops* source = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
        SDL_Surface* surface = IMG_LoadJPG_RW(source);
        SDL_RWclose(source);
        benchmark::DoNotOptimize(surface);
        if (surface) SDL_FreeSurface(surface);
    }
    Label(state, file);
}

}  // namespace

BENCHMARK(BM_DecodePicture)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(2);
// 30000 scans take libjpeg about a minute: left out of the unbounded decode.
BENCHMARK(BM_DecodeUnbounded)->DenseRange(0, 4)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
