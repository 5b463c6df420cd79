// The real game's error stream when a run folder or its menu script asks for
// a file again and again. A script looping setTexture on a missing picture
// used to write 138-180 MB in the 10 s of its budget, loadMesh on a missing
// model 110 MB, and a FIFO model one refusal and then "Can't open 3DS file"
// more than a million times: each line now comes once per file and reason,
// and the run's lines about files are bounded however many files it names.
// And the help page opened at the end used to go to the opener whatever it
// was: a FIFO there left the opener (a browser) waiting for ever.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "GameTestSupport.h"

namespace {

namespace fs = std::filesystem;

std::size_t Count(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

// The error stream of any run stays well under this, whatever it is asked.
constexpr std::size_t kStreamBound = std::size_t(1) << 20;

class ProgramFileLines : public ProgramInFolder {
protected:
    // Runs the game with the script's loop after the shipped script. A loop
    // that runs until the script's budget of 10 s of its CPU time cuts it
    // ends the start with status 1 (menus cut short are not started on);
    // one that stops on its own error leaves the whole menus, on which the
    // game is asked to end. The error stream it wrote.
    std::string RunWithLoop(const std::string& loop, bool cutByTheBudget = true) {
        WriteText("data/scriptdemo.lub", ReadFile("data/scriptdemo.lub") + "\ncreateGraphic('FLOOD')\n" + loop);
        const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n", "errors.txt");
        if (cutByTheBudget) {
            EXPECT_EQ(Finish(pid), 1) << ReadFile("errors.txt").substr(0, 4000);
            EXPECT_EQ(Count(ReadFile("errors.txt"), kCutLine), 1u) << ReadFile("errors.txt").substr(0, 4000);
            return ReadFile("errors.txt");
        }
        EXPECT_TRUE(WaitForStartOrEnd(pid)) << ReadFile("errors.txt").substr(0, 4000);
        kill(pid, SIGTERM);
        EXPECT_EQ(Finish(pid), 0);
        return ReadFile("errors.txt");
    }
    static constexpr const char* kCutLine =
        "The menu script ./data/scriptdemo.lub was cut before its end (the script runs past its time budget of 10000 "
        "ms of CPU time): the game cannot start\n";
};

TEST_F(ProgramFileLines, AScriptAskingForTheSameFilesInALoopNamesEachOnce) {
    ASSERT_EQ(mkfifo("data/fifo.png", 0600), 0);
    ASSERT_EQ(mkfifo("data/fifo.3ds", 0600), 0);
    const std::string errors = RunWithLoop("while true do\n"
                                           "  setTexture('data/missing.png') setTexture('data/fifo.png')\n"
                                           "  loadMesh('data/missing.3ds') loadMesh('data/fifo.3ds')\n"
                                           "end\n");
    std::printf("error stream: %zu bytes\n", errors.size());
    EXPECT_LT(errors.size(), kStreamBound);
    for (const char* line : {
             "(!) Tools::FileOpen(data/missing.png, rb) failed!\n",
             "data/fifo.png : not a regular file, not read\n",
             "Can't open 3DS file data/missing.3ds \n",
             "data/fifo.3ds : not a regular file, not read\n",
             "Can't open 3DS file data/fifo.3ds \n",
             "the script runs past its time budget of 10000 ms of CPU time\n",
         })
        EXPECT_EQ(Count(errors, line), 1u) << line << "\n" << errors.substr(0, 4000);
}

// A new name at every call makes every line a new one: past the bound they
// are held back, with one line saying so and one at the end counting them.
TEST_F(ProgramFileLines, AScriptNamingANewMissingFileEachCallStaysUnderTheBound) {
    const std::string errors =
        RunWithLoop("local i = 0\n"
                    "while true do\n"
                    "  i = i + 1\n"
                    "  setTexture('data/missing' .. i .. '.png') loadMesh('data/missing' .. i .. '.3ds')\n"
                    "end\n");
    std::printf("error stream: %zu bytes\n", errors.size());
    EXPECT_LT(errors.size(), kStreamBound);
    EXPECT_EQ(Count(errors, "(!) Tools::FileOpen(data/missing1.png, rb) failed!\n"), 1u);
    EXPECT_EQ(Count(errors, "(!) Too many lines about files: the rest of this run's are not shown\n"), 1u);
    EXPECT_EQ(Count(errors, " more lines about files were not shown\n"), 1u);
    EXPECT_EQ(Count(errors, "the script runs past its time budget of 10000 ms of CPU time\n"), 1u);
}

// A script's error line quotes what the script wrote: the name of a
// global it calls, the token near a syntax error. A name of 200 KB gave a
// line of 200 KB; it is cut.
TEST_F(ProgramFileLines, AScriptErrorNamingAHugeGlobalGivesOneShortLine) {
    const std::string name(200000, 'x');
    const std::string errors = RunWithLoop(name + "()\n", false);
    EXPECT_LT(errors.size(), std::size_t(8192));
    const std::size_t at = errors.find("error: ./data/scriptdemo.lub:");
    ASSERT_NE(at, std::string::npos) << errors.substr(0, 2000);
    const std::string line = errors.substr(at, errors.find('\n', at) - at);
    EXPECT_NE(line.find("attempt to call a nil value (global 'xxxx"), std::string::npos) << line;
    EXPECT_EQ(line.size(), std::string("error: ").size() + 1024 + std::string(" [...]").size()) << line;
    EXPECT_EQ(line.substr(line.size() - 10), "xxxx [...]");
}

// Each row: what stands where the help page should be, and whether the
// opener may be handed it.
struct HelpPage {
    const char* what;
    std::function<void()> make;
    bool opened;
};

TEST_F(ProgramFileLines, TheHelpPageGoesToTheOpenerOnlyAsARegularFile) {
    const fs::path page = "html/ar01s04s03.html";
    const std::string shipped = ReadFile(page.string());
    ASSERT_FALSE(shipped.empty());
    const HelpPage cases[] = {
        {"the page itself", [&] { WriteText(page.string(), shipped); }, true},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(page.c_str(), 0600), 0); }, false},
        {"a folder", [&] { fs::create_directory(page); }, false},
        {"a link to a FIFO",
         [&] {
             ASSERT_EQ(mkfifo("page.fifo", 0600), 0);
             fs::create_symlink(fs::absolute("page.fifo"), page);
         },
         false},
        {"a link to a device", [&] { fs::create_symlink("/dev/zero", page); }, false},
    };
    fs::remove("data/text_en.txt");  // the game ends at once, then opens the page
    // The opener runs beside the ending game, after it: adopted, its end is
    // the moment its file is complete, and with none to adopt none was run.
    AdoptWhatTheGameLeaves();
    const std::string opened = (folder / "opened.txt").string();
    for (const HelpPage& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(page);
        fs::remove("page.fifo");
        fs::remove(opened);
        c.make();
        const pid_t pid = StartProgram("-nologo", "#!/bin/sh\necho \"$@\" > \"" + opened + "\"\n", "errors.txt");
        EXPECT_EQ(Finish(pid), 1);
        const int left = ReapWhatTheGameLeft();
        const std::string errors = ReadFile("errors.txt");
        if (c.opened) {
            EXPECT_EQ(left, 1) << "the opener's watcher";
            EXPECT_NE(ReadFile(opened).find("ar01s04s03.html"), std::string::npos) << errors;
        } else {
            EXPECT_EQ(left, 0) << "an opener was started";
            EXPECT_FALSE(fs::exists(opened)) << "handed to the opener: " << ReadFile(opened);
            EXPECT_EQ(Count(errors, "./html/ar01s04s03.html : not a regular file, not read\n"), 1u) << errors;
        }
    }
}

}  // namespace
