// The bytes of a PNG's rows, checked against libpng's own pass macros and
// row size for every colour type and depth, both row orders and sizes
// around the Adam7 steps, since the decoder inflates exactly that many.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Crc.h"
#include "Deflate.h"
#include "Oracles.h"
#include "OwnTempFolder.h"
#include "PngImage.h"
#include "PngWork.h"
#include "SlowPng.h"

namespace {

// libpng's private row size: whole bytes a pixel from 8 bits up, else bits
// rounded up to a byte.
uint64_t RowSize(unsigned bits, uint64_t width) { return bits >= 8 ? width * (bits >> 3) : (width * bits + 7) >> 3; }

uint64_t LibpngRowBytes(uint32_t width, uint32_t height, int bitDepth, int channels, bool interlaced) {
    const unsigned bits = unsigned(bitDepth * channels);
    if (!interlaced) return uint64_t(height) * (1 + RowSize(bits, uint64_t(width)));
    uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const uint64_t columns = PNG_PASS_COLS(width, pass), rows = PNG_PASS_ROWS(height, pass);
        if (columns && rows) total += rows * (1 + RowSize(bits, columns));
    }
    return total;
}

TEST(PngWork, TheRowsOfEveryKindOfPictureTakeWhatLibpngReadsForThem) {
    const struct {
        int colourType, channels;
        std::initializer_list<int> depths;
    } kinds[] = {{0, 1, {1, 2, 4, 8, 16}}, {2, 3, {8, 16}}, {3, 1, {1, 2, 4, 8}}, {4, 2, {8, 16}}, {6, 4, {8, 16}}};
    for (const auto& kind : kinds) {
        for (int depth : kind.depths) {
            for (uint32_t width : {1u, 2u, 3u, 5u, 7u, 8u, 9u, 17u, 33u, 4096u}) {
                for (uint32_t height : {1u, 2u, 4u, 5u, 8u, 9u, 4096u}) {
                    for (bool interlaced : {false, true}) {
                        EXPECT_EQ(PngRowBytes(width, height, depth, kind.colourType, interlaced),
                                  LibpngRowBytes(width, height, depth, kind.channels, interlaced))
                            << width << "x" << height << " type " << kind.colourType << " depth " << depth
                            << (interlaced ? " interlaced" : "");
                    }
                }
            }
        }
    }
    EXPECT_EQ(PngRowBytes(4, 4, 16, 3, false), 0u) << "no 16-bit palette";
    EXPECT_EQ(PngRowBytes(4, 4, 8, 5, false), 0u) << "no colour type 5";
    EXPECT_EQ(PngRowBytes(4, 4, 3, 0, false), 0u) << "no 3-bit depth";
}

}  // namespace
