// The game program with pictures whose image streams the format allows and
// no common encoder writes, every CRC right: the board's select1.png (the
// engine's road) in literals of 11 and 10 bits, a stream 1.4 times its
// rows, and the menus' button.png (their own road) behind 16 MB of empty
// stored, fixed and dynamic blocks (2.4 million of them). The first stopped the game at its start
// ("InitBoard : Erreur", status 1), the second was refused, after minutes
// of inflating in an older version. Both must be read without a line, and
// the game must start as it does without them.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "CraftedDeflate.h"
#include "GameTestSupport.h"
#include "PngImage.h"

namespace {

using crafted::Bytes;

// The picture's rows (filter 0) as LoadPng reads it, RGB or RGBA.
Bytes RowsOf(const char* file, int* side, int* colourType) {
    PngImage image{};
    LoadPng(file, &image, kPngAlphaOpaque);
    if (!image.pixels) return {};
    const int channels = image.hasAlpha ? 4 : 3;
    Bytes rows;
    for (int y = 0; y < image.height; ++y) {
        rows.push_back(0);
        for (int x = 0; x < image.width; ++x)
            rows.insert(rows.end(), image.pixels + (size_t(y) * image.width + x) * 4,
                        image.pixels + (size_t(y) * image.width + x) * 4 + channels);
    }
    *side = image.width;
    *colourType = image.hasAlpha ? 6 : 2;
    std::free(image.pixels);
    return rows;
}

std::string InLongLiterals(const char* file) {
    int side = 0, colourType = 0;
    const Bytes rows = RowsOf(file, &side, &colourType);
    BitPacker bits;
    const size_t half = rows.size() / 2;
    crafted::DynamicLiteralBlock(bits, false, crafted::LongLiteralLengths(11),
                                 Bytes(rows.begin(), rows.begin() + half));
    crafted::DynamicLiteralBlock(bits, true, crafted::LongLiteralLengths(10), Bytes(rows.begin() + half, rows.end()));
    return crafted::Png(unsigned(side), unsigned(side), colourType, crafted::Zlib(bits.Done(), rows));
}

std::string BehindEmptyBlocks(const char* file, size_t emptyBytes) {
    int side = 0, colourType = 0;
    const Bytes rows = RowsOf(file, &side, &colourType);
    // Eight empty blocks of each kind, stored, fixed (10 bits each) and
    // dynamic (90 bits each), end on a byte boundary: their bytes repeat.
    BitPacker unit;
    for (int kind = 0; kind < 3; ++kind) {
        for (int i = 0; i < 8; ++i) {
            if (kind == 0) crafted::EmptyStoredBlock(unit);
            if (kind == 1) crafted::EmptyFixedBlock(unit);
            if (kind == 2) crafted::EmptyDynamicBlock(unit);
        }
    }
    const Bytes blocks = unit.Done();
    Bytes raw;
    raw.reserve(emptyBytes + rows.size() + 64);
    while (raw.size() + blocks.size() <= emptyBytes) raw.insert(raw.end(), blocks.begin(), blocks.end());
    BitPacker bits;
    crafted::StoredBlocks(bits, rows);
    const Bytes stored = bits.Done();
    raw.insert(raw.end(), stored.begin(), stored.end());
    return crafted::Png(unsigned(side), unsigned(side), colourType, crafted::Zlib(raw, rows));
}

class LegalPictureStreams : public ProgramInFolder {};

TEST_F(LegalPictureStreams, PicturesInLongCodesOrBehindMillionsOfEmptyBlocksAreReadAndTheGameStarts) {
    const char* const board = "data/gfx/2d/select1.png";
    const char* const menu = "data/gfx/menu/button.png";
    const std::string longLiterals = InLongLiterals(board);
    ASSERT_GT(longLiterals.size(), 64u * 64 * 4 * 5 / 4) << "a stream past what an encoder makes of its rows";
    WriteText(board, longLiterals);
    WriteText(menu, BehindEmptyBlocks(menu, size_t(16) << 20));

    const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n", "errors.txt");
    // Those blocks took minutes: the case's own limit is well below.
    EXPECT_TRUE(WaitForLogLine(pid, "* Game : End Init")) << "the menus did not appear";
    kill(pid, SIGTERM);
    EXPECT_EQ(Finish(pid), 0) << "-1: blocked or killed";
    const std::string errors = ReadFile("errors.txt");
    std::printf("%s", errors.c_str());
    EXPECT_EQ(errors.find(board), std::string::npos) << errors;
    EXPECT_EQ(errors.find(menu), std::string::npos) << errors;
    EXPECT_EQ(ReadLines("game.log").back(), "- Free Game : end");
}

}  // namespace
