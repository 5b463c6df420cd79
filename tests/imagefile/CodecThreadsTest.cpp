// The codec on two threads at once, as the game runs it: the screenshot
// writer's thread saves PNG files while the main thread reads pictures that
// other tools saved with zlib's dynamic codes (menus rebuilt after a size
// change, right after a burst of screenshots). Every file written and every
// picture read must be what a lone run gives. The suite carries the label
// "threads": the ThreadSanitizer build runs it and must report nothing.
#include "Deflate.h"
#include "FilesTesting.h"
#include "Inflate.h"
#include "Oracles.h"
#include "OwnCodec.h"
#include "PngImage.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A picture with edges, gradients and noise: zlib gives it dynamic codes
// and matches at many distances.
Bytes Picture(int width, int height, int channels, uint32_t seed) {
    const Bytes noise = RandomBytes(size_t(width) * height * channels, seed);
    Bytes pixels(noise.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const size_t i = (size_t(y) * width + x) * channels + c;
                const int band = ((x / 7 + y / 5 + c) % 3) * 60;
                pixels[i] = static_cast<unsigned char>(band + x * (c + 1) + (noise[i] & 7));
            }
        }
    }
    return pixels;
}

Bytes PixelsOf(const PngImage& image) {
    const size_t bytes = size_t(image.width) * image.height * (image.grey ? 1 : 4);
    return image.pixels ? Bytes(image.pixels, image.pixels + bytes) : Bytes();
}

// What each side works on, and what a lone run of each gave.
struct Work {
    // The reader's side: PNG files libpng wrote, and raw zlib streams.
    std::vector<Bytes> pngFiles;
    std::vector<Bytes> lonePixels;
    std::vector<Bytes> zlibStreams;
    std::vector<Bytes> zlibInputs;
    // The writer's side: images SavePng writes, and inputs DeflateDynamic
    // compresses.
    std::vector<Bytes> rgbaImages;
    std::vector<Bytes> loneFiles;
    std::vector<Bytes> deflateInputs;
    std::vector<Bytes> loneStreams;
};

constexpr int kWidth = 96;
constexpr int kHeight = 64;

Bytes ReadBack(const Bytes& file) {
    PngImage image{};
    LoadPngFromMemory(file.data(), file.size(), "picture.png", &image, kPngAlphaOpaque);
    Bytes pixels = PixelsOf(image);
    std::free(image.pixels);
    return pixels;
}

Bytes Save(const std::string& name, const Bytes& rgba) {
    PngImage image{const_cast<unsigned char*>(rgba.data()), kWidth, kHeight, 0, 0, 0};
    if (SavePng(name.c_str(), &image) != 1) return {};
    return ReadFile(name);
}

Work MakeWork() {
    Work work;
    const int colourTypes[] = {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA};
    for (int i = 0; i < 4; ++i) {
        const int colourType = colourTypes[i % 2];
        const int channels = colourType == PNG_COLOR_TYPE_RGBA ? 4 : 3;
        const std::string name = "zlib" + std::to_string(i) + ".png";
        EXPECT_TRUE(LibpngWrite(name, kWidth, kHeight, colourType, Picture(kWidth, kHeight, channels, 10 + i),
                                i < 2 ? PNG_FILTER_PAETH : PNG_ALL_FILTERS));
        work.pngFiles.push_back(ReadFile(name));
        work.lonePixels.push_back(ReadBack(work.pngFiles.back()));
        EXPECT_FALSE(work.lonePixels.back().empty()) << name;

        const Bytes text = TextBytes(40000, 20 + i);
        work.zlibInputs.push_back(text);
        work.zlibStreams.push_back(ZlibDeflateRaw(text, 9));

        work.rgbaImages.push_back(Picture(kWidth, kHeight, 4, 30 + i));
        work.loneFiles.push_back(Save("lone" + std::to_string(i) + ".png", work.rgbaImages.back()));
        EXPECT_FALSE(work.loneFiles.back().empty());
        work.deflateInputs.push_back(TextBytes(30000, 40 + i));
        work.loneStreams.push_back(DeflateDynamicBytes(work.deflateInputs.back()));
    }
    // The pictures read must hold dynamic blocks, which build codes of their
    // own while the writer uses the fixed ones.
    for (const Bytes& stream : work.zlibStreams) {
        const CodedStream coded = ReadCodedStream(stream);
        EXPECT_TRUE(coded.ok && coded.blocks.front().type == 2);
    }
    return work;
}

TEST(CodecThreads, WritingAndReadingAtOnceGiveWhatLoneRunsGive) {
    const Work work = MakeWork();
    if (HasFatalFailure()) return;
    constexpr int kSaves = 24;
    constexpr int kLeastReads = 24;

    std::atomic<bool> writerDone{false};
    int filesDiffering = 0, streamsDiffering = 0, writerReadsDiffering = 0;
    std::thread writer([&] {
        for (int i = 0; i < kSaves; ++i) {
            const size_t n = i % work.rgbaImages.size();
            if (Save("shot" + std::to_string(i) + ".png", work.rgbaImages[n]) != work.loneFiles[n]) ++filesDiffering;
            if (DeflateDynamicBytes(work.deflateInputs[n]) != work.loneStreams[n]) ++streamsDiffering;
            // A picture read on this thread too: two reads at once share nothing either.
            if (ReadBack(work.pngFiles[n]) != work.lonePixels[n]) ++writerReadsDiffering;
        }
        writerDone = true;
    });
    int reads = 0, picturesDiffering = 0, inflatesDiffering = 0;
    while (!writerDone || reads < kLeastReads) {
        const size_t n = reads % work.pngFiles.size();
        if (ReadBack(work.pngFiles[n]) != work.lonePixels[n]) ++picturesDiffering;
        if (OurInflate(work.zlibStreams[n], work.zlibInputs[n].size()) != work.zlibInputs[n]) ++inflatesDiffering;
        ++reads;
    }
    writer.join();

    EXPECT_EQ(filesDiffering, 0) << "of " << kSaves << " PNG files written";
    EXPECT_EQ(streamsDiffering, 0) << "of " << kSaves << " streams deflated";
    EXPECT_EQ(writerReadsDiffering, 0) << "of " << kSaves << " pictures read beside the other reads";
    EXPECT_EQ(picturesDiffering, 0) << "of " << reads << " pictures read";
    EXPECT_EQ(inflatesDiffering, 0) << "of " << reads << " streams inflated";
    // Every file written reads back through libpng, an oracle of its own.
    for (int i = 0; i < kSaves; ++i) {
        RgbaImage decoded;
        EXPECT_TRUE(LibpngReadRgba("shot" + std::to_string(i) + ".png", decoded)) << i;
    }
}

// Two writers at once, as when the screenshot writer saves a file while the
// main thread saves one of its own: each thread deflates and writes PNG
// files of its own pictures, started together so that their calls overlap,
// and every stream and file must be what a lone run of it gave. A deflate
// whose match tables were shared between calls would find the other
// thread's positions in its own input.
TEST(CodecThreads, TwoWritersAtOnceGiveWhatLoneRunsGive) {
    const Work work = MakeWork();
    if (HasFatalFailure()) return;
    constexpr int kRounds = 24;
    struct Differing {
        int files = 0, streams = 0;
    };
    std::atomic<int> ready{0};
    auto write = [&](int side, Differing& differing) {
        ++ready;
        while (ready < 2) std::this_thread::yield();
        for (int i = 0; i < kRounds; ++i) {
            // Each side takes its own half of the inputs.
            const size_t n = (i % 2) * 2 + side;
            const std::string name = "side" + std::to_string(side) + "-" + std::to_string(i) + ".png";
            if (Save(name, work.rgbaImages[n]) != work.loneFiles[n]) ++differing.files;
            if (DeflateDynamicBytes(work.deflateInputs[n]) != work.loneStreams[n]) ++differing.streams;
        }
    };
    Differing first, second;
    std::thread other(write, 1, std::ref(second));
    write(0, first);
    other.join();
    for (const Differing* side : {&first, &second}) {
        EXPECT_EQ(side->files, 0) << "of " << kRounds << " PNG files written on one side";
        EXPECT_EQ(side->streams, 0) << "of " << kRounds << " streams deflated on one side";
    }
}

// Both threads report failures on the error stream at once: the writer an
// image it cannot hold and a file it cannot create, the reader a picture it
// cannot decode. Each line must come out whole, never with the other
// thread's words inside it. Every line names a file of its own, since the
// reporter says a line about one file once.
TEST(CodecThreads, ErrorLinesOfBothThreadsStayWhole) {
    const Bytes rgba = Picture(8, 8, 4, 50);
    const Bytes notPng = {'G', 'I', 'F', '8', '9', 'a'};
    constexpr int kLines = 1000;
    auto tooLargeLine = [](int i) { return "(!) SavePng(huge" + std::to_string(i) + ".png) failed: image too large"; };
    const std::string here = std::filesystem::current_path().string();
    auto writerLine = [&here](int i) {
        return "(!) Tools::FileOpen(" + here + "/missing-folder/shot" + std::to_string(i) +
               ".png, wb) failed: " + std::strerror(ENOENT);
    };
    auto readerLine = [](int i) { return "(!) LoadPng(broken" + std::to_string(i) + ".png) failed: not a PNG file"; };
    ForgetFileReports();
    testing::internal::CaptureStderr();
    std::thread writer([&] {
        for (int i = 0; i < kLines; ++i) {
            // Refused before it reads a pixel: the rows would pass 4 GB.
            PngImage huge{const_cast<unsigned char*>(rgba.data()), 70000, 70000, 0, 0, 0};
            SavePng(("huge" + std::to_string(i) + ".png").c_str(), &huge);
            if (i % 20 != 0) continue;
            PngImage image{const_cast<unsigned char*>(rgba.data()), 8, 8, 0, 0, 0};
            SavePng(("missing-folder/shot" + std::to_string(i) + ".png").c_str(), &image);
        }
    });
    for (int i = 0; i < kLines; ++i) {
        PngImage image{};
        LoadPngFromMemory(notPng.data(), notPng.size(), ("broken" + std::to_string(i) + ".png").c_str(), &image,
                          kPngAlphaOpaque);
    }
    writer.join();
    const std::string errors = testing::internal::GetCapturedStderr();
    std::set<std::string> expected;
    for (int i = 0; i < kLines; ++i) {
        expected.insert(tooLargeLine(i));
        expected.insert(readerLine(i));
        if (i % 20 == 0) expected.insert(writerLine(i));
    }
    std::set<std::string> seen;
    size_t start = 0;
    for (size_t end; (end = errors.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = errors.substr(start, end - start);
        EXPECT_TRUE(expected.count(line) == 1) << line;
        EXPECT_TRUE(seen.insert(line).second) << "said twice: " << line;
    }
    EXPECT_EQ(start, errors.size()) << "the last line ends";
    EXPECT_EQ(seen.size(), expected.size());
    ForgetFileReports();
}

}  // namespace
