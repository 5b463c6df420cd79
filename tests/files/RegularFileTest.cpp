// The one check every outside file passes before it is read: a FIFO, a
// device or a folder in a file's place must be refused at once with one line
// naming it (a FIFO without a writer made open() wait for ever), a regular
// file read whole up to its limit, and a missing one told apart silently.
#include "RegularFile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "CaseDeadline.h"
#include "TestFolder.h"

namespace {

// The swap a test arms: once the next successful look at a descriptor has
// seen a regular file, swapIn is renamed over swapOver, at the moment a
// reader that went back to the path would find the other file.
std::string swapIn;
std::string swapOver;
bool swapped = false;

}  // namespace

// Every fstat of the test process comes here first (the libraries are linked
// into it), and goes on to the C library's own.
extern "C" int fstat(int fd, struct stat* info) noexcept {
    using Fstat = int (*)(int, struct stat*);
    static const Fstat next = reinterpret_cast<Fstat>(dlsym(RTLD_NEXT, "fstat"));
    const int result = next(fd, info);
    if (result == 0 && S_ISREG(info->st_mode) && !swapIn.empty()) {
        swapped = rename(swapIn.c_str(), swapOver.c_str()) == 0;
        swapIn.clear();
    }
    return result;
}

namespace {

// A check that blocks ends the test process at the case's deadline, saying
// so, instead of hanging the suite.
class RegularFile : public testing::Test {
protected:
    void SetUp() override { folder = FreshTestFolder(); }
    std::string folder;
    const owntemp::BlockedPastTheCaseDeadline bound{"a regular file's check"};
};

enum class Kind { Regular, Missing, Folder, Fifo, Device };

struct ReadCase {
    const char* what;
    Kind kind;
    size_t bytes;  // the regular file's size
    size_t limit;
    int result;
    bool line;  // one line naming the file on the error stream
};

std::string Make(const std::string& folder, const ReadCase& c) {
    const std::string path = folder + "/file";
    switch (c.kind) {
    case Kind::Regular:
        WriteTextFile(path, std::string(c.bytes, 'k'));
        break;
    case Kind::Missing:
        break;
    case Kind::Folder:
        std::filesystem::create_directory(path);
        break;
    case Kind::Fifo:
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
    case Kind::Device:
        return "/dev/zero";
    }
    return path;
}

TEST_F(RegularFile, OnlyARegularFileWithinItsLimitIsReadAndNothingElseBlocks) {
    const ReadCase cases[] = {
        {"a regular file", Kind::Regular, 70000, 70000, 1, false},
        {"an empty file", Kind::Regular, 0, 10, 1, false},
        {"a file one byte past its limit", Kind::Regular, 70001, 70000, 0, true},
        {"a missing file", Kind::Missing, 0, 10, -1, false},
        {"a folder", Kind::Folder, 0, 10, 0, true},
        {"a FIFO nobody writes to", Kind::Fifo, 0, 10, 0, true},
        {"an endless device", Kind::Device, 0, 1 << 20, 0, true},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Make(folder, c);
        std::string bytes = "old";
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadRegularFile(path.c_str(), c.limit, &bytes), c.result);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(bytes.size(), c.result == 1 ? c.bytes : 0u);
        if (c.line) {
            EXPECT_EQ(errors.rfind(path + " : ", 0), 0u) << errors;
        }
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), c.line ? 1 : 0) << errors;
        if (c.kind == Kind::Missing) {
            EXPECT_EQ(errno, ENOENT);
        }

        testing::internal::CaptureStderr();
        std::FILE* file = OpenRegularFile(path.c_str());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(file != nullptr, c.kind == Kind::Regular);
        if (file) std::fclose(file);
        if (c.kind == Kind::Folder)
            std::filesystem::remove(path);
        else if (c.kind != Kind::Device)
            std::remove(path.c_str());
    }
}

// Caches keyed by the spelling of a path took one picture 120 times: the
// identity names the file, and only a regular file has one.
TEST_F(RegularFile, OneFileHasOneIdentityWhateverNamesIt) {
    const std::string a = folder + "/a.png";
    WriteTextFile(a, "same");
    WriteTextFile(folder + "/b.png", "same");
    std::filesystem::create_symlink("a.png", folder + "/link.png");
    std::filesystem::create_hard_link(a, folder + "/hard.png");
    FileIdentity first;
    ASSERT_EQ(RegularFileIdentity(a.c_str(), &first), 1);
    for (const std::string& spelling :
         {"./" + a, "././" + a, folder + "//a.png", folder + "/link.png", folder + "/hard.png",
          folder + "/../" + std::filesystem::path(folder).filename().string() + "/a.png"}) {
        FileIdentity other;
        ASSERT_EQ(RegularFileIdentity(spelling.c_str(), &other), 1) << spelling;
        EXPECT_TRUE(other == first) << spelling;
    }
    FileIdentity twin;
    ASSERT_EQ(RegularFileIdentity((folder + "/b.png").c_str(), &twin), 1);
    EXPECT_FALSE(twin == first) << "another file with the same bytes";

    const std::string fifo = folder + "/fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RegularFileIdentity(fifo.c_str(), &twin), 0);
    EXPECT_EQ(RegularFileIdentity(folder.c_str(), &twin), 0);
    EXPECT_EQ(RegularFileIdentity((folder + "/missing.png").c_str(), &twin), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              fifo + " : not a regular file, not read\n" + folder + " : not a regular file, not read\n");
}

// game.log: a FIFO with or without a reader is refused, neither waiting for
// a reader nor writing into a pipe whose reader may go (SIGPIPE); a regular
// file is emptied or appended to; a missing one is made.
TEST_F(RegularFile, AFileForWritingIsARegularFileOrRefusedWithoutBlocking) {
    const std::string path = folder + "/game.log";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenRegularFileForWriting(path.c_str(), true), nullptr);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(OpenRegularFileForWriting(path.c_str(), false), nullptr);
    close(reader);
    // The one FIFO refused twice: said once.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path + " : not a regular file, not written\n");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    std::remove(path.c_str());

    for (bool append : {true, false}) {
        SCOPED_TRACE(append ? "append" : "empty");
        std::FILE* made = OpenRegularFileForWriting(path.c_str(), append);
        ASSERT_NE(made, nullptr);
        std::fputs("first\n", made);
        std::fclose(made);
        std::FILE* again = OpenRegularFileForWriting(path.c_str(), append);
        ASSERT_NE(again, nullptr);
        std::fputs("second\n", again);
        std::fclose(again);
        std::ifstream in(path);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, append ? "first\nsecond\n" : "second\n");
        std::remove(path.c_str());
    }
}

// A menu picture replaced by a FIFO was refused at each of its two dozen
// uses, each time with its line: the line comes once per file and reason for
// the run, while each use is still refused at once.
TEST_F(RegularFile, ARefusalIsSaidOncePerFileAndReason) {
    const std::string path = folder + "/button.png";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    std::string bytes;
    for (int use = 0; use < 25; ++use) {
        EXPECT_EQ(ReadRegularFile(path.c_str(), 1 << 20, &bytes), 0);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(OpenRegularFile(path.c_str()), nullptr);
    }
    // Another file in its place is another refusal, and another way of
    // asking for the file gives its own words.
    std::remove(path.c_str());
    std::filesystem::create_directory(path);
    EXPECT_EQ(ReadRegularFile(path.c_str(), 1 << 20, &bytes), 0);
    EXPECT_EQ(OpenRegularFileForWriting(path.c_str(), true), nullptr);
    EXPECT_EQ(OpenRegularFileForWriting(path.c_str(), false), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path + " : not a regular file, not read\n" + path +
                                                          " : not a regular file, not read\n" + path +
                                                          " : not a regular file, not written\n");
    std::filesystem::remove(path);
}

// The bytes come from the descriptor that was looked at: a file renamed over
// the path between the check and the read is not the one read.
TEST_F(RegularFile, AFileSwappedAfterTheCheckIsNotTheOneRead) {
    const std::string path = folder + "/menu.lua";
    const std::string other = folder + "/other.lua";
    const auto readWhole = [](const char* name, std::string* bytes) { return ReadRegularFile(name, 1 << 20, bytes); };
    const auto readOpened = [](const char* name, std::string* bytes) {
        std::FILE* file = OpenRegularFile(name);
        if (!file) return 0;
        char block[64];
        bytes->clear();
        for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes->append(block, got);
        std::fclose(file);
        return 1;
    };
    const struct {
        const char* what;
        int (*read)(const char*, std::string*);
    } kReaders[] = {{"ReadRegularFile", readWhole}, {"OpenRegularFile", readOpened}};
    for (const auto& reader : kReaders) {
        WriteTextFile(path, "checked");
        WriteTextFile(other, "swapped in");
        swapIn = other;
        swapOver = path;
        swapped = false;
        std::string bytes;
        EXPECT_EQ(reader.read(path.c_str(), &bytes), 1) << reader.what;
        ASSERT_TRUE(swapped) << reader.what << ": the check never looked at the descriptor";
        EXPECT_EQ(bytes, "checked") << reader.what;
        EXPECT_EQ(ReadTextFile(path), "swapped in") << reader.what;
    }
}

// A symbolic link that leads round in a circle (at a picture or at game.log)
// failed without a word: it is refused with a line naming it, and errno
// tells it from a missing file.
TEST_F(RegularFile, ALinkLoopIsNamedForReadingAndForWriting) {
    const std::string path = folder + "/logo1.png";
    const std::string log = folder + "/game.log";
    ASSERT_EQ(symlink("logo1.png", path.c_str()), 0);
    ASSERT_EQ(symlink("other.log", log.c_str()), 0);
    ASSERT_EQ(symlink("game.log", (folder + "/other.log").c_str()), 0);
    testing::internal::CaptureStderr();
    std::string bytes = "old";
    EXPECT_EQ(ReadRegularFile(path.c_str(), 1 << 20, &bytes), 0);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(OpenRegularFile(path.c_str()), nullptr);
    EXPECT_EQ(errno, ELOOP);
    for (bool append : {true, false}) {
        EXPECT_EQ(OpenRegularFileForWriting(log.c_str(), append), nullptr);
        EXPECT_EQ(errno, ELOOP);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              path + " : symbolic link loop, not read\n" + log + " : symbolic link loop, not written\n");
    struct stat info;
    ASSERT_EQ(lstat(log.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays";
}

}  // namespace
