// Replays the fuzz targets' seed corpora, so that every test run covers them.
#include "Inflate.h"
#include "Oracles.h"
#include "PngImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Lists the regular files directly inside the target's corpus folder, without descending into
// subfolders. A folder that does not exist makes directory_iterator throw, which fails the test.
std::vector<std::filesystem::path> CorpusFiles(const char* target) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KESTRANE_FUZZ_CORPUS_DIR) + "/" + target))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // Directory iteration has no set order; sorting replays the seeds in the same order on each
    // run.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(CorpusReplay, PngReaderDecodesTheGoodSeedsAndRefusesTheBadOnes) {
    const auto files = CorpusFiles("loadpng");
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const Bytes bytes = ReadFile(file.string());
        static unsigned char marker;
        // The address of a static byte marks the picture as untouched: a refused seed must leave
        // pixels pointing at it, so even a null pointer counts as a change. The byte was never
        // allocated, so the free below has to skip it.
        PngImage image{&marker, -1, -1, 0, -1, -1};
        testing::internal::CaptureStderr();
        LoadPngFromMemory(bytes.data(), bytes.size(), file.c_str(), &image, kPngAlphaDarkClear);
        const std::string errors = testing::internal::GetCapturedStderr();
        const bool good = file.filename().string().rfind("ok-", 0) == 0;
        EXPECT_EQ(image.pixels != &marker, good) << errors;
        EXPECT_EQ(errors.empty(), good) << errors;
        if (image.pixels != &marker) std::free(image.pixels);
    }
}

TEST(CorpusReplay, InflateAgreesWithZlibOnEverySeed) {
    const auto files = CorpusFiles("inflate");
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const Bytes bytes = ReadFile(file.string());
        ASSERT_GE(bytes.size(), 2u);
        // A seed opens with its output limit, low byte first: 0x10 0x02 gives 16 + 512 = 528. The
        // deflate stream starts at the third byte.
        const unsigned int limit = bytes[0] | (unsigned(bytes[1]) << 8);
        const Bytes stream(bytes.begin() + 2, bytes.end());
        Bytes expected;
        const bool zlibReads = ZlibInflateRaw(stream, expected);

        std::unique_ptr<unsigned char[]> output(new unsigned char[limit]);
        InflateOutputLimit = limit;
        const unsigned int written = Inflate(stream.data(), static_cast<unsigned int>(stream.size()), output.get());
        // A seed zlib refuses (a stored length whose complement is wrong, an
        // incomplete code, a block without an end) is refused by ours too.
        if (!zlibReads) {
            EXPECT_EQ(InflateEarlyEnd, kInflateCorruptStream);
            continue;
        }
        // Inflate stops at the limit without an early end, so zlib's output is cut to match: 700
        // bytes under a limit of 528 are compared as 528.
        if (expected.size() > limit) expected.resize(limit);
        EXPECT_EQ(InflateEarlyEnd, 0);
        ASSERT_EQ(written, expected.size());
        EXPECT_TRUE(Bytes(output.get(), output.get() + written) == expected);
    }
}

}  // namespace
