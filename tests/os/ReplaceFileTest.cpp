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

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReplaceFileTest, WritesANewFileAndReplacesAnOldOneKeepingItsMode)
{
    const std::string folder = FreshTestFolder();
    const std::string path = folder + "/names.txt";
    ASSERT_EQ(ReplaceFile(WindowsSpelling(path).c_str(), "first", 5), 1);
    EXPECT_EQ(ReadTextFile(path), "first");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_EQ(ReplaceFile(path.c_str(), "second\0bytes", 12), 1);
    EXPECT_EQ(ReadTextFile(path), std::string("second\0bytes", 12));
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    ASSERT_EQ(ReplaceFile(path.c_str(), nullptr, 0), 1);
    EXPECT_EQ(ReadTextFile(path), "");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"names.txt"});
}

TEST(ReplaceFileTest, AFailedSaveLeavesWhatWasThereAndNoTemporary)
{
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
TEST(ReplaceFileTest, WritesThatFailPartWayLeaveTheOldFile)
{
    const std::string folder = FreshTestFolder();
    const std::string path = folder + "/config.ini";
    WriteTextFile(path, "old content");
    const std::string bigger(4096, 'n');
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(ReplaceFile(path.c_str(), bigger.data(), bigger.size()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadTextFile(path), "old content");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"config.ini"});
}

}  // namespace
