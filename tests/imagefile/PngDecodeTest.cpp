// The decoder every picture road shares: every stream zlib, libpng and our
// own writer make for a picture is read to its rows; a stream past its rows
// or short of them is told.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BitPacker.h"
#include "CraftedDeflate.h"
#include "Crc.h"
#include "Deflate.h"
#include "Oracles.h"
#include "OwnTempFolder.h"
#include "PngDecode.h"
#include "PngImage.h"
#include "RebuildPngs.h"
#include "SlowPng.h"

namespace {

using slowpng::Big32;
using slowpng::Chunk;

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
const std::string kHeader = Chunk("IHDR", Big32(1) + Big32(1) + std::string("\x08\x02\x00\x00\x00", 5));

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

PngDecodeFault Decode(const std::string& file, Bytes* pixels = nullptr) {
    PngPixels png;
    const PngDecodeFault fault = DecodePng(reinterpret_cast<const unsigned char*>(file.data()), file.size(), &png);
    if (fault == kPngDecoded && pixels)
        pixels->assign(png.pixels, png.pixels + size_t(png.width) * png.height * size_t(png.channels));
    std::free(png.pixels);
    return fault;
}

// Every stream zlib writes for a picture, at every level and strategy, with
// a flush after each row or not, in the smallest window, is read.
TEST(PngDecode, PicturesFromZlibAtEveryLevelAndStrategyAreRead) {
    const struct {
        int width, height, colourType, channels;
    } sizes[] = {{1, 1, 0, 1}, {1, 300, 0, 1}, {64, 64, 6, 4}, {300, 7, 2, 3}};
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const auto& size : sizes) {
        for (Fill fill : {Fill::Noise, Fill::BrightNoise, Fill::Zeros}) {
            const Bytes rows = Rows(size.width, size.height, size.channels, 0, fill, 7);
            const size_t rowBytes = rows.size() / size.height;
            Bytes expected;
            for (size_t at = 0; at < rows.size(); at += rowBytes)
                expected.insert(expected.end(), rows.begin() + at + 1, rows.begin() + at + rowBytes);
            for (int level = 0; level <= 9; ++level) {
                for (int strategy : strategies) {
                    for (bool flushEachRow : {false, true}) {
                        for (bool smallest : {false, true}) {
                            const Bytes stream = ZlibRows(rows, rowBytes, level, strategy, flushEachRow, smallest);
                            const std::string file = PngOf(size.width, size.height, size.colourType, stream);
                            SCOPED_TRACE(testing::Message()
                                         << size.width << "x" << size.height << " level " << level << " strategy "
                                         << strategy << (flushEachRow ? " flushed" : "")
                                         << (smallest ? " smallest window" : ""));
                            Bytes pixels;
                            ASSERT_EQ(Decode(file, &pixels), kPngDecoded);
                            ASSERT_EQ(pixels, expected);
                        }
                    }
                }
            }
        }
    }
}

// Our own writer codes with fixed codes, or its own dynamic ones; libpng
// chooses the filters.
TEST(PngDecode, PicturesFromOurWriterAndLibpngAreRead) {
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
            EXPECT_EQ(Decode(file), kPngDecoded) << (dynamic ? "dynamic" : "fixed");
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
            EXPECT_EQ(Decode(file), kPngDecoded) << name;
        }
    }
}

// The stream is inflated as far as the rows and the symbol after, and given
// libpng's verdict: a stream that goes on past them is read however many
// its bytes are (libpng warns), and one that stops on damage or runs out
// before it ends, or ends before the rows, is told, even when the rows are
// whole.
TEST(PngDecode, AStreamPastItsRowsIsReadAndOneShortOfThemOrOfItsEndIsTold) {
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
    // reserved type; and the rows in such a block with nothing after it.
    Bytes storedRows = {0x78,
                        0x01,
                        0x00,
                        uint8_t(rows.size()),
                        uint8_t(rows.size() >> 8),
                        uint8_t(~rows.size()),
                        uint8_t(~rows.size() >> 8)};
    storedRows.insert(storedRows.end(), rows.begin(), rows.end());
    Bytes storedThenReserved = storedRows;
    storedThenReserved.push_back(0x07);
    // A byte past the rows, then the reserved block: libpng has left the
    // rows when it meets the damage, and warns of it.
    Bytes pastThenReserved = storedRows;
    pastThenReserved.insert(pastThenReserved.end(), {0x00, 0x01, 0x00, 0xFE, 0xFF, 0x00, 0x07});
    const struct {
        const char* what;
        std::string file;
        PngDecodeFault fault;
    } cases[] = {
        {"the rows exactly", rowsAnd(0), kPngDecoded},
        {"a byte past the rows", rowsAnd(1), kPngDecoded},
        {"bytes after the stream's end", rowsAnd(0, Bytes(500, 0x55)), kPngDecoded},
        {"300 KB of zeros past the rows", slowpng::LongStreamPng(16, 16, 300000), kPngDecoded},
        {"a stream of zeros inflating to megabytes", slowpng::LongStreamPng(64, 64, 14000, 1000), kPngDecoded},
        {"a stream cut before its rows end", PngOf(16, 16, 2, Bytes(noisy.begin(), noisy.begin() + 400)),
         kPngStreamDamaged},
        {"a block of the reserved type before the rows", PngOf(16, 16, 2, {0x78, 0x01, 0x07, 0, 0, 0, 0}),
         kPngStreamDamaged},
        {"a final block that ends before the rows", PngOf(16, 16, 2, ZlibCompress(Bytes(rows.begin(), rows.end() - 1))),
         kPngStreamEndsEarly},
        {"a stream damaged right after its rows", PngOf(16, 16, 2, storedThenReserved), kPngStreamDamaged},
        {"a stream cut right after its rows", PngOf(16, 16, 2, storedRows), kPngStreamDamaged},
        {"a stream damaged a byte past its rows", PngOf(16, 16, 2, pastThenReserved), kPngDecoded},
        {"no image data", kSignature + kHeader + Chunk("IEND", ""), kPngNoImageData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decode(c.file), c.fault);
    }
}

// Deflate gives at most 1,032 bytes a byte (a 258-byte match from two
// one-bit codes): a stream of fewer bytes than the rows can come from is
// refused before the rows are allocated, and one of just enough goes on to
// the inflate, which tells its own fault. A bound off by a factor either way
// moves the line between the two.
TEST(PngDecode, AStreamFarTooShortIsToldByItsBytesAtTheDeflateBound) {
    const uint32_t width = 1000, height = 1000;
    const uint64_t rowBytes = uint64_t(height) * (1 + width);
    const size_t enough = static_cast<size_t>((rowBytes + 1031) / 1032);
    for (const size_t deflateBytes : {enough - 1, enough}) {
        SCOPED_TRACE(deflateBytes);
        Bytes stream = {0x78, 0x01};
        stream.insert(stream.end(), deflateBytes, 0xFF);
        const std::string file = kSignature +
                                 Chunk("IHDR", Big32(width) + Big32(height) + std::string("\x08\x00\x00\x00\x00", 5)) +
                                 Chunk("IDAT", AsText(stream)) + Chunk("IEND", "");
        const PngDecodeFault fault = Decode(file);
        if (deflateBytes < enough)
            EXPECT_EQ(fault, kPngStreamTooShort);
        else
            EXPECT_EQ(fault, kPngStreamDamaged);
    }
}

// The zlib wrapper of the image data, judged as libpng judges it, on one
// picture whose matches reach a row (769 bytes) back: a header of another
// method, a window past 32 KB or smaller than the matches reach, wrong check
// bits or a preset dictionary, and an Adler-32 that is wrong or missing, are
// refused; what a header may vary within (a larger window than needed, the
// level bits) and bytes after the Adler-32 are read. libpng checks the
// Adler-32 only when it reaches it in the same read as the rows' last bytes
// (within the same 8 KB of the same chunk); otherwise it warns and reads the
// picture: that file, named below, is refused here all the same.
TEST(PngDecode, TheZlibHeaderAndAdler32GetLibpngsVerdict) {
    const Bytes row = Rows(256, 1, 3, 0, Fill::Noise, 9);
    Bytes rows;
    for (int y = 0; y < 16; ++y) rows.insert(rows.end(), row.begin(), row.end());
    const Bytes good = ZlibCompress(rows);
    // The header's first byte, then the second with its check bits set.
    const auto withHeader = [&](unsigned int first, unsigned int second) {
        Bytes stream = good;
        stream[0] = static_cast<unsigned char>(first);
        second &= 0xE0;
        stream[1] = static_cast<unsigned char>(second + (31 - (first << 8 | second) % 31) % 31);
        return stream;
    };
    const auto flipped = [&](size_t fromEnd) {
        Bytes stream = good;
        stream[stream.size() - fromEnd] ^= 0x10;
        return stream;
    };
    const auto cut = [&](size_t bytes) { return Bytes(good.begin(), good.end() - bytes); };
    Bytes trailing = good;
    trailing.insert(trailing.end(), {1, 2, 3});
    Bytes badCheckBits = good;
    badCheckBits[1] ^= 1;
    const Bytes badAdler = flipped(1);
    const struct {
        const char* what;
        std::string file;
        bool libpngReads;
        PngDecodeFault fault;
    } cases[] = {
        {"the stream as zlib writes it", PngOf(256, 16, 2, good), true, kPngDecoded},
        {"a 32 KB window", PngOf(256, 16, 2, withHeader(0x78, 0)), true, kPngDecoded},
        {"a 1 KB window, as far as the matches reach", PngOf(256, 16, 2, withHeader(0x28, 0)), true, kPngDecoded},
        {"a 512-byte window, nearer than a match", PngOf(256, 16, 2, withHeader(0x18, 0)), false, kPngStreamDamaged},
        {"a 256-byte window", PngOf(256, 16, 2, withHeader(0x08, 0)), false, kPngStreamDamaged},
        {"a 64 KB window", PngOf(256, 16, 2, withHeader(0x88, 0)), false, kPngZlibHeaderBad},
        {"the largest window bits", PngOf(256, 16, 2, withHeader(0xF8, 0)), false, kPngZlibHeaderBad},
        {"no method (0)", PngOf(256, 16, 2, withHeader(0x70, 0)), false, kPngZlibHeaderBad},
        {"method 7", PngOf(256, 16, 2, withHeader(0x77, 0)), false, kPngZlibHeaderBad},
        {"method 15", PngOf(256, 16, 2, withHeader(0x7F, 0)), false, kPngZlibHeaderBad},
        {"check bits one off", PngOf(256, 16, 2, badCheckBits), false, kPngZlibHeaderBad},
        {"a preset dictionary", PngOf(256, 16, 2, withHeader(0x78, 0x20)), false, kPngZlibHeaderBad},
        {"the fastest level's bits", PngOf(256, 16, 2, withHeader(0x78, 0x00)), true, kPngDecoded},
        {"the best level's bits", PngOf(256, 16, 2, withHeader(0x78, 0xC0)), true, kPngDecoded},
        {"an Adler-32 wrong in its last byte", PngOf(256, 16, 2, badAdler), false, kPngAdlerWrong},
        {"an Adler-32 wrong in its first byte", PngOf(256, 16, 2, flipped(4)), false, kPngAdlerWrong},
        {"no Adler-32", PngOf(256, 16, 2, cut(4)), false, kPngStreamEndsEarly},
        {"half an Adler-32", PngOf(256, 16, 2, cut(2)), false, kPngStreamEndsEarly},
        {"bytes after the Adler-32", PngOf(256, 16, 2, trailing), true, kPngDecoded},
        {"a wrong Adler-32 alone in the last chunk (libpng warns and reads)",
         PngOf(256, 16, 2, badAdler, badAdler.size() - 4), true, kPngAdlerWrong},
    };
    const std::string folder = owntemp::TestFolder().string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = folder + "/mutant.png";
        WriteFile(name, Bytes(c.file.begin(), c.file.end()));
        RgbaImage image;
        EXPECT_EQ(LibpngReadRgba(name, image), c.libpngReads);
        EXPECT_EQ(Decode(c.file), c.fault);
    }
}

// A counted stop: says true at its stopAt-th ask (never when 0).
int stopAsks = 0, stopAt = 0;
bool CountedStop() { return ++stopAsks == stopAt; }

// A 1x1 RGB picture's row behind count empty blocks of one type (0 stored, 1
// fixed, 2 dynamic), in a stored final block: all its work is in one row.
std::string OnePixelBehindEmptyBlocks(int type, size_t count) {
    BitPacker bits;
    for (int i = 0; i < 8; ++i) {  // eight blocks of each type end on a byte boundary
        if (type == 0) crafted::EmptyStoredBlock(bits);
        if (type == 1) crafted::EmptyFixedBlock(bits);
        if (type == 2) crafted::EmptyDynamicBlock(bits);
    }
    const Bytes unit = bits.Done();
    Bytes raw;
    raw.reserve(unit.size() * (count / 8) + 16);
    for (size_t i = 0; i < count / 8; ++i) raw.insert(raw.end(), unit.begin(), unit.end());
    const Bytes row = {0, 1, 2, 3};
    BitPacker tail;
    crafted::StoredBlocks(tail, row);
    const Bytes end = tail.Done();
    raw.insert(raw.end(), end.begin(), end.end());
    return crafted::Png(1, 1, 2, crafted::Zlib(raw, row));
}

// The stop is asked as the stream is inflated, not only between rows: each
// time the stream read passes a multiple of 8 KB, or the rows written a
// multiple of 1 MB. A picture whose work is all in one row (behind 80 MB of
// empty dynamic blocks, behind empty stored blocks, one long row in one
// block of 15-bit literals, or one row of 16 MB of zeros in long matches)
// asks it at least once for each 8 KB of its stream and each 1 MB of its
// row, but the last; a stop that says true at its third ask ends the decode
// there.
TEST(PngDecode, AsksItsStopAsTheStreamIsInflated) {
    const Bytes noise = RandomBytes(1000000, 31);
    Bytes row(1, 0);
    row.insert(row.end(), noise.begin(), noise.end());
    BitPacker longLiterals;
    crafted::DynamicLiteralBlock(longLiterals, true, crafted::LongLiteralLengths(15), row);
    const Bytes zeroRow(1 + (16 << 20), 0);
    const struct {
        const char* what;
        std::string file;
        size_t rowBytes;
    } cases[] = {
        {"1x1 behind 80 MB of empty dynamic blocks", OnePixelBehindEmptyBlocks(2, 7100000), 4},
        {"1x1 behind 8 MB of empty stored blocks", OnePixelBehindEmptyBlocks(0, 1600000), 4},
        {"1,000,000x1 in one block of 15-bit literals",
         crafted::Png(1000000, 1, 0, crafted::Zlib(longLiterals.Done(), row)), row.size()},
        {"4,194,304x1 RGBA of zeros in long matches",
         crafted::Png(4 << 20, 1, 6, crafted::Zlib(ZlibDeflateRaw(zeroRow, 9), zeroRow)), zeroRow.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.file.data());
        PngPixels png;
        stopAsks = stopAt = 0;
        ASSERT_EQ(DecodePng(bytes, c.file.size(), &png, CountedStop), kPngDecoded);
        std::free(png.pixels);
        // The file's signature and chunks but its image stream's: 57 bytes.
        EXPECT_GE(stopAsks, int((c.file.size() - 57) / (8 << 10)) - 1);
        EXPECT_GE(stopAsks, int(c.rowBytes / (1 << 20)) - 1);
        stopAsks = 0;
        stopAt = 3;
        EXPECT_EQ(DecodePng(bytes, c.file.size(), &png, CountedStop), kPngStopped);
        EXPECT_EQ(stopAsks, 3);
        EXPECT_EQ(png.pixels, nullptr);
    }
}

// The stop is asked as the rows are rebuilt, on every road through them
// (each depth and colour type, interlaced or not, with a key or without),
// at least once every 64 rows of the image data, and a stop that comes due
// there ends the decode at that ask: at most 64 rows are rebuilt after it.
// Each picture's stream (under 8 KB, of rows under 1 MB) is inflated
// without an ask, so that the asks are the rebuild's and the one before
// it; a stop due halfway through them, and one due at the last, ends the
// decode where it comes due.
TEST(PngDecode, AStopDueWhileTheRowsAreRebuiltEndsTheDecodeAtThatAsk) {
    for (const rebuildpngs::Kind& kind : rebuildpngs::EveryRebuild()) {
        SCOPED_TRACE(kind.what);
        const rebuildpngs::Png png = rebuildpngs::ZeroPng(33, 640, kind);
        ASSERT_LT(png.streamBytes, size_t(8) << 10);
        ASSERT_LT(png.rowBytes, size_t(1) << 20);
        const auto* bytes = reinterpret_cast<const unsigned char*>(png.file.data());
        PngPixels pixels;
        stopAsks = stopAt = 0;
        ASSERT_EQ(DecodePng(bytes, png.file.size(), &pixels, CountedStop), kPngDecoded);
        std::free(pixels.pixels);
        const int asks = stopAsks;
        EXPECT_GE(asks, int(png.rows / 64) + 1) << png.rows << " rows";
        for (int due : {asks / 2 + 1, asks}) {
            stopAsks = 0;
            stopAt = due;
            EXPECT_EQ(DecodePng(bytes, png.file.size(), &pixels, CountedStop), kPngStopped) << "due at ask " << due;
            EXPECT_EQ(stopAsks, due);
            EXPECT_EQ(pixels.pixels, nullptr);
        }
    }
}

}  // namespace
