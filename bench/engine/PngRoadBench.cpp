// Our PNG road against libpng's, picture by picture, in one run: the engine's
// decode (DecodePicture, which makes the surface) against SDL_image 1.2's
// PNG reader (libpng with SDL_image's transforms, and its surface) on the
// same bytes, and our inflate against zlib's on the picture's image stream,
// each with its Adler-32. The two sides run in turn, many times, each timed
// by the thread's CPU time, and the medians are compared: on a machine
// shared with other work, only figures taken side by side mean anything.
//
// The pictures: the shipped PNGs (build/run/data/**.png, when the bench is
// run from the build folder or given the run folder as its first argument), a
// corpus written by libpng (every colour type and depth, interlaced or not,
// photograph-like and screenshot-like, zlib levels 1, 6 and 9, from 1x1 to
// 1024x768) and 4096x4096 photograph-like pictures. Prints one line a
// picture: milliseconds of ours and of the library, and ours over theirs. A
// second argument keeps only the pictures whose names hold it.
#include <SDL.h>
#include <SDL_image.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <time.h>

#include "Inflate.h"
#include "TextureContainer.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr int kLargestSide = 16384;

// kCameraPhotograph: bench_pictures' ordinary picture, smooth with a
// little noise, every row Paeth-filtered.
enum Scene { kPhotograph, kScreenshot, kCameraPhotograph };

struct Picture {
    std::string name;
    Bytes file;
};

// Samples of a photograph (smooth gradients with noise) or a screenshot
// (flat areas, bars and strokes), each sample 0-65535.
unsigned int SampleOf(Scene scene, uint32_t x, uint32_t y, int c, std::mt19937& rng) {
    if (scene == kCameraPhotograph) return ((x * (c + 1) + y * (3 - c)) / 40 + rng() % 6) % 256 * 257;
    if (scene == kPhotograph) {
        const unsigned int base = (x * (c + 1) + y * (3 - c)) * 64 / 40;
        return (base + rng() % 384) & 0xFFFF;
    }
    const bool bar = y % 97 < 12, tile = (x / 64 + y / 48) % 5 == 0, stroke = bar && x % 9 < 2 && rng() % 3;
    const unsigned int shade = stroke ? 0xFAFA : bar ? 0x2030 : tile ? 0xECE4 : 0x3C80 + c * 0x1000;
    return shade;
}

void WriteToBytes(png_structp png, png_bytep data, png_size_t length) {
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A PNG as libpng writes it by default (adaptive filters), at zlib level.
Bytes WritePng(uint32_t width, uint32_t height, int depth, int colourType, bool interlaced, int level, Scene scene) {
    const int channels = colourType == 6 ? 4 : colourType == 2 ? 3 : colourType == 4 ? 2 : 1;
    const size_t rowBytes = (size_t(width) * channels * depth + 7) / 8;
    Bytes pixels(rowBytes * height);
    std::mt19937 rng(11);
    for (uint32_t y = 0; y < height; ++y) {
        unsigned char* row = pixels.data() + y * rowBytes;
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                unsigned int sample = SampleOf(scene, x, y, c, rng);
                if (c == 3 || (colourType == 4 && c == 1)) sample = scene != kScreenshot ? 0xFFFF : (x * 257) & 0xFFFF;
                const size_t index = size_t(x) * channels + c;
                if (depth == 16) {
                    row[2 * index] = static_cast<unsigned char>(sample >> 8);
                    row[2 * index + 1] = static_cast<unsigned char>(sample);
                } else if (depth == 8) {
                    row[index] = static_cast<unsigned char>(sample >> 8);
                } else {
                    const unsigned int value = sample >> (16 - depth);
                    const size_t bit = index * depth;
                    row[bit / 8] |= static_cast<unsigned char>(value << (8 - depth - bit % 8));
                }
            }
    }
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &file, WriteToBytes, nullptr);
    png_set_compression_level(png, level);
    if (scene == kCameraPhotograph) png_set_filter(png, 0, PNG_FILTER_PAETH);
    png_set_IHDR(png, info, width, height, depth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colourType == 3) {
        png_color palette[256];
        for (int i = 0; i < 256; ++i) palette[i] = png_color{png_byte(i), png_byte(255 - i), png_byte(i * 7)};
        png_set_PLTE(png, info, palette, 1 << depth);
    }
    png_write_info(png, info);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = pixels.data() + y * rowBytes;
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

// The pictures whose names hold `only` (all when it is empty).
std::vector<Picture> Corpus(const char* runFolder, const std::string& only) {
    std::vector<Picture> pictures;
    const std::filesystem::path data = std::filesystem::path(runFolder) / "data";
    if (std::filesystem::is_directory(data)) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data))
            if (entry.is_regular_file() && entry.path().extension() == ".png") names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            FILE* f = std::fopen(name.c_str(), "rb");
            if (!f) continue;
            Bytes bytes;
            unsigned char buffer[65536];
            for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                bytes.insert(bytes.end(), buffer, buffer + got);
            std::fclose(f);
            const std::string shown = std::filesystem::relative(name, runFolder).string();
            if (shown.find(only) != std::string::npos) pictures.push_back({shown, bytes});
        }
    }
    struct Kind {
        int colourType, depth;
    };
    const Kind kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                          {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    const uint32_t sizes[][2] = {{1, 1}, {7, 5}, {64, 64}, {333, 211}, {1024, 768}};
    int n = 0;
    for (const Kind& kind : kinds)
        for (int scene = 0; scene < 2; ++scene)
            for (int interlaced = 0; interlaced < 2; ++interlaced)
                for (int level : {1, 6, 9}) {
                    // Every combination at one of the sizes, in turn.
                    const auto& size = sizes[n++ % 5];
                    char name[160];
                    std::snprintf(name, sizeof name, "%ux%u type %d %d-bit%s %s level %d", size[0], size[1],
                                  kind.colourType, kind.depth, interlaced ? " interlaced" : "",
                                  scene == kPhotograph ? "photo" : "screen", level);
                    if (std::string(name).find(only) == std::string::npos) continue;
                    pictures.push_back({name, WritePng(size[0], size[1], kind.depth, kind.colourType, interlaced, level,
                                                       Scene(scene))});
                }
    struct Large {
        const char* name;
        int colourType, depth;
        bool interlaced;
        int level;
        Scene scene;
    };
    const Large large[] = {
        {"4096x4096 RGBA Paeth photograph level 6 (bench_pictures')", 6, 8, false, 6, kCameraPhotograph},
        {"4096x4096 RGB Paeth photograph level 6", 2, 8, false, 6, kCameraPhotograph},
        {"4096x4096 RGB photograph level 6", 2, 8, false, 6, kPhotograph},
        {"4096x4096 RGBA photograph level 6", 6, 8, false, 6, kPhotograph},
        {"4096x4096 RGBA photograph level 1", 6, 8, false, 1, kPhotograph},
        {"4096x4096 RGBA photograph level 9", 6, 8, false, 9, kPhotograph},
        {"4096x4096 RGB 16-bit photograph level 6", 2, 16, false, 6, kPhotograph},
        {"4096x4096 RGBA 16-bit photograph level 6", 6, 16, false, 6, kPhotograph},
        {"4096x4096 RGB interlaced photograph level 6", 2, 8, true, 6, kPhotograph},
        {"4096x4096 RGBA interlaced photograph level 6", 6, 8, true, 6, kPhotograph},
        {"4096x4096 RGBA screenshot level 6", 6, 8, false, 6, kScreenshot}};
    for (const Large& picture : large)
        if (std::string(picture.name).find(only) != std::string::npos)
            pictures.push_back({picture.name, WritePng(4096, 4096, picture.depth, picture.colourType,
                                                       picture.interlaced, picture.level, picture.scene)});
    return pictures;
}

// The zlib stream of the IDAT chunks, joined, and the bytes of its rows.
Bytes ImageStream(const Bytes& file, uint64_t* rowBytes) {
    Bytes stream;
    size_t at = 8;
    uint32_t width = 0, height = 0;
    int depth = 0, colourType = 0, interlaced = 0;
    while (at + 12 <= file.size()) {
        const uint32_t length =
            uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
        const unsigned char* body = file.data() + at + 8;
        if (std::memcmp(file.data() + at + 4, "IHDR", 4) == 0) {
            width = uint32_t(body[0]) << 24 | uint32_t(body[1]) << 16 | uint32_t(body[2]) << 8 | body[3];
            height = uint32_t(body[4]) << 24 | uint32_t(body[5]) << 16 | uint32_t(body[6]) << 8 | body[7];
            depth = body[8], colourType = body[9], interlaced = body[12];
        }
        if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0) stream.insert(stream.end(), body, body + length);
        at += 12 + size_t(length);
    }
    const int channels = colourType == 6 ? 4 : colourType == 2 ? 3 : colourType == 4 ? 2 : 1;
    *rowBytes = 0;
    static const int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (int p = 0; p < (interlaced ? 7 : 1); ++p) {
        const int* pass = interlaced ? kPass[p] : nullptr;
        const uint64_t columns =
            pass ? (width > uint32_t(pass[0]) ? (width - pass[0] + pass[2] - 1) / pass[2] : 0) : width;
        const uint64_t rows =
            pass ? (height > uint32_t(pass[1]) ? (height - pass[1] + pass[3] - 1) / pass[3] : 0) : height;
        if (columns && rows) *rowBytes += rows * (1 + (columns * channels * depth + 7) / 8);
    }
    return stream;
}

// The thread's own CPU time, in milliseconds: both sides run on this one
// thread, and on a machine shared with other work the time the thread waits
// for a core is not the decode's.
double ThreadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// One run's time, from a batch of `repeats` runs: a run of a few
// microseconds timed alone would hold the clock's own cost.
template <class Run> double TimeRuns(Run run, int repeats) {
    const double start = ThreadMilliseconds();
    for (int i = 0; i < repeats; ++i) run();
    return (ThreadMilliseconds() - start) / repeats;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Pair {
    double ours, theirs;
};

// Runs a batch of both sides takes: enough that the slower side's batch
// lasts about kBatchMs.
constexpr double kBatchMs = 0.2;
constexpr int kMostRepeats = 256;

// Both sides in turn, each sample a batch of the same number of runs, until
// each has taken about budgetMs or minimum samples.
template <class Ours, class Theirs> Pair Compare(Ours ours, Theirs theirs, double budgetMs, int minimum) {
    const double once = std::max(TimeRuns(ours, 1), TimeRuns(theirs, 1));
    const int repeats = once >= kBatchMs ? 1 : std::min(kMostRepeats, int(kBatchMs / std::max(once, 1e-6)) + 1);
    std::vector<double> a, b;
    double spent = 0;
    while (int(a.size()) < minimum || (spent < 2 * budgetMs && a.size() < 1000)) {
        a.push_back(TimeRuns(ours, repeats));
        b.push_back(TimeRuns(theirs, repeats));
        spent += (a.back() + b.back()) * repeats;
    }
    return {Median(a), Median(b)};
}

SDL_Surface* LibpngSurface(const Bytes& file) {
    SDL_RWops* source = SDL_RWFromConstMem(file.data(), int(file.size()));
    SDL_Surface* surface = IMG_LoadPNG_RW(source);
    SDL_RWclose(source);
    return surface;
}

}  // namespace

int main(int argc, char** argv) {
    const char* runFolder = argc > 1 ? argv[1] : "run";
    const std::string only = argc > 2 ? argv[2] : "";
    std::vector<Picture> pictures = Corpus(runFolder, only);
    std::freopen("/dev/null", "w", stderr);
    std::printf("%-60s %9s %9s %6s  %9s %9s %6s\n", "picture", "decode ms", "libpng", "ratio", "inflate", "zlib",
                "ratio");
    double worstDecode = 0, worstInflate = 0, logDecode = 0, logInflate = 0;
    int counted = 0, failures = 0;
    for (const Picture& picture : pictures) {
        SDL_Surface* check = DecodePicture(picture.file.data(), picture.file.size(), "bench.png", kLargestSide, false);
        SDL_Surface* reference = LibpngSurface(picture.file);
        const bool bothRead = check && reference;
        if (check) SDL_FreeSurface(check);
        if (reference) SDL_FreeSurface(reference);
        if (!bothRead) {
            std::printf("%-60s not read by %s\n", picture.name.c_str(), check ? "libpng" : "ours");
            ++failures;
            continue;
        }
        const bool large = picture.file.size() > (4u << 20);
        const double budget = large ? 1500 : 100;
        const int minimum = large ? 9 : 15;
        const Pair decode = Compare(
            [&] {
                SDL_Surface* s =
                    DecodePicture(picture.file.data(), picture.file.size(), "bench.png", kLargestSide, false);
                SDL_FreeSurface(s);
            },
            [&] { SDL_FreeSurface(LibpngSurface(picture.file)); }, budget, minimum);

        uint64_t rowBytes = 0;
        const Bytes stream = ImageStream(picture.file, &rowBytes);
        Bytes rows(rowBytes + 1);
        const Pair inflating = Compare(
            [&] {
                InflateOutputLimit = static_cast<unsigned int>(rowBytes + 1);
                Inflate(stream.data() + 2, static_cast<unsigned int>(stream.size() - 2), rows.data());
            },
            [&] {
                z_stream z{};
                inflateInit(&z);
                z.next_in = const_cast<unsigned char*>(stream.data());
                z.avail_in = static_cast<uInt>(stream.size());
                z.next_out = rows.data();
                z.avail_out = static_cast<uInt>(rowBytes);
                inflate(&z, Z_FINISH);
                inflateEnd(&z);
            },
            budget, minimum);
        const double decodeRatio = decode.ours / decode.theirs, inflateRatio = inflating.ours / inflating.theirs;
        std::printf("%-60s %9.3f %9.3f %6.2f  %9.3f %9.3f %6.2f\n", picture.name.c_str(), decode.ours, decode.theirs,
                    decodeRatio, inflating.ours, inflating.theirs, inflateRatio);
        std::fflush(stdout);
        worstDecode = std::max(worstDecode, decodeRatio);
        worstInflate = std::max(worstInflate, inflateRatio);
        logDecode += std::log(decodeRatio);
        logInflate += std::log(inflateRatio);
        ++counted;
    }
    if (counted)
        std::printf(
            "%d pictures: decode over libpng's worst %.2f, geometric mean %.2f; inflate over zlib's worst %.2f, "
            "geometric mean %.2f\n",
            counted, worstDecode, std::exp(logDecode / counted), worstInflate, std::exp(logInflate / counted));
    return failures ? 1 : 0;
}
