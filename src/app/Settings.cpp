#include "Settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <NativePath.h>
#include <RegularFile.h>
#include <ReplaceFile.h>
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

// The names file as it is saved: the mark FF FE, then each name followed by
// CR LF, every unit little-endian.
std::string NamesFileBytes(const char16_t* name1, const char16_t* name2)
{
    std::string bytes = "\xFF\xFE";
    for (const char16_t* name : {name1, name2}) {
        for (const char16_t* unit = name; unit && *unit; ++unit) {
            bytes += static_cast<char>(*unit & 0xFF);
            bytes += static_cast<char>(*unit >> 8);
        }
        bytes.append("\r\0\n\0", 4);
    }
    return bytes;
}

// Both names from GamePath's playersname.txt, each cut to kNameUnits; a
// name the file does not give (missing file, not UTF-16, too few lines)
// takes its default. 1 when the file gave both.
int ReadNamesFile(char16_t* name1, char16_t* name2)
{
    char path[kGamePathSize + 32];
    BuildPath(path, sizeof path, "%s\\playersname.txt");
    UnicodeFile file;
    int lines = 0;
    if (file.Open(path, UnicodeFile::kRead)) {
        UnicodeText line;
        for (char16_t* name : {name1, name2}) {
            if (!file.ReadLine(line))
                break;
            CopyName(name, line.Text());
            ++lines;
        }
    }
    file.Close();
    if (lines < 1)
        DefaultPlayerName(1, name1);
    if (lines < 2)
        DefaultPlayerName(2, name2);
    return lines == 2;
}

}  // namespace

void DefaultPlayerName(int player, char16_t* name)
{
    FormatWide(name, kNameUnits + 1, player == 1 ? u"%s1" : u"%s2", GameTextLine(kTextNameStem).Text());
}

int SaveConfig(const GameSettings& settings, const char16_t* name1, const char16_t* name2)
{
    char path[kGamePathSize + 32];
    BuildPath(path, sizeof path, "%s\\config.ini");
    int savedSettings = 1;
    for (const IntSetting& setting : kWrittenOrder) {
        char value[16];
        std::snprintf(value, sizeof value, "%d", settings.*setting.member);
        // Each write saves the whole file, so after one has failed the
        // others would only fail the same way.
        if (!WritePrivateProfileStringA(kGameSection, setting.key, value, path)) {
            std::fprintf(stderr, "Cannot save the settings in %s\n", path);
            savedSettings = 0;
            break;
        }
    }

    BuildPath(path, sizeof path, "%s\\playersname.txt");
    const std::string names = NamesFileBytes(name1, name2);
    if (!ReplaceFile(path, names.data(), names.size())) {
        std::fprintf(stderr, "Cannot save the players' names in %s\n", path);
        return 0;
    }
    return savedSettings;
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
    if (std::FILE* file = OpenRegularFile(NativePath(path).c_str())) {
        std::fclose(file);
    } else {
        existed = 0;
        settings.width = kDefaultWidth;
        settings.height = kDefaultHeight;
        settings.shadow = settings.reflect = settings.musicOn = settings.soundOn = 1;
        // The names file is saved with the settings: the names it already
        // holds are read first, so that only missing ones take the defaults.
        ReadNamesFile(name1, name2);
        SaveConfig(settings, name1, name2);
    }
    for (const IntSetting& setting : kWrittenOrder)
        settings.*setting.member =
            static_cast<int>(GetPrivateProfileIntA(kGameSection, setting.key, setting.defaultValue, path));
    return existed;
}

int ReadPlayersNames(const GameSettings& settings, char16_t* name1, char16_t* name2)
{
    const int fromFile = ReadNamesFile(name1, name2);
    if (!fromFile)
        SaveConfig(settings, name1, name2);
    return fromFile;
}
