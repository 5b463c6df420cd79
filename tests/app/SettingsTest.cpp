#include "Settings.h"

#include <cstring>
#include <filesystem>

#include "AppTestFolder.h"
#include "GameTexts.h"

namespace {

std::string NamesFile(const std::u16string& first, const std::u16string& second)
{
    return Utf16File(first + u"\r\n" + second + u"\r\n");
}

class SettingsTest : public AppTestFolder
{
protected:
    void SetUp() override
    {
        AppTestFolder::SetUp();
        std::strcpy(GamePath, ".\\");
        std::strcpy(Lang, "en");
        GameText[0].Set(u"Player");
    }

    GameSettings settings;
    char16_t name1[kNameUnits + 1] = u"unset";
    char16_t name2[kNameUnits + 1] = u"unset";
};

TEST_F(SettingsTest, FirstRunWritesTheDefaultsAndTheDefaultNames)
{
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

TEST_F(SettingsTest, MissingKeysTakeTheirDefaultsWithoutRewritingTheFile)
{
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

TEST_F(SettingsTest, AGarbledSettingsFileGivesWhatTheIniReaderMakesOfIt)
{
    // Not numbers, a sign, binary junk and no section end: the values are
    // what the private-profile reader returns, and nothing else is read.
    WriteBytes("config.ini", std::string("[Game]\nWidth=abc\nHeight=-5\nShadow\n\x00\xff\xfe[Gam\nMusic=7x\n", 51));
    EXPECT_EQ(ReadSettings(settings, name1, name2), 1);
    EXPECT_EQ(settings.width, 0);
    EXPECT_EQ(settings.height, -5);
    EXPECT_EQ(settings.shadow, 1);
    EXPECT_EQ(settings.soundOn, 1);
    EXPECT_EQ(std::u16string(name1), u"unset");
}

TEST_F(SettingsTest, ReadsEverySettingBackAsSaved)
{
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

TEST_F(SettingsTest, DefaultNamesAreTheTextStemAndADigitCutToTenUnits)
{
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

TEST_F(SettingsTest, NamesFromTheFileKeepTheirFirstTenUnits)
{
    WriteBytes("playersname.txt", NamesFile(u"Seventeen letters", u"Zoé"));
    EXPECT_EQ(ReadPlayersNames(settings, name1, name2), 1);
    EXPECT_EQ(std::u16string(name1), u"Seventeen ");
    EXPECT_EQ(std::u16string(name2), u"Zoé");
}

TEST_F(SettingsTest, AnUnreadableNamesFileGivesTheDefaultsAndIsRewritten)
{
    settings = {640, 480, 1, 1, 1, 1};
    const struct {
        const char* what;
        std::string bytes;
        std::u16string first, second;
        const char* message;
    } cases[] = {
        {"missing", "", u"Player1", u"Player2", ""},
        {"not UTF-16", "Ann\r\nBob\r\n", u"Player1", u"Player2", "playersname.txt : Not a Unicode UTF16 File\n"},
        {"empty", "\xFF\xFE", u"Player1", u"Player2", ""},
        {"one line", Utf16File(u"Ann\r\n"), u"Ann", u"Player2", ""},
    };
    for (const auto& c : cases) {
        std::filesystem::remove("playersname.txt");
        std::filesystem::remove("config.ini");
        if (!c.bytes.empty())
            WriteBytes("playersname.txt", c.bytes);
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

TEST_F(SettingsTest, AnotherGamePathHoldsTheFilesAndFolders)
{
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

TEST_F(SettingsTest, TheDefaultGamePathIsTheWorkingDirectory)
{
    ReadGamePath();
    ReadLanguage();
    EXPECT_STREQ(GamePath, ".\\");
    EXPECT_STREQ(Lang, "en");
    EXPECT_TRUE(std::filesystem::is_directory("save"));
    EXPECT_TRUE(std::filesystem::is_directory("captures"));
}

TEST_F(SettingsTest, ANamesFileThatCannotBeCreatedIsSkipped)
{
    std::strcpy(GamePath, "nowhere");
    testing::internal::CaptureStderr();
    SaveConfig(settings, u"Ann", u"Bob");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(std::filesystem::exists("nowhere"));
}

}  // namespace
