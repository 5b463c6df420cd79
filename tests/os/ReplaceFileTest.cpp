/*
 * Checks that ReplaceFile either puts the whole new content at a path and returns 1, or returns 0
 * and leaves the folder as it was. The tests work on real files in a folder from FreshTestFolder,
 * then read back content, mode bits and link status. Entries lists that folder afterwards, so a
 * leftover temporary file shows up as an extra name. The size-limit test saves from a forked
 * child, and the link tests follow relative, absolute, chained and circular symbolic links.
 */
#include "ReplaceFile.h"

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TestFolder.h"

namespace {

// Sorted because directory_iterator gives no fixed order, and callers compare the result with an
// exact list. It does not descend: a subfolder or a link counts as one name.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReplaceFileTest, WritesANewFileAndReplacesAnOldOneKeepingItsMode) {
    const std::string folder = FreshTestFolder();
    const std::string path = folder + "/names.txt";
    ASSERT_EQ(ReplaceFile(WindowsSpelling(path).c_str(), "first", 5), 1);
    EXPECT_EQ(ReadTextFile(path), "first");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    // The length is 6 + 1 + 5 = 12, so the zero byte is content. The expected string also needs
    // its explicit length, or it would end at "second".
    ASSERT_EQ(ReplaceFile(path.c_str(), "second\0bytes", 12), 1);
    EXPECT_EQ(ReadTextFile(path), std::string("second\0bytes", 12));
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // Null data is accepted with size 0 and empties the file; the next test has null with size 1
    // refused.
    ASSERT_EQ(ReplaceFile(path.c_str(), nullptr, 0), 1);
    EXPECT_EQ(ReadTextFile(path), "");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"names.txt"});
}

TEST(ReplaceFileTest, AFailedSaveLeavesWhatWasThereAndNoTemporary) {
    const std::string folder = FreshTestFolder();
    // A folder in the way of the file, and a folder that does not exist.
    std::filesystem::create_directory(folder + "/taken");
    EXPECT_EQ(ReplaceFile((folder + "/taken").c_str(), "x", 1), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/taken"));
    EXPECT_EQ(ReplaceFile((folder + "/missing/file").c_str(), "x", 1), 0);
    EXPECT_EQ(ReplaceFile(nullptr, "x", 1), 0);
    EXPECT_EQ(ReplaceFile((folder + "/file").c_str(), nullptr, 1), 0);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"taken"});
}

// Writes that stop part-way (a full disk): the size limit holds root too.
TEST(ReplaceFileTest, WritesThatFailPartWayLeaveTheOldFile) {
    const std::string folder = FreshTestFolder();
    const std::string path = folder + "/config.ini";
    WriteTextFile(path, "old content");
    const std::string bigger(4096, 'n');
    // The limit is set in a child because it applies to the whole process, and a lowered hard
    // limit cannot be raised again without privilege.
    const pid_t child = fork();
    if (child == 0) {
        // By default SIGXFSZ would kill the child; ignored, it lets the write past the limit fail
        // with an error that ReplaceFile can report. With 4096 bytes against a limit of 1024, the
        // content cannot fit.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The exit status carries ReplaceFile's result, so the 0 expected below means a refused
        // save. _exit skips the exit handlers and stream buffers copied from the parent.
        _exit(ReplaceFile(path.c_str(), bigger.data(), bigger.size()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadTextFile(path), "old content");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"config.ini"});
}

// A settings or names file kept elsewhere through a symbolic link: the save
// once put a plain file in the link's place, and the file it named kept the
// old values.
TEST(ReplaceFileTest, ALinkHasTheFileItNamesReplacedAndStaysALink) {
    struct LinkCase {
        const char* what;
        const char* link;    // in the folder, to...
        const char* target;  // ...this, relative to the folder ("" for absolute)
        const char* file;    // the file finally named, relative to the folder
    };
    const LinkCase cases[] = {
        {"a relative link", "config.ini", "kept/config.ini", "kept/config.ini"},
        {"an absolute link", "config.ini", "", "kept/config.ini"},
        {"a link to a link", "config.ini", "second.ini", "kept/config.ini"},
        {"a link to a file not there yet", "config.ini", "kept/new.ini", "kept/new.ini"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = FreshTestFolder();
        std::filesystem::create_directory(folder + "/kept");
        WriteTextFile(folder + "/kept/config.ini", "old");
        ASSERT_EQ(chmod((folder + "/kept/config.ini").c_str(), 0600), 0);
        const std::string absolute = std::filesystem::absolute(folder + "/kept/config.ini").string();
        // An empty target selects the absolute path. A relative target is stored as text and
        // resolved from the link's own folder, and it need not exist yet, so second.ini can be
        // made afterwards.
        std::filesystem::create_symlink(c.target[0] ? c.target : absolute.c_str(), folder + "/" + c.link);
        if (std::string(c.target) == "second.ini")
            std::filesystem::create_symlink("kept/config.ini", folder + "/second.ini");

        ASSERT_EQ(ReplaceFile(WindowsSpelling(folder + "/" + c.link).c_str(), "new", 3), 1);
        EXPECT_TRUE(std::filesystem::is_symlink(folder + "/" + c.link));
        EXPECT_EQ(ReadTextFile(folder + "/" + c.file), "new");
        struct stat status;
        // lstat does not follow links, so this shows that the named file is itself a regular file.
        ASSERT_EQ(lstat((folder + "/" + c.file).c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        if (std::string(c.file) == "kept/config.ini") {
            EXPECT_EQ(status.st_mode & 07777, 0600u) << "the named file keeps its mode";
        }
        // No temporary file is left beside the link or the file.
        const std::vector<std::string> kept = Entries(folder + "/kept");
        // Saving through the link to kept/new.ini adds a file beside the existing config.ini,
        // making 2; the other cases replace config.ini, leaving 1.
        EXPECT_EQ(kept.size(), std::string(c.file) == "kept/new.ini" ? 2u : 1u);
        for (const std::string& name : Entries(folder)) EXPECT_EQ(name.find(".ini."), std::string::npos) << name;
    }
}

TEST(ReplaceFileTest, ALinkThatNamesItselfRoundAboutIsRefused) {
    const std::string folder = FreshTestFolder();
    std::filesystem::create_symlink("b.ini", folder + "/a.ini");
    std::filesystem::create_symlink("a.ini", folder + "/b.ini");
    EXPECT_EQ(ReplaceFile((folder + "/a.ini").c_str(), "x", 1), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/a.ini"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/b.ini"));
    // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"a.ini", "b.ini"}));
}

}  // namespace
