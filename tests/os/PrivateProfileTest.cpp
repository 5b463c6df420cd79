#include "TestFolder.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lines of a settings file as people write them by hand, with the traps
// readers fall into: blanks, quotes, a key before any section, a comment, a
// second section whose name differs only in case.
const char* const kSettingsLines[] = {
    "Orphan=1",
    "; settings",
    "[Path]",
    "GamePath = .\\saves\\ ",
    "[Game]",
    "Width=1024",
    "  height  =  768  ",
    "Lang=\"fr\"",
    "Quote='x'",
    "Mixed=\"a'",
    "Empty=",
    "Equation=a=b",
    "NoEquals",
    "[game]",
    "Width=1",
    "Sound=0",
};

std::string JoinLines(const std::string& ending) {
    std::string text;
    for (const char* line : kSettingsLines) text += line + ending;
    return text;
}

struct StringCase {
    const char* section;
    const char* key;
    const char* defaultValue;
    DWORD size;
    const char* expected;
};

const StringCase kStringCases[] = {
    {"Game", "Width", "800", 64, "1024"},
    {"GAME", "WIDTH", "800", 64, "1024"},  // names compare without case; the first [Game] wins
    {"Game", "Sound", "1", 64, "1"},       // only the first of two same-named sections is read
    {"Game", "Height", "600", 64, "768"},  // blanks around key and value
    {"Path", "GamePath", ".\\", 64, ".\\saves\\"},
    {"Game", "Lang", "en", 64, "fr"},  // quotes dropped
    {"Game", "Quote", "", 64, "x"},
    {"Game", "Mixed", "", 64, "\"a'"},    // unmatched quotes kept
    {"Game", "Empty", "dflt", 64, ""},    // present but empty is not missing
    {"Game", "Equation", "", 64, "a=b"},  // only the first '=' separates
    {"Game", "NoEquals", "dflt", 64, ""},
    {"Game", "Missing", "800", 64, "800"},
    {"Nowhere", "Width", "800", 64, "800"},
    {"Game", "Missing", nullptr, 64, ""},
    {"Game", "Missing", "abc \t ", 64, "abc"},  // default loses trailing blanks
    {"Path", "Orphan", "none", 64, "none"},     // a key before any section is in none
    {"Path", "; settings", "none", 64, "none"},
    {"Game", "Width", "800", 3, "10"},  // cut to size - 1
    {"Game", "Width", "800", 1, ""},
    {"Game", "Missing", "800", 2, "8"},
};

class PrivateProfileRead : public testing::TestWithParam<const char*> {};

TEST_P(PrivateProfileRead, FindsValuesWithWindowsRules) {
    const std::string folder = FreshTestFolder();
    WriteTextFile(folder + "/config.ini", JoinLines(GetParam()));
    const std::string file = WindowsSpelling(folder + "/config.ini");

    for (const StringCase& c : kStringCases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + " size " + std::to_string(c.size));
        char buffer[65];  // one past the largest size, to catch a write beyond it
        std::memset(buffer, '#', sizeof buffer);
        const DWORD copied = GetPrivateProfileStringA(c.section, c.key, c.defaultValue, buffer, c.size, file.c_str());
        EXPECT_STREQ(c.expected, buffer);
        EXPECT_EQ(std::strlen(c.expected), copied);
        EXPECT_EQ('#', buffer[c.size]) << "wrote past the buffer";
    }
}

INSTANTIATE_TEST_SUITE_P(LineEndings, PrivateProfileRead, testing::Values("\n", "\r\n"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "\n" ? "Lf" : "CrLf";
                         });

// With the CR kept, Lang=fr read "fr\r" and named a text file that is not there.
TEST(PrivateProfileReadTest, ALastLineCutAfterItsCrReadsWithoutIt) {
    const std::string folder = FreshTestFolder();
    WriteTextFile(folder + "/config.ini", "[Game]\r\nLang=fr\r");
    char buffer[16];
    EXPECT_EQ(2u,
              GetPrivateProfileStringA("Game", "Lang", "en", buffer, sizeof buffer, (folder + "/config.ini").c_str()));
    EXPECT_STREQ("fr", buffer);
}

// A UTF-16 file read as 8-bit lines found no key, and a save appended 8-bit
// lines after its own: a file of two encodings. One in another encoding,
// with a byte-order mark or without (NUL bytes), gives every read its
// default and is never written, one line saying so; a UTF-8 byte-order mark
// is read past and kept.
TEST(PrivateProfileEncodingTest, AFileInAnotherEncodingIsNotReadAndLeftAsItIs) {
    const std::u16string text = u"[Game]\nWidth=1024\n";
    std::string utf16le("\xFF\xFE", 2), utf16be("\xFE\xFF", 2), utf32le("\xFF\xFE\0\0", 4), utf32be("\0\0\xFE\xFF", 4),
        unmarked;
    for (char16_t unit : text) {
        utf16le += {char(unit & 0xFF), char(unit >> 8)};
        utf16be += {char(unit >> 8), char(unit & 0xFF)};
        utf32le += {char(unit & 0xFF), char(unit >> 8), '\0', '\0'};
        utf32be += {'\0', '\0', char(unit >> 8), char(unit & 0xFF)};
        unmarked += {char(unit & 0xFF), char(unit >> 8)};
    }
    const struct {
        const char* what;
        std::string content;
        const char* encoding;
    } cases[] = {
        {"UTF-16, little end first", utf16le, "a UTF-16 byte-order mark"},
        {"UTF-16, big end first", utf16be, "a UTF-16 byte-order mark"},
        {"UTF-32, little end first", utf32le, "a UTF-32 byte-order mark"},
        {"UTF-32, big end first", utf32be, "a UTF-32 byte-order mark"},
        {"UTF-16 without a mark", unmarked, "NUL bytes"},
        {"a value holding a NUL byte", std::string("[Game]\nWidth=1024\0junk\n", 24), "NUL bytes"},
    };
    // Each file its own, kept to the end: a line is said once per file.
    const std::string folder = FreshTestFolder();
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/config" + std::to_string(++file) + ".ini";
        WriteTextFile(path, c.content);
        testing::internal::CaptureStderr();
        for (int read = 0; read < 3; ++read) EXPECT_EQ(800u, GetPrivateProfileIntA("Game", "Width", 800, path.c_str()));
        errno = 0;
        EXPECT_EQ(FALSE, WritePrivateProfileStringA("Game", "Width", "640", path.c_str()));
        EXPECT_EQ(errno, EILSEQ);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  path + " : not 8-bit text (" + c.encoding +
                      "), not read: the defaults are used and the file is left as it is\n");
        EXPECT_TRUE(ReadTextFile(path) == c.content) << "the file was changed";
    }
}

TEST(PrivateProfileEncodingTest, AUtf8ByteOrderMarkIsReadPastAndKept) {
    const std::string path = FreshTestFolder() + "/config.ini";
    WriteTextFile(path, "\xEF\xBB\xBF[Game]\r\nWidth=1024\r\n");
    EXPECT_EQ(1024u, GetPrivateProfileIntA("Game", "Width", 800, path.c_str()));
    EXPECT_EQ(TRUE, WritePrivateProfileStringA("Game", "Width", "640", path.c_str()));
    EXPECT_EQ(TRUE, WritePrivateProfileStringA("Game", "Height", "480", path.c_str()));
    EXPECT_EQ(ReadTextFile(path), "\xEF\xBB\xBF[Game]\r\nWidth=640\r\nHeight=480\r\n");
}

TEST(PrivateProfileReadTest, MissingFileGivesTheDefaultAndNoBufferGivesNothing) {
    const std::string folder = FreshTestFolder();
    const std::string file = WindowsSpelling(folder + "/absent.ini");
    char buffer[16];
    EXPECT_EQ(2u, GetPrivateProfileStringA("Game", "Lang", "en", buffer, sizeof buffer, file.c_str()));
    EXPECT_STREQ("en", buffer);
    EXPECT_EQ(800u, GetPrivateProfileIntA("Game", "Width", 800, file.c_str()));
    EXPECT_EQ(0u, GetPrivateProfileStringA("Game", "Lang", "en", nullptr, 16, file.c_str()));
    EXPECT_EQ(0u, GetPrivateProfileStringA("Game", "Lang", "en", buffer, 0, file.c_str()));
    EXPECT_EQ(2u, GetPrivateProfileStringA("Game", "Lang", "en", buffer, sizeof buffer, nullptr));
    EXPECT_FALSE(std::filesystem::exists(folder + "/absent.ini"));
}

TEST(PrivateProfileReadTest, NullNamesListSectionsAndKeys) {
    const std::string folder = FreshTestFolder();
    WriteTextFile(folder + "/config.ini", JoinLines("\n"));
    const std::string file = folder + "/config.ini";

    struct ListCase {
        const char* section;
        DWORD size;
        std::string expected;  // including every NUL
        DWORD returned;
    };
    const ListCase cases[] = {
        {nullptr, 64, std::string("Path\0Game\0game\0\0", 16), 15},
        {"path", 64, std::string("GamePath\0\0", 10), 9},
        {"Nowhere", 64, std::string("\0\0", 2), 0},
        {nullptr, 8, std::string("Path\0G\0\0", 8), 6},  // cut short: two NULs, size - 2
        {nullptr, 2, std::string("\0\0", 2), 0},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(std::string(c.section ? c.section : "(sections)") + " size " + std::to_string(c.size));
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(c.returned, GetPrivateProfileStringA(c.section, nullptr, "dflt", buffer, c.size, file.c_str()));
        EXPECT_EQ(c.expected, std::string(buffer, c.expected.size()));
    }
}

TEST(PrivateProfileIntTest, ReadsSignAndLeadingDigits) {
    struct IntCase {
        const char* value;  // null: the key is absent
        UINT expected;
    };
    const IntCase cases[] = {
        {"800", 800},
        {"+12", 12},
        {"-5", static_cast<UINT>(-5)},
        {"12abc", 12},
        {"abc", 0},
        {"0x1A", 0},
        {"- 5", 0},
        {"  42  ", 42},
        {"\"9\"", 9},
        {"", 7},
        {nullptr, 7},
        {"99999999999", static_cast<UINT>(INT_MAX)},
        {"-99999999999", static_cast<UINT>(INT_MIN)},
    };
    const std::string folder = FreshTestFolder();
    std::string text = "[Game]\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].value != nullptr) text += "Key" + std::to_string(i) + "=" + cases[i].value + "\n";
    }
    WriteTextFile(folder + "/config.ini", text);
    const std::string file = WindowsSpelling(folder + "/config.ini");

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].value ? cases[i].value : "(absent)");
        const std::string key = "Key" + std::to_string(i);
        EXPECT_EQ(cases[i].expected, GetPrivateProfileIntA("game", key.c_str(), 7, file.c_str()));
    }
}

struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

const WriteCase kWriteCases[] = {
    {"replaces the value where it stands", "; top\n[Game]\nWidth=800\nHeight=600\n\n[Path]\nGamePath=x\n", "Game",
     "Width", "1024", "; top\n[Game]\nWidth=1024\nHeight=600\n\n[Path]\nGamePath=x\n"},
    {"matches names without case and keeps the file's spelling", "[game]\n  width = 800 \n", "GAME", "WIDTH", "1",
     "[game]\nwidth=1\n"},
    {"adds a key after the section's last key, before what leads into the next",
     "[Game]\nWidth=800\n\n; paths\n[Path]\nA=1\n", "Game", "Sound", "1",
     "[Game]\nWidth=800\nSound=1\n\n; paths\n[Path]\nA=1\n"},
    {"adds a key to an empty section", "[Game]\n[Path]\n", "Game", "Sound", "1", "[Game]\nSound=1\n[Path]\n"},
    {"adds a missing section at the end", "[Path]\nA=1\n", "Game", "Width", "800", "[Path]\nA=1\n[Game]\nWidth=800\n"},
    {"ends an unended last line first", "[Path]\nA=1", "Game", "Width", "800", "[Path]\nA=1\n[Game]\nWidth=800\n"},
    {"ends an unended last key first", "[Game]\nWidth=800", "Game", "Height", "600", "[Game]\nWidth=800\nHeight=600\n"},
    {"writes new lines the way the file ends its lines", "[Game]\r\nWidth=800\r\n", "Game", "Height", "600",
     "[Game]\r\nWidth=800\r\nHeight=600\r\n"},
    {"keeps a key of the same name before any section", "Width=1\n[Game]\n", "Game", "Width", "2",
     "Width=1\n[Game]\nWidth=2\n"},
    {"changes only the first of two same-named sections", "[Game]\nA=1\n[game]\nA=2\n", "Game", "A", "3",
     "[Game]\nA=3\n[game]\nA=2\n"},
    {"fills an empty file", "", "Game", "Width", "800", "[Game]\nWidth=800\n"},
    {"removes a key for a null value", "[Game]\nWidth=800\nHeight=600\n", "Game", "Width", nullptr,
     "[Game]\nHeight=600\n"},
    {"removes a section for a null key", "[Game]\nWidth=800\n[Path]\nA=1\n", "game", nullptr, nullptr, "[Path]\nA=1\n"},
    {"leaves the file alone when there is nothing to remove", "[Game]\nA=1", "Game", "B", nullptr, "[Game]\nA=1"},
    // A file cut between the CR and the LF of its last line: the line is
    // ended with CR LF, not joined to the added one or turned into another
    // section header by the LF added after its CR.
    {"completes a last line cut after its CR", "[Game]\r\nLang=fr\r", "Game", "Width", "800",
     "[Game]\r\nLang=fr\r\nWidth=800\r\n"},
    {"adds a section after a cut section header", "us\n[ a\r", "a", "k", "v", "us\n[ a\r\nk=v\n"},
    {"keeps a cut last line it does not touch", "[Game]\nA=1\nB=2\r", "Game", "A", "3", "[Game]\nA=3\nB=2\r"},
    {"keeps a line that already says the value as it was written", "[Game]\n  Width = \"1280\" \n", "Game", "Width",
     "1280", "[Game]\n  Width = \"1280\" \n"},
};

TEST(PrivateProfileWriteTest, ChangesOnlyTheLineConcerned) {
    const std::string folder = FreshTestFolder();
    const std::string path = folder + "/config.ini";
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.name);
        WriteTextFile(path, c.before);
        EXPECT_EQ(TRUE, WritePrivateProfileStringA(c.section, c.key, c.value, WindowsSpelling(path).c_str()));
        EXPECT_EQ(c.after, ReadTextFile(path));
    }
}

TEST(PrivateProfileWriteTest, FirstSaveCreatesTheFileThatReadsBackUnderEverySpelling) {
    const std::string folder = FreshTestFolder();
    const std::string settings = WindowsSpelling(folder) + "\\config.ini";
    const struct {
        const char* key;
        int value;
    } settingsInOrder[] = {{"Width", 800}, {"Height", 600}, {"Shadow", 1}, {"Reflect", 1}, {"Sound", 1}, {"Music", 1}};
    for (const auto& setting : settingsInOrder) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", setting.value);
        ASSERT_EQ(TRUE, WritePrivateProfileStringA("Game", setting.key, text, settings.c_str()));
    }
    EXPECT_EQ("[Game]\nWidth=800\nHeight=600\nShadow=1\nReflect=1\nSound=1\nMusic=1\n",
              ReadTextFile(folder + "/config.ini"));

    const std::string otherSpelling = "./" + folder + "//config.ini";
    for (const auto& setting : settingsInOrder)
        EXPECT_EQ(static_cast<UINT>(setting.value),
                  GetPrivateProfileIntA("game", setting.key, -1, otherSpelling.c_str()));
    EXPECT_EQ(std::vector<std::filesystem::path>{folder + "/config.ini"},
              std::vector<std::filesystem::path>(std::filesystem::directory_iterator(folder), {}))
        << "the temporary file is left behind";
}

TEST(PrivateProfileWriteTest, ReplacesTheFileInOneStepAndKeepsItsMode) {
    const std::string folder = FreshTestFolder();
    const std::string path = folder + "/config.ini";
    WriteTextFile(path, "[Game]\nWidth=800\n");
    ASSERT_EQ(0, chmod(path.c_str(), 0640));
    const int oldFile = open(path.c_str(), O_RDONLY);
    ASSERT_GE(oldFile, 0);

    ASSERT_EQ(TRUE, WritePrivateProfileStringA("Game", "Width", "1024", path.c_str()));

    // A reader that had the old file open still sees all of it: the new
    // content went to another file, never into the old one.
    char old[64] = {};
    EXPECT_EQ(17, pread(oldFile, old, sizeof old - 1, 0));
    EXPECT_STREQ("[Game]\nWidth=800\n", old);
    close(oldFile);
    EXPECT_EQ("[Game]\nWidth=1024\n", ReadTextFile(path));
    struct stat info;
    ASSERT_EQ(0, stat(path.c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 07777);
}

// A config.ini that is a link to the player's own copy: the copy gets the
// new value and the link stays.
TEST(PrivateProfileWriteTest, WritesThroughALinkIntoTheFileItNames) {
    const std::string folder = FreshTestFolder();
    std::filesystem::create_directory(folder + "/home");
    WriteTextFile(folder + "/home/config.ini", "[Game]\nWidth=800\n");
    std::filesystem::create_symlink("home/config.ini", folder + "/config.ini");
    ASSERT_EQ(TRUE,
              WritePrivateProfileStringA("Game", "Width", "1024", WindowsSpelling(folder + "/config.ini").c_str()));
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/config.ini"));
    EXPECT_EQ("[Game]\nWidth=1024\n", ReadTextFile(folder + "/home/config.ini"));
}

TEST(PrivateProfileWriteTest, ReportsFilesItCannotWrite) {
    const std::string folder = FreshTestFolder();
    std::filesystem::create_directory(folder + "/a folder");
    const std::string cases[] = {
        WindowsSpelling(folder + "/missing/config.ini"),  // the folder is not created
        WindowsSpelling(folder + "/a folder"),            // not a file
    };
    for (const std::string& file : cases) {
        SCOPED_TRACE(file);
        EXPECT_EQ(FALSE, WritePrivateProfileStringA("Game", "Width", "800", file.c_str()));
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
    EXPECT_TRUE(std::filesystem::is_empty(folder + "/a folder"));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder), {})) << "a temporary file is left behind";
    EXPECT_EQ(FALSE, WritePrivateProfileStringA(nullptr, "Width", "800", (folder + "/x.ini").c_str()));
    EXPECT_EQ(FALSE, WritePrivateProfileStringA("Game", "Width", "800", nullptr));
}

// The profile functions' size cap: 64 KiB, far above any settings file.
constexpr size_t kProfileCap = size_t(64) << 10;

// A config.ini of 10 MB of empty lines was read whole by each of the reads
// at start: 1 GB and half a minute. Past the cap the file is neither read
// nor written: every read gives its default, a write fails and leaves the
// file byte for byte, and one line says so however often it is met.
TEST(PrivateProfileCapTest, AnOversizedFileGivesTheDefaultsAndIsLeftAsItIs) {
    const std::string folder = FreshTestFolder();
    const std::string path = folder + "/config.ini";
    const std::string content = "[Game]\nWidth=1024\nLang=fr\n" + std::string(10 << 20, '\n');
    WriteTextFile(path, content);
    struct stat before;
    ASSERT_EQ(0, stat(path.c_str(), &before));
    const std::string windows = WindowsSpelling(path);

    testing::internal::CaptureStderr();
    char lang[16];
    for (int read = 0; read < 8; ++read) {
        EXPECT_EQ(800u, GetPrivateProfileIntA("Game", "Width", 800, windows.c_str()));
        EXPECT_EQ(2u, GetPrivateProfileStringA("Game", "Lang", "en", lang, sizeof lang, path.c_str()));
        EXPECT_STREQ("en", lang);
    }
    EXPECT_EQ(FALSE, WritePrivateProfileStringA("Game", "Width", "640", windows.c_str()));
    EXPECT_EQ(FALSE, WritePrivateProfileStringA("Game", "Sound", "0", ("./" + path).c_str()));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors,
              "./" + path + " : larger than 64 KB, not read: the defaults are used and the file is left as it is\n");

    struct stat after;
    ASSERT_EQ(0, stat(path.c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino) << "the file was replaced";
    EXPECT_TRUE(ReadTextFile(path) == content) << "the file was changed";
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder), {})) << "a temporary file is left behind";
}

TEST(PrivateProfileCapTest, AFileExactlyAtTheCapIsReadAndWritten) {
    const std::string folder = FreshTestFolder();
    const std::string path = folder + "/config.ini";
    std::string content = "[Game]\nWidth=1024\n";
    content += std::string(kProfileCap - content.size(), '\n');
    WriteTextFile(path, content);
    EXPECT_EQ(1024u, GetPrivateProfileIntA("Game", "Width", 800, path.c_str()));
    EXPECT_EQ(TRUE, WritePrivateProfileStringA("Game", "Width", "1280", path.c_str()));
    EXPECT_EQ(1280u, GetPrivateProfileIntA("Game", "Width", 800, path.c_str()));
    // One byte more than the cap, and it is refused.
    WriteTextFile(path, content + "\n");
    EXPECT_EQ(800u, GetPrivateProfileIntA("Game", "Width", 800, path.c_str()));
}

// A config.ini just under the cap (thousands of tiny keys or sections, or
// repeated [Game] sections) used to grow past it with the game's first
// write (Width=1280 added at start), and was then neither read nor written
// again: the player's settings were gone for good. A write that would pass
// the cap is refused, the file kept byte for byte; a write that changes
// nothing saves nothing; a line replaced where it stands still goes in.
TEST(PrivateProfileCapTest, AWriteThatWouldPassTheCapIsRefusedAndTheFileKept) {
    struct Filler {
        const char* name;
        const char* unit;
    };
    const Filler fillers[] = {{"tiny keys", "k=\n"}, {"tiny sections", "[s]\n"}, {"repeated sections", "[Game]\n"}};
    const std::string folder = FreshTestFolder();
    const std::string path = folder + "/config.ini";
    for (const Filler& filler : fillers) {
        for (size_t size : {kProfileCap - 2, kProfileCap - 1}) {
            SCOPED_TRACE(std::string(filler.name) + ", " + std::to_string(size) + " bytes");
            std::string content = "[Game]\nShadow=0\nMusic=1\n";
            while (content.size() + std::strlen(filler.unit) <= size) content += filler.unit;
            content += std::string(size - content.size(), '\n');
            WriteTextFile(path, content);
            struct stat before;
            ASSERT_EQ(0, stat(path.c_str(), &before));

            testing::internal::CaptureStderr();
            errno = 0;
            EXPECT_EQ(FALSE, WritePrivateProfileStringA("Game", "Width", "1280", path.c_str()));
            EXPECT_EQ(EFBIG, errno);
            // Replaced in place, but longer by 3 bytes: past the cap from either size.
            EXPECT_EQ(FALSE, WritePrivateProfileStringA("Game", "Music", "1000", path.c_str()));
            const std::string errors = testing::internal::GetCapturedStderr();
            // Once per file for the run: the cases share one path.
            if (&filler == fillers && size == kProfileCap - 2) {
                EXPECT_EQ(errors, path + " : would grow to " + std::to_string(size + 11) +
                                      " bytes, past 64 KB, not written: the file is left as it is\n");
            } else {
                EXPECT_EQ(errors, "");
            }
            struct stat after;
            ASSERT_EQ(0, stat(path.c_str(), &after));
            EXPECT_EQ(before.st_ino, after.st_ino) << "the file was replaced";
            EXPECT_TRUE(ReadTextFile(path) == content) << "the file was changed";

            // Nothing changes, nothing is saved.
            EXPECT_EQ(TRUE, WritePrivateProfileStringA("Game", "Shadow", "0", path.c_str()));
            ASSERT_EQ(0, stat(path.c_str(), &after));
            EXPECT_EQ(before.st_ino, after.st_ino) << "an unchanged value saved the file";
            // The player's settings still read, and one replaced in place goes in.
            EXPECT_EQ(0u, GetPrivateProfileIntA("Game", "Shadow", 1, path.c_str()));
            EXPECT_EQ(TRUE, WritePrivateProfileStringA("Game", "Shadow", "1", path.c_str()));
            EXPECT_EQ(1u, GetPrivateProfileIntA("Game", "Shadow", 0, path.c_str()));
            EXPECT_EQ(size, ReadTextFile(path).size());
        }
    }
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder), {})) << "a temporary file is left behind";
}

}  // namespace
