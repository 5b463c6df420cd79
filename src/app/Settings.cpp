#include "Settings.h"

#include <cstdio>
#include <cstring>

#include <NativePath.h>
#include <windows.h>

#include "GameTexts.h"
#include "UnicodeFile.h"
#include "WideFormat.h"

char GamePath[kGamePathSize] = ".\\";
char Lang[kLangSize] = "en";

namespace {

constexpr char kGameSection[] = "Game";

// Paths built from GamePath; a GamePath too long for the buffer is cut.
void BuildPath(char* out, std::size_t size, const char* format)
{
    std::snprintf(out, size, format, GamePath);
}

void CopyName(char16_t* name, const char16_t* source)
{
    std::size_t count = 0;
    for (; source && source[count] && count < kNameUnits; ++count)
        name[count] = source[count];
    name[count] = 0;
}

struct IntSetting
{
    const char* key;
    int GameSettings::*member;
    int defaultValue;
};

// The order SaveConfig writes them in.
constexpr IntSetting kWrittenOrder[] = {
    {"Width", &GameSettings::width, kDefaultWidth},   {"Height", &GameSettings::height, kDefaultHeight},
    {"Shadow", &GameSettings::shadow, 1},             {"Reflect", &GameSettings::reflect, 1},
    {"Sound", &GameSettings::soundOn, 1},             {"Music", &GameSettings::musicOn, 1},
};

}  // namespace

void DefaultPlayerName(int player, char16_t* name)
{
    FormatWide(name, kNameUnits + 1, player == 1 ? u"%s1" : u"%s2", GameTextLine(kTextNameStem).Text());
}

void SaveConfig(const GameSettings& settings, const char16_t* name1, const char16_t* name2)
{
    char path[kGamePathSize + 32];
    BuildPath(path, sizeof path, "%s\\config.ini");
    for (const IntSetting& setting : kWrittenOrder) {
        char value[16];
        std::snprintf(value, sizeof value, "%d", settings.*setting.member);
        WritePrivateProfileStringA(kGameSection, setting.key, value, path);
    }

    BuildPath(path, sizeof path, "%s\\playersname.txt");
    UnicodeFile names;
    if (!names.Open(path, UnicodeFile::kWrite))
        return;
    names.WriteLine(name1);
    names.WriteLine(name2);
    names.Close();
}

void ReadGamePath()
{
    GetPrivateProfileStringA("Path", "GamePath", ".\\", GamePath, sizeof GamePath, ".\\config.ini");
    MakePath(GamePath);
    char folder[kGamePathSize + 32];
    BuildPath(folder, sizeof folder, "%s\\save\\");
    MakePath(folder);
    BuildPath(folder, sizeof folder, "%s\\captures\\");
    MakePath(folder);
}

void ReadLanguage()
{
    GetPrivateProfileStringA(kGameSection, "Lang", "en", Lang, sizeof Lang, ".//config.ini");
}

int ReadSettings(GameSettings& settings, char16_t* name1, char16_t* name2)
{
    char path[kGamePathSize + 32];
    BuildPath(path, sizeof path, "%s\\config.ini");
    int existed = 1;
    if (std::FILE* file = std::fopen(NativePath(path).c_str(), "r")) {
        std::fclose(file);
    } else {
        existed = 0;
        settings.width = kDefaultWidth;
        settings.height = kDefaultHeight;
        settings.shadow = settings.reflect = settings.musicOn = settings.soundOn = 1;
        DefaultPlayerName(1, name1);
        DefaultPlayerName(2, name2);
        SaveConfig(settings, name1, name2);
    }
    for (const IntSetting& setting : kWrittenOrder)
        settings.*setting.member =
            static_cast<int>(GetPrivateProfileIntA(kGameSection, setting.key, setting.defaultValue, path));
    return existed;
}

int ReadPlayersNames(const GameSettings& settings, char16_t* name1, char16_t* name2)
{
    char path[kGamePathSize + 32];
    BuildPath(path, sizeof path, "%s\\playersname.txt");
    UnicodeFile file;
    int fromFile = 0;
    if (file.Open(path, UnicodeFile::kRead)) {
        UnicodeText line;
        const int gotFirst = file.ReadLine(line);
        CopyName(name1, gotFirst ? line.Text() : nullptr);
        const int gotSecond = gotFirst && file.ReadLine(line);
        CopyName(name2, gotSecond ? line.Text() : nullptr);
        fromFile = gotFirst && gotSecond;
        if (!gotFirst)
            DefaultPlayerName(1, name1);
        if (!gotSecond)
            DefaultPlayerName(2, name2);
    } else {
        DefaultPlayerName(1, name1);
        DefaultPlayerName(2, name2);
    }
    file.Close();
    if (!fromFile)
        SaveConfig(settings, name1, name2);
    return fromFile;
}
