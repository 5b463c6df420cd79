// The game program with a menu picture whose image data is megabytes of
// empty deflate blocks behind a 64x64 picture, every CRC right: the decoder
// went through each block and kept the menus from appearing for a minute
// (16 MB) or six (79 MB, inside the picture file cap). The picture must be
// refused with a line naming it, and the game must start as it does without.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "Crc.h"
#include "GameTestSupport.h"

namespace {

std::string BigEndian(unsigned int value) {
    return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string Chunk(const char* type, const std::string& data) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    return BigEndian(unsigned(data.size())) + type + data +
           BigEndian(ChunkCrc(type, bytes, static_cast<int>(data.size())));
}

// A side x side RGBA picture of one grey, its rows in one final stored block
// behind emptyBytes of empty fixed-code blocks (four to five bytes).
std::string PictureBehindEmptyBlocks(int side, size_t emptyBytes) {
    std::string rows;
    for (int y = 0; y < side; ++y) rows += '\0' + std::string(size_t(side) * 4, char(150));
    std::string data = "\x78\x01";
    data.reserve(emptyBytes + rows.size() + 16);
    for (size_t i = 0; i < emptyBytes / 5; ++i) data.append("\x02\x08\x20\x80\x00", 5);
    const unsigned int length = unsigned(rows.size());
    data += std::string{'\x01', char(length), char(length >> 8), char(~length), char(~length >> 8)} + rows;
    data += BigEndian(Adler32(reinterpret_cast<const unsigned char*>(rows.data()), rows.size()));
    const std::string header = BigEndian(unsigned(side)) + BigEndian(unsigned(side)) + std::string{8, 6, 0, 0, 0};
    return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header) + Chunk("IDAT", data) + Chunk("IEND", "");
}

class MenuPictureBlocks : public ProgramInFolder {
protected:
    // True once the game log says the start-up is over, within seconds.
    bool StartedWithin(pid_t pid, int seconds) {
        for (int i = 0; i < seconds * 20 && Running(pid); ++i) {
            const std::vector<std::string> log = ReadLines("game.log");
            if (std::find(log.begin(), log.end(), "* Game : End Init") != log.end()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

TEST_F(MenuPictureBlocks, AMenuPictureOfMillionsOfEmptyBlocksIsRefusedAndTheMenusAppear) {
    const char* const file = "data/gfx/menu/backdrop.png";
    ASSERT_TRUE(std::filesystem::exists(file)) << "the menu script reads it";
    WriteText(file, PictureBehindEmptyBlocks(64, size_t(16) << 20));

    const pid_t pid = StartProgram("-windowed", "#!/bin/sh\n", "errors.txt");
    // The bound of a start-up under a loaded software renderer, well below
    // the minute those blocks took.
    EXPECT_TRUE(StartedWithin(pid, 40)) << "the menus did not appear";
    kill(pid, SIGTERM);
    EXPECT_EQ(Finish(pid, 60), 0) << "-1: blocked or killed";
    // One line names the picture: the decoder's own ("image data holds more
    // deflate blocks than the image needs"), or a check of the picture's
    // work made before it decodes.
    const std::string errors = ReadFile("errors.txt");
    std::printf("%s", errors.c_str());
    EXPECT_NE(errors.find(file), std::string::npos) << errors;
    EXPECT_EQ(ReadLines("game.log").back(), "- Free Game : end");
}

}  // namespace
