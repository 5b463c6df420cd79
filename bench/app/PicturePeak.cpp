// The game program's peak resident memory with the largest pictures a run
// folder may hold: for each case, a copy of a build's run folder has some of
// its pictures replaced by pictures of noise (which deflate cannot shrink, so
// that their files and their decodes are as large as a picture of that size
// makes them), the program is started in it full screen without its logo,
// played into a round with the X server's own pointer (Play, One player,
// Space), left to draw it for a few seconds and ended with SIGTERM. The peak
// is the kernel's (wait4's ru_maxrss), over the whole run.
//
//   bench_picture_peak RUN_FOLDER [CASE...]
//
// RUN_FOLDER holds the kestrane program (build/run of any build); with no
// case named every case runs. Run it under an X server whose screen is
// 1280x1024 (the game goes full screen on it), e.g.
//   Xvfb :NN -screen 0 1280x1024x24 -nolisten tcp -noreset +extension GLX &
//   DISPLAY=:NN build/bench/app/bench_picture_peak build/run
// Each line says the case, the peak in MB, the seconds until the game's log
// says its start-up is done (within 50 ms), the exit status, and the lines
// the game wrote about pictures it did not take. With PICTURE_PEAK_KEEP set
// in the environment an F10 screenshot of the round is taken before the end
// (its encoding adds to the peak) and each case's folder is kept, and named,
// to look at it.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RealPointer.h"
#include "StartInFolder.h"

namespace {

namespace fs = std::filesystem;
using benchstart::ReadText;
using benchstart::Running;

// One picture of a case: its file in the run folder, its side, and whether
// it carries alpha (four bytes a pixel decoded, else three), or, with
// palette set, a palette picture (one byte a pixel, converted on its way to
// a texture). Or, with a side of 0, a file of the run folder kept as it is
// and padded with zeros to padBytes (a font as large as its cap, say).
struct Picture {
    std::string file;
    int side;
    bool alpha;
    size_t padBytes = 0;
    bool palette = false;
};

struct Case {
    const char* name;
    std::vector<Picture> pictures;
};

std::vector<std::string> TileFaces() {
    std::vector<std::string> faces;
    for (int a = 0; a <= 6; ++a)
        for (int b = a; b <= 6; ++b)
            faces.push_back("data/gfx/3d/" + std::to_string(a) + "-" + std::to_string(b) + ".png");
    return faces;
}

const char* const kMenuPictures[] = {"backdrop.png", "button.png",     "button_over.png", "button_press.png",
                                     "panel.png",    "switch_off.png", "switch_on.png",   "title.png"};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    cases.push_back({"shipped", {}});
    cases.push_back({"wood4096", {{"data/gfx/3d/wood.png", 4096, false}}});
    cases.push_back({"wood4096-room2048",
                     {{"data/gfx/3d/wood.png", 4096, false},
                      {"data/gfx/3d/floor.png", 2048, false},
                      {"data/gfx/3d/wall.png", 2048, false},
                      {"data/gfx/3d/felt.png", 2048, false}}});
    cases.push_back({"wood4096a-room2048a",
                     {{"data/gfx/3d/wood.png", 4096, true},
                      {"data/gfx/3d/floor.png", 2048, true},
                      {"data/gfx/3d/wall.png", 2048, true},
                      {"data/gfx/3d/felt.png", 2048, true}}});
    cases.push_back({"face0-0-4096", {{"data/gfx/3d/0-0.png", 4096, false}}});
    cases.push_back({"face0-0-4096a", {{"data/gfx/3d/0-0.png", 4096, true}}});
    cases.push_back({"face0-0-4096p", {{"data/gfx/3d/0-0.png", 4096, false, 0, true}}});
    cases.push_back({"splash4096p", {{"data/gfx/2d/logo1_en.png", 4096, false, 0, true}}});
    // All 28 faces at the largest side whose textures all fit the budget
    // beside the rest of the shipped folder's.
    for (int side : {1400, 2048}) {
        Case faces{nullptr, {}};
        for (const std::string& face : TileFaces()) faces.pictures.push_back({face, side, true});
        faces.name = side == 1400 ? "faces1400a" : "faces2048a";
        cases.push_back(faces);
    }
    // Every menu picture at 4096 (the budget takes the first ones), and
    // every one at the largest side at which they all fit.
    for (int side : {4096, 2600}) {
        Case menus{side == 4096 ? "menus4096a" : "menus2600a", {}};
        for (const char* picture : kMenuPictures)
            menus.pictures.push_back({"data/gfx/menu/" + std::string(picture), side, true});
        cases.push_back(menus);
    }
    cases.push_back({"backdrop4096a", {{"data/gfx/menu/backdrop.png", 4096, true}}});
    // The budget nearly full when the last large picture comes: a face and
    // then a menu picture decoded beside the textures already made.
    cases.push_back({"full-then-face",
                     {{"data/gfx/3d/0-1.png", 4096, true},
                      {"data/gfx/3d/0-2.png", 4096, true},
                      {"data/gfx/3d/0-3.png", 2048, true},
                      {"data/gfx/3d/0-4.png", 2048, true},
                      {"data/gfx/3d/0-6.png", 4096, true}}});
    cases.push_back({"full-then-menu",
                     {{"data/gfx/3d/0-1.png", 4096, true},
                      {"data/gfx/3d/0-2.png", 4096, true},
                      {"data/gfx/3d/0-3.png", 2048, true},
                      {"data/gfx/menu/backdrop.png", 4096, true}}});
    // As full, beside the font file at its own cap.
    Case withFont = cases[cases.size() - 2];
    withFont.name = "full-then-face-font64";
    withFont.pictures.push_back({"data/gfx/font/vagron.ttf", 0, false, size_t(64) << 20});
    cases.push_back(withFont);
    // The menu picture last, beside the font file at its cap, which the
    // script opens at two sizes: two blocks of 64 MB.
    Case menuWithFont = cases[cases.size() - 2];
    menuWithFont.name = "full-then-menu-font64";
    menuWithFont.pictures.push_back({"data/gfx/font/vagron.ttf", 0, false, size_t(64) << 20});
    cases.push_back(menuWithFont);
    return cases;
}

void PutBigEndian(std::string* out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(char(value >> shift));
}

void PutChunk(std::string* out, const char* type, const std::string& data) {
    PutBigEndian(out, uint32_t(data.size()));
    const std::string typed = type + data;
    out->append(typed);
    PutBigEndian(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

// A PNG of noise: every row unfiltered, deflated at the fastest level; a
// palette one of 256 colours of noise.
bool WriteNoisePng(const std::string& path, int side, bool alpha, bool palette) {
    const int channels = palette ? 1 : alpha ? 4 : 3;
    const size_t rowBytes = size_t(side) * channels + 1;
    std::vector<unsigned char> raw(rowBytes * side);
    uint32_t state = 0x9e3779b9u ^ uint32_t(side);
    for (size_t i = 0; i < raw.size(); ++i) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        raw[i] = i % rowBytes == 0 ? 0 : (alpha && i % rowBytes % 4 == 0 ? 255 : (unsigned char)(state >> 24));
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, raw.data(), uLong(raw.size()), 1) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::string header;
    PutBigEndian(&header, uint32_t(side));
    PutBigEndian(&header, uint32_t(side));
    header += std::string{8, char(palette ? 3 : alpha ? 6 : 2), 0, 0, 0};
    std::string file = "\x89PNG\r\n\x1a\n";
    PutChunk(&file, "IHDR", header);
    if (palette) {
        std::string colours;
        for (int i = 0; i < 3 * 256; ++i) colours.push_back(char(i * 97 + (state >> 24)));
        PutChunk(&file, "PLTE", colours);
    }
    PutChunk(&file, "IDAT", packed);
    PutChunk(&file, "IEND", "");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), std::streamsize(file.size()));
    return bool(out);
}

bool LogHolds(const fs::path& folder, const std::string& line) {
    return ReadText(folder / "game.log").find(line) != std::string::npos;
}

// Each line of the error stream that says a picture was not taken.
std::string RefusalLines(const std::string& errors) {
    std::string lines;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);)
        if (line.find("budget") != std::string::npos || line.find("not read") != std::string::npos ||
            line.find("Impossible") != std::string::npos)
            lines += "    " + line + "\n";
    return lines;
}

int RunCase(const fs::path& runFolder, const Case& c) {
    const fs::path folder = benchstart::CopyRunFolder(runFolder, "picture_peak");
    if (folder.empty()) return 1;
    for (const Picture& picture : c.pictures) {
        if (picture.side == 0) {
            fs::resize_file(folder / picture.file, picture.padBytes);
            continue;
        }
        if (!WriteNoisePng((folder / picture.file).string(), picture.side, picture.alpha, picture.palette)) {
            std::fprintf(stderr, "%s: cannot write %s\n", c.name, picture.file.c_str());
            return 1;
        }
    }
    std::ofstream(folder / "config.ini") << "[Game]\nShadow=1\nReflect=1\nSound=0\nMusic=0\n";
    const pid_t pid = benchstart::StartInFolder(folder);
    if (pid < 0) return 1;

    const auto spawnedAt = std::chrono::steady_clock::now();
    bool started = false;
    for (int i = 0; i < 1200 && !started && Running(pid); ++i) {
        started = LogHolds(folder, "* Game : End Init");
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - spawnedAt).count();
    bool inRound = false;
    const bool keep = std::getenv("PICTURE_PEAK_KEEP") != nullptr;
    if (started) {
        RealPointer pointer;
        ShownFrames screen;
        const auto running = [pid] { return Running(pid); };
        ClickOnMenuPage(pointer, screen, running, 0.0f, 90.0f);  // Play
        ClickOnMenuPage(pointer, screen, running, 0.0f, 60.0f);  // One player
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        pointer.Tap(0x20);  // Space: the round begins
        std::this_thread::sleep_for(std::chrono::seconds(3));
        if (keep) {
            pointer.Tap(0xffc7);  // F10: the round's frame, to look at
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        inRound = Running(pid);
    }
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
        ended = wait4(pid, &status, WNOHANG, &usage) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
    }
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%-22s peak %6.1f MB  start %5.2f s  status %d%s\n%s", c.name, double(usage.ru_maxrss) / 1024.0,
                startSeconds, exitStatus, started ? (inRound ? "" : "  (ended before the round)") : "  (never started)",
                RefusalLines(ReadText(folder / "errors.txt")).c_str());
    std::fflush(stdout);
    if (keep)
        std::printf("    kept in %s\n", folder.c_str());
    else
        fs::remove_all(folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!benchstart::RunFolderGiven(argc, argv, "bench_picture_peak RUN_FOLDER [CASE...]")) return 2;
    if (!RealPointer().Ready()) {
        std::fprintf(stderr, "bench_picture_peak: no X server with XTEST (is DISPLAY set?)\n");
        return 2;
    }
    const fs::path runFolder = fs::absolute(argv[1]);
    int failures = 0;
    for (const Case& c : Cases()) {
        bool asked = argc == 2;
        for (int i = 2; i < argc; ++i) asked = asked || std::strcmp(argv[i], c.name) == 0;
        if (asked) failures += RunCase(runFolder, c);
    }
    return failures == 0 ? 0 : 1;
}
