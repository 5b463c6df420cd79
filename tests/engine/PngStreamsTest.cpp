// Image streams the format allows and no common encoder writes: literals
// coded in 10 to 15 bits (a stream up to almost twice its rows), and empty
// stored, fixed and dynamic blocks by the thousand wherever they stand.
// Both picture roads, the engine's (DecodePicture) and the menus'
// (LoadPngFromMemory), read each to its original pixels; zlib reads the
// same stream to the same rows. A 64 x 64 picture in 11-bit literals was
// refused as "more image data than its rows can need", a 1 x 1 one behind
// 68 empty fixed blocks as damaged.
#include <SDL.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CraftedDeflate.h"
#include "PngImage.h"
#include "TextureContainer.h"

namespace {

using crafted::Bytes;
constexpr int kLargestSide = 16384;

// Rows of a side x side RGB picture of random pixels, each behind filter 0.
Bytes RandomRows(unsigned int side, uint32_t seed, Bytes* pixels) {
    std::mt19937 random(seed);
    Bytes rows;
    for (unsigned int y = 0; y < side; ++y) {
        rows.push_back(0);
        for (unsigned int x = 0; x < side * 3; ++x) {
            const unsigned char byte = static_cast<unsigned char>(random());
            rows.push_back(byte);
            pixels->push_back(byte);
        }
    }
    return rows;
}

enum class Stream { LongLiterals, EmptyStored, EmptyFixed, EmptyDynamic, EmptyMixed };

// The raw stream of the rows: in literals of literalBits, or in stored
// blocks behind `empty` empty blocks of the kind (all three in turn for
// EmptyMixed), with as many between the rows' blocks.
Bytes RawStream(const Bytes& rows, Stream kind, int literalBits, int empty) {
    BitPacker bits;
    auto empties = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const int which = kind == Stream::EmptyMixed ? i % 3 : int(kind) - int(Stream::EmptyStored);
            if (which == 0) crafted::EmptyStoredBlock(bits);
            if (which == 1) crafted::EmptyFixedBlock(bits);
            if (which == 2) crafted::EmptyDynamicBlock(bits);
        }
    };
    if (kind == Stream::LongLiterals) {
        const size_t half = rows.size() / 2;
        crafted::DynamicLiteralBlock(bits, false, crafted::LongLiteralLengths(literalBits),
                                     Bytes(rows.begin(), rows.begin() + half));
        crafted::DynamicLiteralBlock(bits, true, crafted::LongLiteralLengths(literalBits - 1),
                                     Bytes(rows.begin() + half, rows.end()));
        return bits.Done();
    }
    empties(empty);
    const size_t half = rows.size() / 2;
    bits.Header(false, 0).ToByte().Bits(unsigned(half), 16).Bits(unsigned(~half & 0xFFFF), 16);
    for (size_t i = 0; i < half; ++i) bits.Bits(rows[i], 8);
    empties(empty);
    crafted::StoredBlocks(bits, Bytes(rows.begin() + half, rows.end()));
    return bits.Done();
}

struct StreamCase {
    const char* what;
    unsigned int side;
    Stream kind;
    int literalBits, empty;
};

TEST(PngStreams, EveryLegalStreamReadsToItsPixelsOnBothRoads) {
    const StreamCase cases[] = {
        {"64 x 64 in 11- and 10-bit literals", 64, Stream::LongLiterals, 11, 0},
        {"64 x 64 in 15- and 14-bit literals", 64, Stream::LongLiterals, 15, 0},
        {"1 x 1 behind 68 empty fixed blocks", 1, Stream::EmptyFixed, 0, 68},
        {"64 x 64 behind 400 bytes of empty fixed blocks", 64, Stream::EmptyFixed, 0, 320},
        {"64 x 64 behind 2,000 empty stored blocks", 64, Stream::EmptyStored, 0, 2000},
        {"64 x 64 behind 2,000 empty dynamic blocks", 64, Stream::EmptyDynamic, 0, 2000},
        {"16 x 16 behind 30,000 empty blocks of each kind", 16, Stream::EmptyMixed, 0, 90000},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes pixels;
        const Bytes rows = RandomRows(c.side, c.side, &pixels);
        const Bytes stream = crafted::Zlib(RawStream(rows, c.kind, c.literalBits, c.empty), rows);
        Bytes theirs(rows.size() + 1);
        uLongf length = theirs.size();
        ASSERT_EQ(uncompress(theirs.data(), &length, stream.data(), stream.size()), Z_OK);
        ASSERT_EQ(Bytes(theirs.begin(), theirs.begin() + length), rows) << "zlib reads the rows";
        const std::string file = crafted::Png(c.side, c.side, 2, stream);

        testing::internal::CaptureStderr();
        SDL_Surface* surface = DecodePicture(reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                                             "select1.png", kLargestSide, false);
        PngImage image{};
        LoadPngFromMemory(reinterpret_cast<const unsigned char*>(file.data()), file.size(), "button.png", &image,
                          kPngAlphaOpaque);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_NE(surface, nullptr);
        ASSERT_NE(image.pixels, nullptr);
        for (unsigned int y = 0; y < c.side; ++y) {
            const unsigned char* expected = pixels.data() + size_t(y) * c.side * 3;
            EXPECT_EQ(std::memcmp(static_cast<unsigned char*>(surface->pixels) + y * surface->pitch, expected,
                                  size_t(c.side) * 3),
                      0)
                << "the engine's row " << y;
            for (unsigned int x = 0; x < c.side; ++x)
                ASSERT_EQ(std::memcmp(image.pixels + (size_t(y) * c.side + x) * 4, expected + 3 * x, 3), 0)
                    << "the menus' pixel " << x << ", " << y;
        }
        SDL_FreeSurface(surface);
        std::free(image.pixels);
    }
}

}  // namespace
