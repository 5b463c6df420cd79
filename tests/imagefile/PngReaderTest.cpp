/*
 * Drives LoadPng and LoadPngFromMemory with PNG files made by libpng, by SavePng or chunk by
 * chunk, and checks the pixels, the record's fields and what was printed to stderr. Success is
 * told by the record: the tests hand in the sentinel from Untouched, and a read that fails must
 * leave it exactly so. ChunksOf takes a file apart and FileOf puts altered chunks together again;
 * LoadBytes writes the result to disk and passes it to Load, which captures the printed lines and
 * copies the pixels. The stop test shares two counters that have to be reset before a read. The
 * allocation test reads in a forked child, so that its address space limit does not touch the test
 * process.
 */
#include "FilesTesting.h"
#include "Oracles.h"
#include "OwnTempFolder.h"
#include "PngImage.h"
#include "PngWork.h"
#include "RebuildPngs.h"
#include "SlowPng.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// CTest runs the cases of a suite side by side: each case writes in a folder
// of its own.
std::string OutputFile(const std::string& name) { return (owntemp::TestFolder() / name).string(); }

// A record as a caller initialises it; failures must leave it like this.
PngImage Untouched() {
    // Static, so that its address is the same at each call: two records from Untouched compare
    // equal, and no allocated buffer can have this address.
    static unsigned char marker;
    // Negative sizes and flags are values no decoded picture has, so a single field written on a
    // failing path shows up in SameRecord.
    return PngImage{&marker, -7, -8, 1234, -9, -10};
}

// Compares the pixel pointer by address and does not follow it, so a record whose pixels were
// freed can still be passed in.
bool SameRecord(const PngImage& a, const PngImage& b) {
    return a.pixels == b.pixels && a.width == b.width && a.height == b.height && a.reserved == b.reserved &&
           a.hasAlpha == b.hasAlpha && a.grey == b.grey;
}

// What one read left behind. Look at the picture through pixels, the copy: after a successful read
// image.pixels still holds the address of a buffer that Load has freed.
struct Loaded {
    PngImage image;
    Bytes pixels;
    std::string errors;
};

// Reads one file into a sentinel record. A caller must check errors or SameRecord before it trusts
// pixels, which stay empty when the read failed.
Loaded Load(const std::string& file, PngAlphaMode mode) {
    Loaded loaded{Untouched(), {}, {}};
    // The capture has to be closed before anything is asserted, or gtest's own messages and a
    // later capture would mix with the reader's lines.
    testing::internal::CaptureStderr();
    LoadPng(file.c_str(), &loaded.image, mode);
    loaded.errors = testing::internal::GetCapturedStderr();
    // The record is the sign of success here. The guard also keeps a failed read from copying out
    // of, or freeing, the static marker.
    if (!SameRecord(loaded.image, Untouched())) {
        // A grey picture takes one byte a pixel and any other four, whatever the file's colour
        // type: 37 x 23 is 851 bytes grey and 3,404 otherwise.
        size_t size = size_t(loaded.image.width) * loaded.image.height * (loaded.image.grey ? 1 : 4);
        loaded.pixels.assign(loaded.image.pixels, loaded.image.pixels + size);
        std::free(loaded.image.pixels);
    }
    return loaded;
}

// Uses the same file name for each call within a test, so a later case overwrites the earlier one;
// tests that expect a line from several such files call ForgetFileReports in between.
Loaded LoadBytes(const Bytes& file, PngAlphaMode mode = kPngAlphaOpaque) {
    const std::string name = OutputFile("reader-case.png");
    WriteFile(name, file);
    return Load(name, mode);
}

// A chunk without its length and CRC: the length is that of data, so a test can replace data
// freely without keeping a second field in step.
struct Chunk {
    std::string type;
    Bytes data;
};

// Takes a well-formed PNG apart, for FileOf to rebuild. Lengths are used as they stand in the
// file, so it must be given whole files, not the damaged ones the tests make.
std::vector<Chunk> ChunksOf(const Bytes& png) {
    std::vector<Chunk> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        // PNG stores the length with its high byte first; it counts the data alone, not the type
        // or the CRC.
        size_t length =
            (size_t(png[at]) << 24) | (size_t(png[at + 1]) << 16) | (size_t(png[at + 2]) << 8) | png[at + 3];
        // The data starts 8 bytes into the chunk, behind four bytes of length and four of type.
        chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                          Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)});
        // Twelve bytes surround the data: length, type and CRC. With the first chunk at 8 and 13
        // bytes of IHDR data, the second chunk starts at 8 + 12 + 13 = 33, an offset the damaged
        // files below rely on.
        at += 12 + length;
    }
    return chunks;
}

// Writes the chunks in the order given and checks nothing about it, which lets a test leave out
// IHDR's place, the image data or IEND on purpose.
Bytes FileOf(const std::vector<Chunk>& chunks) {
    Bytes file = PngSignature();
    for (const Chunk& chunk : chunks) AppendChunk(file, chunk.type.c_str(), chunk.data);
    return file;
}

// A file made chunk by chunk around rows given unfiltered (filter byte 0).
Bytes SimplePng(uint32_t width, uint32_t height, int colourType, const Bytes& samples, const Bytes& palette = {}) {
    // Grey and palette files both have one byte a pixel at 8 bits a sample; in a palette file that
    // byte is an index.
    const size_t channels = colourType == 6 ? 4 : colourType == 2 ? 3 : 1;
    Bytes raw;
    for (uint32_t y = 0; y < height; ++y) {
        // Each row starts with its filter byte, and 0 means that the samples follow unchanged. The
        // inflated data is therefore height * (1 + width * channels) bytes.
        raw.push_back(0);
        raw.insert(raw.end(), samples.begin() + y * width * channels, samples.begin() + (y + 1) * width * channels);
    }
    std::vector<Chunk> chunks = {{"IHDR", HeaderData(width, height, 8, colourType)}};
    // The palette has to stand before the image data. A palette file made without one simply gets
    // no PLTE chunk.
    if (!palette.empty()) chunks.push_back({"PLTE", palette});
    chunks.push_back({"IDAT", ZlibCompress(raw)});
    chunks.push_back({"IEND", {}});
    return FileOf(chunks);
}

// Smooth colours with some noise, so that every filter type has work to do.
Bytes Samples(int width, int height, int channels, uint32_t seed) {
    // One noise byte for each sample, so noise and samples share the index i below.
    Bytes noise = RandomBytes(size_t(width) * height * channels, seed);
    Bytes samples(noise.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                size_t i = (size_t(y) * width + x) * channels + c;
                // The low four bits of noise add 0 to 15 to a slope that differs by channel. At x
                // = 2, y = 1, c = 2 the slope is 10 + 9 = 19, so the sample lies between 19 and
                // 34; larger sums wrap at 256.
                samples[i] = static_cast<unsigned char>(x * 5 + y * 3 * (c + 1) + (noise[i] & 15));
            }
    return samples;
}

// The RGBA pixels a reader in opaque mode should give for a file's samples. RGB and palette
// colours get alpha 255, and any other type is copied four bytes at a time, so grey samples must
// not be passed in.
Bytes Expand(const Bytes& samples, int colourType, const Bytes& palette) {
    Bytes rgba;
    for (size_t i = 0; i < samples.size();) {
        if (colourType == PNG_COLOR_TYPE_RGB) {
            rgba.insert(rgba.end(), {samples[i], samples[i + 1], samples[i + 2], 255});
            i += 3;
        } else if (colourType == PNG_COLOR_TYPE_PALETTE) {
            // A palette entry is three bytes: index 2 starts at byte 6. The index must lie within
            // the palette given.
            size_t entry = 3 * size_t(samples[i++]);
            rgba.insert(rgba.end(), {palette[entry], palette[entry + 1], palette[entry + 2], 255});
        } else {
            rgba.insert(rgba.end(), samples.begin() + i, samples.begin() + i + 4);
            i += 4;
        }
    }
    return rgba;
}

// The filter is one of libpng's PNG_FILTER_ masks, not the filter byte that ends up in the rows;
// name is for the trace.
struct FilterCase {
    int filter;
    const char* name;
};

// Compares the reader with libpng as the writer: the same samples must come back whichever filters
// libpng used and however the image data was split into chunks.
TEST(PngReader, ReadsWhatLibpngWritesInEveryColourTypeAndFilter) {
    const int width = 37, height = 23;
    const FilterCase filters[] = {{PNG_FILTER_NONE, "None"},   {PNG_FILTER_SUB, "Sub"},     {PNG_FILTER_UP, "Up"},
                                  {PNG_FILTER_AVG, "Average"}, {PNG_FILTER_PAETH, "Paeth"}, {PNG_ALL_FILTERS, "mixed"}};
    // A full 256 entries, since the palette case uses arbitrary sample bytes as indices and each
    // must name a colour.
    Bytes palette;
    for (int i = 0; i < 256; ++i)
        palette.insert(palette.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i),
                                       static_cast<unsigned char>(i * 7)});
    for (int colourType : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_PALETTE, PNG_COLOR_TYPE_RGBA}) {
        const int channels = colourType == PNG_COLOR_TYPE_RGBA ? 4 : colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
        const Bytes samples = Samples(width, height, channels, static_cast<uint32_t>(colourType + 1));
        for (const FilterCase& f : filters) {
            // Size 0 leaves the image data in one chunk; 61 bytes is small enough to cut it in
            // several, so that a row can straddle two chunks.
            for (size_t idatSize : {size_t(0), size_t(61)}) {
                SCOPED_TRACE("colour type " + std::to_string(colourType) + ", filter " + f.name +
                             (idatSize ? ", split IDAT" : ", one IDAT"));
                const std::string file = OutputFile("libpng-written.png");
                ASSERT_TRUE(LibpngWrite(file, width, height, colourType, samples, f.filter, idatSize, palette));
                size_t idats = 0;
                for (const Chunk& chunk : ChunksOf(ReadFile(file))) idats += chunk.type == "IDAT";
                // Proves that the split happened. Without it the split case could pass on a file
                // with a single IDAT and test nothing more than the other.
                EXPECT_EQ(idats > 1, idatSize != 0);

                Loaded loaded = Load(file, kPngAlphaOpaque);
                ASSERT_EQ(loaded.errors, "");
                EXPECT_EQ(loaded.image.width, width);
                EXPECT_EQ(loaded.image.height, height);
                // The reader has to leave this field as the caller set it, even when it fills in
                // the rest of the record.
                EXPECT_EQ(loaded.image.reserved, 1234);
                EXPECT_EQ(loaded.image.grey, colourType == PNG_COLOR_TYPE_GRAY);
                EXPECT_EQ(loaded.image.hasAlpha, colourType == PNG_COLOR_TYPE_RGBA);
                // Grey pixels stay at one byte each, so the samples themselves are the expected
                // result and Expand is not used.
                const Bytes expected =
                    colourType == PNG_COLOR_TYPE_GRAY ? samples : Expand(samples, colourType, palette);
                EXPECT_TRUE(loaded.pixels == expected);
            }
        }
    }
}

// libpng refuses a row whose filter type is past Paeth (4), which PNG does
// not define; so does the reader, in one line, rather than read it as one.
TEST(PngReader, RefusesFilterTypesAboveFourAsLibpngDoes) {
    const int width = 19, height = 11;
    const Bytes samples = Samples(width, height, 3, 40);
    const std::string file = OutputFile("paeth.png");
    ASSERT_TRUE(LibpngWrite(file, width, height, PNG_COLOR_TYPE_RGB, samples, PNG_FILTER_PAETH));
    std::vector<Chunk> chunks = ChunksOf(ReadFile(file));
    // Holds the inflated rows with their filter bytes. Each IDAT is inflated by itself, so the
    // whole stream must be in one chunk for this to work.
    Bytes rows;
    for (Chunk& chunk : chunks) {
        if (chunk.type == "IDAT") {
            ASSERT_TRUE(ZlibUncompress(chunk.data, rows));
        }
    }
    // From 5, the first value past Paeth, to 255, the largest a filter byte can hold.
    for (int type : {5, 25, 205, 255}) {
        SCOPED_TRACE(type);
        Bytes changed = rows;
        // A row is 1 + 3 * 19 = 58 bytes, so the seventh row's filter byte is at 6 * 58 = 348.
        // Finding Paeth's 4 there shows that the offset hits a filter byte and not a sample.
        ASSERT_EQ(changed[6 * (1 + 3 * width)], 4);
        changed[6 * (1 + 3 * width)] = static_cast<unsigned char>(type);
        // Compressing again keeps the stream and its checksum valid, so the filter byte is the one
        // thing left to refuse.
        for (Chunk& chunk : chunks)
            if (chunk.type == "IDAT") chunk.data = ZlibCompress(changed);
        // The file name is the same in each turn, and the line is wanted anew for each type.
        ForgetFileReports();
        Loaded loaded = LoadBytes(FileOf(chunks));
        EXPECT_TRUE(SameRecord(loaded.image, Untouched()));
        EXPECT_NE(loaded.errors.find("19x11 PNG with a row of a filter type PNG does not have\n"), std::string::npos)
            << loaded.errors;
    }
}

// One RGB pixel as stored in the file, and the four bytes it must become under the mode.
struct AlphaCase {
    PngAlphaMode mode;
    Bytes rgb;
    Bytes rgba;
};

TEST(PngReader, MakesTheAlphaOfRgbFilesByMode) {
    // The rows sit on both sides of each rule's edge. Dark-clear clears a pixel at 3,3,3 but not
    // at 4,3,3, and keeps its colour. The magenta key takes 253,2,253 but not red 252, green 3 or
    // blue 252, and wipes the colour to zero as well as the alpha.
    const AlphaCase cases[] = {
        {kPngAlphaOpaque, {10, 20, 30}, {10, 20, 30, 255}},
        {kPngAlphaDarkClear, {3, 3, 3}, {3, 3, 3, 0}},
        {kPngAlphaDarkClear, {4, 3, 3}, {4, 3, 3, 255}},
        {kPngAlphaBrightness, {255, 255, 255}, {255, 255, 255, 255}},
        {kPngAlphaBrightness, {0, 0, 0}, {0, 0, 0, 0}},
        {kPngAlphaBrightness, {128, 128, 128}, {128, 128, 128, 154}},
        {kPngAlphaBrightness, {60, 60, 60}, {60, 60, 60, 17}},
        {kPngAlphaHalf, {1, 2, 3}, {1, 2, 3, 128}},
        {kPngAlpha70, {1, 2, 3}, {1, 2, 3, 70}},
        {kPngAlpha150, {1, 2, 3}, {1, 2, 3, 150}},
        {kPngAlphaOpaqueToo, {0, 0, 0}, {0, 0, 0, 255}},
        {kPngAlphaMagentaKey, {254, 2, 253}, {0, 0, 0, 0}},
        {kPngAlphaMagentaKey, {252, 0, 255}, {252, 0, 255, 255}},
        {kPngAlphaMagentaKey, {255, 3, 255}, {255, 3, 255, 255}},
        {kPngAlphaMagentaKey, {253, 2, 253}, {0, 0, 0, 0}},
        {kPngAlphaMagentaKey, {255, 0, 252}, {255, 0, 252, 255}},
        {9, {7, 8, 9}, {7, 8, 9, 0}},  // modes without a rule leave alpha as allocated: cleared
    };
    for (const AlphaCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " pixel " + std::to_string(c.rgb[0]) + "," +
                     std::to_string(c.rgb[1]) + "," + std::to_string(c.rgb[2]));
        // The picture is 1 x 1, so the pixels of the result are exactly the four bytes to compare.
        Loaded loaded = LoadBytes(SimplePng(1, 1, 2, c.rgb), c.mode);
        ASSERT_EQ(loaded.errors, "");
        EXPECT_EQ(loaded.pixels, c.rgba);
        EXPECT_EQ(loaded.image.hasAlpha, 0) << "alpha made by a mode is not the file's alpha";
        EXPECT_EQ(loaded.image.grey, 0);
    }
}

// A mode's alpha rule is for RGB files. Here the other colour types are read under modes that
// would change an RGB pixel, with one mode that does change palette files: the one that returns
// indices.
TEST(PngReader, ModesLeaveGreyRgbaAndPaletteFilesAlone) {
    // Two entries, 0 and 1, so index 2 in the last case is the first one past the end.
    const Bytes palette = {250, 1, 250, 10, 20, 30};
    struct Case {
        const char* name;
        Bytes file;
        PngAlphaMode mode;
        Bytes pixels;
        int grey, hasAlpha;
    };
    // Raw indices are packed at the front of a buffer still sized for RGBA: three pixels make 12
    // bytes, the three indices and then nine zeros. As grey stays 0, Load copies all 12, and the
    // zeros are part of what is checked.
    const Case cases[] = {
        {"grey stays one byte a pixel", SimplePng(2, 1, 0, {0, 200}), kPngAlphaDarkClear, {0, 200}, 1, 0},
        {"grey ignores the colour key", SimplePng(2, 1, 0, {254, 2}), kPngAlphaMagentaKey, {254, 2}, 1, 0},
        {"RGBA keeps its alpha",
         SimplePng(2, 1, 6, {254, 2, 253, 77, 0, 0, 0, 9}),
         kPngAlphaMagentaKey,
         {254, 2, 253, 77, 0, 0, 0, 9},
         0,
         1},
        {"palette colours ignore the colour key",
         SimplePng(2, 1, 3, {0, 1}, palette),
         kPngAlphaMagentaKey,
         {250, 1, 250, 255, 10, 20, 30, 255},
         0,
         0},
        {"palette read as raw indices",
         SimplePng(3, 1, 3, {1, 0, 1}, palette),
         kPngAlphaPaletteIndices,
         {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         0,
         0},
        {"indices past the palette read black",
         SimplePng(2, 1, 3, {1, 2}, palette),
         kPngAlphaOpaque,
         {10, 20, 30, 255, 0, 0, 0, 255},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = LoadBytes(c.file, c.mode);
        ASSERT_EQ(loaded.errors, "");
        EXPECT_EQ(loaded.pixels, c.pixels);
        EXPECT_EQ(loaded.image.grey, c.grey);
        EXPECT_EQ(loaded.image.hasAlpha, c.hasAlpha);
    }
}

TEST(PngReader, ReadsFilesTheFixedLimitsOnceLost) {
    const Bytes rgb = Samples(5, 4, 3, 50);
    const Bytes expected = Expand(rgb, PNG_COLOR_TYPE_RGB, {});
    // The base for the variants below, which count on this order: index 1 is where a chunk lands
    // between the header and the image data.
    std::vector<Chunk> base = ChunksOf(SimplePng(5, 4, 2, rgb));  // IHDR, IDAT, IEND

    std::vector<Chunk> background = base;  // a chunk whose type ends in D before the image data
    background.insert(background.begin() + 1, {"bKGD", {0, 1, 0, 2, 0, 3}});

    std::vector<Chunk> bigAncillary = base;
    // A lower-case first letter marks a chunk as ancillary in PNG, so a reader that does not know
    // the type may skip it; here it must skip 3 MiB to reach the image data.
    bigAncillary.insert(bigAncillary.begin() + 1, {"prVt", Bytes(3 << 20, 0xAB)});

    std::vector<Chunk> split = base;  // image data in three chunks, an empty one between
    // Copied before the erase, which destroys the chunk that holds it.
    Bytes stream = split[1].data;
    // Leaves IHDR and IEND. The inserts at 1, 2 and 3 then give IHDR, five bytes of stream, an
    // empty IDAT, the rest and IEND. The cut at five falls inside the deflate data, past the
    // two-byte zlib header, so the parts can be read only as one stream.
    split.erase(split.begin() + 1);
    split.insert(split.begin() + 1, {"IDAT", Bytes(stream.begin(), stream.begin() + 5)});
    split.insert(split.begin() + 2, {"IDAT", {}});
    split.insert(split.begin() + 3, {"IDAT", Bytes(stream.begin() + 5, stream.end())});
    const Bytes splitFile = FileOf(split);
    const Bytes withoutEnd = FileOf(std::vector<Chunk>(base.begin(), base.end() - 1));

    struct Case {
        const char* name;
        Bytes file;
        Bytes pixels;
    };
    // One grey pixel a row, so these 6,000 bytes serve both as the file's samples and as the
    // expected pixels.
    const Bytes tall(6000, 0x5A);
    const Case cases[] = {
        {"a background-colour chunk before the image data", FileOf(background), expected},
        {"a 3 MiB ancillary chunk", FileOf(bigAncillary), expected},
        {"image data in three chunks, an empty one among them", splitFile, expected},
        {"no IEND after the image data", withoutEnd, expected},
        {"more than 5,556 rows", SimplePng(1, 6000, 0, tall), tall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = LoadBytes(c.file);
        ASSERT_EQ(loaded.errors, "");
        EXPECT_TRUE(loaded.pixels == c.pixels);
    }
}

struct BadCase {
    const char* name;
    Bytes file;
};

// Each case spoils one thing in a small file that is otherwise good, and the reader must answer
// with one line and an untouched record.
TEST(PngReader, LeavesTheRecordAloneWhenAFileCannotBeDecoded) {
    const Bytes rgb = Samples(6, 5, 3, 60);
    const Bytes good = SimplePng(6, 5, 2, rgb);
    const std::vector<Chunk> chunks = ChunksOf(good);
    // Replaces the header's data and leaves the image data made for 6 x 5 RGB, so the header is
    // what a case is about.
    auto withHeader = [&](Bytes header) {
        std::vector<Chunk> c = chunks;
        c[0].data = header;
        return FileOf(c);
    };
    auto without = [&](const char* type) {
        std::vector<Chunk> c;
        for (const Chunk& chunk : chunks)
            if (chunk.type != type) c.push_back(chunk);
        return FileOf(c);
    };
    auto withImageData = [&](Bytes data) {
        std::vector<Chunk> c = chunks;
        c[1].data = data;
        return FileOf(c);
    };
    Bytes badHeaderCrc = good;
    // The IHDR data ends at 8 + 4 + 4 + 13 = 29, where its CRC begins.
    badHeaderCrc[29] ^= 1;
    Bytes badSignature = good;
    badSignature[1] = 'Q';
    Bytes longChunk = good;
    // Byte 33 is the high byte of the second chunk's length, which becomes at least 0x7F000000,
    // close to 2 GiB. A reader must compare it with the bytes left before it moves on or
    // allocates.
    longChunk[33] = 0x7F;  // IDAT length far past the end of the file
    // The five rows as the stream holds them, 1 + 18 = 19 bytes each and 95 in all. The case that
    // ends early drops the last 19, so its stream is valid and ends one whole row short.
    Bytes rawRows;
    for (int y = 0; y < 5; ++y) {
        rawRows.push_back(0);
        rawRows.insert(rawRows.end(), rgb.begin() + y * 18, rgb.begin() + (y + 1) * 18);
    }
    Bytes badIdatCrc = good;
    // Image data starts at 33 + 8 = 41, so this index is the first byte of the chunk's CRC; the
    // data before it stays intact.
    badIdatCrc[41 + chunks[1].data.size()] ^= 0x40;

    // Some sizes are picked for where they fail. 0x7FFFFFFF squared is about 4.6e18 pixels, near
    // 1.8e19 bytes as RGBA. 8000 x 8000 RGBA needs 8000 * 32001 = 256,008,000 bytes of rows, from
    // a stream made for 95. The cut at byte 50 leaves nine bytes of image data.
    const BadCase cases[] = {
        {"an empty file", {}},
        {"a wrong signature", badSignature},
        {"a file that ends inside the header", Bytes(good.begin(), good.begin() + 20)},
        {"a first chunk that is not IHDR", FileOf({{"IDAT", chunks[1].data}, chunks[0], chunks[2]})},
        {"a bad IHDR CRC", badHeaderCrc},
        {"width 0", withHeader(HeaderData(0, 5, 8, 2))},
        {"height 0", withHeader(HeaderData(6, 0, 8, 2))},
        {"a width past PNG's limit", withHeader(HeaderData(0x80000000u, 5, 8, 2))},
        {"a size too large to hold", withHeader(HeaderData(0x7FFFFFFF, 0x7FFFFFFF, 8, 2))},
        {"16 bits a sample", withHeader(HeaderData(6, 5, 16, 2))},
        {"4 bits a sample", withHeader(HeaderData(6, 5, 4, 3))},
        {"grey with alpha (colour type 4)", withHeader(HeaderData(6, 5, 8, 4))},
        {"colour type 7", withHeader(HeaderData(6, 5, 8, 7))},
        {"interlaced", withHeader(HeaderData(6, 5, 8, 2, 1))},
        {"a chunk longer than the file", longChunk},
        {"no image data", without("IDAT")},
        {"only an IDAT with a bad CRC", badIdatCrc},
        {"a file cut inside the image data", Bytes(good.begin(), good.begin() + 50)},
        {"image data that is not deflate", withImageData({0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"image data that ends early", withImageData(ZlibCompress(Bytes(rawRows.begin(), rawRows.end() - 19)))},
        {"image data far too short for the size", withHeader(HeaderData(8000, 8000, 8, 6))},
        // libpng refuses a palette of more than 256 entries.
        {"a palette longer than 256 entries",
         SimplePng(1, 1, 3, {255},
                   [] {
                       // 900 bytes for 300 entries. The pixel's index, 255, would be valid in a
                       // palette of 256, so the length alone is at fault.
                       Bytes entries;
                       for (int i = 0; i < 300; ++i)
                           entries.insert(entries.end(), {static_cast<unsigned char>(i), 9, 9});
                       return entries;
                   }())},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetFileReports();  // each row is a run of its own, with its own lines
        Loaded loaded = LoadBytes(c.file);
        EXPECT_TRUE(SameRecord(loaded.image, Untouched()));
        // Has to stop the case here: for an empty string size() - 1 wraps to npos, which is also
        // what find returns, and the one-line check below would pass.
        ASSERT_FALSE(loaded.errors.empty());
        EXPECT_EQ(loaded.errors.rfind("(!) LoadPng(", 0), 0u) << loaded.errors;
        // The first line break is also the last character, so there is one line and it is
        // complete.
        EXPECT_EQ(loaded.errors.find('\n'), loaded.errors.size() - 1) << "one line: " << loaded.errors;
    }
}

// Image data of a 64x64 picture behind empty deflate blocks: a block
// header and an end code each, ten bits that add nothing. Four of them fill
// five bytes exactly, so the rows follow in one final stored block.
Bytes RowsBehindEmptyBlocks(const Bytes& raw, size_t emptyBlocks) {
    // Forty bits for four blocks, so whatever follows starts on a byte boundary and can be
    // appended as plain bytes.
    const unsigned char kFourEmptyFixedBlocks[5] = {0x02, 0x08, 0x20, 0x80, 0x00};
    Bytes data = {0x78, 0x01};
    // The 9 is the stored block's five-byte header and the four bytes of Adler-32.
    data.reserve(2 + emptyBlocks / 4 * 5 + raw.size() + 9);
    // Blocks are added in fours, so emptyBlocks should be a multiple of 4: 60 gives 15 groups and
    // 75 bytes, while 62 would give the same.
    for (size_t i = 0; i < emptyBlocks / 4; ++i)
        data.insert(data.end(), kFourEmptyFixedBlocks, kFourEmptyFixedBlocks + 5);
    const size_t length = raw.size();
    // A final stored block: its length in 16 bits, low byte first, then the complement. The 64 x
    // 64 rows are 64 * 193 = 12,352 bytes, 0x3040, stored as 40 30 BF CF. Rows of more than 65,535
    // bytes would not fit in one block.
    data.insert(data.end(), {0x01, static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                             static_cast<unsigned char>(~length), static_cast<unsigned char>(~length >> 8)});
    data.insert(data.end(), raw.begin(), raw.end());
    // The checksum is of the inflated bytes, and empty blocks inflate to none, so it is the same
    // for any number of them. The inner call returns Adler-32's starting value.
    const uLong adler = adler32(adler32(0, nullptr, 0), raw.data(), static_cast<uInt>(raw.size()));
    // High byte first, unlike the block length above.
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<unsigned char>(adler >> shift));
    return data;
}

// zlib image data flushed after every row, as a streaming encoder does:
// each flush ends in an empty stored block.
Bytes RowsFlushedEachRow(const Bytes& raw, size_t rowBytes, int flush) {
    z_stream z{};
    deflateInit(&z, 6);
    // Room for the whole stream at once: deflate is called a single time for each row, with no
    // loop to hand it more output space.
    Bytes data(raw.size() * 2 + 4096);
    z.next_out = data.data();
    z.avail_out = static_cast<uInt>(data.size());
    for (size_t at = 0; at < raw.size(); at += rowBytes) {
        z.next_in = const_cast<unsigned char*>(raw.data() + at);
        // A full row is offered each time, so raw must be a whole number of rows.
        z.avail_in = static_cast<uInt>(rowBytes);
        // The last row ends the stream and writes the checksum; the rows before it use the flush
        // being tested.
        deflate(&z, at + rowBytes < raw.size() ? flush : Z_FINISH);
    }
    data.resize(z.total_out);
    deflateEnd(&z);
    return data;
}

// The image data is a complete zlib stream, with header and checksum, that goes into a single
// IDAT.
struct BlockCountCase {
    const char* name;
    Bytes imageData;
};

// Empty blocks add nothing and the format allows any number of them: a
// menu picture behind thousands of them, or megabytes, is read (it was
// refused past a few dozen), at the cost of their bytes.
TEST(PngReader, ImageDataOfAnyNumberOfEmptyBlocksIsRead) {
    const int side = 64;
    const Bytes rgb = Samples(side, side, 3, 80);
    const size_t rowBytes = 1 + side * 3;
    Bytes raw;
    for (int y = 0; y < side; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + y * side * 3, rgb.begin() + (y + 1) * side * 3);
    }
    // The same rows lie behind each stream, so one expected picture serves them all. In the last
    // case 4,194,304 / 5 * 4 is 3,355,440 blocks, which come to 4,194,300 bytes before the first
    // pixel.
    const BlockCountCase cases[] = {
        {"the rows behind a flush's empty blocks", RowsBehindEmptyBlocks(raw, 4)},
        {"the rows behind 60 empty blocks", RowsBehindEmptyBlocks(raw, 60)},
        {"a zlib stream synced after every row", RowsFlushedEachRow(raw, rowBytes, Z_SYNC_FLUSH)},
        {"a zlib stream fully flushed after every row", RowsFlushedEachRow(raw, rowBytes, Z_FULL_FLUSH)},
        {"a zlib stream flushed in part after every row", RowsFlushedEachRow(raw, rowBytes, Z_PARTIAL_FLUSH)},
        {"the rows behind 2,000 empty blocks", RowsBehindEmptyBlocks(raw, 2000)},
        {"the rows behind 4 MB of empty blocks", RowsBehindEmptyBlocks(raw, (size_t(4) << 20) / 5 * 4)},
    };
    const char* const name = "data/gfx/menu/backdrop.png";
    for (const BlockCountCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = FileOf({{"IHDR", HeaderData(side, side, 8, 2)}, {"IDAT", c.imageData}, {"IEND", {}}});
        PngImage image = Untouched();
        ForgetFileReports();  // each row says its line anew
        testing::internal::CaptureStderr();
        LoadPngFromMemory(file.data(), file.size(), name, &image, kPngAlphaOpaque);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors, "");
        // Must stop the case on failure: the comparison below reads 16,384 bytes from
        // image.pixels, and in an unread record that points at a single static byte.
        ASSERT_FALSE(SameRecord(image, Untouched()));
        EXPECT_TRUE(Bytes(image.pixels, image.pixels + side * side * 4) == Expand(rgb, PNG_COLOR_TYPE_RGB, {}));
        // Load is not used here, so the buffer the reader allocated is released by the test.
        std::free(image.pixels);
    }
}

// A counted stop: says true at its stopAt-th ask.
int stopAsks = 0, stopAt = 0;
// Says true at one ask and false again after it, so a reader that went on would raise stopAsks
// past stopAt. With stopAt 0 it just counts, since the first ask already makes the count 1.
bool CountedStop() { return ++stopAsks == stopAt; }

// The menus' reader stops its decode as the rows are rebuilt, in every kind
// it reads, at least once every 64 rows, and at the ask where the stop comes
// due (halfway through the rows, at the last ask), leaving the record as it
// was, with no line: its caller says why.
TEST(PngReader, AStopDueWhileTheRowsAreRebuiltEndsTheReadAtThatAsk) {
    for (const rebuildpngs::Kind& kind : rebuildpngs::EveryRebuild()) {
        if (kind.depth != 8 || kind.interlaced) continue;  // the kinds it reads
        SCOPED_TRACE(kind.what);
        const rebuildpngs::Png png = rebuildpngs::ZeroPng(33, 640, kind);
        // Keeps the inflate from asking on its own account, so that the asks counted below belong
        // to the rows being rebuilt.
        ASSERT_LT(png.streamBytes, size_t(8) << 10);
        ASSERT_LT(png.rowBytes, size_t(1) << 20);
        const auto* bytes = reinterpret_cast<const unsigned char*>(png.file.data());
        PngImage image = Untouched();
        // The first read counts the asks without stopping, and that count places the stops for the
        // reads that follow.
        stopAsks = stopAt = 0;
        LoadPngFromMemory(bytes, png.file.size(), "backdrop.png", &image, kPngAlphaOpaque, CountedStop);
        ASSERT_FALSE(SameRecord(image, Untouched()));
        std::free(image.pixels);
        // Kept in a local, as the loop sets the counter back to zero.
        const int asks = stopAsks;
        EXPECT_GE(asks, int(png.rows / 64) + 1);
        // If a picture of 640 rows asks 640 / 64 + 1 = 11 times, the stops come due at asks 6 and
        // 11.
        for (int due : {asks / 2 + 1, asks}) {
            SCOPED_TRACE(testing::Message() << "due at ask " << due);
            // The record still describes the picture freed above, or the one from the turn before,
            // so the sentinel has to be put back.
            image = Untouched();
            stopAsks = 0;
            stopAt = due;
            testing::internal::CaptureStderr();
            LoadPngFromMemory(bytes, png.file.size(), "backdrop.png", &image, kPngAlphaOpaque, CountedStop);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            // Equal, not merely at least: once the stop has said true, the reader must not ask
            // again.
            EXPECT_EQ(stopAsks, due);
            EXPECT_TRUE(SameRecord(image, Untouched()));
        }
    }
}

TEST(PngReader, MissingFileReportsTheFailedOpen) {
    Loaded loaded = Load("missing-texture.png", kPngAlphaDarkClear);
    EXPECT_TRUE(SameRecord(loaded.image, Untouched()));
    // The whole output is the line of the failed open; LoadPng adds none of its own.
    EXPECT_EQ(loaded.errors, "(!) Tools::FileOpen(missing-texture.png, rb) failed!\n");
}

// The round trip is not exact: the file keeps fewer bits of colour than the record passed to
// SavePng, and not its alpha.
TEST(PngReader, ReadsBackWhatSavePngWrites) {
    const int width = 33, height = 9;
    Bytes rgba = RandomBytes(size_t(width) * height * 4, 70);
    PngImage image{rgba.data(), width, height, 0, 0, 0};
    const std::string file = OutputFile("round-trip.png");
    SavePng(file.c_str(), &image);
    Loaded loaded = Load(file, kPngAlphaOpaque);
    ASSERT_EQ(loaded.errors, "");
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // What the writer keeps: the top five bits of red and blue and the top six of green. A
        // white pixel, 255,255,255, comes back as 248,252,248.
        rgba[i] &= 0xF8, rgba[i + 1] &= 0xFC, rgba[i + 2] &= 0xF8;
        // The random alpha is lost in the file, and opaque mode fills in 255.
        rgba[i + 3] = 255;
    }
    EXPECT_TRUE(loaded.pixels == rgba);
}

// The kind and size of a file have to be checked before its bytes are read: /dev/zero has no end,
// and opening a pipe without a writer normally blocks, so a reader that skipped the check could
// hang here.
TEST(PngReader, ReadsOnlyRegularFilesUpToTheSizeCap) {
    const std::string folder = OutputFile("folder.png");
    mkdir(folder.c_str(), 0755);
    const std::string pipe = OutputFile("pipe.png");
    // A pipe left by an interrupted run would make mkfifo fail, as it does not replace an existing
    // path.
    std::remove(pipe.c_str());
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    // Sparse: past the cap without taking the disk space.
    const std::string huge = OutputFile("huge.png");
    {
        FILE* file = std::fopen(huge.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // 300 MiB in length, with no data written.
        ASSERT_EQ(ftruncate(fileno(file), off_t(300) << 20), 0);
        std::fclose(file);
    }
    struct PathCase {
        const char* name;
        std::string path;
        const char* line;
    };
    const PathCase cases[] = {
        {"a directory", folder, "not a regular file, not read"},
        {"an endless device", "/dev/zero", "not a regular file, not read"},
        {"a pipe nobody writes to", pipe, "not a regular file, not read"},
        {"a file past the cap", huge, "file too large, not read"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = Load(c.path, kPngAlphaDarkClear);
        EXPECT_TRUE(SameRecord(loaded.image, Untouched()));
        // The regular-file check's own line.
        EXPECT_EQ(loaded.errors, c.path + " : " + c.line + "\n");
    }
    std::remove(pipe.c_str());
    std::remove(huge.c_str());
    // A directory needs rmdir; it is empty, as the reader was not to write there.
    rmdir(folder.c_str());
}

// An 8192 x 8192 RGB file of one colour: 200 kB on disk, 192 MiB of rows,
// 256 MiB of pixels.
[[maybe_unused]] Bytes LargeRgbPng() {
    const uint32_t side = 8192;
    // The filter byte and 24,576 bytes of samples. One zeroed buffer serves for each row: filter 0
    // and black pixels.
    const size_t rowBytes = 1 + 3 * size_t(side);
    const Bytes row(rowBytes, 0);
    z_stream z{};
    deflateInit(&z, 1);
    Bytes stream(1 << 20);
    size_t produced = 0;
    // Runs one turn past the last row. In that turn, y == side, there is no input and deflate is
    // told to finish.
    for (uint32_t y = 0; y <= side; ++y) {
        z.next_in = const_cast<unsigned char*>(row.data());
        z.avail_in = y < side ? static_cast<uInt>(rowBytes) : 0;
        int result;
        // One call may not take a whole row or write out all that is pending, so it is repeated
        // until the input is used up and, in the last turn, until the stream has ended.
        do {
            // Growing may move the buffer, so next_out is worked out again from the count of bytes
            // produced and not carried over from the call before.
            if (stream.size() - produced < 65536) stream.resize(stream.size() * 2);
            z.next_out = stream.data() + produced;
            z.avail_out = static_cast<uInt>(stream.size() - produced);
            result = deflate(&z, y < side ? Z_NO_FLUSH : Z_FINISH);
            produced = stream.size() - z.avail_out;
        } while (z.avail_in > 0 || (y == side && result != Z_STREAM_END));
    }
    deflateEnd(&z);
    stream.resize(produced);
    Bytes file = PngSignature();
    AppendChunk(file, "IHDR", HeaderData(side, side, 8, 2));
    AppendChunk(file, "IDAT", stream);
    AppendChunk(file, "IEND", {});
    return file;
}

// Address space the process has mapped now, from /proc.
size_t MappedBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    // The first number in statm is the total mapped size, counted in pages.
    statm >> pages;
    return pages * size_t(sysconf(_SC_PAGESIZE));
}

// The child's end: an exception escaping the reader ends it through
// std::terminate (noexcept), never back into the test framework.
[[noreturn, maybe_unused]] void LoadInChild(const std::string& file, const std::string& errorsFile,
                                            size_t budget) noexcept {
    // The parent reads the lines from this file, as they cannot be captured across processes. Exit
    // code 10 fails the parent's check of the code, so a broken setup is not taken for a failed
    // read.
    if (!std::freopen(errorsFile.c_str(), "w", stderr)) _exit(10);
    rlimit limit{};
    // The limit counts what is mapped already, so the budget is added to the size measured here,
    // in the child. It then bounds what the reader may still map.
    limit.rlim_cur = limit.rlim_max = MappedBytes() + budget;
    setrlimit(RLIMIT_AS, &limit);
    PngImage image = Untouched();
    LoadPng(file.c_str(), &image, kPngAlphaDarkClear);
    // Exit code 1 is a read that failed cleanly, 0 a good picture and 2 a changed record with
    // wrong contents. _exit leaves at once, without running the test framework's exit handlers in
    // the child.
    if (SameRecord(image, Untouched())) _exit(1);
    // The byte looked at is the red of the first row's last pixel, which is 0 in this black
    // picture.
    _exit(image.width == 8192 && image.height == 8192 && image.pixels[4 * 8191] == 0 ? 0 : 2);
}

TEST(PngReader, AnAllocationThatFailsLeavesTheRecordAlone) {
#if defined(__SANITIZE_ADDRESS__)
    // The helpers used by the body alone have no caller in this build, which is why they are
    // marked maybe_unused.
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#else
    const std::string file = OutputFile("large.png");
    WriteFile(file, LargeRgbPng());
    const std::string errorsFile = OutputFile("errors.txt");
    // Each budget above what the process maps runs out at another buffer:
    // the image data, the inflated rows, the decoded samples or the pixels;
    // the last two leave room for them all.
    const size_t budgets[] = {size_t(1) << 20, size_t(64) << 20, size_t(320) << 20, size_t(480) << 20,
                              size_t(2048) << 20};
    int failures = 0, successes = 0;
    for (size_t budget : budgets) {
        SCOPED_TRACE(budget >> 20);
        // A fresh child for each budget: a lowered hard limit cannot in general be raised again,
        // and the test process must keep its own memory.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // Does not return, so the lines below run in the parent alone.
        if (child == 0) LoadInChild(file, errorsFile, budget);
        int status = 0;
        // Waiting also makes sure the child has finished with errorsFile before it is read.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // An exception that escapes the reader ends the child by a signal, through std::terminate,
        // and is caught here.
        ASSERT_TRUE(WIFEXITED(status)) << "the reader ended the process (signal " << WTERMSIG(status) << ")";
        const int code = WEXITSTATUS(status);
        ASSERT_TRUE(code == 0 || code == 1) << "exit " << code;
        std::stringstream errors;
        errors << std::ifstream(errorsFile).rdbuf();
        if (code == 1) {
            ++failures;
            EXPECT_EQ(errors.str(), "(!) LoadPng(" + file + ") failed: 8192x8192 PNG too large for the memory left\n");
        } else {
            ++successes;
            EXPECT_EQ(errors.str(), "");
        }
    }
    // The rows and the pixels, 192 and 256 MiB, come to 448 MiB together: more than the budget of
    // 320 and less than that of 480, so the line between failing and succeeding falls between
    // those two.
    EXPECT_EQ(failures, 3) << "the small budgets run out";
    EXPECT_EQ(successes, 2) << "the largest budgets hold every buffer";
    std::remove(file.c_str());
    std::remove(errorsFile.c_str());
#endif
}

}  // namespace
