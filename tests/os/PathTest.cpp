/*
 * Checks the path helpers against the real file system: NativePath's respelling of Windows paths,
 * MakeFolders' creation of whole chains, and the Windows-style calls that make a single folder.
 * The folder cases work under a base from FreshTestFolder, pass paths in Windows or mixed
 * spelling, then look at the disk through native ones.
 */
#include "TestFolder.h"

#include <NativePath.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

namespace {

namespace fs = std::filesystem;

TEST(NativePathTest, TurnsWindowsSpellingsIntoNativePaths) {
    char savePath[256];
    // Gives .\\save\save3.sav: the prefix already ends in a backslash and the format starts with
    // one, so the doubled separator has to collapse into one.
    std::snprintf(savePath, sizeof savePath, "%s\\save\\save%d.sav", ".\\", 3);
    const struct {
        const char* windows;
        const char* native;
    } cases[] = {
        {".\\config.ini", "./config.ini"},
        {".//config.ini", "./config.ini"},
        {savePath, "./save/save3.sav"},
        {"data\\\\gfx//2d\\/logo1.png", "data/gfx/2d/logo1.png"},
        {".\\html\\ar01s04s03.html", "./html/ar01s04s03.html"},
        {"data/gfx/2d/logo1.png", "data/gfx/2d/logo1.png"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windows ? c.windows : "(null)");
        EXPECT_EQ(c.native, NativePath(c.windows));
    }
}

// What follows the last separator counts as a file name and is not created, hence name.txt stays
// absent while file/parent exists. The rows share one base, so the last finds its folders already
// made by the first and must still get 1.
TEST(MakeFoldersTest, CreatesEveryFolderBeforeASeparator) {
    const std::string base = FreshTestFolder();
    const std::string windowsBase = WindowsSpelling(base);
    const struct {
        std::string path;
        std::vector<std::string> folders;  // under base, existing afterwards
        std::string notCreated;            // under base
    } cases[] = {
        {windowsBase + "\\one\\two\\three\\", {"one", "one/two", "one/two/three"}, ""},
        {base + "/file/parent/name.txt", {"file", "file/parent"}, "file/parent/name.txt"},
        {windowsBase + "\\mixed/and\\", {"mixed", "mixed/and"}, ""},
        {windowsBase + "\\\\doubled\\\\gap\\", {"doubled", "doubled/gap"}, ""},
        {windowsBase + "\\one\\two\\", {"one/two"}, ""},  // already there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(1, MakeFolders(c.path.c_str()));
        for (const std::string& folder : c.folders) EXPECT_TRUE(fs::is_directory(base + "/" + folder)) << folder;
        if (!c.notCreated.empty()) {
            EXPECT_FALSE(fs::exists(base + "/" + c.notCreated));
        }
    }
}

TEST(MakeFoldersTest, ReportsPathsItCannotMake) {
    const std::string base = FreshTestFolder();
    WriteTextFile(base + "/plain", "not a folder");
    // A plain file stands where a parent folder is needed.
    EXPECT_EQ(0, MakeFolders((WindowsSpelling(base) + "\\plain\\inner\\").c_str()));
    EXPECT_EQ(0, MakeFolders("noSeparatorFolder"));
    EXPECT_FALSE(fs::exists("noSeparatorFolder"));
    EXPECT_EQ(0, MakeFolders(nullptr));
}

TEST(CreateFolderTest, CreatesOneFolderAndReportsWhenItCannot) {
    const std::string base = WindowsSpelling(FreshTestFolder());
    EXPECT_EQ(TRUE, CreateDirectoryA((base + "\\one\\").c_str(), nullptr));
    EXPECT_TRUE(fs::is_directory(NativePath((base + "\\one").c_str())));
    EXPECT_EQ(FALSE, CreateDirectoryA((base + "\\one").c_str(), nullptr));  // exists
    EXPECT_EQ(FALSE, CreateDirectoryA((base + "\\missing\\two").c_str(), nullptr));
    EXPECT_EQ(FALSE, CreateDirectoryA(nullptr, nullptr));

    EXPECT_EQ(0, _mkdir((base + "\\three").c_str()));
    // Cleared so that the EEXIST below can only come from this second call.
    errno = 0;
    EXPECT_EQ(-1, _mkdir((base + "\\three").c_str()));
    EXPECT_EQ(EEXIST, errno);
}

}  // namespace
