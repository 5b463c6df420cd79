#include "Settings.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "AppTestFolder.h"
#include "CaseDeadline.h"
#include "FilesTesting.h"
#include "GameTexts.h"
#include "NativePath.h"
#include "PlayerFolders.h"

namespace {

// The files in the working directory, sorted: a save that failed must leave
// no temporary file behind.
std::vector<std::string> FolderEntries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct ChildSave {
    int result;
    std::string errors;
};

// SaveConfig in a child process whose files may grow to at most
// sizeLimit bytes (root is held to that limit too, unlike to file modes):
// its result and what it wrote on the error stream.
ChildSave SaveConfigWithFileSizeLimit(rlim_t sizeLimit, const GameSettings& settings, const char16_t* name1,
                                      const char16_t* name2) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {-1, "no pipe"};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], 2);
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        const rlimit limit{sizeLimit, sizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        const int result = SaveConfig(settings, name1, name2);
        std::fflush(stderr);
        _exit(result);
    }
    close(pipeEnds[1]);
    std::string errors;
    char chunk[256];
    ssize_t got;
    while ((got = read(pipeEnds[0], chunk, sizeof chunk)) > 0) errors.append(chunk, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, errors};
}

class SettingsTest : public AppTestFolder {
protected:
    void SetUp() override {
        AppTestFolder::SetUp();
        std::strcpy(GamePath, ".\\");
        std::strcpy(Lang, "en");
        GameText[0].Set(u"Player");
    }

    GameSettings settings;
    char16_t name1[kNameUnits + 1] = u"unset";
    char16_t name2[kNameUnits + 1] = u"unset";
};

TEST_F(SettingsTest, FirstRunWritesTheDefaultsAndTheDefaultNames) {
    EXPECT_EQ(ReadSettings(settings, name1, name2), 0);
    EXPECT_EQ(ReadBytes("config.ini"), "[Game]\nWidth=800\nHeight=600\nShadow=1\nReflect=1\nSound=1\nMusic=1\n");
    EXPECT_EQ(ReadBytes("playersname.txt"), NamesFile(u"Player1", u"Player2"));
    EXPECT_EQ(std::u16string(name1), u"Player1");
    EXPECT_EQ(std::u16string(name2), u"Player2");
    EXPECT_EQ(settings.width, 800);
    EXPECT_EQ(settings.height, 600);
    EXPECT_EQ(settings.shadow + settings.reflect + settings.soundOn + settings.musicOn, 4);

    // The names file now opens and gives the same names back.
    EXPECT_EQ(ReadPlayersNames(settings, name1, name2), 1);
    EXPECT_EQ(std::u16string(name2), u"Player2");
}

TEST_F(SettingsTest, MissingKeysTakeTheirDefaultsWithoutRewritingTheFile) {
    const std::string content = "[Game]\r\nWidth=1024\r\n";
    WriteBytes("config.ini", content);
    settings.shadow = 0;
    EXPECT_EQ(ReadSettings(settings, name1, name2), 1);
    EXPECT_EQ(settings.width, 1024);
    EXPECT_EQ(settings.height, 600);
    EXPECT_EQ(settings.shadow, 1);
    EXPECT_EQ(settings.musicOn, 1);
    EXPECT_EQ(ReadBytes("config.ini"), content);
    EXPECT_FALSE(std::filesystem::exists("playersname.txt"));
    EXPECT_EQ(std::u16string(name1), u"unset");  // names come later, from their file
}

TEST_F(SettingsTest, AGarbledSettingsFileGivesWhatTheIniReaderMakesOfIt) {
    // Not numbers, a sign, binary junk and no section end: the values are
    // what the private-profile reader returns, and nothing else is read.
    WriteBytes("config.ini", std::string("[Game]\nWidth=abc\nHeight=-5\nShadow\n\x01\xff\xfe[Gam\nMusic=7x\n", 51));
    EXPECT_EQ(ReadSettings(settings, name1, name2), 1);
    EXPECT_EQ(settings.width, 0);
    EXPECT_EQ(settings.height, -5);
    EXPECT_EQ(settings.shadow, 1);
    EXPECT_EQ(settings.soundOn, 1);
    EXPECT_EQ(std::u16string(name1), u"unset");
}

// The save appended "[Game]", "Width=..." as 8-bit lines after the bytes of
// a UTF-16 config.ini. The game now plays on its defaults, says once that
// the file is not read, and saves nothing into it.
TEST_F(SettingsTest, ASettingsFileInUtf16IsLeftByteForByteWithOneLine) {
    std::string content("\xFF\xFE", 2);
    for (char c : std::string("[Game]\r\nWidth=1024\r\nSound=0\r\n")) content += {c, '\0'};
    WriteBytes("config.ini", content);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadSettings(settings, name1, name2), 1);
    EXPECT_EQ(settings.width, 800);
    EXPECT_EQ(settings.soundOn, 1);
    ReadPlayersNames(settings, name1, name2);  // no names file yet: saves the settings with the names
    settings.width = 1280;
    EXPECT_EQ(SaveConfig(settings, name1, name2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "./config.ini : not 8-bit text (a UTF-16 byte-order mark), not read: the defaults are used and the file "
              "is left as it is\n");
    EXPECT_TRUE(ReadBytes("config.ini") == content) << "the file was changed";
    EXPECT_EQ(ReadBytes("playersname.txt"), NamesFile(u"Player1", u"Player2"));
}

TEST_F(SettingsTest, ReadsEverySettingBackAsSaved) {
    settings = {1280, 1024, 0, 1, 0, 1};
    SaveConfig(settings, u"Ann", u"Bob");
    GameSettings read;
    EXPECT_EQ(ReadSettings(read, name1, name2), 1);
    EXPECT_EQ(read.width, 1280);
    EXPECT_EQ(read.height, 1024);
    EXPECT_EQ(read.reflect, 0);
    EXPECT_EQ(read.shadow, 1);
    EXPECT_EQ(read.soundOn, 0);
    EXPECT_EQ(read.musicOn, 1);
    EXPECT_EQ(ReadBytes("playersname.txt"), NamesFile(u"Ann", u"Bob"));
}

TEST_F(SettingsTest, DefaultNamesAreTheTextStemAndADigitCutToTenUnits) {
    const struct {
        std::u16string stem;
        std::u16string first, second;
    } cases[] = {
        {u"Player", u"Player1", u"Player2"},
        {u"Joueur ", u"Joueur 1", u"Joueur 2"},
        {u"Mitspieler", u"Mitspieler", u"Mitspieler"},
        {u"Participant", u"Participan", u"Participan"},
        {u"", u"1", u"2"},
    };
    for (const auto& c : cases) {
        GameText[0].Set(c.stem.c_str());
        DefaultPlayerName(1, name1);
        DefaultPlayerName(2, name2);
        EXPECT_EQ(std::u16string(name1), c.first);
        EXPECT_EQ(std::u16string(name2), c.second);
    }
}

TEST_F(SettingsTest, NamesFromTheFileKeepTheirFirstTenUnits) {
    WriteBytes("playersname.txt", NamesFile(u"Seventeen letters", u"Zoé"));
    EXPECT_EQ(ReadPlayersNames(settings, name1, name2), 1);
    EXPECT_EQ(std::u16string(name1), u"Seventeen ");
    EXPECT_EQ(std::u16string(name2), u"Zoé");
}

// A cut at ten units through a surrogate pair would keep a lone high half,
// which is then saved and drawn as garbage.
TEST_F(SettingsTest, CuttingANameNeverSplitsASurrogatePair) {
    const struct {
        std::u16string source, kept;
    } cases[] = {
        {u"Ninelette\U0001F600", u"Ninelette"},  // the pair at units 9 and 10
        {u"Ninelette\U0001F600x", u"Ninelette"},
        {u"Eight le\U0001F600", u"Eight le\U0001F600"},  // the pair fits: units 8 and 9
        {u"Eight le\U0001F600x", u"Eight le\U0001F600"},
        {u"Tenletters", u"Tenletters"},
    };
    for (const auto& c : cases) {
        char16_t name[kNameUnits + 1];
        CopyPlayerName(name, c.source.c_str());
        EXPECT_EQ(std::u16string(name), c.kept);
        WriteBytes("playersname.txt", NamesFile(c.source, u"Bob"));
        EXPECT_EQ(ReadPlayersNames(settings, name1, name2), 1);
        EXPECT_EQ(std::u16string(name1), c.kept);
    }
}

TEST_F(SettingsTest, ANamesFileWithoutTwoNamesGetsTheDefaultsAndIsRewritten) {
    settings = {640, 480, 1, 1, 1, 1};
    const struct {
        const char* what;
        std::optional<std::string> bytes;  // none: no file
        std::u16string first, second;
        const char* message;
    } cases[] = {
        {"missing", std::nullopt, u"Player1", u"Player2", ""},
        {"the mark alone", "\xFF\xFE", u"Player1", u"Player2", ""},
        {"empty", "", u"Player1", u"Player2", ""},
        {"one line", Utf16File(u"Ann\r\n"), u"Ann", u"Player2", ""},
        {"one line, big-endian", Utf16BigEndianFile(u"Ann\r\n"), u"Ann", u"Player2", ""},
        {"an empty second line", Utf16File(u"Ann\r\n\r\n"), u"Ann", u"Player2", ""},
        {"an empty first line", Utf16File(u"\r\nBob\r\n"), u"Player1", u"Bob", ""},
    };
    for (const auto& c : cases) {
        std::filesystem::remove("playersname.txt");
        std::filesystem::remove("config.ini");
        if (c.bytes) WriteBytes("playersname.txt", *c.bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadPlayersNames(settings, name1, name2), 0) << c.what;
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what;
        EXPECT_EQ(std::u16string(name1), c.first) << c.what;
        EXPECT_EQ(std::u16string(name2), c.second) << c.what;
        EXPECT_EQ(ReadBytes("playersname.txt"), NamesFile(c.first, c.second)) << c.what;
        EXPECT_NE(ReadBytes("config.ini").find("Width=640"), std::string::npos) << c.what;
    }
}

// A names file the game cannot read (a UTF-8 file, say) holds names the
// player chose: it stays as it is, the game plays with the default names,
// and the file is replaced only once the player changes a name.
TEST_F(SettingsTest, ANamesFileThatCannotBeReadIsKeptUntilANameChanges) {
    const std::string utf8 = "Zo\xC3\xA9\r\nMarc\r\n";
    for (const bool settingsMissing : {false, true}) {
        SCOPED_TRACE(settingsMissing ? "config.ini missing" : "config.ini there");
        ForgetFileReports();  // each row is a run of its own, with its own lines
        std::filesystem::remove("config.ini");
        if (!settingsMissing) {
            ASSERT_EQ(SaveConfig(settings, u"x", u"y"), 1);
        }
        WriteBytes("playersname.txt", utf8);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadSettings(settings, name1, name2), settingsMissing ? 0 : 1);
        EXPECT_EQ(ReadPlayersNames(settings, name1, name2), 0);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("playersname.txt : Not a Unicode UTF16 File\n"), std::string::npos) << errors;
        EXPECT_NE(errors.find("the file is kept"), std::string::npos) << errors;
        EXPECT_EQ(std::u16string(name1), u"Player1");
        EXPECT_EQ(std::u16string(name2), u"Player2");
        EXPECT_EQ(ReadBytes("playersname.txt"), utf8);
        EXPECT_TRUE(std::filesystem::exists("config.ini"));

        // A settings save with the names unchanged leaves it alone...
        settings.soundOn = 0;
        EXPECT_EQ(SaveConfig(settings, name1, name2), 1);
        EXPECT_EQ(ReadBytes("playersname.txt"), utf8);
        EXPECT_NE(ReadBytes("config.ini").find("Sound=0"), std::string::npos);
        // ...a changed name replaces it, and from then on it is saved as usual.
        EXPECT_EQ(SaveConfig(settings, u"Zoe", name2), 1);
        EXPECT_EQ(ReadBytes("playersname.txt"), NamesFile(u"Zoe", u"Player2"));
        EXPECT_EQ(SaveConfig(settings, u"Player1", u"Player2"), 1);
        EXPECT_EQ(ReadBytes("playersname.txt"), NamesFile(u"Player1", u"Player2"));
        EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"config.ini", "playersname.txt"}));
    }
}

TEST_F(SettingsTest, AnotherGamePathHoldsTheFilesAndFolders) {
    WriteBytes("config.ini", "[Path]\r\nGamePath=home\\kestrane\r\n[Game]\r\nLang=fr\r\nWidth=1024\r\n");
    std::filesystem::create_directory("home");
    ReadGamePath();
    ReadLanguage();
    EXPECT_STREQ(GamePath, "home\\kestrane");
    EXPECT_STREQ(Lang, "fr");
    EXPECT_TRUE(std::filesystem::is_directory("home/kestrane/save"));
    EXPECT_TRUE(std::filesystem::is_directory("home/kestrane/captures"));

    // The working directory's Width is not the one read: that file is in GamePath.
    EXPECT_EQ(ReadSettings(settings, name1, name2), 0);
    EXPECT_EQ(settings.width, 800);
    EXPECT_TRUE(std::filesystem::exists("home/kestrane/config.ini"));
    EXPECT_TRUE(std::filesystem::exists("home/kestrane/playersname.txt"));
    EXPECT_FALSE(std::filesystem::exists("playersname.txt"));
}

// An installed game's player: the settings in the config folder, saves and
// screenshots in the data folder, the log in the state folder, each made
// private; GamePath from the player's own config.ini first (a leading ~
// is the home folder), then from the copy's; Lang the same way.
TEST_F(SettingsTest, AnInstalledGameKeepsEachFileInThePlayersFolders) {
    const std::string here = std::filesystem::current_path().string();
    GameFolders installed;
    installed.mode = RunMode::Installed;
    installed.dataFolder = here;
    installed.configFolder = here + "/config/kestrane";
    installed.dataHome = here + "/data/kestrane";
    installed.stateFolder = here + "/state/kestrane";
    SetGameFolders(installed);
    const struct {
        const char* says;
        const char* playersConfig;  // nullptr: none
        const char* copysConfig;
        std::string gamePath, dataPath, lang;
    } cases[] = {
        {"nothing set: the player's folders", nullptr, nullptr, installed.configFolder, installed.dataHome, "en"},
        {"the copy's Lang where the player has none", nullptr, "[Game]\nLang=fr\n", installed.configFolder,
         installed.dataHome, "fr"},
        {"the player's Lang first", "[Game]\nLang=de\n", "[Game]\nLang=fr\n", installed.configFolder,
         installed.dataHome, "de"},
        {"the player's GamePath, from home", "[Path]\nGamePath=~/games\n", "[Path]\nGamePath=/elsewhere\n",
         std::string(std::getenv("HOME")) + "/games", std::string(std::getenv("HOME")) + "/games", "en"},
        {"the copy's GamePath where the player has none", nullptr, "[Path]\nGamePath=shared\n", "shared", "shared",
         "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::filesystem::remove_all(installed.configFolder);
        std::filesystem::remove("config.ini");
        if (c.playersConfig) WriteBytes(installed.configFolder + "/config.ini", c.playersConfig);
        if (c.copysConfig) WriteBytes("config.ini", c.copysConfig);
        ReadGamePath();
        ReadLanguage();
        EXPECT_EQ(std::string(GamePath), c.gamePath);
        EXPECT_EQ(std::string(PlayerDataPath), c.dataPath);
        EXPECT_EQ(std::string(Lang), c.lang);
        EXPECT_TRUE(std::filesystem::is_directory(NativePath((c.dataPath + "\\save").c_str())));
        EXPECT_TRUE(std::filesystem::is_directory(NativePath((c.dataPath + "\\captures").c_str())));
    }
    struct stat info;
    ASSERT_EQ(stat(installed.stateFolder.c_str(), &info), 0) << "the log's folder is made";
    EXPECT_EQ(info.st_mode & 077, 0u) << "the player's folders are the player's alone";
    SetGameFolders(GameFolders{RunMode::Portable, ".", ".", ".", ".", ""});
}

TEST_F(SettingsTest, TheDefaultGamePathIsTheWorkingDirectory) {
    ReadGamePath();
    ReadLanguage();
    EXPECT_STREQ(GamePath, ".\\");
    EXPECT_STREQ(Lang, "en");
    EXPECT_TRUE(std::filesystem::is_directory("save"));
    EXPECT_TRUE(std::filesystem::is_directory("captures"));
}

TEST_F(SettingsTest, AFolderThatDoesNotExistGetsOneLinePerFileAndNothingIsCreated) {
    std::strcpy(GamePath, "nowhere");
    testing::internal::CaptureStderr();
    EXPECT_EQ(SaveConfig(settings, u"Ann", u"Bob"), 0);
    const std::string nowhere = std::filesystem::current_path().string() + "/nowhere/";
    const std::string reason = std::string(": ") + std::strerror(ENOENT) + "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot save the settings in " + nowhere + "config.ini" + reason +
                                                          "Cannot save the players' names in " + nowhere +
                                                          "playersname.txt" + reason);
    EXPECT_FALSE(std::filesystem::exists("nowhere"));
}

// Writes that fail part-way (a full disk, a size quota): the names file used
// to be truncated first and then left empty.
TEST_F(SettingsTest, ASaveWhoseWritesFailKeepsBothOldFiles) {
    const std::string oldConfig = "[Game]\nWidth=800\n";
    const std::string oldNames = NamesFile(u"Alice", u"Bob");
    WriteBytes("config.ini", oldConfig);
    WriteBytes("playersname.txt", oldNames);
    settings = {1280, 1024, 0, 0, 0, 0};
    // Smaller than either new content, larger than nothing.
    const ChildSave save = SaveConfigWithFileSizeLimit(12, settings, u"Charlotte", u"Dominique");
    EXPECT_EQ(save.result, 0);
    const std::string here = std::filesystem::current_path().string() + "/";
    const std::string reason = std::string(": ") + std::strerror(EFBIG) + "\n";
    EXPECT_EQ(save.errors, "Cannot save the settings in " + here + "config.ini" + reason +
                               "Cannot save the players' names in " + here + "playersname.txt" + reason);
    EXPECT_EQ(ReadBytes("config.ini"), oldConfig);
    EXPECT_EQ(ReadBytes("playersname.txt"), oldNames);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"config.ini", "playersname.txt"}));

    // With room enough the same save goes through.
    const ChildSave roomy = SaveConfigWithFileSizeLimit(4096, settings, u"Charlotte", u"Dominique");
    EXPECT_EQ(roomy.result, 1);
    EXPECT_EQ(roomy.errors, "");
    EXPECT_EQ(ReadBytes("playersname.txt"), NamesFile(u"Charlotte", u"Dominique"));
}

TEST_F(SettingsTest, ANamesFileThatCannotBeReplacedStaysAndIsReported) {
    // A folder where the names file should be: the new file is not to take
    // its place, and the refusal is the one line.
    std::filesystem::create_directory("playersname.txt");
    testing::internal::CaptureStderr();
    EXPECT_EQ(SaveConfig(settings, u"Ann", u"Bob"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "./playersname.txt : not a regular file, not written\n");
    EXPECT_TRUE(std::filesystem::is_directory("playersname.txt"));
    // The settings were saved all the same.
    EXPECT_NE(ReadBytes("config.ini").find("Width=0"), std::string::npos);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"config.ini", "playersname.txt"}));
}

// playersname.txt linked to a character device (dev/null, the node of the
// system's /dev/null made in the folder) or to a FIFO: reading refuses it
// without blocking, the defaults are played with, and changing a name left
// a 40-byte regular file where the device was. It stays as it was, with one
// line for the refused save however many names change.
TEST_F(SettingsTest, ANamesFileLinkedToADeviceOrAFifoStaysWhenANameChanges) {
    for (const bool device : {true, false}) {
        SCOPED_TRACE(device ? "a character device" : "a FIFO");
        const std::string special = device ? "dev/null" : "dev/fifo";
        std::filesystem::create_directories("dev");
        std::filesystem::remove("playersname.txt");
        ASSERT_EQ(SaveConfig(settings, u"x", u"y"), 1);
        std::filesystem::remove("playersname.txt");
        if (device) {
            if (mknod(special.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                std::printf("skipped: a device node needs root (CAP_MKNOD): %s\n", std::strerror(errno));
                continue;
            }
        } else {
            ASSERT_EQ(mkfifo(special.c_str(), 0600), 0);
        }
        std::filesystem::create_symlink(special, "playersname.txt");
        ForgetFileReports();  // each row is a run of its own, with its own lines
        std::string errors;
        {
            const owntemp::BlockedPastTheCaseDeadline bound("the names' file linked to a special file");
            testing::internal::CaptureStderr();
            EXPECT_EQ(ReadPlayersNames(settings, name1, name2), 0);
            EXPECT_EQ(std::u16string(name1), u"Player1");
            EXPECT_EQ(SaveConfig(settings, u"Zoe", name2), 0);
            EXPECT_EQ(SaveConfig(settings, u"Zoe", u"Marc"), 0);
            errors = testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(errors, "./playersname.txt : not a regular file, not read\n"
                          "The names in ./playersname.txt cannot be read: the default names are used, the file is "
                          "kept\n"
                          "./playersname.txt : names ./" +
                              special + ", not a regular file, not written\n");
        struct stat status;
        ASSERT_EQ(lstat(special.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & S_IFMT, device ? S_IFCHR : S_IFIFO) << "what the link names stays";
        EXPECT_TRUE(std::filesystem::is_symlink("playersname.txt"));
        EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"config.ini", "dev", "playersname.txt"}));
    }
}

// A names file and the two names the game takes from it.
struct NamesCase {
    const char* what;
    std::string bytes;
    std::u16string first, second;
};

// A deleted config.ini is written again with its defaults; the names the
// user chose stay, only those the file lacks take the defaults.
TEST_F(SettingsTest, RecreatingTheSettingsKeepsTheNamesAlreadySaved) {
    const NamesCase cases[] = {
        {"two names", NamesFile(u"Alice", u"Bob"), u"Alice", u"Bob"},
        {"two names, big-endian", Utf16BigEndianFile(u"Alice\r\nBob\r\n"), u"Alice", u"Bob"},
        {"one name", Utf16File(u"Alice\r\n"), u"Alice", u"Player2"},
        {"no names file", "", u"Player1", u"Player2"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove("config.ini");
        std::filesystem::remove("playersname.txt");
        if (!c.bytes.empty()) WriteBytes("playersname.txt", c.bytes);
        EXPECT_EQ(ReadSettings(settings, name1, name2), 0) << c.what;
        EXPECT_EQ(ReadBytes("config.ini"), "[Game]\nWidth=800\nHeight=600\nShadow=1\nReflect=1\nSound=1\nMusic=1\n")
            << c.what;
        // A file that gave both names is left byte for byte: no name changed.
        const bool bothGiven = c.first != u"Player1" && c.second != u"Player2";
        EXPECT_EQ(ReadBytes("playersname.txt"), bothGiven ? c.bytes : NamesFile(c.first, c.second)) << c.what;
        EXPECT_EQ(std::u16string(name1), c.first) << c.what;
        EXPECT_EQ(std::u16string(name2), c.second) << c.what;

        // The initialisation then reads the names file: the same names.
        EXPECT_EQ(ReadPlayersNames(settings, name1, name2), 1) << c.what;
        EXPECT_EQ(std::u16string(name1), c.first) << c.what;
        EXPECT_EQ(std::u16string(name2), c.second) << c.what;
    }
}

// Files that give both names are read in their own byte order and left as
// they are; a big-endian file read as little-endian would give byte-swapped
// names and write them back.
TEST_F(SettingsTest, ANamesFileIsReadInTheByteOrderOfItsMark) {
    const NamesCase cases[] = {
        {"little-endian mark", NamesFile(u"Ann", u"Zoé"), u"Ann", u"Zoé"},
        {"big-endian mark", Utf16BigEndianFile(u"Ann\r\nZoé\r\n"), u"Ann", u"Zoé"},
        {"odd length", NamesFile(u"Ann", u"Zoé") + "x", u"Ann", u"Zoé"},
        {"big-endian, odd length", Utf16BigEndianFile(u"Ann\r\nZoé\r\n") + "x", u"Ann", u"Zoé"},
        {"cut inside the second name", Utf16File(u"Ann\r\nZo"), u"Ann", u"Zo"},
        {"big-endian, cut inside the second name", Utf16BigEndianFile(u"Ann\r\nZo"), u"Ann", u"Zo"},
    };
    for (const auto& c : cases) {
        WriteBytes("playersname.txt", c.bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadPlayersNames(settings, name1, name2), 1) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
        EXPECT_EQ(std::u16string(name1), c.first) << c.what;
        EXPECT_EQ(std::u16string(name2), c.second) << c.what;
        EXPECT_EQ(ReadBytes("playersname.txt"), c.bytes) << c.what;
    }
}

}  // namespace
