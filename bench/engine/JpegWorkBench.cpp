// What each shape of picture costs to decode, and what the start charges
// for it, one row per shape: `decode_ms`, the thread's CPU time of the
// picture loader's decode out of a budget, and `charged_ms`, what the
// start's clock counted for the same decode in a budget of its own
// (kStartWorkBudgetNs, opened just before it), each the least of the
// iterations, which run one of each in turn (so that a loaded host slows
// both alike), with `decoded` saying whether the loader read it there (1)
// or not (0: the budget stopped it, or its decoder refused it, the line
// says which).
// A picture is charged what it takes: a row that its decoder reads (out of
// a budget) in under a second must read 1 in the start's budget too; the
// run ends with a line naming each row that does not, and status 1. The
// shapes: photographs of every coding, sampling and scan script libjpeg
// writes; files of nothing but table segments, comments, fill or stray
// bytes; scans repeated on large and tiny pictures; every coefficient of a
// picture set; a JPEG of empty refinements ended by a reserved marker;
// PNGs of large flat pictures and of empty dynamic blocks.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "Crc.h"
#include "CraftedJpeg.h"
#include "SlowPng.h"
#include "StartWork.h"
#include "TextureContainer.h"

namespace {

constexpr int kLargestSide = 16384;

// A photograph's stand-in: two gradients, a fine pattern and some noise, so
// that every block holds coefficients to code.
std::vector<unsigned char> PhotoPixels(unsigned side) {
    std::vector<unsigned char> pixels(size_t(side) * side * 3);
    unsigned seed = 12345;
    for (unsigned y = 0; y < side; ++y) {
        for (unsigned x = 0; x < side; ++x) {
            seed = seed * 1103515245u + 12345u;
            const unsigned noise = (seed >> 16) & 31, pattern = (x * 7 + y * 13) & 63;
            unsigned char* p = &pixels[(size_t(y) * side + x) * 3];
            p[0] = static_cast<unsigned char>(y * 255 / side + pattern + noise);
            p[1] = static_cast<unsigned char>(x * 255 / side + pattern);
            p[2] = static_cast<unsigned char>((x ^ y) + noise);
        }
    }
    return pixels;
}

struct Coding {
    unsigned side = 4096;
    int quality = 90;
    bool arithmetic = false;
    bool progressive = false;  // libjpeg's own script
    bool subsampled = true;    // 4:2:0, else 4:4:4
    bool grey = false;
    int restartRows = 0;                             // a restart marker every MCU when 1
    std::vector<jpeg_scan_info> scans;               // a script of libjpeg's, when given
    std::function<void(jpeg_compress_struct*)> set;  // anything else
};

// A libjpeg compressor writing into memory, and the file it wrote once
// its compression is finished.
struct MemoryJpeg {
    MemoryJpeg() {
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &buffer, &size);
    }
    ~MemoryJpeg() {
        jpeg_destroy_compress(&info);
        std::free(buffer);
    }
    MemoryJpeg(const MemoryJpeg&) = delete;
    MemoryJpeg& operator=(const MemoryJpeg&) = delete;
    std::string File() const { return std::string(reinterpret_cast<const char*>(buffer), size); }

    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

// The photograph of side x side encoded by libjpeg as coding says.
std::string Photo(const Coding& coding) {
    const std::vector<unsigned char> pixels = PhotoPixels(coding.side);
    MemoryJpeg jpeg;
    jpeg_compress_struct& info = jpeg.info;
    info.image_width = info.image_height = coding.side;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    if (coding.grey) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    jpeg_set_quality(&info, coding.quality, TRUE);
    if (!coding.subsampled) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    info.arith_code = coding.arithmetic ? TRUE : FALSE;
    info.restart_in_rows = coding.restartRows;
    if (coding.progressive) jpeg_simple_progression(&info);
    if (coding.set) coding.set(&info);
    if (!coding.scans.empty()) {
        info.scan_info = coding.scans.data();
        info.num_scans = int(coding.scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(&pixels[size_t(info.next_scanline) * coding.side * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return jpeg.File();
}

// A 1024x1024 grey picture whose every coefficient is 1 or -1 (a file no
// photograph makes: as many codes as the blocks hold), written by libjpeg
// from the coefficients.
std::string EveryCoefficient(bool arithmetic) {
    constexpr unsigned kSide = 1024, kBlocks = kSide / 8;
    MemoryJpeg jpeg;
    jpeg_compress_struct& info = jpeg.info;
    info.image_width = info.image_height = kSide;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    info.arith_code = arithmetic ? TRUE : FALSE;
    info.optimize_coding = arithmetic ? FALSE : TRUE;
    jvirt_barray_ptr coefficients =
        info.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, TRUE, kBlocks, kBlocks, 1);
    info.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&info));
    for (unsigned y = 0; y < kBlocks; ++y) {
        JBLOCKARRAY row = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), coefficients, y, 1, TRUE);
        for (unsigned x = 0; x < kBlocks; ++x)
            for (int k = 0; k < DCTSIZE2; ++k) row[0][x][k] = JCOEF(k & 1 ? -1 : 1);
    }
    jpeg_write_coefficients(&info, &coefficients);
    jpeg_finish_compress(&info);
    return jpeg.File();
}

// The file with its scan number `which` (from 0; its header and data)
// written `times` times in a row, as a file would repeat it.
std::string RepeatScan(const std::string& file, int which, int times) {
    std::string out = file.substr(0, 2);
    size_t at = 2;
    int scan = 0;
    while (at + 4 <= file.size()) {
        const unsigned char marker = static_cast<unsigned char>(file[at + 1]);
        if (marker == 0xD9) break;
        size_t end =
            at + 2 + (size_t(static_cast<unsigned char>(file[at + 2])) << 8 | static_cast<unsigned char>(file[at + 3]));
        if (marker == 0xDA) {
            // The data up to the marker that ends it.
            for (;; ++end) {
                if (static_cast<unsigned char>(file[end]) != 0xFF) continue;
                const unsigned char next = static_cast<unsigned char>(file[end + 1]);
                if (next != 0x00 && (next < 0xD0 || next > 0xD7)) break;
            }
            for (int i = 0; i < (scan == which ? times : 1); ++i) out.append(file, at, end - at);
            ++scan;
        } else {
            out.append(file, at, end - at);
        }
        at = end;
    }
    return out + "\xFF\xD9";
}

// A 64x64 photograph carrying `count` copies of segment after its
// start-of-image marker.
std::string Carrying(const std::string& segment, size_t count) {
    static const std::string small = [] {
        Coding coding;
        coding.side = 64;
        return Photo(coding);
    }();
    std::string out = small.substr(0, 2);
    out.reserve(small.size() + segment.size() * count);
    for (size_t i = 0; i < count; ++i) out += segment;
    return out + small.substr(2);
}

std::string Segment(unsigned marker, const std::string& body) {
    std::string out;
    craftedjpeg::AppendBytes(&out, {0xFF, marker});
    craftedjpeg::Append16(&out, unsigned(body.size() + 2));
    return out + body;
}

jpeg_scan_info Scan(std::initializer_list<int> components, int ss, int se, int ah, int al) {
    jpeg_scan_info scan{};
    scan.comps_in_scan = int(components.size());
    int i = 0;
    for (int c : components) scan.component_index[i++] = c;
    scan.Ss = ss, scan.Se = se, scan.Ah = ah, scan.Al = al;
    return scan;
}

// A DC scan of every component at half precision, its refinement (scan
// 1), then each component's AC band; or the AC bands at half precision and
// their refinements (scan 4 the first component's).
const std::vector<jpeg_scan_info> kDcRefinement = {Scan({0, 1, 2}, 0, 0, 0, 1), Scan({0, 1, 2}, 0, 0, 1, 0),
                                                   Scan({0}, 1, 63, 0, 0), Scan({1}, 1, 63, 0, 0),
                                                   Scan({2}, 1, 63, 0, 0)};
const std::vector<jpeg_scan_info> kAcRefinement = {
    Scan({0, 1, 2}, 0, 0, 0, 0), Scan({0}, 1, 63, 0, 1), Scan({1}, 1, 63, 0, 1), Scan({2}, 1, 63, 0, 1),
    Scan({0}, 1, 63, 1, 0),      Scan({1}, 1, 63, 1, 0), Scan({2}, 1, 63, 1, 0)};

struct Shape {
    const char* name;
    std::function<std::string()> make;
};

// An arithmetic-coded progressive 4096x4096 picture of one DC scan and
// `scans` empty AC refinements, ended by a reserved marker libjpeg refuses.
std::string RefinementsThenReservedMarker(int scans) {
    std::string out = craftedjpeg::ArithmeticProgressive(4096, 4096, scans);
    out.resize(out.size() - 2);
    return out + std::string("\xFF\x02\x00\x04\x00\x00", 6);
}

// An 8x8 grey progressive picture: a DC scan at half precision, then its
// DC refinement `times` times, each only its 10-byte header.
std::string RepeatedDcRefinement(int times) {
    std::string out = craftedjpeg::Header(8, 8, true);
    craftedjpeg::AppendBytes(&out, {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0, 0, 0x01});
    for (int i = 0; i < times; ++i)
        craftedjpeg::AppendBytes(&out, {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0, 0, 0x10});
    return out + "\xFF\xD9";
}

std::string Dht() { return Segment(0xC4, std::string("\x00\x01", 2) + std::string(15, '\0') + '\0'); }

// A row's photograph: the default coding as `change` leaves it; with a
// scan named, that scan of its script written `times` times in all.
std::function<std::string()> PhotoOf(void (*change)(Coding&), int scan = -1, int times = 0) {
    return [change, scan, times] {
        Coding c;
        change(c);
        return scan < 0 ? Photo(c) : RepeatScan(Photo(c), scan, times);
    };
}

const Shape kShapes[] = {
    {"4096x4096 baseline 4:2:0 q90", [] { return Photo(Coding{}); }},
    {"4096x4096 baseline 4:4:4 q100", PhotoOf([](Coding& c) { c.quality = 100, c.subsampled = false; })},
    {"4096x4096 grey baseline q90", PhotoOf([](Coding& c) { c.grey = true; })},
    {"4096x4096 baseline, a restart every MCU",
     PhotoOf([](Coding& c) { c.set = [](jpeg_compress_struct* info) { info->restart_interval = 1; }; })},
    {"4096x4096 libjpeg's progressive script 4:2:0", PhotoOf([](Coding& c) { c.progressive = true; })},
    {"2048x2048 libjpeg's progressive script 4:4:4",
     PhotoOf([](Coding& c) { c.side = 2048, c.progressive = true, c.subsampled = false; })},
    {"4096x4096 arithmetic 4:2:0 q90", PhotoOf([](Coding& c) { c.arithmetic = true; })},
    {"1600x1600 arithmetic 4:2:0 q95 (a tile face)",
     PhotoOf([](Coding& c) { c.side = 1600, c.quality = 95, c.arithmetic = true; })},
    {"2048x2048 arithmetic progressive 4:4:4",
     PhotoOf([](Coding& c) { c.side = 2048, c.arithmetic = true, c.progressive = true, c.subsampled = false; })},
    {"2048x2048 arithmetic, a restart every MCU row",
     PhotoOf([](Coding& c) { c.side = 2048, c.arithmetic = true, c.restartRows = 1; })},
    {"2048x2048 4:4:4, its DC refinement 100 times",
     PhotoOf([](Coding& c) { c.side = 2048, c.subsampled = false, c.scans = kDcRefinement; }, 1, 100)},
    {"2048x2048 4:4:4, an AC refinement 20 times",
     PhotoOf([](Coding& c) { c.side = 2048, c.subsampled = false, c.scans = kAcRefinement; }, 4, 20)},
    {"2048x2048 arithmetic 4:4:4, its DC refinement 100 times",
     PhotoOf([](Coding& c) { c.side = 2048, c.subsampled = false, c.arithmetic = true, c.scans = kDcRefinement; }, 1,
             100)},
    {"2048x2048 arithmetic 4:4:4, an AC refinement 20 times",
     PhotoOf([](Coding& c) { c.side = 2048, c.subsampled = false, c.arithmetic = true, c.scans = kAcRefinement; }, 4,
             20)},
    {"1024x1024 grey, every coefficient set, Huffman", [] { return EveryCoefficient(false); }},
    {"1024x1024 grey, every coefficient set, arithmetic", [] { return EveryCoefficient(true); }},
    {"4096x4096 grey, 100 empty AC scans", [] { return craftedjpeg::Progressive(4096, 4096, 100); }},
    {"2048x2048 grey, 98 empty arithmetic refinements",
     [] { return craftedjpeg::ArithmeticProgressive(2048, 2048, 98); }},
    {"8x8 grey, 81,000 empty AC scans", [] { return craftedjpeg::Progressive(8, 8, 81000); }},
    {"64x64 grey, 30,000 empty AC scans", [] { return craftedjpeg::Progressive(64, 64, 30000); }},
    {"8x8 arithmetic, 81,000 empty refinements", [] { return craftedjpeg::ArithmeticProgressive(8, 8, 81000); }},
    {"64x64, 3.5 million DHT segments (77 MB)", [] { return Carrying(Dht(), 3500000); }},
    {"64x64, 250,000 DHT segments of 255 codes",
     [] {
         std::string body("\x10", 1);
         body += std::string(7, '\0') + '\xFF' + std::string(8, '\0');
         for (int i = 0; i < 255; ++i) body.push_back(char(i));
         return Carrying(Segment(0xC4, body), 250000);
     }},
    {"64x64, 1.15 million DQT segments (80 MB)",
     [] { return Carrying(Segment(0xDB, '\0' + std::string(64, '\x01')), 1150000); }},
    {"64x64, 20 million empty comments", [] { return Carrying(Segment(0xFE, ""), 20000000); }},
    {"64x64, 4 million JFIF APP0 segments",
     [] { return Carrying(Segment(0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14)), 4000000); }},
    {"64x64, 1,200 comments of 64 KB", [] { return Carrying(Segment(0xFE, std::string(65533, 'x')), 1200); }},
    {"64x64, 13 million restart intervals", [] { return Carrying(Segment(0xDD, std::string(2, '\0')), 13000000); }},
    {"64x64, 80 MB of fill bytes", [] { return Carrying("\xFF", 80000000); }},
    {"64x64, 80 MB of stray bytes", [] { return Carrying(std::string(1, '\0'), 80000000); }},
    {"64x64, 40 million 0xFF 0x00 pairs", [] { return Carrying(std::string("\xFF\x00", 2), 40000000); }},
    {"4096x4096 arithmetic progressive, 100 empty AC refinements, then a reserved marker",
     [] { return RefinementsThenReservedMarker(100); }},
    {"4096x4096 arithmetic progressive, 1,000 empty AC refinements, then a reserved marker",
     [] { return RefinementsThenReservedMarker(1000); }},
    {"8x8 grey, its DC refinement 1.7 million times", [] { return RepeatedDcRefinement(1700000); }},
    {"4096x4096 RGBA PNG of 16 bits, interlaced, flat", [] { return slowpng::SlowToDecodePng(); }},
    {"4096x4096 RGBA PNG, flat", [] { return slowpng::ZeroRowsPng(4096, 6, 8, false); }},
    {"1x1 PNG, 80 MB of empty dynamic blocks", [] { return slowpng::EmptyDynamicBlocksPng(80000000); }},
};

// The rows that the start's budget stopped though their decode took under
// a second.
std::vector<std::string> stoppedTooSoon;

uint64_t ThreadNs() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

SDL_Surface* Decode(const std::string& file) {
    return DecodePicture(reinterpret_cast<const unsigned char*>(file.data()), file.size(), "bench.jpg", kLargestSide,
                         false);
}

void BM_DecodeAndCharge(benchmark::State& state) {
    const Shape& shape = kShapes[state.range(0)];
    const std::string file = shape.make();
    std::freopen("/dev/null", "w", stderr);
    uint64_t leastNs = UINT64_MAX;
    uint64_t leastChargedNs = UINT64_MAX;
    bool readOutOfBudget = false;
    bool read = false;
    for (auto _ : state) {
        const uint64_t start = ThreadNs();
        SDL_Surface* surface = Decode(file);
        leastNs = std::min(leastNs, ThreadNs() - start);
        readOutOfBudget = surface != nullptr;
        if (surface) SDL_FreeSurface(surface);
        BeginStartWork(kStartWorkBudgetNs);
        surface = Decode(file);
        leastChargedNs = std::min(leastChargedNs, StartWorkUsedNs());
        EndStartWork();
        read = surface != nullptr;
        if (surface) SDL_FreeSurface(surface);
    }
    state.counters["decoded"] = read ? 1 : 0;
    state.counters["decode_ms"] = double(leastNs) / 1e6;
    state.counters["charged_ms"] = double(leastChargedNs) / 1e6;
    state.SetLabel(std::string(shape.name) + ", " + std::to_string(file.size() >> 10) + " KB");
    if (readOutOfBudget && !read && leastNs < 1000000000u) stoppedTooSoon.push_back(shape.name);
}

}  // namespace

BENCHMARK(BM_DecodeAndCharge)
    ->DenseRange(0, int(sizeof(kShapes) / sizeof(kShapes[0])) - 1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The error stream went to /dev/null with the loader's lines.
    for (const std::string& name : stoppedTooSoon)
        std::printf("FAIL: %s: read in under a second, yet stopped by the start's budget\n", name.c_str());
    return stoppedTooSoon.empty() ? 0 : 1;
}
