// PNGs are decoded by our own decoder, and every caller must see the
// surface SDL_image's reader (libpng) made of the same file: its bytes a
// pixel, masks, palette, colour key and pixels, for every colour type, bit
// depth and interlace PNG allows, every filter type, and the transparency
// chunk's forms. SDL_image itself is the oracle, on the same bytes.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Crc.h"
#include "Deflate.h"
#include "LibpngAsSdlImage.h"
#include "PngRows.h"
#include "SlowPng.h"
#include "SurfaceDifference.h"
#include "SurfaceRgba.h"
#include "TextureContainer.h"

namespace {

constexpr int kLargestSide = 16384;
struct Kind {
    int colourType, depth;
    bool interlaced;
    std::string transparency;  // the tRNS body, or none
};

int ChannelsOf(int colourType) { return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1; }

// The rows deflated by our own encoder, in a zlib stream with their Adler-32.
std::string ZlibStream(const std::vector<unsigned char>& rows) {
    unsigned char* deflated = DeflateDynamic(rows.data(), static_cast<unsigned int>(rows.size()));
    std::string stream("\x78\x01", 2);
    stream.append(reinterpret_cast<const char*>(deflated), DeflatedSize);
    std::free(deflated);
    slowpng::AppendBig32(&stream, Adler32(rows.data(), rows.size()));
    return stream;
}

// The body of an IHDR chunk; the CRC table made for the chunks that follow.
std::string HeaderOf(uint32_t width, uint32_t height, int depth, int colourType, bool interlaced) {
    MakeCrcTable();
    std::string header;
    slowpng::AppendBig32(&header, width);
    slowpng::AppendBig32(&header, height);
    header.append({char(depth), char(colourType), 0, 0, char(interlaced ? 1 : 0)});
    return header;
}

// A width x height PNG of the kind: random samples (palette indices within
// a palette of 2^depth entries), each row behind a random filter type.
std::string RandomPng(uint32_t width, uint32_t height, const Kind& kind, uint32_t seed) {
    std::mt19937 random(seed);
    const uint64_t bits = uint64_t(ChannelsOf(kind.colourType)) * uint64_t(kind.depth);
    std::vector<unsigned char> rows;
    for (uint64_t rowBytes : pngrows::RowBytes(width, height, bits, kind.interlaced)) {
        rows.push_back(static_cast<unsigned char>(random() % 5));
        for (uint64_t x = 0; x < rowBytes; ++x) rows.push_back(static_cast<unsigned char>(random()));
    }
    const std::string stream = ZlibStream(rows);

    const std::string header = HeaderOf(width, height, kind.depth, kind.colourType, kind.interlaced);
    std::string file("\x89PNG\r\n\x1a\n", 8);
    slowpng::AppendChunk(&file, "IHDR", header);
    if (kind.colourType == 3) {
        std::string palette;
        for (int i = 0; i < (1 << kind.depth) * 3; ++i) palette.push_back(static_cast<char>(random()));
        slowpng::AppendChunk(&file, "PLTE", palette);
    }
    if (!kind.transparency.empty()) slowpng::AppendChunk(&file, "tRNS", kind.transparency);
    for (size_t at = 0; at < stream.size(); at += 1000) slowpng::AppendChunk(&file, "IDAT", stream.substr(at, 1000));
    slowpng::AppendChunk(&file, "IEND", "");
    return file;
}

TEST(PngSurface, EveryKindOfPngGivesTheSurfaceSdlImageGave) {
    std::vector<Kind> kinds;
    for (bool interlaced : {false, true}) {
        for (int depth : {1, 2, 4, 8, 16}) kinds.push_back({0, depth, interlaced, ""});
        for (int depth : {1, 2, 4, 8}) kinds.push_back({3, depth, interlaced, ""});
        for (int depth : {8, 16}) {
            kinds.push_back({2, depth, interlaced, ""});
            kinds.push_back({4, depth, interlaced, ""});
            kinds.push_back({6, depth, interlaced, ""});
        }
    }
    // The transparency chunk: one palette entry clear and the others
    // opaque (a colour key), translucent entries (RGBA), an RGB key. Keys
    // of 16 bits and of grey pictures part from SDL_image on purpose (the
    // test of keys below holds them against libpng).
    kinds.push_back({3, 8, false, std::string("\xFF\xFF\x00\xFF", 4)});
    kinds.push_back({3, 4, false, std::string("\xFF\x80\x00", 3)});
    kinds.push_back({3, 2, true, std::string("\xFF\xFF\xFF\xFF", 4)});
    kinds.push_back({2, 8, false, std::string("\x00\x10\x00\x20\x00\x30", 6)});
    uint32_t seed = 1;
    for (const Kind& kind : kinds) {
        // A side of 4 makes rows of whole words at every pixel size, which
        // the surface takes over from the decoder rather than copies.
        for (uint32_t side : {1u, 4u, 7u, 33u}) {
            SCOPED_TRACE(testing::Message()
                         << "colour type " << kind.colourType << ", " << kind.depth << " bits"
                         << (kind.interlaced ? ", interlaced" : "") << (kind.transparency.empty() ? "" : ", tRNS")
                         << ", " << side << " x " << side + 2);
            const std::string file = RandomPng(side, side + 2, kind, seed++);
            SDL_RWops* source = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
            testing::internal::CaptureStderr();  // libpng's line about interlacing
            SDL_Surface* theirs = IMG_LoadPNG_RW(source);
            testing::internal::GetCapturedStderr();
            SDL_RWclose(source);
            ASSERT_NE(theirs, nullptr) << IMG_GetError();
            SDL_Surface* ours = DecodePicture(reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                                              "kind.png", kLargestSide, false);
            ASSERT_NE(ours, nullptr);
            EXPECT_EQ(SurfaceDifference(ours, theirs), "");
            SDL_FreeSurface(ours);
            SDL_FreeSurface(theirs);
        }
    }
}

// A width x height picture of colourType and depth, interlaced or not, its
// rows unfiltered, behind a tRNS of `key` (the grey, or R, G and B): of
// every four samples the first is the key's, the second shares the key's
// high byte (16 bits) or differs from it in its low bit, and the others
// are noise, so that every pixel of the first column in four matches.
std::string KeyedPng(uint32_t width, uint32_t height, int colourType, int depth, bool interlaced,
                     const std::vector<uint16_t>& key, uint32_t seed) {
    std::mt19937 random(seed);
    const int channels = ChannelsOf(colourType);
    const unsigned mask = depth == 16 ? 0xFFFF : (1u << depth) - 1;
    std::vector<unsigned char> rows;
    for (const pngrows::PassSize& pass : pngrows::Passes(width, height, interlaced)) {
        const uint32_t columns = pass.columns;
        const uint32_t passRows = pass.rows;
        for (uint32_t y = 0; y < passRows; ++y) {
            rows.push_back(0);
            unsigned bits = 0, count = 0;
            for (uint32_t x = 0; x < columns; ++x) {
                for (int c = 0; c < channels; ++c) {
                    const unsigned near = depth == 16 ? (key[c] & 0xFF00) | 0xFF : key[c] ^ 1;
                    const unsigned value = (x % 4 == 0 ? key[c] : x % 4 == 1 ? near : random()) & mask;
                    bits = bits << depth | value;
                    for (count += unsigned(depth); count >= 8; count -= 8) rows.push_back(uint8_t(bits >> (count - 8)));
                }
            }
            if (count) rows.push_back(uint8_t(bits << (8 - count)));
        }
    }
    const std::string stream = ZlibStream(rows);
    const std::string header = HeaderOf(width, height, depth, colourType, interlaced);
    std::string transparency;
    for (int c = 0; c < channels; ++c) transparency.append({char(key[c] >> 8), char(key[c] & 0xFF)});
    std::string file("\x89PNG\r\n\x1a\n", 8);
    slowpng::AppendChunk(&file, "IHDR", header);
    slowpng::AppendChunk(&file, "tRNS", transparency);
    slowpng::AppendChunk(&file, "IDAT", stream);
    slowpng::AppendChunk(&file, "IEND", "");
    return file;
}

// A key is compared with the samples on its own depth, as libpng's tRNS
// expansion compares it: a 16-bit key of 0x1234 leaves 0x12ff opaque (cut to
// 8 bits first, it turned every such pixel clear), and the key of a grey
// picture of 1, 2 or 4 bits is scaled as its samples are. libpng itself,
// its tRNS expanded to alpha, is the oracle of what is clear and what shows.
TEST(PngSurface, AKeyMatchesOnlyTheSamplesOfItsValueOnItsOwnDepth) {
    const struct {
        int colourType, depth;
        std::vector<uint16_t> key;
    } kinds[] = {
        {0, 1, {1}},
        {0, 2, {2}},
        {0, 4, {9}},
        {0, 8, {0x80}},
        {0, 16, {0x1234}},
        {2, 8, {1, 2, 3}},
        {2, 16, {0x1234, 0x5678, 0x9ABC}},
    };
    uint32_t seed = 1;
    for (const auto& kind : kinds) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(testing::Message() << "colour type " << kind.colourType << ", " << kind.depth << " bits"
                                            << (interlaced ? ", interlaced" : ""));
            const std::string file = KeyedPng(32, 32, kind.colourType, kind.depth, interlaced, kind.key, seed++);
            const libpngoracle::Reading libpng = libpngoracle::Read(file, libpngoracle::Transforms::Rgba);
            ASSERT_TRUE(libpng.read) << libpng.error;
            SDL_Surface* ours = DecodePicture(reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                                              "keyed.png", kLargestSide, false);
            ASSERT_NE(ours, nullptr);
            const std::vector<unsigned char> pixels = SurfaceRgba(ours);
            SDL_FreeSurface(ours);
            int clear = 0, libpngClear = 0;
            for (size_t i = 3; i < pixels.size(); i += 4) clear += pixels[i] == 0, libpngClear += libpng.rgba[i] == 0;
            EXPECT_EQ(clear, libpngClear);
            EXPECT_GE(clear, 32 * 32 / 4) << "every pixel of the first column in four";
            EXPECT_TRUE(pixels == libpng.rgba);
        }
    }
}

}  // namespace
