// Pictures reach SDL_image only once their declared size is bounded: a
// 142-byte 16000 x 1 PNG made the engine allocate its 16000 x 16000 square,
// a FIFO in a picture's place hung the game in open().
#include <SDL.h>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CraftedJpeg.h"
#include "SlowPng.h"
#include "JpegScans.h"
#include "PngImage.h"
#include "Process.h"
#include "SceneTestFiles.h"
#include "TextureContainer.h"

namespace {

constexpr int kLargestSide = 16384;  // what Mesa's software renderer offers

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

// A progressive JPEG repeating one 10-byte scan header 30,000 times kept
// libjpeg busy for a minute and more at the pixel budget; its scans are now
// counted before SDL_image sees it.
TEST(PictureLoad, AJpegOfMoreScansThanThoseOfAnyEncoderIsRefusedBeforeTheDecoder) {
    const struct {
        const char* what;
        std::string bytes;
        bool decoded;
    } cases[] = {
        {"a baseline JPEG", craftedjpeg::Baseline(64, 32), true},
        {"a progressive JPEG of ten scans", craftedjpeg::Progressive(64, 32, 9), true},
        {"a progressive JPEG at the limit", craftedjpeg::Progressive(64, 32, kMaxJpegScans - 1), true},
        {"a progressive JPEG past the limit", craftedjpeg::Progressive(64, 32, kMaxJpegScans), false},
        {"a progressive JPEG of 30000 scans at the pixel budget", craftedjpeg::Progressive(4096, 4096, 30000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        SDL_Surface* surface = DecodePicture(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(),
                                             "felt.png", kLargestSide, true);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(surface != nullptr, c.decoded);
        if (surface) {
            EXPECT_EQ(static_cast<const unsigned char*>(surface->pixels)[0], 128) << "mid-grey";
            SDL_FreeSurface(surface);
            EXPECT_EQ(errors, "");
        } else {
            EXPECT_NE(errors.find("felt.png : "), std::string::npos) << errors;
            EXPECT_NE(errors.find("x" + std::string(c.bytes.size() > 100000 ? "4096" : "32") + " JPEG of more than " +
                                  std::to_string(kMaxJpegScans) + " scans"),
                      std::string::npos)
                << errors;
        }
    }
}

// Once the game is asked to end (a real SIGTERM from another thread), a
// picture being decoded gets no more bytes: libpng stopped only after some
// 19 s on a PNG of compressed text chunks within every bound, now at its
// next chunk, and the picture is not read, with a line. A decode that
// starts after the request runs as usual. Run in a child, since the request
// also starts the process's watchdog.
TEST(PictureLoadDeathTest, ADecodeUnderWayAtATerminationRequestEndsAtTheDecodersNextRead) {
    const std::string slow = "slow_" + std::to_string(getpid()) + ".png";
    const std::string small = "small_" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(WritePng(small, 8, 8));
    {
        std::FILE* file = std::fopen(slow.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::string bytes = slowpng::SlowPng(1000);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
    auto decodeThroughARequest = [&] {
        CatchTerminationSignals();
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(getpid(), SIGTERM);
        }).detach();
        const auto started = std::chrono::steady_clock::now();
        SDL_Surface* cut = LoadPicture(slow.c_str(), kLargestSide, false);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        SDL_Surface* after = LoadPicture(small.c_str(), kLargestSide, false);
        std::fprintf(stderr, "cut after %.1f s\n", seconds);
        std::fflush(stderr);
        _exit(cut == nullptr && after != nullptr && seconds < 1.5 ? 0 : 2);
    };
    EXPECT_EXIT(decodeThroughARequest(), testing::ExitedWithCode(0),
                slow + " : not read, the game was asked to end\ncut after");
    std::remove(slow.c_str());
    std::remove(small.c_str());
}

}  // namespace
