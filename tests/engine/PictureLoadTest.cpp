// Pictures reach their decoders only once their declared size is bounded: a
// 142-byte 16000 x 1 PNG made the engine allocate its 16000 x 16000 square,
// a FIFO in a picture's place hung the game in open().
#include <SDL.h>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CaseDeadline.h"
#include "CraftedJpeg.h"
#include "FilesTesting.h"
#include "SlowPng.h"
#include "PngImage.h"
#include "OwnTempFolder.h"
#include "PngWork.h"
#include "Process.h"
#include "RebuildPngs.h"
#include "SceneTestFiles.h"
#include "StartWork.h"
#include "TextureContainer.h"

extern "C" int __real__Z20TerminationRequestedv();
extern "C" SDL_RWops* __real_SDL_RWFromConstMem(const void* bytes, int size);

namespace {

constexpr int kLargestSide = 16384;  // what Mesa's software renderer offers

// Every look at the end request in this suite, the decoders' asks among
// them (each asks CheckStartWork, which looks first), goes through the
// wrap at the end of this file: the linker gives the calls of
// TerminationRequested() (by its mangled name) to __wrap__Z20Termination-
// Requestedv (tests/engine/CMakeLists.txt). Each look of the main thread,
// the one that decodes, is counted, and at
// look requestAt (0: none) the end is asked: by a real SIGTERM, or by the
// answer alone from that look on.
int endLooks = 0, requestAt = 0;
bool realSignal = false, answeredRequested = false;
// With budgetWatched, the open budget's clock is read at every look, and
// the first look that finds it spent is noted in spentAtLook, with the
// reads SDL_image's readers had made then of a picture in memory: those go
// through __wrap_SDL_RWFromConstMem's source, wrapped at link time too, and
// are counted in memoryReads.
bool budgetWatched = false;
int spentAtLook = 0, memoryReads = 0, readsAtSpent = 0;
int (*constMemoryRead)(SDL_RWops*, void*, int, int) = nullptr;

int CountedRead(SDL_RWops* source, void* to, int size, int count) {
    ++memoryReads;
    return constMemoryRead(source, to, size, count);
}

// The end asked at the look `at` of those counted from now on, by the
// answer alone, for as long as it lives.
struct EndAskedAt {
    explicit EndAskedAt(int at) {
        endLooks = 0;
        requestAt = at;
        realSignal = answeredRequested = false;
    }
    ~EndAskedAt() {
        requestAt = 0;
        answeredRequested = false;
    }
};

// The bytes decoded as the engine decodes a picture file of that name, and
// what the decode wrote on the error stream.
SDL_Surface* DecodeBytes(const std::string& bytes, const char* name, bool square, std::string* errors) {
    testing::internal::CaptureStderr();
    SDL_Surface* surface =
        DecodePicture(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), name, kLargestSide, square);
    *errors = testing::internal::GetCapturedStderr();
    return surface;
}

bool WritePng(const std::string& path, int width, int height) {
    std::vector<unsigned char> pixels(size_t(width) * height * 4, 200);
    PngImage image{pixels.data(), width, height, 0, 0, 0};
    return SavePng(path.c_str(), &image) == 1;
}

struct PictureCase {
    const char* what;
    const char* file;
    int width, height;  // 0: made otherwise (see the test)
    bool squareOfWidth;
    bool decoded;
    const char* line;  // the error stream's line after the file name, or ""
};

TEST(PictureLoad, OnlyPicturesWithinTheBoundReachTheDecoder) {
    const std::string folder = "picture_load_" + std::to_string(getpid());
    std::filesystem::create_directory(folder);
    const PictureCase cases[] = {
        {"a small BMP", "small.bmp", 16, 8, false, true, ""},
        {"a wide PNG taken as a square within the budget", "wide.png", 64, 2, true, true, ""},
        {"a 16000 x 1 PNG taken as a square", "lopsided.png", 16000, 1, true, false,
         " : 16000x1 picture taken as a 16000x16000 square, past the pixel budget: not read\n"},
        {"the same PNG used as it is", "lopsided.png", 16000, 1, false, true, ""},
        // SDL made no surface of it, and no line said why.
        {"a 16384 x 1 PNG used as it is", "wider.png", 16384, 1, false, false,
         " : 16384x1 picture, past the largest surface SDL makes (16383x65535): not read\n"},
        {"a TGA its decoder does not read", "grey.tga", 0, 0, false, false,
         " : 16x16 TGA that its decoder did not read (Unsupported TGA format): not read\n"},
        {"a 1 x 65535 PNG", "tall.png", 1, 65535, false, false,
         " : 1x65535 picture, larger than the largest texture: not read\n"},
        {"a FIFO", "fifo.png", 0, 0, false, false, " : not a regular file, not read\n"},
        // The caller's "Texture not found" alone did not say why.
        {"a GIF", "pointer.gif", 0, 0, false, false, " : GIF pictures are not read\n"},
        {"a text file", "notes.png", 0, 0, false, false, " : not a PNG, JPEG, BMP or TGA picture\n"},
        {"a missing file", "missing.png", 0, 0, false, false, ""},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/" + c.file;
        if (std::string(c.file) == "small.bmp") {
            ASSERT_TRUE(scenefiles::WritePicture(path, c.width, c.height, 10, 20, 10));
        } else if (std::string(c.file) == "pointer.gif") {
            std::ofstream(path, std::ios::binary) << std::string("GIF89a\x10\x00\x10\x00\x00\x00\x00;", 14);
        } else if (std::string(c.file) == "grey.tga") {
            // True colour of 8 bits a pixel, whole: SDL_image reads 15 to 32.
            std::string tga(18, '\0');
            tga[2] = 2, tga[12] = tga[14] = 16, tga[16] = 8;
            std::ofstream(path, std::ios::binary) << tga + std::string(16 * 16, '\x40');
        } else if (std::string(c.file) == "notes.png") {
            std::ofstream(path, std::ios::binary) << "not a picture";
        } else if (std::string(c.file) == "fifo.png") {
            std::remove(path.c_str());
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        } else if (c.width > 0) {
            ASSERT_TRUE(WritePng(path, c.width, c.height));
        }
        testing::internal::CaptureStderr();
        SDL_Surface* surface = LoadPicture(path.c_str(), kLargestSide, c.squareOfWidth);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(surface != nullptr, c.decoded);
        if (surface) {
            EXPECT_EQ(surface->w, c.width);
            EXPECT_EQ(surface->h, c.height);
            SDL_FreeSurface(surface);
        }
        EXPECT_EQ(errors, *c.line ? path + c.line : "");
    }
    std::filesystem::remove_all(folder);
}

// A JPEG is read whatever its scans: no estimate refuses it before libjpeg
// sees it. Pictures of many cheap scans, tiny pictures of 81,000 scans and
// arithmetic-coded refinements are read, at once.
TEST(PictureLoad, AJpegIsReadWhateverItsScans) {
    const struct {
        const char* what;
        std::string bytes;
        bool midGrey;  // its pixels
    } cases[] = {
        {"a baseline JPEG", craftedjpeg::Baseline(64, 32), true},
        {"a progressive JPEG of ten scans", craftedjpeg::Progressive(64, 32, 9), true},
        {"a small progressive JPEG of a thousand scans", craftedjpeg::Progressive(64, 32, 999), true},
        {"a tiny progressive JPEG of 81,000 scans", craftedjpeg::Progressive(8, 8, 81000), true},
        {"99 arithmetic-coded refinement scans", craftedjpeg::ArithmeticProgressive(512, 512, 98), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string errors;
        SDL_Surface* surface = DecodeBytes(c.bytes, "felt.png", true, &errors);
        ASSERT_NE(surface, nullptr) << errors;
        // As SDL_image made it: RGB, 24 bits a pixel.
        EXPECT_EQ(surface->format->BitsPerPixel, 24);
        if (c.midGrey) {
            EXPECT_EQ(static_cast<const unsigned char*>(surface->pixels)[0], 128) << "mid-grey";
        }
        SDL_FreeSurface(surface);
        EXPECT_EQ(errors, "");
    }
}

double ThreadCpuSeconds() {
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A true-colour TGA of side x side black pixels, uncompressed.
std::string BlackTga(unsigned side) {
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = char(side & 0xFF), out[13] = char(side >> 8), out[14] = char(side & 0xFF), out[15] = char(side >> 8);
    out[16] = 24;
    return out + std::string(size_t(side) * side * 3, '\0');
}

// A 24-bit BMP of side x side black pixels, as SDL writes it.
std::string BlackBmp(unsigned side) {
    std::string out("BM", 2);
    const uint32_t rows = side * 3, pixels = rows * side;
    auto put32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i) & 0xFF));
    };
    put32(54 + pixels), put32(0), put32(54), put32(40), put32(side), put32(side);
    out.append({1, 0, 24, 0});
    put32(0), put32(pixels), put32(2835), put32(2835), put32(0), put32(0);
    return out + std::string(pixels, '\0');
}

// The start's budget stops each decoder where it is: a picture that holds
// the clock past the budget is not read, with the line naming it and the
// bound, and its decoder looks no more once the budget is spent (but for
// the line's own look at the end request), partway through what a whole
// decode looks. Each picture's whole decode is measured first out of a
// budget, in the thread's CPU time, and the budget set to a quarter of it,
// so that neither depends on the host's load; the budget's clock is read at
// every look, so that the look where it is spent is known, and no read of
// SDL_image's BMP or TGA reader may reach the bytes after it. Once the budget
// is spent the next picture is refused before it is read, and a missing one
// is still missing.
TEST(PictureLoad, TheStartsBudgetStopsADecodeWhereItIs) {
    const struct {
        const char* what;
        std::string bytes;
        const char* name;  // TGA is told by its name
    } cases[] = {
        {"a 2048 x 2048 RGBA PNG, its rows Paeth-filtered", slowpng::ZeroRowsPng(2048, 6, 8, false), "felt.png"},
        {"a 1024 x 1024 progressive JPEG of 200 scans", craftedjpeg::Progressive(1024, 1024, 199), "felt.png"},
        {"a 2048 x 2048 arithmetic JPEG of 99 refinements", craftedjpeg::ArithmeticProgressive(2048, 2048, 98),
         "felt.png"},
        {"a 4096 x 4096 TGA", BlackTga(4096), "felt.tga"},
        {"a 4096 x 4096 BMP", BlackBmp(4096), "felt.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string errors;
        // Decoded once before it is measured, so that what a first decode
        // alone costs (the allocator's first pages) is not counted in.
        SDL_Surface* whole = DecodeBytes(c.bytes, c.name, false, &errors);
        ASSERT_NE(whole, nullptr) << errors;
        SDL_FreeSurface(whole);
        const double start = ThreadCpuSeconds();
        endLooks = 0;
        whole = DecodeBytes(c.bytes, c.name, false, &errors);
        const double wholeSeconds = ThreadCpuSeconds() - start;
        const int wholeLooks = endLooks;
        ASSERT_NE(whole, nullptr) << errors;
        SDL_FreeSurface(whole);
        const uint64_t budget = uint64_t(wholeSeconds / 4 * 1e9);
        BeginStartWork(budget);
        endLooks = spentAtLook = 0;
        budgetWatched = true;
        EXPECT_EQ(DecodeBytes(c.bytes, c.name, false, &errors), nullptr);
        budgetWatched = false;
        char line[160];
        std::snprintf(line, sizeof line, "%s : not read, the start's reading has taken the %g s of CPU time it may\n",
                      c.name, double(budget) / 1e9);
        EXPECT_EQ(errors, line);
        EXPECT_GT(spentAtLook, 0);
        EXPECT_LT(spentAtLook, wholeLooks);
        EXPECT_LE(endLooks - spentAtLook, 1) << "looks after the budget was spent, of " << wholeLooks << " whole";
        EXPECT_EQ(memoryReads, readsAtSpent) << "reads of the picture after the budget was spent";
        EndStartWork();
    }

    BeginStartWork(0);
    std::string errors;
    EXPECT_EQ(DecodeBytes(craftedjpeg::Baseline(64, 32), "late.png", false, &errors), nullptr);
    EXPECT_EQ(errors, "late.png : not read, the start's reading has taken the 0 s of CPU time it may\n");
    const std::string folder = owntemp::TestFolder().string();
    const std::string path = folder + "/third.png";
    std::ofstream(path, std::ios::binary) << craftedjpeg::Baseline(64, 32);
    bool missing = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadPicture(path.c_str(), kLargestSide, false, nullptr, &missing), nullptr);
    EXPECT_FALSE(missing);
    EXPECT_EQ(LoadPicture((folder + "/none.png").c_str(), kLargestSide, false, nullptr, &missing), nullptr);
    errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(missing);
    EXPECT_EQ(errors, path + " : not read, the start's reading has taken the 0 s of CPU time it may\n");
    EndStartWork();
    SDL_Surface* after = LoadPicture(path.c_str(), kLargestSide, false, nullptr, &missing);
    EXPECT_NE(after, nullptr) << "read once the budget is closed";
    if (after) SDL_FreeSurface(after);
}

// libjpeg says why it does not read a JPEG, and the line says it too, not
// SDL_image's "JPEG loading error": a frame of 12-bit samples, of ten
// components.
TEST(PictureLoad, AJpegLibjpegRefusesIsRefusedInLibjpegsWords) {
    std::string twelveBits = craftedjpeg::Baseline(64, 64);
    std::string tenComponents = twelveBits.substr(0, twelveBits.find("\xFF\xC0", 0, 2));
    twelveBits[twelveBits.find("\xFF\xC0", 0, 2) + 4] = 12;
    craftedjpeg::AppendBytes(&tenComponents, {0xFF, 0xC0, 0x00, 8 + 3 * 10, 0x08, 0x00, 0x40, 0x00, 0x40, 10});
    for (unsigned i = 1; i <= 10; ++i) craftedjpeg::AppendBytes(&tenComponents, {i, 0x11, 0x00});
    tenComponents += craftedjpeg::ScanHeader(0, 63) + "\xFF\xD9";
    const struct {
        const char* what;
        std::string bytes;
        const char* line;
    } cases[] = {
        {"12-bit samples", twelveBits,
         "felt.png : 64x64 JPEG that its decoder did not read (Unsupported JPEG data precision 12): not read\n"},
        {"ten components", tenComponents,
         "felt.png : 64x64 JPEG that its decoder did not read (Unsupported color conversion request): not read\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string errors;
        EXPECT_EQ(DecodeBytes(c.bytes, "felt.png", false, &errors), nullptr);
        EXPECT_EQ(errors, c.line);
    }
}

// A PNG of chunks written here: IHDR of a width x height picture of
// colourType (8 bits a channel, interlaced or not), then `before`, then
// its rows of zeros in stored blocks split over IDATs of idatChunk bytes,
// then `afterImage`, IEND and `afterEnd`. It is read whole.
std::string ZeroPng(unsigned width, unsigned height, int colourType, bool interlaced, const std::string& before,
                    size_t idatChunk = 1 << 20, const std::string& afterImage = "", const std::string& afterEnd = "") {
    MakeCrcTable();
    std::string header = slowpng::Header(width, height, colourType);
    header.back() = interlaced ? 1 : 0;
    const uint64_t rows = PngRowBytes(width, height, 8, colourType, interlaced);
    std::string stream("\x78\x01", 2);
    for (uint64_t at = 0; at < rows || at == 0; at += 65535) {
        const unsigned length = static_cast<unsigned>(std::min<uint64_t>(rows - at, 65535));
        stream.push_back(at + length >= rows ? '\x01' : '\x00');
        stream.append({char(length), char(length >> 8), char(~length), char(~length >> 8)});
        stream.append(length, '\0');
    }
    slowpng::AppendBig32(&stream, static_cast<unsigned>((rows % 65521) << 16 | 1));
    std::string out("\x89PNG\r\n\x1a\n", 8);
    slowpng::AppendChunk(&out, "IHDR", header);
    out += before;
    for (size_t at = 0; at < stream.size(); at += idatChunk)
        slowpng::AppendChunk(&out, "IDAT", stream.substr(at, idatChunk));
    out += afterImage;
    slowpng::AppendChunk(&out, "IEND", "");
    return out + afterEnd;
}

std::string Chunks(const char* type, const std::string& data, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) slowpng::AppendChunk(&out, type, data);
    return out;
}

// libpng inflated 1,000 compressed text chunks of 8 MB each for 55 s, and a
// 200 KB image stream of zeros past a 1 x 1 picture's row for 1.3 s (about
// 6 s per MB of file, to the 80 MiB cap), and read both. The decoder skips
// text chunks unread and inflates an image stream no further than one byte
// past its rows: both are read at once. The PNGs encoders write, with text
// chunks, image data split over many chunks, interlaced, or with bytes
// after IEND, are decoded.
TEST(PictureLoad, APngOfManyTextsOrAStreamPastItsRowsIsReadWithoutTheirCost) {
    // "x" in a stored block, with its Adler-32.
    const std::string stream("\x78\x01\x01\x01\x00\xFE\xFFx\x00\x79\x00\x79", 12);
    const std::string compressedText = std::string("k\0\0", 3) + stream;
    const std::string compressedInternational = std::string("XML:com.adobe.xmp\0\1\0\0\0", 22) + stream;
    const std::string plainInternational = std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + "<x:xmpmeta/>";
    const std::string comments = Chunks("tEXt", std::string("Comment\0hello", 13), 40);
    const std::string lastTexts = Chunks("zTXt", compressedText, 7) + Chunks("iTXt", compressedInternational, 1) +
                                  Chunks("iTXt", plainInternational, 40);
    const std::string nineTexts = Chunks("zTXt", compressedText, 8) + Chunks("iTXt", compressedInternational, 1);
    const struct {
        const char* what;
        std::string bytes;
        const char* line;  // after "picture.png : ", or "" when decoded
    } cases[] = {
        {"a 16 x 16 RGB picture", ZeroPng(16, 16, 2, false, ""), ""},
        {"its image data in chunks of 7 bytes", ZeroPng(16, 16, 2, false, "", 7), ""},
        {"an interlaced RGBA picture", ZeroPng(33, 17, 6, true, ""), ""},
        {"a 300 x 300 RGBA picture in stored blocks", ZeroPng(300, 300, 6, false, "", 8192), ""},
        {"text chunks before and after the image data", ZeroPng(16, 16, 2, false, comments, 1 << 20, lastTexts), ""},
        {"eight zTXt of 8 MB each", slowpng::SlowPng(8), ""},
        {"a small chunk after IEND",
         ZeroPng(16, 16, 2, false, "", 1 << 20, "", Chunks("tEXt", std::string("late\0x", 6), 1)), ""},
        // The decoder stops at the image stream's end: what follows is never
        // read.
        {"a megabyte after IEND", ZeroPng(16, 16, 2, false, "", 1 << 20, "", std::string(1 << 20, 'z')), ""},
        {"a 16 x 16 picture's rows from stored blocks behind empty ones", slowpng::EmptyBlocksPng(16, 16, 50), ""},
        {"the good picture libpng took longest over", slowpng::SlowToDecodePng(), ""},
        {"nine compressed text chunks", ZeroPng(16, 16, 2, false, nineTexts), ""},
        {"nine compressed text chunks after the image data", ZeroPng(16, 16, 2, false, "", 1 << 20, nineTexts), ""},
        {"a thousand zTXt of 8 MB each", slowpng::SlowPng(1000), ""},
        {"a 1 x 1 picture's 200 KB stream of zeros", slowpng::LongStreamPng(1, 1, 200000), ""},
        {"a 16 x 16 picture with 16 KB of image data in small chunks", slowpng::LongStreamPng(16, 16, 16384, 1024), ""},
        {"a 2048 x 1024 picture's 7 MB stream of zeros, inflating to 1 GB", slowpng::LongStreamPng(2048, 1024, 7000000),
         ""},
        // libpng took a 700 MB buffer for the chunk before it found the
        // bytes missing (the fuzz target, held to 512 MB, found it); the
        // decoder refuses the chunk by its length before it takes anything.
        {"a zTXt declaring 700 MB in a file of a few kilobytes",
         ZeroPng(16, 16, 2, false, std::string("\x2b\x80\x00\x00zTXt", 8) + std::string(4000, 'k')),
         "16x16 PNG with a chunk longer than the rest of the file before its image data: not read\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetFileReports();  // each row is a run of its own, with its own lines
        std::string errors;
        SDL_Surface* surface = DecodeBytes(c.bytes, "picture.png", false, &errors);
        EXPECT_EQ(surface != nullptr, !*c.line) << errors;
        if (surface) SDL_FreeSurface(surface);
        if (*c.line) {
            EXPECT_EQ(errors, std::string("picture.png : ") + c.line);
        }
    }
}

// A PNG cut inside an ancillary chunk kept libpng reading the same stale
// chunk header for ever, warning of its CRC error each time (the fuzz
// target found it in seconds). Each cut file is refused now, as libpng
// refuses it, but the one without IEND, whose picture is whole. Run in a child
// with its warnings dropped, ended at the case's deadline, so that a loop
// fails the test rather than filling the disk or outliving it.
TEST(PictureLoadDeathTest, APngCutShortEndsItsDecode) {
    const std::string text = Chunks("tEXt", std::string("Comment\0") + std::string(600, 'c'), 1);
    const std::string compressed = slowpng::SlowPng(2);
    const std::string whole = ZeroPng(16, 16, 2, false, text);
    const std::string cuts[] = {
        whole.substr(0, 33 + 300),                        // inside the text chunk
        whole.substr(0, 33 + text.size() - 2),            // inside its CRC
        compressed.substr(0, compressed.size() / 3 * 2),  // inside a zTXt
        whole.substr(0, whole.size() - 30),               // inside the image data
    };
    // Without IEND the picture is whole, and libpng reads it.
    const std::string withoutEnd = whole.substr(0, whole.size() - 12);
    auto decodeEach = [&] {
        const owntemp::BlockedPastTheCaseDeadline bound("decoding the cut PNGs");
        std::freopen("/dev/null", "w", stderr);
        int decoded = 0;
        for (const std::string& cut : cuts) {
            SDL_Surface* surface = DecodePicture(reinterpret_cast<const unsigned char*>(cut.data()), cut.size(),
                                                 "cut.png", kLargestSide, false);
            if (surface) {
                ++decoded;
                SDL_FreeSurface(surface);
            }
        }
        SDL_Surface* whole = DecodePicture(reinterpret_cast<const unsigned char*>(withoutEnd.data()), withoutEnd.size(),
                                           "cut.png", kLargestSide, false);
        if (whole) SDL_FreeSurface(whole);
        _exit(decoded == 0 && whole ? 0 : 2);
    };
    EXPECT_EXIT(decodeEach(), testing::ExitedWithCode(0), "");
}

// Once the game is asked to end (a real SIGTERM), a picture being decoded is
// not finished: libpng, going on inflating an image stream of zeros past the
// picture's rows, stopped only after seconds; the decoder now asks between
// its rows and ends, and the picture is not read, with a line. The
// pictures are the slowest good PNG libpng had and a progressive JPEG of
// 400 scans. Each is loaded whole first, its looks at the end request
// counted; then loaded again with the request raised at the look halfway
// through them (the PNG's inflate, the JPEG's scans) or seven eighths of
// the way (the PNG's rows). The decoder must ask no more after it: the one
// look left is the line's own. A load that would start after
// the request is not begun, with the same line. The PNG decoder asks
// between its rows, libjpeg's progress monitor at every row of every pass.
// Run in a child, since the request also starts the process's watchdog.
TEST(PictureLoadDeathTest, ADecodeUnderWayAtATerminationRequestEndsAtTheDecodersNextRead) {
    for (const auto& [bytes, eighths] :
         {std::pair{slowpng::SlowToDecodePng(), 4}, std::pair{slowpng::SlowToDecodePng(), 7},
          std::pair{craftedjpeg::Progressive(2048, 2048, 400), 4}}) {
        SCOPED_TRACE(testing::Message() << "asked " << eighths << " eighths of the way");
        const std::string folder = owntemp::TestFolder().string();
        const std::string slow = folder + "/slow.png";
        const std::string small = folder + "/small.png";
        ASSERT_TRUE(WritePng(small, 8, 8));
        {
            std::FILE* file = std::fopen(slow.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
            std::fclose(file);
        }
        auto decodeThroughARequest = [&] {
            CatchTerminationSignals();
            endLooks = 0;
            SDL_Surface* whole = LoadPicture(slow.c_str(), kLargestSide, false);
            const int wholeLooks = endLooks;
            if (whole == nullptr || wholeLooks < 16) _exit(3);
            SDL_FreeSurface(whole);
            endLooks = 0;
            requestAt = wholeLooks / 8 * eighths;
            realSignal = true;
            SDL_Surface* cut = LoadPicture(slow.c_str(), kLargestSide, false);
            const int afterRequest = endLooks - requestAt;
            SDL_Surface* after = LoadPicture(small.c_str(), kLargestSide, false);
            std::fprintf(stderr, "cut %d looks at the request after it; a whole load makes %d\n", afterRequest,
                         wholeLooks);
            std::fflush(stderr);
            _exit(cut == nullptr && after == nullptr && afterRequest <= 1 ? 0 : 2);
        };
        EXPECT_EXIT(decodeThroughARequest(), testing::ExitedWithCode(0),
                    slow + " : not read, the game was asked to end\n" + small +
                        " : not read, the game was asked to end\ncut ");
    }
}

// The engine's decode of a PNG is stopped as its rows are rebuilt, on every
// road through them (each depth and colour type, interlaced or not, with a
// key or without): a whole decode looks at the end request at least once
// every 64 rows of the image data, and one asked to end at a look halfway
// through them, or at the last, ends there, with its line, and looks no
// more but for the line's own look.
TEST(PictureLoad, APngDecodeEndsAtTheLookWhereTheEndIsAskedWhileItsRowsAreRebuilt) {
    for (const rebuildpngs::Kind& kind : rebuildpngs::EveryRebuild()) {
        SCOPED_TRACE(kind.what);
        const rebuildpngs::Png png = rebuildpngs::ZeroPng(33, 640, kind);
        ASSERT_LT(png.streamBytes, size_t(8) << 10);
        ASSERT_LT(png.rowBytes, size_t(1) << 20);
        std::string errors;
        endLooks = 0;
        SDL_Surface* whole = DecodeBytes(png.file, "kind.png", false, &errors);
        ASSERT_NE(whole, nullptr) << errors;
        SDL_FreeSurface(whole);
        const int looks = endLooks;
        EXPECT_GE(looks, int(png.rows / 64) + 1) << png.rows << " rows";
        for (int due : {looks / 2 + 1, looks}) {
            SCOPED_TRACE(testing::Message() << "asked at look " << due);
            ForgetFileReports();
            const EndAskedAt request(due);
            EXPECT_EQ(DecodeBytes(png.file, "kind.png", false, &errors), nullptr);
            EXPECT_EQ(errors, "kind.png : not read, the game was asked to end\n");
            EXPECT_LE(endLooks, due + 1);
        }
    }
}

}  // namespace

extern "C" int __wrap__Z20TerminationRequestedv() {
    // The watchdog's thread looks too once the end is asked, at its own
    // pace: only the looks of the thread that decodes are the decoder's.
    if (gettid() != getpid()) return __real__Z20TerminationRequestedv();
    ++endLooks;
    if (budgetWatched && spentAtLook == 0 && StartWorkSpent()) {
        spentAtLook = endLooks;
        readsAtSpent = memoryReads;
    }
    if (endLooks == requestAt) {
        if (realSignal) {
            std::raise(SIGTERM);
        } else {
            answeredRequested = true;
        }
    }
    return answeredRequested ? 1 : __real__Z20TerminationRequestedv();
}

extern "C" SDL_RWops* __wrap_SDL_RWFromConstMem(const void* bytes, int size) {
    SDL_RWops* source = __real_SDL_RWFromConstMem(bytes, size);
    if (source) {
        constMemoryRead = source->read;
        source->read = CountedRead;
    }
    return source;
}
