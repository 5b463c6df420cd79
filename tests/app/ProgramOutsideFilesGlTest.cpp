// The game program with a hostile file in its run folder: a FIFO in place of
// a file it reads blocked it in open() for good (deaf to SIGTERM), a
// lopsided PNG of a few hundred bytes made it ask for gigabytes. Each must
// end in one line naming the file, with the game going on or stopping with a
// failure status after its shut-down, and a peak far from the gigabytes.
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

namespace {

// The address space a child may map: its normal run maps some 720 MB under
// the software renderer; the gigabytes a bad picture asked for fail past it
// instead of swamping the machine.
constexpr rlim_t kAddressSpace = rlim_t(2) << 30;
constexpr long kPeakKilobytes = 600 * 1024;  // the game's normal peak is some 160 MB

// Fifo: a FIFO in place of the file. Picture: a one-colour PNG of width x
// height. TileFaces: that picture as each of the 28 tile faces. Sparse: the
// file cut or stretched to `bytes` (its first bytes kept, zeros after).
enum class Damage { Fifo, Picture, TileFaces, Sparse };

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

class ProgramOutsideFile : public ProgramInFolder, public testing::WithParamInterface<OutsideFile> {
protected:
    // Exit status and peak resident size; -1 when the program had not
    // exited by itself after `seconds` (it is then killed).
    static int Finish(pid_t pid, int seconds, long* peakKilobytes) {
        int status = 0;
        rusage usage{};
        for (int i = 0; i < seconds * 20; ++i) {
            if (wait4(pid, &status, WNOHANG, &usage) == pid) {
                *peakKilobytes = usage.ru_maxrss;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
        *peakKilobytes = usage.ru_maxrss;
        return -1;
    }
    static bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }
};

TEST_P(ProgramOutsideFile, EndsInALineNamingTheFileWithoutBlockingOrGigabytes) {
    const OutsideFile& c = GetParam();
    std::filesystem::remove(c.file);
    if (c.damage == Damage::Fifo) {
        ASSERT_EQ(mkfifo(c.file, 0600), 0);
    } else if (c.damage == Damage::Sparse) {
        WriteText(c.file, "[Game]\nWidth=1024\n");
        ASSERT_EQ(truncate(c.file, c.bytes), 0);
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
        for (int i = 0; i < 60 * 20 && Running(pid); ++i) {
            const std::vector<std::string> log = ReadLines("game.log");
            if (std::find(log.begin(), log.end(), "* Game : End Init") != log.end()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGTERM);
    }
    long peak = 0;
    EXPECT_EQ(Finish(pid, 60, &peak), c.goesOn ? 0 : 1) << "-1: blocked or killed";
    EXPECT_LT(peak, kPeakKilobytes);
    std::printf("%s: peak %ld kB\n", c.name, peak);
    const std::string errors = ReadFile("errors.txt");
    EXPECT_NE(errors.find(c.line), std::string::npos) << errors;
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
    {"LopsidedTileFace", "data/gfx/3d/2-5.png", Damage::Picture, 16000, 1, false,
     "data/gfx/3d/2-5.png : 16000x1 picture taken as a 16000x16000 square, past the pixel budget: not read\n"},
    {"TallMenuPicture", "data/gfx/menu/title.png", Damage::Picture, 1, 65535, true,
     "data/gfx/menu/title.png : 1x65535 picture, larger than the largest texture: not read\n"},
    {"WideMenuPicture", "data/gfx/menu/title.png", Damage::Picture, 16000, 1, true,
     "data/gfx/menu/title.png : 16000x1 picture taken as a 16000x16000 square, past the pixel budget: not read\n"},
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

}  // namespace
