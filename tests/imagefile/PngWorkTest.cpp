// The bytes of a PNG's rows, checked against libpng's own pass macros and
// row size for every colour type and depth, both row orders and sizes
// around the Adam7 steps, since the decoder inflates exactly that many. The
// chunk walk steps over what libpng refuses on its own, refuses a chunk
// past the file's end before the image, counts compressed texts, and stops
// at IEND.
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

using slowpng::Big32;
using slowpng::Chunk;

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
const std::string kHeader = Chunk("IHDR", Big32(1) + Big32(1) + std::string("\x08\x02\x00\x00\x00", 5));

PngWorkFault Measure(const std::string& file, PngWork* work) {
    return MeasurePngWork(reinterpret_cast<const unsigned char*>(file.data()), file.size(), work);
}

TEST(PngWork, TheWalkStopsWhereLibpngStopsReading) {
    const std::string idat = Chunk("IDAT", std::string(2000, 'z'));  // past a 1x1 picture's 1028
    const std::string text = Chunk("zTXt", std::string("k\0\0x", 4));
    std::string texts;
    for (int i = 0; i <= kMaxPngCompressedTexts; ++i) texts += text;
    const struct {
        const char* what;
        std::string file;
        PngWorkFault fault;
    } cases[] = {
        {"too many compressed texts", kSignature + kHeader + texts, kPngTooManyCompressedTexts},
        {"both after IEND", kSignature + kHeader + Chunk("IEND", "") + idat + texts, kPngWorkFits},
        {"a text chunk before the image longer than the rest of the file",
         kSignature + kHeader + Big32(100000) + "tEXt" + idat + texts, kPngChunkPastEnd},
        {"a compressed text of 700 MB in a file of a few bytes", kSignature + kHeader + Big32(700u << 20) + "zTXt",
         kPngChunkPastEnd},
        {"an image data chunk longer than the rest of the file", kSignature + kHeader + Big32(100000) + "IDAT" + texts,
         kPngWorkFits},
        {"a text chunk after the image data longer than the rest of the file",
         kSignature + kHeader + Chunk("IDAT", "ab") + Big32(100000) + "tEXt" + texts, kPngWorkFits},
        {"a header longer than the rest of the file", kSignature + Big32(100000) + "IHDR" + texts, kPngWorkFits},
        {"both after a length past 2^31 - 1", kSignature + kHeader + Big32(0x80000000u) + "tEXt" + idat + texts,
         kPngWorkFits},
        {"both without IHDR", kSignature + idat + texts, kPngWorkFits},
        {"both without the signature", kHeader + idat + texts, kPngWorkFits},
        {"both behind an IHDR of colour type 5",
         kSignature + Chunk("IHDR", Big32(1) + Big32(1) + std::string("\x08\x05\0\0\0", 5)) + idat + texts,
         kPngWorkFits},
        {"uncompressed iTXt, and one cut before its flag",
         kSignature + kHeader +
             [] {
                 std::string out;
                 for (int i = 0; i <= kMaxPngCompressedTexts; ++i) out += Chunk("iTXt", std::string("k\0\0\0\0\0t", 7));
                 return out + Chunk("iTXt", std::string("k\0", 2)) + Chunk("iTXt", std::string(100, 'k'));
             }(),
         kPngWorkFits},
        {"nothing", "", kPngWorkFits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PngWork work;
        EXPECT_EQ(Measure(c.file, &work), c.fault);
    }
    PngWork work;
    Measure(kSignature + kHeader + text + Chunk("IDAT", "ab") + text + Chunk("IDAT", "cde"), &work);
    EXPECT_EQ(work.compressedTexts, 2);
    EXPECT_EQ(work.imageDataBytes, 5u);
    EXPECT_EQ(PngRowCount(9, 9, true), 2u + 2 + 1 + 3 + 2 + 5 + 4);
    EXPECT_EQ(PngRowCount(1, 9, true), 2u + 0 + 1 + 0 + 2 + 0 + 4) << "passes without columns have no rows";
}

}  // namespace
