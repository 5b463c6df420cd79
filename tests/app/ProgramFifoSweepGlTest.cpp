// Every file the build put into the run folder, in turn, replaced by a FIFO
// (or by a link to one) under the real game: a FIFO makes a plain open() wait for a
// writer for ever, so any opener that skips the non-blocking check hangs
// the game there, deaf to SIGTERM. The files are found when the suite
// lists its cases, so that a file the build adds is swept without a word
// here. Each case starts the game, waits for its start to end (or for the
// game to stop), sends one SIGTERM and checks that:
//   - the game reached either point, and ended within the watchdog's grace
//     with its shut-down as the last line of game.log;
//   - it went on (status 0 after SIGTERM) or stopped with status 1, in both
//     cases having named the FIFO in one line when it read the file;
//   - the FIFO, the link, the settings file and the names file are as they
//     were, and no other file appeared (a leftover "*.XXXXXX" of a replace).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

#include "GameTestSupport.h"

namespace {

namespace fs = std::filesystem;

// The two files the game makes on its first run, when the built run folder
// has none.
constexpr const char* kFirstRunFiles[] = {"config.ini", "playersname.txt"};
// What the game and the case write beside the run folder's files.
constexpr const char* kOutputs[] = {"game.log", "errors.txt", "opener.sh", "kestrane", "save", "captures"};

// The settings file and the names file each case starts with: what the game
// itself writes on its first run, so that a later run has no reason to
// write either again.
const std::string kSettings = "[Game]\nWidth=800\nHeight=600\nShadow=1\nReflect=1\nSound=1\nMusic=1\n";
const std::string kNames = std::string("\xFF\xFE"
                                       "A\0\r\0\n\0B\0\r\0\n\0",
                                       14);

enum class Fifo { InPlace, LinkedTo };

// One file, or a group of files read by one loop, each replaced at once:
// the 28 tile faces a few at a time (any of them stops the game), the
// intro's pictures together (the intro alone takes some 10 s). A case for
// each would take minutes.
struct SweptFiles {
    std::string name;                // the case's
    std::vector<std::string> files;  // relative to the run folder, '/' between their parts
    Fifo fifo;
};

void PrintTo(const SweptFiles& c, std::ostream* out) {
    for (const std::string& file : c.files) *out << file << " ";
    *out << (c.fifo == Fifo::InPlace ? "(FIFO)" : "(link to a FIFO)");
}

// Every file the build put under the run folder's data and html, with the
// first-run files. What a player left there (a game.log, the settings and
// names of a played run, screenshots, save slots) is not the build's: it is
// neither swept nor copied.
std::vector<std::string> RunFolderFiles() {
    std::set<std::string> files(std::begin(kFirstRunFiles), std::end(kFirstRunFiles));
    const fs::path run = GeneratedRunFolder();
    for (const char* part : owntemp::kBuiltFolders) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(run / part, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file()) files.insert(fs::relative(it->path(), run).generic_string());
    }
    return {files.begin(), files.end()};
}

std::string CaseName(const std::string& file) {
    std::string name;
    for (char ch : file) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

bool IsTileFace(const std::string& file) {
    return file.size() == 19 && file.rfind("data/gfx/3d/", 0) == 0 && std::isdigit(file[12]) && file[13] == '-' &&
           std::isdigit(file[14]) && file.compare(15, 4, ".png") == 0;
}

bool IsIntroPicture(const std::string& file) { return file.rfind("data/gfx/logo/", 0) == 0; }

bool IsFirstRunFile(const std::string& file) {
    return std::find(std::begin(kFirstRunFiles), std::end(kFirstRunFiles), file) != std::end(kFirstRunFiles);
}

constexpr std::size_t kFacesACase = 7;

std::vector<SweptFiles> SweptCases() {
    std::vector<SweptFiles> groups;
    std::vector<std::string> faces;
    SweptFiles intro{"data_gfx_logo", {}, Fifo::InPlace};
    for (const std::string& file : RunFolderFiles()) {
        if (IsTileFace(file))
            faces.push_back(file);
        else if (IsIntroPicture(file))
            intro.files.push_back(file);
        else
            groups.push_back({CaseName(file), {file}, Fifo::InPlace});
    }
    if (!intro.files.empty()) groups.push_back(intro);
    for (std::size_t first = 0; first < faces.size(); first += kFacesACase) {
        const std::size_t last = std::min(faces.size(), first + kFacesACase) - 1;
        groups.push_back({CaseName(faces[first]) + "_to_" + CaseName(faces[last].substr(12)),
                          std::vector<std::string>(faces.begin() + long(first), faces.begin() + long(last) + 1),
                          Fifo::InPlace});
    }
    std::vector<SweptFiles> cases;
    // A link to a FIFO reaches the readers' same non-blocking open; it
    // matters most for the files the game also writes, the settings and the
    // names, which are swept with both.
    for (const SweptFiles& group : groups) {
        for (Fifo fifo : {Fifo::InPlace, Fifo::LinkedTo}) {
            if (fifo == Fifo::LinkedTo && !IsFirstRunFile(group.files[0])) continue;
            cases.push_back(group);
            cases.back().fifo = fifo;
            cases.back().name += fifo == Fifo::InPlace ? "_Fifo" : "_LinkToFifo";
        }
    }
    return cases;
}

// The folder's entries, each with its kind: 'f' regular, 'p' FIFO, 'l' link
// (with its target), 'd' folder, '?' other.
std::map<std::string, std::string> Entries(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::file_status status = entry.symlink_status();
        std::string kind = "?";
        if (fs::is_symlink(status))
            kind = "l " + fs::read_symlink(entry.path()).string();
        else if (fs::is_regular_file(status))
            kind = "f";
        else if (fs::is_fifo(status))
            kind = "p";
        else if (fs::is_directory(status))
            kind = "d";
        entries[fs::relative(entry.path(), folder).generic_string()] = kind;
    }
    return entries;
}

bool IsOutput(const std::string& entry) {
    for (const char* output : kOutputs) {
        const std::string name(output);
        if (entry == name || entry.rfind(name + "/", 0) == 0) return true;
    }
    return false;
}

class ProgramWithAFifo : public ProgramInFolder, public testing::WithParamInterface<SweptFiles> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramInFolder::SetUp());
        WriteText("config.ini", kSettings);
        WriteText("playersname.txt", kNames);
    }
};

TEST_P(ProgramWithAFifo, NeitherWaitsOnItNorLeavesAnythingBehind) {
    const SweptFiles& c = GetParam();
    for (std::size_t i = 0; i < c.files.size(); ++i) {
        const fs::path file = folder / c.files[i];
        ASSERT_TRUE(fs::exists(file.parent_path())) << c.files[i];
        fs::remove(file);
        const fs::path fifo = c.fifo == Fifo::InPlace ? file : folder / ("target" + std::to_string(i) + ".fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        if (c.fifo == Fifo::LinkedTo) fs::create_symlink(fifo, file);
    }
    ProgramInThisFolder();
    const std::map<std::string, std::string> before = Entries(folder);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    // The intro's pictures are read only by the intro, which takes some 10 s;
    // the other files are read without it, in a few.
    const bool intro = IsIntroPicture(c.files[0]);
    const pid_t pid = StartProgram(intro ? "-windowed" : "-nologo", "#!/bin/sh\n", "errors.txt");
    // Until its start is done, it has ended, or it sleeps in the opening of
    // a FIFO, where it would wait for ever.
    owntemp::WaitUntil([&] { return LogHolds("* Game : End Init") || !Running(pid) || BlockedOnAFifo(pid); });
    const bool waited = Running(pid) && !LogHolds("* Game : End Init");
    const bool started = Running(pid);
    const Clock::time_point asked = Clock::now();
    if (started) kill(pid, SIGTERM);
    long peak = 0;
    const int status = Finish(pid, 0, &peak);
    const Clock::time_point ended = Clock::now();
    const auto ms = [](Clock::duration d) {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };

    const std::string errors = ReadFile("errors.txt");
    const std::string refusal = " : not a regular file, not read\n";
    // The files the game read and named; of a group, the first it read
    // stops it.
    std::string named;
    for (const std::string& file : c.files) {
        const std::string line = file + refusal;
        if (errors.find(line) == std::string::npos) continue;
        named += (named.empty() ? "" : " ") + file;
        EXPECT_EQ(errors.find(line), errors.rfind(line)) << "said once: " << errors;
    }
    std::printf("swept %-40s %-7s %-8s %-9s start %5ld ms  end %5ld ms\n", c.name.c_str(),
                c.fifo == Fifo::InPlace ? "fifo" : "link",
                waited    ? "waited"
                : started ? "went-on"
                          : "stopped",
                named.empty() ? "not-read" : "named", ms(asked - start), ms(ended - asked));

    EXPECT_FALSE(waited) << "it waited in the opening of a FIFO, or neither started nor stopped:\n" << errors;
    EXPECT_EQ(status, started ? 0 : 1) << "-1: blocked and killed; 128+n: signal n\n" << errors;
    EXPECT_EQ(errors.find("it stops now"), std::string::npos) << "the watchdog ended it: " << errors;
    if (!started) {
        EXPECT_FALSE(named.empty()) << "it stopped without naming the FIFO:\n" << errors;
    }
    const std::vector<std::string> log = ReadLines("game.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "- Free Game : end");

    // As they were: the FIFO, its link, the settings and the names.
    std::map<std::string, std::string> after = Entries(folder);
    for (const auto& [entry, kind] : before) {
        EXPECT_EQ(after.count(entry) ? after[entry] : "gone", kind) << entry;
        after.erase(entry);
    }
    for (const char* kept : kFirstRunFiles) {
        if (std::find(c.files.begin(), c.files.end(), kept) != c.files.end()) continue;
        EXPECT_EQ(ReadFile(kept), kept == std::string("config.ini") ? kSettings : kNames) << kept;
    }
    for (const auto& [entry, kind] : after) {
        EXPECT_TRUE(IsOutput(entry)) << "left behind: " << entry << " (" << kind << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(RunFolder, ProgramWithAFifo, testing::ValuesIn(SweptCases()),
                         [](const testing::TestParamInfo<SweptFiles>& info) { return info.param.name; });

}  // namespace
