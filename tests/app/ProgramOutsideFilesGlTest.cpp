// The game program with a hostile file in its run folder: a FIFO in place of
// a file it reads blocked it in open() for good (deaf to SIGTERM), a
// lopsided PNG of a few hundred bytes made it ask for gigabytes, a link loop
// or a picture of another kind failed without saying why. Each must end in
// one line naming the file, said once however often the file is asked for,
// with the game going on or stopping with a failure status after its
// shut-down, and a peak far from the gigabytes.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "GameTestSupport.h"
#include "PngImage.h"
#include "SlowPng.h"

namespace {

// The address space a child may map: its normal run maps some 720 MB under
// the software renderer; the gigabytes a bad picture asked for fail past it
// instead of swamping the machine.
constexpr rlim_t kAddressSpace = rlim_t(2) << 30;
constexpr long kPeakKilobytes = 600 * 1024;  // the game's normal peak is some 160 MB

// What is put in the file's place: a FIFO, an RGB picture of the case's
// size, that picture as each of the 28 tile faces, the file cut or
// stretched to `bytes` (its first bytes kept, zeros after), a symbolic link
// that leads back to itself, an 8-bit grey PNG of the case's size, a GIF,
// the table's felt named as a TGA whose file is its 18-byte header alone, a
// run-length one of 512 KB of raw packets of a pixel each or one of 8-bit
// true colour, which SDL_image does not read, or three good 4096x4096 tile
// faces and a fourth whose stream goes on past its rows.
enum class Damage {
    Fifo,
    Picture,
    TileFaces,
    Sparse,
    LinkLoop,
    Gif,
    HeaderOnlyTga,
    RawPacketTga,
    UnsupportedTga,
    LargeTileFaces,
};

struct OutsideFile {
    const char* name;
    const char* file;
    Damage damage;
    int width, height;  // the picture's
    bool goesOn;        // the game starts and ends on SIGTERM with 0; else it stops with 1
    const char* line;   // the error stream holds this
    off_t bytes = 0;    // a sparse file's size
};

void PrintTo(const OutsideFile& c, std::ostream* out) { *out << c.name << ": " << c.file; }

class ProgramOutsideFile : public ProgramInFolder, public testing::WithParamInterface<OutsideFile> {};

TEST_P(ProgramOutsideFile, EndsInALineNamingTheFileWithoutBlockingOrGigabytes) {
    const OutsideFile& c = GetParam();
    std::filesystem::remove(c.file);
    if (c.damage == Damage::Fifo) {
        ASSERT_EQ(mkfifo(c.file, 0600), 0);
    } else if (c.damage == Damage::Sparse) {
        WriteText(c.file, "[Game]\nWidth=1024\n");
        ASSERT_EQ(truncate(c.file, c.bytes), 0);
    } else if (c.damage == Damage::LinkLoop) {
        const std::filesystem::path file(c.file);
        std::filesystem::create_symlink(file.filename(), file);
    } else if (c.damage == Damage::HeaderOnlyTga || c.damage == Damage::RawPacketTga ||
               c.damage == Damage::UnsupportedTga) {
        // The table's model names its felt: "felt.png" becomes "felt.tga",
        // a name of the same length, so no chunk changes size.
        std::string model = ReadFile("data/gfx/3d/table.3ds");
        const size_t at = model.find("felt.png");
        ASSERT_NE(at, std::string::npos);
        model.replace(at, 8, "felt.tga");
        WriteText("data/gfx/3d/table.3ds", model);
        std::string header(18, '\0');
        header[2] = 2;                                              // true colour, uncompressed
        header[12] = header[14] = 0, header[13] = header[15] = 16;  // 4096 x 4096
        header[16] = 32;
        if (c.damage == Damage::RawPacketTga) {
            header[2] = 10;  // true colour, run-length
            header[16] = 24;
            header += std::string(size_t(4096) * 4096 / 128 * 4, '\0');  // 512 KB: a pixel a packet
        }
        if (c.damage == Damage::UnsupportedTga) {
            header[13] = header[15] = 0, header[12] = header[14] = 16;  // 16 x 16
            header[16] = 8;
            header += std::string(16 * 16, '\x40');
        }
        WriteText(c.file, header);
    } else if (c.damage == Damage::LargeTileFaces) {
        const std::string good = slowpng::ZeroRowsPng(4096, 2, 8, false);
        for (const char* face : {"data/gfx/3d/0-0.png", "data/gfx/3d/0-1.png", "data/gfx/3d/0-2.png"})
            WriteText(face, good);
        WriteText(c.file, slowpng::LongStreamPng(4096, 4096, 14000000));
    } else if (c.damage == Damage::Gif) {
        WriteText(c.file, std::string("GIF89a\x10\x00\x10\x00\x00\x00\x00;", 14));
    } else {
        std::vector<unsigned char> pixels(size_t(c.width) * c.height * 4, 128);
        PngImage image{pixels.data(), c.width, c.height, 0, 0, 0};
        ASSERT_EQ(SavePng(c.file, &image), 1);
        for (int a = 0; c.damage == Damage::TileFaces && a <= 6; ++a) {
            for (int b = a; b <= 6; ++b) {
                const std::string face = "data/gfx/3d/" + std::to_string(a) + "-" + std::to_string(b) + ".png";
                if (face != c.file)
                    std::filesystem::copy_file(c.file, face, std::filesystem::copy_options::overwrite_existing);
            }
        }
    }
    const pid_t pid = StartProgram("-windowed", "#!/bin/sh\n", "errors.txt");
    const rlimit limit{kAddressSpace, kAddressSpace};
    ASSERT_EQ(prlimit(pid, RLIMIT_AS, &limit, nullptr), 0);
    if (c.goesOn) {
        EXPECT_TRUE(WaitForStartOrEnd(pid)) << "it was to start and go on: " << ReadFile("errors.txt");
        kill(pid, SIGTERM);
    }
    long peak = 0;
    EXPECT_EQ(Finish(pid, 0, &peak), c.goesOn ? 0 : 1) << "-1: blocked or killed";
    EXPECT_LT(peak, kPeakKilobytes);
    std::printf("%s: peak %ld kB\n", c.name, peak);
    const std::string errors = ReadFile("errors.txt");
    EXPECT_NE(errors.find(c.line), std::string::npos) << errors;
    if (c.damage == Damage::LargeTileFaces) {
        EXPECT_EQ(errors.find("0-3.png : 4096x4096 PNG"), std::string::npos) << "refused before its work: " << errors;
    }
    EXPECT_EQ(errors.find("Texture not found"), std::string::npos) << "the file is there: " << errors;
    EXPECT_EQ(errors.find(c.line), errors.rfind(c.line)) << "said once: " << errors;
    EXPECT_EQ(ReadLines("game.log").back(), "- Free Game : end");
    struct stat info;
    if (c.damage == Damage::Fifo) {
        ASSERT_EQ(stat(c.file, &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
    }
    if (c.damage == Damage::Sparse) {
        // Kept as it was, through the settings write a run without a names
        // file makes at start.
        ASSERT_EQ(stat(c.file, &info), 0);
        EXPECT_EQ(info.st_size, c.bytes);
        std::string start(18, '\0');
        std::ifstream(c.file, std::ios::binary).read(start.data(), 18);
        EXPECT_EQ(start, "[Game]\nWidth=1024\n");
        EXPECT_EQ(errors.find(c.line), errors.rfind(c.line)) << "said once: " << errors;
    }
}

const OutsideFile kOutsideFiles[] = {
    {"FifoFont", "data/gfx/font/vagron.ttf", Damage::Fifo, 0, 0, false,
     "data/gfx/font/vagron.ttf : not a regular file, not read\n"},
    {"FifoTileFace", "data/gfx/3d/2-5.png", Damage::Fifo, 0, 0, false,
     "data/gfx/3d/2-5.png : not a regular file, not read\n"},
    {"FifoConfig", "config.ini", Damage::Fifo, 0, 0, true, "config.ini : not a regular file, not read\n"},
    // A second opener of these told a missing file from an unreadable one
    // with a plain fopen, which waited for a writer for ever.
    {"FifoNames", "playersname.txt", Damage::Fifo, 0, 0, true, "./playersname.txt : not a regular file, not read\n"},
    {"FifoTexts", "data/text_en.txt", Damage::Fifo, 0, 0, false,
     "data/text_en.txt : not a regular file, not read\nCannot read text file\n"},
    // Asked for at each of its two dozen uses by the menu script.
    {"FifoMenuButton", "data/gfx/menu/button.png", Damage::Fifo, 0, 0, true,
     "data/gfx/menu/button.png : not a regular file, not read\n"},
    {"LinkLoopSplash", "data/gfx/2d/logo1_en.png", Damage::LinkLoop, 0, 0, true,
     "data/gfx/2d/logo1_en.png : symbolic link loop, not read\n"},
    {"GifTileFace", "data/gfx/3d/2-5.png", Damage::Gif, 0, 0, false,
     "data/gfx/3d/2-5.png : GIF pictures are not read\nImpossible de lire data/gfx/3d/2-5.png\n"},
    {"LopsidedTileFace", "data/gfx/3d/2-5.png", Damage::Picture, 16000, 1, false,
     "data/gfx/3d/2-5.png : 16000x1 picture taken as a 16000x16000 square, past the pixel budget: not read\n"},
    {"TallMenuPicture", "data/gfx/menu/title.png", Damage::Picture, 1, 65535, true,
     "data/gfx/menu/title.png : 1x65535 picture, larger than the largest texture: not read\n"},
    {"WideMenuPicture", "data/gfx/menu/title.png", Damage::Picture, 16000, 1, true,
     "data/gfx/menu/title.png : 16000x1 picture taken as a 16000x16000 square, past the pixel budget: not read\n"},
    // SDL_image made a 4096x4096 felt of garbage of the 18 bytes.
    {"HeaderOnlyTgaFelt", "data/gfx/3d/felt.tga", Damage::HeaderOnlyTga, 4096, 4096, false,
     "data/gfx/3d/felt.tga : TGA shorter than the colour map and pixels its header declares\n"},
    // Said to be "not found".
    {"UnsupportedTgaFelt", "data/gfx/3d/felt.tga", Damage::UnsupportedTga, 16, 16, false,
     "data/gfx/3d/felt.tga : 16x16 TGA that its decoder did not read (Unsupported TGA format): not read\n"},
    // Its 4096x4096 pixels (48 MB) were taken whole, blank past the 131,072
    // pixels its packets hold.
    {"RawPacketTgaFelt", "data/gfx/3d/felt.tga", Damage::RawPacketTga, 4096, 4096, false,
     "data/gfx/3d/felt.tga : TGA whose run-length packets end before the pixels its header declares\n"},
    // The budget was asked after the fourth face's decode; it is now asked
    // before, so the face's stream past its rows is never looked at.
    {"FourthLargeTileFacePastTheBudget", "data/gfx/3d/0-3.png", Damage::LargeTileFaces, 4096, 4096, false,
     "data/gfx/3d/0-3.png : 4096x4096 texture, past the texture memory budget of 256 MB ("},
    // Each face within its own bound, all 28 past the budget of all
    // textures together (448 MB of 2048x2048 faces; at 4096x4096 they took
    // 2.2 GB).
    {"AllTileFacesLarge", "data/gfx/3d/0-0.png", Damage::TileFaces, 2048, 2048, false,
     ".png : 2048x2048 texture, past the texture memory budget of 256 MB ("},
    // 10 MB read whole by each of its reads took 1 GB and half a minute.
    {"OversizedConfig", "config.ini", Damage::Sparse, 0, 0, true,
     "./config.ini : larger than 64 KB, not read: the defaults are used and the file is left as it is\n",
     off_t(10) << 20},
    {"OversizedScript", "data/scriptdemo.lub", Damage::Sparse, 0, 0, false,
     "./data/scriptdemo.lub : file too large, not read\n", off_t(512) << 20},
};

INSTANTIATE_TEST_SUITE_P(Files, ProgramOutsideFile, testing::ValuesIn(kOutsideFiles),
                         [](const testing::TestParamInfo<OutsideFile>& info) { return std::string(info.param.name); });

// game.log as a symbolic link that leads back to itself: the progress log
// failed at each of its hundreds of lines without a word. One line names
// it, the game plays on without its log and ends on SIGTERM after its
// shut-down, and the link stays as it was.
class ProgramWithoutItsLog : public ProgramInFolder {};

TEST_F(ProgramWithoutItsLog, ALinkLoopAtTheLogIsNamedOnceAndTheGameGoesOn) {
    std::filesystem::create_symlink("game.log", "game.log");
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    ShownFrames screen;
    ASSERT_TRUE(screen.Ready());
    const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n", "errors.txt");
    const std::string line = "game.log : symbolic link loop, not written\n";
    const bool named =
        owntemp::WaitUntil([&] { return ReadFile("errors.txt").find(line) != std::string::npos || !Running(pid); },
                           std::chrono::milliseconds(50));
    ASSERT_TRUE(named && ReadFile("errors.txt").find(line) != std::string::npos) << ReadFile("errors.txt");
    // Without its log the start-up cannot be followed: a screenshot that
    // the menus took on F10 shows that the game went on to play.
    ASSERT_TRUE(TapF10UntilCaptured(pointer, screen, pid)) << "the game goes on: " << ReadFile("errors.txt");
    kill(pid, SIGTERM);
    int status = 0;
    long peak = 0;
    if (!Reap(pid, 0, &status, &peak)) FAIL() << "not ended after SIGTERM";
    // On a loaded machine the request may still find the start-up under
    // way, which then stops at its next step; either way it is a normal end
    // after the shut-down, not the watchdog's.
    const std::string errors = ReadFile("errors.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << errors;
    EXPECT_EQ(errors.find("still running"), std::string::npos) << errors;
    EXPECT_EQ(errors.find(line), errors.rfind(line)) << "said once: " << errors;
    EXPECT_TRUE(std::filesystem::is_symlink("game.log"));
}

}  // namespace
