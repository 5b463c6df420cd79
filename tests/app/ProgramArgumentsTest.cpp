// The program's command line as a shell user meets it: --help and --version
// answer on stdout and end with status 0, an unknown argument gets the usage
// on stderr and status 2; none of them opens a window (no display is given,
// so a start of SDL's video would fail), writes a file, or opens the help
// page.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CaseDeadline.h"
#include "ChildEvents.h"
#include "OwnTempFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Every path under the folder.
std::vector<std::string> Entries(const fs::path& root) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) entries.push_back(entry.path().string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

struct Answer {
    int status = -1;
    std::string out;
    std::string errors;
};

struct ArgumentCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* outHolds;    // "" when stdout stays empty
    const char* errorsHold;  // "" when stderr stays empty
};

void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

class ProgramCopy : public testing::Test {
protected:
    // A portable copy of the program: its folder holds data/ and is
    // writable, so a start that went on would write its files there.
    void SetUp() override {
        const fs::path folder = owntemp::EnterTestFolder();
        program = folder / "game" / "kestrane";
        fs::create_directories(program.parent_path() / "data");
        std::error_code error;
        fs::create_hard_link(KESTRANE_PROGRAM, program, error);
        if (error) fs::copy_file(KESTRANE_PROGRAM, program);
        // The help page would be given to this opener, which leaves a mark.
        const fs::path opener = folder / "opener.sh";
        std::ofstream(opener) << "#!/bin/sh\ntouch '" << (folder / "opened").string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        setenv("KESTRANE_OPEN_COMMAND", opener.c_str(), 1);
        unsetenv("DISPLAY");
    }

    Answer Run(const std::vector<std::string>& arguments) {
        std::vector<std::string> words{program.string()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const fs::path out = owntemp::TestFolder() / "out.txt";
        const fs::path errors = owntemp::TestFolder() / "errors.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        Answer answer;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        rusage usage{};
        if (!owntemp::ReapBy(pid, owntemp::CaseDeadline(), &status, &usage)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the program did not end";
            return answer;
        }
        answer.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        answer.out = ReadAll(out);
        answer.errors = ReadAll(errors);
        return answer;
    }

    fs::path program;
};

class ProgramArguments : public ProgramCopy, public testing::WithParamInterface<ArgumentCase> {};
class ProgramHelp : public ProgramCopy {};

TEST_P(ProgramArguments, AnswersWithoutAWindowAFileOrTheHelpPage) {
    const ArgumentCase& c = GetParam();
    const fs::path home = owntemp::EnterOwnHome();
    const std::vector<std::string> gameBefore = Entries(program.parent_path());
    const std::vector<std::string> homeBefore = Entries(home);
    const Answer answer = Run(c.arguments);
    EXPECT_EQ(answer.status, c.status) << answer.errors;
    const std::string outWanted = c.outHolds, errorsWanted = c.errorsHold;
    EXPECT_TRUE(outWanted.empty() ? answer.out.empty() : answer.out.find(outWanted) != std::string::npos) << answer.out;
    EXPECT_TRUE(errorsWanted.empty() ? answer.errors.empty() : answer.errors.find(errorsWanted) != std::string::npos)
        << answer.errors;
    EXPECT_EQ(Entries(program.parent_path()), gameBefore) << "the program's folder changed";
    EXPECT_EQ(Entries(home), homeBefore) << "the home folder changed";
    EXPECT_FALSE(fs::exists(owntemp::TestFolder() / "opened")) << "the help page was opened";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ProgramArguments,
    testing::Values(ArgumentCase{"Help", {"--help"}, 0, "Usage: kestrane [-windowed | -fullscreen] [-nologo]", ""},
                    ArgumentCase{"HelpNamesTheFolders", {"-h"}, 0, "Folders:", ""},
                    ArgumentCase{"HelpNamesEachOption", {"--help"}, 0, "  -nologo ", ""},
                    ArgumentCase{"Version", {"--version"}, 0, "Kestrane ", ""},
                    ArgumentCase{"HelpAfterAWayToPlay", {"-windowed", "--help"}, 0, "Usage: kestrane", ""},
                    ArgumentCase{
                        "UnknownOption", {"--bogus"}, 2, "", "kestrane: unknown argument '--bogus'\nUsage: kestrane"},
                    ArgumentCase{"MisspeltOption", {"-NOLOGO"}, 2, "", "unknown argument '-NOLOGO'"},
                    ArgumentCase{"UnknownAfterAWayToPlay", {"-nologo", "extra"}, 2, "", "unknown argument 'extra'"}),
    [](const testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

// The help describes this copy: a portable one says it keeps everything in
// its own folder; an installed one names the player's folders from the XDG
// variables.
TEST_F(ProgramHelp, NamesTheFoldersOfThisCopy) {
    const fs::path home = owntemp::EnterOwnHome();
    const Answer portable = Run({"--help"});
    EXPECT_NE(portable.out.find("portable: it reads and writes everything in " +
                                fs::canonical(program.parent_path()).string()),
              std::string::npos)
        << portable.out;

    const fs::path prefix = owntemp::TestFolder() / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "kestrane" / "data");
    fs::rename(program, prefix / "bin" / "kestrane");
    program = prefix / "bin" / "kestrane";
    setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    const Answer installed = Run({"--help"});
    EXPECT_EQ(installed.status, 0);
    EXPECT_NE(installed.out.find((fs::canonical(prefix) / "share" / "kestrane").string()), std::string::npos)
        << installed.out;
    EXPECT_NE(installed.out.find((home / "state" / "kestrane").string()), std::string::npos) << installed.out;
    EXPECT_FALSE(fs::exists(home / "state")) << "the help made a folder";
}

}  // namespace
