// Deflate and Inflate against zlib, LoadPng against libpng and SDL_image.
// Inputs: the filtered rows SavePng compresses for a 1024x768 screenshot-like
// picture, 4 MB of text and 4 MB of random bytes.
#include "Deflate.h"
#include "Inflate.h"
#include "PngImage.h"

#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A felt table with noise, ivory tiles with pips, and a bar of text-like
// strokes: what a screenshot of the game holds.
Bytes ScreenshotPixels(int width, int height) {
    // The fixed seed gives the same picture on each run, so times and ratios can be compared
    // between runs.
    std::mt19937 rng(7);
    Bytes rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgba[(size_t(y) * width + x) * 4];
            // The shade runs from 60 at the top left to at most 109 at 1024x768: (1023 + 767) / 40
            // is 44, and the noise adds up to 5. Green adds 40 and still fits a byte.
            int shade = 60 + (x + y) / 40 + static_cast<int>(rng() % 6);
            p[0] = static_cast<unsigned char>(shade / 4), p[1] = static_cast<unsigned char>(shade + 40);
            p[2] = static_cast<unsigned char>(shade / 3), p[3] = 255;
        }
    // Clips at the right and bottom edges only, so x0 and y0 must not be negative. Alpha keeps the
    // 255 set above.
    auto fill = [&](int x0, int y0, int w, int h, unsigned char r, unsigned char g, unsigned char b) {
        for (int y = y0; y < y0 + h && y < height; ++y)
            for (int x = x0; x < x0 + w && x < width; ++x) {
                unsigned char* p = &rgba[(size_t(y) * width + x) * 4];
                p[0] = r, p[1] = g, p[2] = b;
            }
    };
    for (int tile = 0; tile < 14; ++tile) {
        int x0 = 120 + tile * 56, y0 = 300 + (tile % 3) * 40;
        fill(x0, y0, 48, 96, 236, 228, 206);
        fill(x0, y0 + 47, 48, 2, 40, 40, 40);
        // Zero to six pips, three to a row. The sixth starts at x0 + 34, y0 + 22 and is 7 wide, so
        // it stays inside the 48-wide tile and above the dividing line at y0 + 47.
        for (int pip = 0; pip < tile % 7; ++pip)
            fill(x0 + 8 + (pip % 3) * 13, y0 + 8 + (pip / 3) * 14, 7, 7, 10, 10, 10);
    }
    fill(0, 0, width, 40, 20, 24, 60);
    // Strokes start at rows 10 to 15 and are 14 tall, so they end within the 40 rows of the bar.
    // About two in three are drawn.
    for (int x = 10; x < width - 10; x += 9)
        for (int stroke = 0; stroke < 4; ++stroke)
            if (rng() % 3) fill(x + stroke * 2, 10 + static_cast<int>(rng() % 6), 1, 14, 250, 250, 250);
    return rgba;
}

// The rows as SavePng hands them to Deflate: filter Sub over 5-6-5 colours.
Bytes FilteredRows(const Bytes& rgba, int width, int height) {
    Bytes rows;
    // One filter byte and three colour bytes a pixel, as alpha is dropped: 768 * 3073 = 2,360,064
    // bytes for the screenshot.
    rows.reserve(size_t(height) * (1 + 3 * width));
    for (int y = 0; y < height; ++y) {
        rows.push_back(1);
        // Starts again at zero on each row, because PNG's Sub filter takes the pixel before the
        // first as zero.
        unsigned char left[3] = {0, 0, 0};
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &rgba[(size_t(y) * width + x) * 4];
            unsigned char c[3] = {static_cast<unsigned char>(p[0] & 0xF8), static_cast<unsigned char>(p[1] & 0xFC),
                                  static_cast<unsigned char>(p[2] & 0xF8)};
            for (int i = 0; i < 3; ++i) {
                // The difference wraps modulo 256: red falling from a tile's 232 to a pip's 8 is
                // stored as 32. Flat areas become runs of zeros.
                rows.push_back(static_cast<unsigned char>(c[i] - left[i]));
                // Keeps the masked colour, not the original, since a decoder adds each difference
                // to the masked value it has just rebuilt.
                left[i] = c[i];
            }
        }
    }
    return rows;
}

Bytes Text(size_t size) {
    static const char* const words[] = {"the",   "tile",   "double", "six",     "board", "open",     "end",  "player",
                                        "draws", "passes", "a",      "round",   "of",    "dominoes", "is",   "won",
                                        "when",  "hand",   "empty",  "blocked", "pips",  "count",    "table"};
    std::mt19937 rng(3);
    std::string text;
    while (text.size() < size) {
        text += words[rng() % (sizeof words / sizeof *words)];
        text += rng() % 12 == 0 ? ".\n" : " ";
    }
    // The loop stops at or just past size, so the cut gives exactly size bytes and may fall inside
    // a word.
    return Bytes(text.begin(), text.begin() + size);
}

// Uniform noise from a fixed seed: the case where a compressor finds next to nothing to save.
Bytes Random(size_t size) {
    std::mt19937 rng(5);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<unsigned char>(rng());
    return bytes;
}

// All three inputs are built together on the first call and kept until exit. The benchmarks call
// this before their timed loops, so the building is not measured. An index outside 0 to 2 is not
// checked.
const Bytes& Input(int which) {
    static const Bytes inputs[] = {FilteredRows(ScreenshotPixels(1024, 768), 1024, 768), Text(4 << 20),
                                   Random(4 << 20)};
    return inputs[which];
}

// Indexed by range(0), so the order must match that of the inputs above.
const char* const kInputNames[] = {"screenshot", "text", "random"};

// Copies the stream into a vector and frees the original. Its length comes from the global
// DeflatedSize, which has to be read before another stream is compressed.
Bytes OurDeflate(const Bytes& input) {
    unsigned char* stream = Deflate(input.data(), static_cast<unsigned int>(input.size()));
    Bytes bytes(stream, stream + DeflatedSize);
    std::free(stream);
    return bytes;
}

Bytes ZlibDeflate(const Bytes& input, int level) {
    z_stream z{};
    // Negative window bits ask zlib for a raw deflate stream with a 32 KB window and no zlib
    // header or checksum, the same form that our Inflate is given.
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the settings made by deflateInit2, so it is asked for afterwards. A
    // buffer of that size lets one deflate call with Z_FINISH complete the stream.
    Bytes out(deflateBound(&z, input.size()));
    z.next_in = const_cast<unsigned char*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Throughput counts uncompressed bytes, and the ratio is input over output: 4 MB packed into 1 MB
// reports 4.
void Report(benchmark::State& state, const Bytes& input, size_t compressed) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
    state.counters["ratio"] = double(input.size()) / double(compressed);
    state.SetLabel(kInputNames[state.range(0)]);
}

// The compressor is a template argument, so both modes share one loop. Freeing the stream is part
// of the measured time.
template <unsigned char* (*compress)(const unsigned char*, unsigned int)> void Compress(benchmark::State& state) {
    const Bytes& input = Input(static_cast<int>(state.range(0)));
    unsigned int size = 0;
    for (auto _ : state) {
        unsigned char* stream = compress(input.data(), static_cast<unsigned int>(input.size()));
        size = DeflatedSize;
        benchmark::DoNotOptimize(stream);
        std::free(stream);
    }
    Report(state, input, size);
}

// The fixed codes, as the PNG writer uses them.
void BM_Deflate(benchmark::State& state) { Compress<Deflate>(state); }
// The same tokens with each block's own codes where the block qualifies.
void BM_DeflateDynamic(benchmark::State& state) { Compress<DeflateDynamic>(state); }

void BM_ZlibDeflate(benchmark::State& state) {
    const Bytes& input = Input(static_cast<int>(state.range(0)));
    size_t size = 0;
    for (auto _ : state) size = ZlibDeflate(input, static_cast<int>(state.range(1))).size();
    Report(state, input, size);
    // Replaces the label set by Report, so it has to come after that call.
    state.SetLabel(std::string(kInputNames[state.range(0)]) + " level " + std::to_string(state.range(1)));
}

// range(1): 0 our fixed-code stream, -1 our dynamic-mode stream, 1 zlib
// level 1, 6 zlib level 6.
Bytes Stream(int input, int source) {
    // Taken out before the zlib call, because zlib would read -1 as its default level. In the same
    // way 0 means our stream here, not zlib's level 0.
    if (source == -1) {
        const Bytes& bytes = Input(input);
        unsigned char* stream = DeflateDynamic(bytes.data(), static_cast<unsigned int>(bytes.size()));
        Bytes result(stream, stream + DeflatedSize);
        std::free(stream);
        return result;
    }
    return source == 0 ? OurDeflate(Input(input)) : ZlibDeflate(Input(input), source);
}

// Arguments 1 and 6, for example, give "text, zlib level 6 stream".
std::string StreamLabel(benchmark::State& state) {
    const long source = state.range(1);
    return std::string(kInputNames[state.range(0)]) + (source == 0 ? ", our stream"
                                                       : source == -1
                                                           ? ", our dynamic-mode stream"
                                                           : ", zlib level " + std::to_string(source) + " stream");
}

void BM_Inflate(benchmark::State& state) {
    const Bytes& input = Input(static_cast<int>(state.range(0)));
    const Bytes stream = Stream(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Bytes output(input.size());
    for (auto _ : state) {
        // The limit is a global, set before each call to the size of the buffer, which is exactly
        // the size of the decoded input.
        InflateOutputLimit = static_cast<unsigned int>(output.size());
        benchmark::DoNotOptimize(Inflate(stream.data(), static_cast<unsigned int>(stream.size()), output.data()));
    }
    // Compared once after the loop, which keeps the check out of the timing; it sees the output of
    // the last pass.
    if (InflateEarlyEnd || output != input) state.SkipWithError("inflate did not return the input");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
    state.SetLabel(StreamLabel(state));
}

// Decodes the same streams as BM_Inflate, so results with equal arguments can be set side by side.
// Setting up and ending the zlib state is timed in each pass.
void BM_ZlibInflate(benchmark::State& state) {
    const Bytes& input = Input(static_cast<int>(state.range(0)));
    const Bytes stream = Stream(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Bytes output(input.size());
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<unsigned char*>(stream.data());
        z.avail_in = static_cast<uInt>(stream.size());
        z.next_out = output.data();
        z.avail_out = static_cast<uInt>(output.size());
        benchmark::DoNotOptimize(inflate(&z, Z_FINISH));
        inflateEnd(&z);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
    state.SetLabel(StreamLabel(state));
}

// A 1024x1024 RGBA file as libpng writes it by default (adaptive filters,
// level 6).
const std::string& RgbaFile() {
    // Written on the first call and then shared by the three loading benchmarks, each of which
    // asks for the name before its timed loop.
    static const std::string file = [] {
        std::string name = (std::filesystem::temp_directory_path() / "kestrane-bench-rgba-1024.png").string();
        Bytes pixels = ScreenshotPixels(1024, 1024);
        // Alpha rises from left to right, one step every four columns: column 500 gets 125 and
        // column 1023 gets 255. The picture thus holds clear, partly clear and opaque pixels.
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = static_cast<unsigned char>((i / 4) % 1024 / 4);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = 1024;
        image.height = 1024;
        image.format = PNG_FORMAT_RGBA;
        png_image_write_to_file(&image, name.c_str(), 0, pixels.data(), 0, nullptr);
        return name;
    }();
    return file;
}

// Each pass opens, reads and decodes the file, and frees the pixels with std::free.
void BM_LoadPng(benchmark::State& state) {
    const std::string& file = RgbaFile();
    for (auto _ : state) {
        PngImage image{};
        LoadPng(file.c_str(), &image, kPngAlphaDarkClear);
        benchmark::DoNotOptimize(image.pixels);
        std::free(image.pixels);
    }
}

void BM_LibpngRead(benchmark::State& state) {
    const std::string& file = RgbaFile();
    // Allocated once outside the loop, so this benchmark does not pay for a new pixel buffer in
    // each pass.
    Bytes pixels(1024 * 1024 * 4);
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_file(&image, file.c_str());
        // Must stand between the two calls: the first fills in the file's own format, and the
        // second converts to the one set here.
        image.format = PNG_FORMAT_RGBA;
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_SdlImageLoad(benchmark::State& state) {
    const std::string& file = RgbaFile();
    for (auto _ : state) {
        SDL_Surface* surface = IMG_Load(file.c_str());
        benchmark::DoNotOptimize(surface);
        // The surface belongs to the caller, so it is freed in each pass, inside the measured
        // time.
        SDL_FreeSurface(surface);
    }
}

}  // namespace

// DenseRange includes both ends, so this runs inputs 0, 1 and 2.
BENCHMARK(BM_Deflate)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateDynamic)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate)->ArgsProduct({{0, 1, 2}, {1, 6}})->Unit(benchmark::kMillisecond);
// The first list becomes range(0), the input, and the second range(1), the stream's source: twelve
// runs. Keep the lists equal to those of BM_ZlibInflate so that each run has its counterpart.
BENCHMARK(BM_Inflate)->ArgsProduct({{0, 1, 2}, {0, -1, 1, 6}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->ArgsProduct({{0, 1, 2}, {0, -1, 1, 6}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlImageLoad)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
