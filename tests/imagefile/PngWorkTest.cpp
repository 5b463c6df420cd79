// The bound on a PNG's image data comes from the bytes of its rows: checked
// against libpng's own pass macros and row size for every colour type and
// depth, both row orders and sizes around the Adam7 steps, since a bound
// below what a picture needs would refuse a good file. The chunk walk steps
// over what libpng refuses on its own, refuses a chunk it would buffer past
// the file's end, and stops at IEND. Pictures written by zlib at every
// level and strategy, flushed after each row, by libpng and by our own
// writer keep within the bound, and their streams end with their rows; a
// stream that inflates past its rows is told however few its bytes are.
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

std::string Big32(uint32_t value) { return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)}; }

std::string Chunk(const char* type, const std::string& data) {
    MakeCrcTable();
    return Big32(uint32_t(data.size())) + type + data +
           Big32(ChunkCrc(type, reinterpret_cast<const unsigned char*>(data.data()), int(data.size())));
}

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
        {"too much image data", kSignature + kHeader + idat, kPngImageDataPastBound},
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
    EXPECT_EQ(work.imageDataBound, PngImageDataBound(4, 1));
    EXPECT_EQ(PngImageDataBound(4, 1), 4u + 12 + kPngImageDataSlack);
    EXPECT_EQ(PngRowCount(9, 9, true), 2u + 2 + 1 + 3 + 2 + 5 + 4);
    EXPECT_EQ(PngRowCount(1, 9, true), 2u + 0 + 1 + 0 + 2 + 0 + 4) << "passes without columns have no rows";
}

// Rows of a width x height picture of channels bytes a pixel, each behind
// filter type `filter`: noise (or bright noise, bytes 144 to 255, which
// fixed codes give 9 bits each), or zeros.
enum class Fill { Noise, BrightNoise, Zeros };

Bytes Rows(int width, int height, int channels, int filter, Fill fill, uint32_t seed) {
    const size_t rowBytes = size_t(width) * channels;
    const Bytes noise = RandomBytes(rowBytes * height, seed);
    Bytes rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back(static_cast<unsigned char>(filter));
        for (size_t x = 0; x < rowBytes; ++x) {
            const unsigned char byte = noise[size_t(y) * rowBytes + x];
            rows.push_back(fill == Fill::Zeros   ? 0
                           : fill == Fill::Noise ? byte
                                                 : static_cast<unsigned char>(144 + byte % 112));
        }
    }
    return rows;
}

// A zlib stream of the rows at level and strategy, with a sync flush after
// each row when asked (as libpng's png_set_flush(1) does) and the window
// and memory of the least zlib takes when asked.
Bytes ZlibRows(const Bytes& rows, size_t rowBytes, int level, int strategy, bool flushEachRow, bool smallest) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, smallest ? 9 : 15, smallest ? 1 : 8, strategy);
    Bytes out(deflateBound(&z, rows.size()) + rows.size() / rowBytes * 16 + 64);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const size_t step = flushEachRow ? rowBytes : rows.size();
    for (size_t at = 0; at < rows.size(); at += step) {
        z.next_in = const_cast<unsigned char*>(rows.data() + at);
        z.avail_in = static_cast<uInt>(std::min(step, rows.size() - at));
        deflate(&z, at + step >= rows.size() ? Z_FINISH : Z_SYNC_FLUSH);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A PNG of the header and zlib stream given, its image data in chunks of
// chunkBytes.
std::string PngOf(uint32_t width, uint32_t height, int colourType, const Bytes& stream, size_t chunkBytes = 8192) {
    std::string file =
        kSignature + Chunk("IHDR", Big32(width) + Big32(height) + std::string{8, char(colourType), 0, 0, 0});
    for (size_t at = 0; at < stream.size(); at += chunkBytes)
        file += Chunk("IDAT",
                      AsText(Bytes(stream.begin() + at, stream.begin() + std::min(stream.size(), at + chunkBytes))));
    return file + Chunk("IEND", "");
}

PngWorkFault Stream(const std::string& file) {
    return MeasurePngStream(reinterpret_cast<const unsigned char*>(file.data()), file.size(), nullptr);
}

TEST(PngWork, PicturesFromZlibAtEveryLevelAndStrategyFitTheirBound) {
    const struct {
        int width, height, colourType, channels;
    } sizes[] = {{1, 1, 0, 1}, {1, 300, 0, 1}, {64, 64, 6, 4}, {300, 7, 2, 3}};
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    double widest = 0;
    for (const auto& size : sizes) {
        for (Fill fill : {Fill::Noise, Fill::BrightNoise, Fill::Zeros}) {
            const Bytes rows = Rows(size.width, size.height, size.channels, 1, fill, 7);
            const size_t rowBytes = rows.size() / size.height;
            for (int level = 0; level <= 9; ++level) {
                for (int strategy : strategies) {
                    for (bool flushEachRow : {false, true}) {
                        for (bool smallest : {false, true}) {
                            const Bytes stream = ZlibRows(rows, rowBytes, level, strategy, flushEachRow, smallest);
                            const std::string file = PngOf(size.width, size.height, size.colourType, stream);
                            PngWork work;
                            SCOPED_TRACE(testing::Message()
                                         << size.width << "x" << size.height << " level " << level << " strategy "
                                         << strategy << (flushEachRow ? " flushed" : "")
                                         << (smallest ? " smallest window" : ""));
                            ASSERT_EQ(Measure(file, &work), kPngWorkFits)
                                << work.imageDataBytes << " of " << work.imageDataBound;
                            ASSERT_EQ(Stream(file), kPngWorkFits);
                            widest = std::max(widest, double(work.imageDataBytes) / double(work.imageDataBound));
                        }
                    }
                }
            }
        }
    }
    std::printf("zlib's streams take at most %.0f%% of their bound\n", 100 * widest);
}

// Our own writer codes with fixed codes only: bright noise takes 9 bits a
// byte, the worst any of these encoders does.
TEST(PngWork, PicturesFromOurWriterAndLibpngFitTheirBound) {
    const std::string folder = owntemp::TestFolder().string();
    for (Fill fill : {Fill::Noise, Fill::BrightNoise, Fill::Zeros}) {
        const Bytes rows = Rows(200, 50, 3, 0, fill, 11);
        for (bool dynamic : {false, true}) {
            unsigned char* deflated = dynamic ? DeflateDynamic(rows.data(), unsigned(rows.size()))
                                              : Deflate(rows.data(), unsigned(rows.size()));
            Bytes stream = {0x78, 0x01};
            stream.insert(stream.end(), deflated, deflated + DeflatedSize);
            std::free(deflated);
            const uint32_t adler = Adler32(rows.data(), rows.size());
            for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<unsigned char>(adler >> shift));
            const std::string file = PngOf(200, 50, 2, stream);
            EXPECT_EQ(Measure(file, nullptr), kPngWorkFits) << (dynamic ? "dynamic" : "fixed");
            EXPECT_EQ(Stream(file), kPngWorkFits) << (dynamic ? "dynamic" : "fixed");
        }
        Bytes pixels(size_t(200) * 50 * 4);
        const Bytes noise = RandomBytes(pixels.size(), 5);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = fill == Fill::Zeros
                            ? 0
                            : static_cast<unsigned char>(fill == Fill::Noise ? noise[i] : 144 + noise[i] % 112);
        const std::string written = folder + "/written.png";
        PngImage image{pixels.data(), 200, 50, 0, 0, 0};
        ASSERT_EQ(SavePng(written.c_str(), &image), 1);
        ASSERT_TRUE(
            LibpngWrite(folder + "/libpng.png", 200, 50, PNG_COLOR_TYPE_RGB_ALPHA, pixels, PNG_ALL_FILTERS, 100));
        for (const std::string& name : {written, folder + "/libpng.png"}) {
            const std::string file = AsText(ReadFile(name));
            EXPECT_EQ(Measure(file, nullptr), kPngWorkFits) << name;
            EXPECT_EQ(Stream(file), kPngWorkFits) << name;
        }
    }
}

// libpng inflates a stream to its end, whatever the picture: the stream is
// inflated as far as the rows and the slack can need, and no further.
TEST(PngWork, AStreamThatInflatesPastItsRowsIsToldHoweverShort) {
    const Bytes rows = Rows(16, 16, 3, 0, Fill::Zeros, 1);
    const auto rowsAnd = [&](size_t extra, const Bytes& tail = {}) {
        Bytes data = rows;
        data.insert(data.end(), extra, 0);
        Bytes stream = ZlibCompress(data);
        stream.insert(stream.end(), tail.begin(), tail.end());
        return PngOf(16, 16, 2, stream, 100);
    };
    const Bytes noisy = ZlibCompress(Rows(16, 16, 3, 0, Fill::Noise, 2));
    // The rows in a stored block that is not the last, then a block of the
    // reserved type.
    Bytes storedThenReserved = {0x78,
                                0x01,
                                0x00,
                                uint8_t(rows.size()),
                                uint8_t(rows.size() >> 8),
                                uint8_t(~rows.size()),
                                uint8_t(~rows.size() >> 8)};
    storedThenReserved.insert(storedThenReserved.end(), rows.begin(), rows.end());
    storedThenReserved.push_back(0x07);
    const struct {
        const char* what;
        std::string file;
        PngWorkFault fault;
    } cases[] = {
        {"the rows exactly", rowsAnd(0), kPngWorkFits},
        {"the rows and the slack", rowsAnd(kPngStreamSlack), kPngWorkFits},
        {"a byte past the slack", rowsAnd(kPngStreamSlack + 1), kPngImageStreamPastRows},
        {"bytes after the stream's end, which libpng does not inflate", rowsAnd(0, Bytes(500, 0x55)), kPngWorkFits},
        {"a stream past the bound, which MeasurePngWork refuses first", slowpng::LongStreamPng(16, 16, 300000),
         kPngWorkFits},
        {"a stream of zeros inflating to megabytes within the bound", slowpng::LongStreamPng(64, 64, 14000, 1000),
         kPngImageStreamPastRows},
        {"a stream cut before its rows end", PngOf(16, 16, 2, Bytes(noisy.begin(), noisy.begin() + 400)),
         kPngImageDataDamaged},
        {"a block of the reserved type before the rows", PngOf(16, 16, 2, {0x78, 0x01, 0x07, 0, 0, 0, 0}),
         kPngImageDataDamaged},
        {"a stream damaged after its rows, which libpng reads", PngOf(16, 16, 2, storedThenReserved), kPngWorkFits},
        {"no image data", kSignature + kHeader + Chunk("IEND", ""), kPngWorkFits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Stream(c.file), c.fault);
    }
}

}  // namespace
