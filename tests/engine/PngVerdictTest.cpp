// A PNG is read on the engine's road exactly when libpng, called as
// SDL_image 1.2 called it, reads it, and then with libpng's pixels; on the
// menus' road, within its kinds (8-bit, not interlaced), with the same
// verdict. Held on a table of damaged files, one row a kind of damage, and
// on every mutant of a few small PNGs (bytes of each chunk field flipped,
// the file cut at each chunk), libpng itself the oracle.
#include <SDL.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "BitPacker.h"
#include "FilesTesting.h"
#include "LibpngAsSdlImage.h"
#include "PngImage.h"
#include "SlowPng.h"
#include "SurfaceRgba.h"
#include "TextureContainer.h"

namespace {

using slowpng::Big32;
using slowpng::Chunk;

constexpr int kLargestSide = 16384;
const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

uint32_t ReadBig32At(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

std::string Header(unsigned width, unsigned height, int depth, int colourType, int interlace = 0) {
    return Big32(width) + Big32(height) + std::string{char(depth), char(colourType), 0, 0, char(interlace)};
}

std::string Compress(const std::string& raw) {
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
    out.resize(size);
    return out;
}

// The rows of a width x height picture of bitsPerPixel (every Adam7 pass when
// interlaced), each behind the filter type its row number gives (0 to 4),
// of samples from seed; palette pictures get indices below `entries`.
std::string Rows(unsigned width, unsigned height, int bitsPerPixel, bool interlaced, uint32_t seed, int entries = 0) {
    static const unsigned kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const unsigned kWhole[4] = {0, 0, 1, 1};
    std::mt19937 random(seed);
    std::string rows;
    for (int p = 0; p < (interlaced ? 7 : 1); ++p) {
        const unsigned* pass = interlaced ? kPass[p] : kWhole;
        const unsigned columns = width > pass[0] ? (width - pass[0] + pass[2] - 1) / pass[2] : 0;
        const unsigned count = height > pass[1] ? (height - pass[1] + pass[3] - 1) / pass[3] : 0;
        if (!columns) continue;
        const size_t rowBytes = (size_t(columns) * bitsPerPixel + 7) / 8;
        for (unsigned y = 0; y < count; ++y) {
            rows.push_back(char(y % 5));
            for (size_t x = 0; x < rowBytes; ++x) {
                unsigned byte = random() & 0xFF;
                // Indices within the palette, so that every pixel has a colour.
                if (entries && bitsPerPixel == 4) byte = (byte >> 4) % entries << 4 | (byte & 15) % entries;
                rows.push_back(char(byte));
            }
        }
    }
    return rows;
}

std::string Idats(const std::string& stream, size_t pieces) {
    std::string out;
    const size_t step = (stream.size() + pieces - 1) / pieces;
    for (size_t at = 0; at < stream.size(); at += step) out += Chunk("IDAT", stream.substr(at, step));
    return out;
}

const std::string kIend = Chunk("IEND", "");

// The pieces of the seeds, so that the table can rearrange them.
struct Rgb {
    std::string header = Chunk("IHDR", Header(8, 8, 8, 2));
    std::string raw = Rows(8, 8, 24, false, 1);
    std::string stream = Compress(raw);
    std::string texts = Chunk("gAMA", Big32(45455)) + Chunk("tEXt", std::string("Title\0seed", 10)) +
                        Chunk("zTXt", std::string("Comment\0\0", 9) + Compress("a compressed comment"));
    std::string Png(const std::string& before, const std::string& data, const std::string& after = kIend) const {
        return kSignature + header + before + data + after;
    }
};

struct Palette {
    std::string header = Chunk("IHDR", Header(9, 7, 4, 3));
    std::string palette = Chunk("PLTE", [] {
        std::string entries;
        for (int i = 0; i < 12 * 3; ++i) entries.push_back(char(i * 7));
        return entries;
    }());
    std::string alphas = Chunk("tRNS", std::string("\xFF\x00\x80\xFF\x40", 5));
    std::string stream = Compress(Rows(9, 7, 4, false, 2, 12));
    std::string Png(const std::string& before, const std::string& data, const std::string& after = kIend) const {
        return kSignature + header + before + data + after;
    }
};

// Within the menus' kinds: a whole IHDR of an 8-bit picture, not interlaced,
// grey, RGB, palette or RGBA.
bool InTheMenusKinds(const std::string& file) {
    if (file.size() < 33 || file.compare(12, 4, "IHDR") != 0) return false;
    const int depth = file[24], colourType = file[25], interlace = file[28];
    return depth == 8 && interlace == 0 && (colourType == 0 || colourType == 2 || colourType == 3 || colourType == 6);
}

// How the two roads and libpng part on a file, or "" when they agree.
std::string Parting(const std::string& file) {
    const libpngoracle::Reading libpng = libpngoracle::Read(file, libpngoracle::Transforms::SdlImage);
    // Sizes past the engine's own bound are refused by it on purpose.
    if (file.size() >= 24 && (ReadBig32At(file, 16) > 4096 || ReadBig32At(file, 20) > 4096)) return "";
    ForgetFileReports();
    testing::internal::CaptureStderr();
    SDL_Surface* surface = DecodePicture(reinterpret_cast<const unsigned char*>(file.data()), file.size(), "mutant.png",
                                         kLargestSide, false);
    const std::string line = testing::internal::GetCapturedStderr();
    std::string parting;
    if (!!surface != libpng.read) {
        parting = libpng.read ? "read by libpng only (" + line + ")"
                              : "read by the engine only (libpng: " + libpng.error + ")";
    } else if (surface) {
        const libpngoracle::Reading pixels = libpngoracle::Read(file, libpngoracle::Transforms::Rgba);
        if (!pixels.read || SurfaceRgba(surface) != pixels.rgba) parting = "pixels other than libpng's";
    } else if (std::count(line.begin(), line.end(), '\n') != 1) {
        parting = "a refusal not in one line: " + line;
    }
    if (surface) SDL_FreeSurface(surface);
    if (!parting.empty() || !InTheMenusKinds(file)) return parting;
    static unsigned char marker;
    PngImage image{&marker, 0, 0, 0, 0, 0};
    testing::internal::CaptureStderr();
    LoadPngFromMemory(reinterpret_cast<const unsigned char*>(file.data()), file.size(), "mutant.png", &image,
                      kPngAlphaOpaque);
    testing::internal::GetCapturedStderr();
    const bool menusRead = image.pixels != &marker;
    if (menusRead) std::free(image.pixels);
    if (menusRead != libpng.read) return menusRead ? "read by the menus only" : "read by libpng, not the menus";
    return "";
}

// A 1x1 8-bit grey picture (its row: filter 0, then 0x80) whose one IDAT
// holds a zlib stream of the blocks `blocks` writes, then the Adler-32 of
// the row. libpng asks zlib for the row and no more:
// zlib reads on to the next symbol that would write, and tells a fault met
// before it, but not the reach of a match it has no room to copy.
std::string GreyPixelOf(const std::function<void(BitPacker&)>& blocks) {
    BitPacker bits;
    blocks(bits);
    const std::vector<unsigned char> deflate = bits.Done();
    std::string stream("\x78\x9c", 2);
    stream.append(deflate.begin(), deflate.end());
    stream += Big32(0x00820081u);  // the Adler-32 of 00 80
    return kSignature + Chunk("IHDR", Header(1, 1, 8, 0)) + Chunk("IDAT", stream) + kIend;
}

// A match of three bytes at distance 100, which reaches before the output
// of a 1x1 picture: fixed distance code 13 (97 to 128) and 3 extra bits.
BitPacker& FarMatch(BitPacker& bits) { return bits.Literal(257).Code(13, 5).Bits(3, 5); }

// A final fixed-code block of the row, then `after`.
std::string GreyPixelThen(const std::function<void(BitPacker&)>& after) {
    return GreyPixelOf([&](BitPacker& bits) {
        bits.Header(true, 1).Literal(0).Literal(0x80);
        after(bits);
    });
}

// A chunk as the file holds it, its CRC made wrong.
std::string WithBadCrc(std::string chunk) {
    chunk.back() = char(chunk.back() ^ 1);
    return chunk;
}

TEST(PngVerdict, EveryKindOfDamageGetsLibpngsVerdictOnBothRoads) {
    const Rgb rgb;
    const Palette pal;
    const auto filtered = [&](int type) {
        std::string raw = rgb.raw;
        raw[(8 * 3 + 1) * 5] = char(type);  // the sixth row's filter byte
        return rgb.Png("", Chunk("IDAT", Compress(raw)));
    };
    const std::string good = rgb.Png(rgb.texts, Idats(rgb.stream, 3));
    const std::string zText = Chunk("zTXt", std::string("k\0\0", 3) + Compress("text"));
    const std::string iText = Chunk("iTXt", std::string("k\0\1\0\0\0", 6) + Compress("text"));
    std::string nineZ, nineI;
    for (int i = 0; i < 9; ++i) nineZ += zText, nineI += iText;
    const std::string text = Chunk("tEXt", std::string("k\0v", 3));
    const std::string firstPart = rgb.stream.substr(0, 20), rest = rgb.stream.substr(20);
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"a good picture", good},
        {"a good palette picture", pal.Png(pal.palette + pal.alphas, Chunk("IDAT", pal.stream))},
        {"a wrong CRC on IHDR", kSignature + WithBadCrc(rgb.header) + Chunk("IDAT", rgb.stream) + kIend},
        {"a wrong CRC on PLTE", pal.Png(WithBadCrc(pal.palette), Chunk("IDAT", pal.stream))},
        {"a wrong CRC on an RGB picture's PLTE", rgb.Png(WithBadCrc(pal.palette), Chunk("IDAT", rgb.stream))},
        {"a wrong CRC on the only IDAT", rgb.Png("", WithBadCrc(Chunk("IDAT", rgb.stream)))},
        {"a wrong CRC on the first of two IDATs",
         rgb.Png("", WithBadCrc(Chunk("IDAT", firstPart)) + Chunk("IDAT", rest))},
        {"a wrong CRC on an empty IDAT after the stream",
         rgb.Png("", Chunk("IDAT", rgb.stream) + WithBadCrc(Chunk("IDAT", "")))},
        {"a wrong CRC on IEND", rgb.Png("", Chunk("IDAT", rgb.stream), WithBadCrc(kIend))},
        {"a wrong CRC on a text chunk", rgb.Png(WithBadCrc(text), Chunk("IDAT", rgb.stream))},
        {"a wrong CRC on tRNS", pal.Png(pal.palette + WithBadCrc(pal.alphas), Chunk("IDAT", pal.stream))},
        {"a second IHDR", rgb.Png(rgb.header, Chunk("IDAT", rgb.stream))},
        {"an IHDR after the image data", rgb.Png("", Chunk("IDAT", rgb.stream), rgb.header + kIend)},
        {"a second PLTE", pal.Png(pal.palette + pal.palette, Chunk("IDAT", pal.stream))},
        {"a second PLTE in an RGB picture", rgb.Png(pal.palette + pal.palette, Chunk("IDAT", rgb.stream))},
        {"a PLTE after the image data", pal.Png(pal.palette, Chunk("IDAT", pal.stream), pal.palette + kIend)},
        {"a palette of no entries", pal.Png(Chunk("PLTE", ""), Chunk("IDAT", pal.stream))},
        {"an RGB picture's palette of no entries", rgb.Png(Chunk("PLTE", ""), Chunk("IDAT", rgb.stream))},
        {"a palette of 4 bytes", pal.Png(Chunk("PLTE", "abcd"), Chunk("IDAT", pal.stream))},
        {"an RGB picture's palette of 4 bytes", rgb.Png(Chunk("PLTE", "abcd"), Chunk("IDAT", rgb.stream))},
        {"a grey picture's palette", kSignature + Chunk("IHDR", Header(8, 8, 8, 0)) + pal.palette +
                                         Chunk("IDAT", Compress(Rows(8, 8, 8, false, 3))) + kIend},
        {"a palette past what 4 bits index",
         pal.Png(Chunk("PLTE", std::string(20 * 3, 'p')), Chunk("IDAT", pal.stream))},
        {"a palette picture without PLTE", pal.Png("", Chunk("IDAT", pal.stream))},
        {"tRNS before PLTE", pal.Png(pal.alphas + pal.palette, Chunk("IDAT", pal.stream))},
        {"tRNS longer than the palette",
         pal.Png(pal.palette + Chunk("tRNS", std::string(13, '\x10')), Chunk("IDAT", pal.stream))},
        {"a second tRNS",
         pal.Png(pal.palette + pal.alphas + Chunk("tRNS", std::string(3, '\0')), Chunk("IDAT", pal.stream))},
        {"an RGB key of the wrong length then one of the right",
         rgb.Png(Chunk("tRNS", "abc") + Chunk("tRNS", Big32(0x00ff0000u) + std::string(2, '\0')),
                 Chunk("IDAT", rgb.stream))},
        {"filter type 5", filtered(5)},
        {"filter type 6", filtered(6)},
        {"filter type 128", filtered(128)},
        {"filter type 255", filtered(255)},
        {"image data split by a text chunk", rgb.Png("", Chunk("IDAT", firstPart) + text + Chunk("IDAT", rest))},
        {"a second run of image data after the whole stream",
         rgb.Png("", Chunk("IDAT", rgb.stream) + text + Chunk("IDAT", "xx"))},
        {"no IEND", rgb.Png("", Chunk("IDAT", rgb.stream), "")},
        {"no IEND and a text chunk cut short", rgb.Png("", Chunk("IDAT", rgb.stream), text.substr(0, 9))},
        {"a stream a byte past its rows", rgb.Png("", Chunk("IDAT", Compress(rgb.raw + '\0')))},
        {"a stream 3,000 bytes past its rows", rgb.Png("", Chunk("IDAT", Compress(rgb.raw + std::string(3000, 'r'))))},
        {"bytes after the stream's end", rgb.Png("", Chunk("IDAT", rgb.stream + "garbage"))},
        {"a stream that ends before the rows", rgb.Png("", Chunk("IDAT", Compress(rgb.raw.substr(1))))},
        {"nine zTXt", rgb.Png(nineZ, Chunk("IDAT", rgb.stream))},
        {"nine compressed iTXt", rgb.Png(nineI, Chunk("IDAT", rgb.stream))},
        {"a zTXt that is not a stream", rgb.Png(Chunk("zTXt", std::string("k\0\0junk", 7)), Chunk("IDAT", rgb.stream))},
        {"an unknown critical chunk", rgb.Png(Chunk("ABCD", "x"), Chunk("IDAT", rgb.stream))},
        {"an unknown critical chunk after the image data", rgb.Png("", Chunk("IDAT", rgb.stream), Chunk("ABCD", "x"))},
        {"an unknown ancillary chunk with a wrong CRC",
         rgb.Png(WithBadCrc(Chunk("abCD", "x")), Chunk("IDAT", rgb.stream))},
        {"a chunk type of a digit", rgb.Png(Chunk("ab1D", "x"), Chunk("IDAT", rgb.stream))},
        {"a chunk length past 2^31 - 1", rgb.Png(Big32(0x80000000u) + "tEXt", Chunk("IDAT", rgb.stream))},
        {"IEND before the image data", rgb.Png(kIend, Chunk("IDAT", rgb.stream))},
        {"a text chunk declaring 700 MB", rgb.Png(Big32(700u << 20) + "zTXt" + std::string(100, 'k'), "", "")},
        {"a cut inside a text chunk", good.substr(0, 33 + 20)},
        {"a cut inside the image data", good.substr(0, good.size() - 40)},
        {"a cut inside the last IDAT's CRC", good.substr(0, good.size() - 14)},
        {"a 16-bit grey picture's key", kSignature + Chunk("IHDR", Header(8, 8, 16, 0, 1)) +
                                            Chunk("tRNS", std::string("\x12\x34", 2)) +
                                            Chunk("IDAT", Compress(Rows(8, 8, 16, true, 4))) + kIend},
        {"a 2-bit grey picture's key", kSignature + Chunk("IHDR", Header(8, 8, 2, 0)) +
                                           Chunk("tRNS", std::string("\x00\x02", 2)) +
                                           Chunk("IDAT", Compress(Rows(8, 8, 2, false, 5))) + kIend},
        {"a far match first after the rows (78 9c 63 68 00 da 01 00)",
         kSignature + Chunk("IHDR", Header(1, 1, 8, 0)) +
             Chunk("IDAT", std::string("\x78\x9c\x63\x68\x00\xda\x01\x00\x00\x82\x00\x81", 12)) + kIend},
        {"a far match first after the rows, written here",
         GreyPixelThen([](BitPacker& b) { FarMatch(b).Literal(256); })},
        {"a far match after the rows, then the stream cut", GreyPixelThen([](BitPacker& b) { FarMatch(b); })},
        {"a far match across the rows' end",
         GreyPixelOf([](BitPacker& b) { FarMatch(b.Header(true, 1).Literal(0)).Literal(256); })},
        {"a far match two symbols after the rows",
         GreyPixelThen([](BitPacker& b) { FarMatch(b.Literal(7)).Literal(256); })},
        {"a far match after the rows and the end of their block", GreyPixelOf([](BitPacker& b) {
             b.Header(false, 1).Literal(0).Literal(0x80).Literal(256).Header(true, 1);
             FarMatch(b).Literal(256);
         })},
        {"a literal/length code no tree holds after the rows", GreyPixelThen([](BitPacker& b) { b.Literal(286); })},
        {"a distance code no tree holds after the rows",
         GreyPixelThen([](BitPacker& b) { b.Literal(257).Code(30, 5).Literal(256); })},
        {"the reserved block type after the rows",
         GreyPixelOf([](BitPacker& b) { b.Header(false, 1).Literal(0).Literal(0x80).Literal(256).Header(true, 3); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Parting(c.file), "");
    }
}

// The seeds of the mutants: an RGB picture with text chunks before its
// image data split over three IDATs, a palette picture with alphas, a
// 16-bit grey interlaced one with a key, an RGBA one with a compressed iTXt.
std::vector<std::string> Seeds() {
    const Rgb rgb;
    const Palette pal;
    return {
        rgb.Png(rgb.texts, Idats(rgb.stream, 3), Chunk("tEXt", std::string("After\0the image", 15)) + kIend),
        pal.Png(pal.palette + pal.alphas + Chunk("bKGD", std::string(1, '\x02')), Chunk("IDAT", pal.stream)),
        kSignature + Chunk("IHDR", Header(8, 8, 16, 0, 1)) + Chunk("tRNS", std::string("\x12\x34", 2)) +
            Chunk("pHYs", Big32(2835) + Big32(2835) + std::string(1, '\x01')) +
            Idats(Compress(Rows(8, 8, 16, true, 6)), 2) + kIend,
        kSignature + Chunk("IHDR", Header(5, 5, 8, 6)) +
            Chunk("iTXt", std::string("XML:com.adobe.xmp\0\1\0\0\0", 22) + Compress("<x:xmpmeta/>")) +
            Chunk("IDAT", Compress(Rows(5, 5, 32, false, 7))) + kIend,
    };
}

struct ChunkAt {
    size_t at;  // of its length field
    uint32_t length;
    std::string type;
};

std::vector<ChunkAt> ChunksOf(const std::string& file) {
    std::vector<ChunkAt> chunks;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = ReadBig32At(file, at);
        chunks.push_back({at, length, file.substr(at + 4, 4)});
        at += 12 + length;
    }
    return chunks;
}

// Where in the image stream a byte lies: the zlib header and the Adler-32
// are the inflater's to judge, not the chunk walk's.
bool InZlibHeaderOrCheck(const std::vector<ChunkAt>& chunks, size_t at) {
    size_t streamBytes = 0, offset = SIZE_MAX;
    for (const ChunkAt& chunk : chunks) {
        if (chunk.type != "IDAT") continue;
        if (at >= chunk.at + 8 && at < chunk.at + 8 + chunk.length) offset = streamBytes + (at - chunk.at - 8);
        streamBytes += chunk.length;
    }
    return offset != SIZE_MAX && (offset < 2 || offset + 4 >= streamBytes);
}

// Every chunk field of every seed flipped (each byte of its length, type and
// CRC, the first, middle and last bytes of its data) three ways, and the
// file cut inside and at the end of each chunk: each mutant gets libpng's
// verdict, and libpng's pixels where read.
TEST(PngVerdict, EveryMutantOfTheSeedsGetsLibpngsVerdict) {
    int mutants = 0;
    std::vector<std::string> partings;
    for (const std::string& seed : Seeds()) {
        ASSERT_EQ(Parting(seed), "");
        const std::vector<ChunkAt> chunks = ChunksOf(seed);
        for (const ChunkAt& chunk : chunks) {
            std::vector<size_t> places;
            for (size_t i = 0; i < 8; ++i) places.push_back(chunk.at + i);
            if (chunk.length) {
                for (size_t i :
                     {size_t(0), size_t(1), size_t(2), size_t(3), size_t(chunk.length / 2), size_t(chunk.length - 1)})
                    if (i < chunk.length) places.push_back(chunk.at + 8 + i);
            }
            for (size_t i = 0; i < 4; ++i) places.push_back(chunk.at + 8 + chunk.length + i);
            for (size_t place : places) {
                if (InZlibHeaderOrCheck(chunks, place)) continue;
                for (unsigned flip : {0x01u, 0x80u, 0xFFu}) {
                    std::string mutant = seed;
                    mutant[place] = char(uint8_t(mutant[place]) ^ flip);
                    ++mutants;
                    const std::string parting = Parting(mutant);
                    if (!parting.empty())
                        partings.push_back(chunk.type + " byte " + std::to_string(place - chunk.at) + " ^ " +
                                           std::to_string(flip) + ": " + parting);
                }
            }
            for (size_t cut : {chunk.at + 4, chunk.at + 8 + chunk.length / 2, chunk.at + 10 + chunk.length,
                               chunk.at + 12 + chunk.length}) {
                ++mutants;
                const std::string parting = Parting(seed.substr(0, cut));
                if (!parting.empty())
                    partings.push_back(chunk.type + " cut at " + std::to_string(cut) + ": " + parting);
            }
        }
    }
    EXPECT_GT(mutants, 500);
    for (const std::string& parting : partings) ADD_FAILURE() << parting;
}

}  // namespace
