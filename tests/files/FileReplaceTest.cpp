#include "FileReplace.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <vector>

#include "FilesTesting.h"
#include "TestFolder.h"

namespace {

// The replacement, with whether it was refused (a device, a FIFO, a folder or
// a link loop in the file's place) told apart from other failures.
int Replace(const char* path, const void* data, std::size_t size, bool* refused = nullptr) {
    FileReplaceFailure failure{};
    const int replaced = ReplaceFileContents(path, data, size, &failure);
    if (refused) *refused = !replaced && failure.refused;
    return replaced;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileReplaceTest, WritesANewFileAndReplacesAnOldOneKeepingItsMode) {
    const std::string folder = FreshTestFolder();
    const std::string path = folder + "/names.txt";
    ASSERT_EQ(Replace(("./" + path).c_str(), "first", 5), 1);
    EXPECT_EQ(ReadTextFile(path), "first");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_EQ(Replace(path.c_str(), "second\0bytes", 12), 1);
    EXPECT_EQ(ReadTextFile(path), std::string("second\0bytes", 12));
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    ASSERT_EQ(Replace(path.c_str(), nullptr, 0), 1);
    EXPECT_EQ(ReadTextFile(path), "");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"names.txt"});
}

TEST(FileReplaceTest, AFailedSaveLeavesWhatWasThereAndNoTemporary) {
    const std::string folder = FreshTestFolder();
    // A folder in the way of the file, and a folder that does not exist.
    std::filesystem::create_directory(folder + "/taken");
    EXPECT_EQ(Replace((folder + "/taken").c_str(), "x", 1), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/taken"));
    EXPECT_EQ(Replace((folder + "/missing/file").c_str(), "x", 1), 0);
    EXPECT_EQ(Replace(nullptr, "x", 1), 0);
    EXPECT_EQ(Replace((folder + "/file").c_str(), nullptr, 1), 0);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"taken"});
}

// Writes that stop part-way (a full disk): the size limit holds root too.
TEST(FileReplaceTest, WritesThatFailPartWayLeaveTheOldFile) {
    const std::string folder = FreshTestFolder();
    const std::string path = folder + "/config.ini";
    WriteTextFile(path, "old content");
    const std::string bigger(4096, 'n');
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(Replace(path.c_str(), bigger.data(), bigger.size()));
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
TEST(FileReplaceTest, ALinkHasTheFileItNamesReplacedAndStaysALink) {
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
        std::filesystem::create_symlink(c.target[0] ? c.target : absolute.c_str(), folder + "/" + c.link);
        if (std::string(c.target) == "second.ini")
            std::filesystem::create_symlink("kept/config.ini", folder + "/second.ini");

        ASSERT_EQ(Replace(("./" + folder + "/" + c.link).c_str(), "new", 3), 1);
        EXPECT_TRUE(std::filesystem::is_symlink(folder + "/" + c.link));
        EXPECT_EQ(ReadTextFile(folder + "/" + c.file), "new");
        struct stat status;
        ASSERT_EQ(lstat((folder + "/" + c.file).c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        if (std::string(c.file) == "kept/config.ini") {
            EXPECT_EQ(status.st_mode & 07777, 0600u) << "the named file keeps its mode";
        }
        // No temporary file is left beside the link or the file.
        const std::vector<std::string> kept = Entries(folder + "/kept");
        EXPECT_EQ(kept.size(), std::string(c.file) == "kept/new.ini" ? 2u : 1u);
        for (const std::string& name : Entries(folder)) EXPECT_EQ(name.find(".ini."), std::string::npos) << name;
    }
}

TEST(FileReplaceTest, ALinkThatNamesItselfRoundAboutIsRefused) {
    const std::string folder = FreshTestFolder();
    std::filesystem::create_symlink("b.ini", folder + "/a.ini");
    std::filesystem::create_symlink("a.ini", folder + "/b.ini");
    testing::internal::CaptureStderr();
    bool refused = false;
    EXPECT_EQ(Replace((folder + "/a.ini").c_str(), "x", 1, &refused), 0);
    EXPECT_TRUE(refused);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), folder + "/a.ini : symbolic link loop, not written\n");
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/a.ini"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/b.ini"));
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"a.ini", "b.ini"}));
}

// What a path may name besides a file, made in the folder under name.
enum class Special { Fifo, CharacterDevice, Folder, Socket };

struct SpecialCase {
    const char* what;
    Special kind;
    bool throughLink;  // the path is a link to it, else it is at the path itself
};

void PrintTo(const SpecialCase& c, std::ostream* out) { *out << c.what; }

mode_t KindOf(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

class FileReplaceSpecial : public testing::TestWithParam<SpecialCase> {};

// playersname.txt linked to a character device (dev/null, made with mknod)
// became a 40-byte regular file on the next change of a name, and a link to
// the system's /dev/null would have replaced that. Only a regular file or
// nothing is replaced; anything else stays as it was, with one line.
TEST_P(FileReplaceSpecial, IsLeftAsItWasWithOneLine) {
    const SpecialCase& c = GetParam();
    const std::string folder = FreshTestFolder();
    const std::string special = folder + "/" + (c.throughLink ? "dev/null" : "playersname.txt");
    std::filesystem::create_directory(folder + "/dev");
    switch (c.kind) {
    case Special::Fifo:
        ASSERT_EQ(mkfifo(special.c_str(), 0600), 0);
        break;
    case Special::CharacterDevice:
        // The same node as the system's /dev/null, made in the test's folder.
        if (mknod(special.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            GTEST_SKIP() << "making a device node needs root (CAP_MKNOD): " << std::strerror(errno);
        break;
    case Special::Folder:
        ASSERT_TRUE(std::filesystem::create_directory(special));
        break;
    case Special::Socket: {
        const int server = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(server, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(special.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, special.c_str());
        ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(server);
        break;
    }
    }
    const std::string path = folder + "/playersname.txt";
    if (c.throughLink) std::filesystem::create_symlink("dev/null", path);
    const mode_t kind = KindOf(special);

    testing::internal::CaptureStderr();
    bool refused = false;
    EXPECT_EQ(Replace(("./" + path).c_str(), "names", 5, &refused), 0);
    EXPECT_TRUE(refused);
    EXPECT_EQ(Replace(("./" + path).c_str(), "names", 5), 0);
    const std::string native = "./" + path;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              c.throughLink ? native + " : names ./" + folder + "/dev/null, not a regular file, not written\n"
                            : native + " : not a regular file, not written\n")
        << "one line for both saves";
    EXPECT_EQ(KindOf(special), kind) << "what was there stays";
    if (c.throughLink) {
        EXPECT_TRUE(std::filesystem::is_symlink(path));
    }
    EXPECT_EQ(Entries(folder + "/dev"), std::vector<std::string>(c.throughLink ? 1 : 0, "null")) << "no temporary file";
}

const SpecialCase kSpecialCases[] = {
    {"LinkToFifo", Special::Fifo, true},     {"LinkToCharacterDevice", Special::CharacterDevice, true},
    {"LinkToFolder", Special::Folder, true}, {"LinkToSocket", Special::Socket, true},
    {"Fifo", Special::Fifo, false},          {"CharacterDevice", Special::CharacterDevice, false},
};

INSTANTIATE_TEST_SUITE_P(Targets, FileReplaceSpecial, testing::ValuesIn(kSpecialCases),
                         [](const testing::TestParamInfo<SpecialCase>& info) { return std::string(info.param.what); });

// What is flushed to disk, in the order it is flushed, and what the file
// held at that moment: the content must reach the disk before the rename
// makes it the file (else a power cut can leave an empty file in its
// place), and the folder after the rename (else the rename itself can be
// lost). Removing the first flush once went through every test.
struct Flush {
    bool folder;
    std::string fileHeld;  // the file's content when the flush was made
};
std::vector<Flush> flushes;
std::string watchedFile;

int RecordFlush(int fd) {
    struct stat status;
    const bool folder = fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    flushes.push_back({folder, ReadTextFile(watchedFile)});
    return fsync(fd);
}

TEST(FileReplaceTest, TheContentIsFlushedBeforeTheRenameAndTheFolderAfter) {
    const std::string folder = FreshTestFolder();
    watchedFile = folder + "/config.ini";
    WriteTextFile(watchedFile, "old");
    flushes.clear();
    int (*const system)(int) = FileReplaceSync;
    FileReplaceSync = RecordFlush;
    const int replaced = Replace(watchedFile.c_str(), "new", 3);
    FileReplaceSync = system;
    ASSERT_EQ(replaced, 1);
    ASSERT_EQ(flushes.size(), 2u);
    EXPECT_FALSE(flushes[0].folder) << "first the new content";
    EXPECT_EQ(flushes[0].fileHeld, "old") << "flushed before the rename";
    EXPECT_TRUE(flushes[1].folder) << "then the folder";
    EXPECT_EQ(flushes[1].fileHeld, "new") << "flushed after the rename";

    // A content flush that fails stops the save before the rename.
    flushes.clear();
    FileReplaceSync = [](int) {
        errno = EIO;
        return -1;
    };
    EXPECT_EQ(Replace(watchedFile.c_str(), "newer", 5), 0);
    FileReplaceSync = system;
    EXPECT_EQ(ReadTextFile(watchedFile), "new");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"config.ini"});
}

}  // namespace
