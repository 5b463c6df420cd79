#include "Settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <FileReplace.h>
#include <FileReport.h>
#include <NativePath.h>
#include <RegularFile.h>
#include <windows.h>

#include "GameTexts.h"
#include "UnicodeFile.h"
#include "WideFormat.h"

char GamePath[kGamePathSize] = ".\\";
char Lang[kLangSize] = "en";

namespace {

constexpr char kGameSection[] = "Game";

// Paths built from GamePath; a GamePath too long for the buffer is cut.
void BuildPath(char* out, std::size_t size, const char* format) { std::snprintf(out, size, format, GamePath); }

struct IntSetting {
    const char* key;
    int GameSettings::*member;
    int defaultValue;
};

// The order SaveConfig writes them in.
constexpr IntSetting kWrittenOrder[] = {
    {"Width", &GameSettings::width, kDefaultWidth}, {"Height", &GameSettings::height, kDefaultHeight},
    {"Shadow", &GameSettings::shadow, 1},           {"Reflect", &GameSettings::reflect, 1},
    {"Sound", &GameSettings::soundOn, 1},           {"Music", &GameSettings::musicOn, 1},
};

// The names file as it is saved: the mark FF FE, then each name followed by
// CR LF, every unit little-endian.
std::string NamesFileBytes(const char16_t* name1, const char16_t* name2) {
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

// A names file that is there but cannot be read (not UTF-16, say) is kept
// as it is: the game plays with the default names in memory and replaces
// the file only once a name differs from those.
bool namesFileKept = false;
char16_t keptNames[2][kNameUnits + 1];

bool SameName(const char16_t* a, const char16_t* b) {
    return std::u16string_view(a ? a : u"") == std::u16string_view(b ? b : u"");
}

// Both names from GamePath's playersname.txt, each cut to kNameUnits; a
// name the file does not give (missing file, not UTF-16, too few lines, an
// empty line) takes its default. 1 when the file gave both. *unreadable
// tells whether the file is there but could not be read.
int ReadNamesFile(char16_t* name1, char16_t* name2, bool* unreadable) {
    char path[kGamePathSize + 32];
    BuildPath(path, sizeof path, "%s\\playersname.txt");
    UnicodeFile file;
    *unreadable = false;
    bool given[2] = {false, false};
    char16_t* names[2] = {name1, name2};
    if (file.Open(path, UnicodeFile::kRead)) {
        UnicodeText line;
        for (int n = 0; n < 2 && file.ReadLine(line); ++n) {
            CopyPlayerName(names[n], line.Text());
            given[n] = names[n][0] != 0;
        }
    } else {
        // Open but not UTF-16, refused by the regular-file check (a FIFO, a
        // device, a link loop) or there but not to be opened: only a missing
        // file is one to write anew.
        *unreadable = file.file || file.openError != ENOENT;
    }
    file.Close();
    for (int n = 0; n < 2; ++n)
        if (!given[n]) DefaultPlayerName(n + 1, names[n]);
    return given[0] && given[1];
}

// What ReadSettings and ReadPlayersNames share: the names, and whether the
// file is to be kept as it is.
int ReadNames(char16_t* name1, char16_t* name2) {
    bool unreadable = false;
    const int fromFile = ReadNamesFile(name1, name2, &unreadable);
    namesFileKept = unreadable;
    if (unreadable) {
        CopyPlayerName(keptNames[0], name1);
        CopyPlayerName(keptNames[1], name2);
        char path[kGamePathSize + 32];
        BuildPath(path, sizeof path, "%s\\playersname.txt");
        ReportFileLinef("The names in %s cannot be read: the default names are used, the file is kept",
                        NativePath(path).c_str());
    }
    return fromFile;
}

}  // namespace

void CopyPlayerName(char16_t* name, const char16_t* source) {
    std::size_t count = 0;
    for (; source && source[count] && count < kNameUnits; ++count) name[count] = source[count];
    // A high surrogate as the last unit kept would lose its low half.
    if (count == kNameUnits && source[count] != 0 && source[count - 1] >= 0xD800 && source[count - 1] <= 0xDBFF)
        --count;
    name[count] = 0;
}

void DefaultPlayerName(int player, char16_t* name) {
    FormatWide(name, kNameUnits + 1, player == 1 ? u"%s1" : u"%s2", GameTextLine(kTextNameStem).Text());
}

int SaveConfig(const GameSettings& settings, const char16_t* name1, const char16_t* name2) {
    char path[kGamePathSize + 32];
    BuildPath(path, sizeof path, "%s\\config.ini");
    int savedSettings = 1;
    bool named = false;
    for (const IntSetting& setting : kWrittenOrder) {
        char value[16];
        std::snprintf(value, sizeof value, "%d", settings.*setting.member);
        if (WritePrivateProfileStringA(kGameSection, setting.key, value, path)) continue;
        savedSettings = 0;
        // A file in another encoding is left as it is, and its line has
        // said so already.
        named = errno == EILSEQ;
        // A write refused for the size cap (a key the file lacks, a longer
        // value) leaves room for the others, whose lines are replaced where
        // they stand. After any other failure they would only fail the same
        // way, each write saving the whole file.
        if (errno != EFBIG) break;
    }
    if (!savedSettings && !named) ReportFileLinef("Cannot save the settings in %s", NativePath(path).c_str());

    if (namesFileKept && SameName(name1, keptNames[0]) && SameName(name2, keptNames[1])) return savedSettings;
    BuildPath(path, sizeof path, "%s\\playersname.txt");
    const std::string names = NamesFileBytes(name1, name2);
    FileReplaceFailure failure{};
    if (!ReplaceFileContents(NativePath(path).c_str(), names.data(), names.size(), &failure)) {
        // A device, a FIFO or a folder in the file's place (or where its link
        // leads) is left alone, and its refusal already named it.
        if (!failure.refused) ReportFileLinef("Cannot save the players' names in %s", NativePath(path).c_str());
        return 0;
    }
    namesFileKept = false;
    return savedSettings;
}

void ReadGamePath() {
    GetPrivateProfileStringA("Path", "GamePath", ".\\", GamePath, sizeof GamePath, ".\\config.ini");
    MakePath(GamePath);
    char folder[kGamePathSize + 32];
    BuildPath(folder, sizeof folder, "%s\\save\\");
    MakePath(folder);
    BuildPath(folder, sizeof folder, "%s\\captures\\");
    MakePath(folder);
}

void ReadLanguage() { GetPrivateProfileStringA(kGameSection, "Lang", "en", Lang, sizeof Lang, ".//config.ini"); }

int ReadSettings(GameSettings& settings, char16_t* name1, char16_t* name2) {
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
        ReadNames(name1, name2);
        SaveConfig(settings, name1, name2);
    }
    for (const IntSetting& setting : kWrittenOrder)
        settings.*setting.member =
            static_cast<int>(GetPrivateProfileIntA(kGameSection, setting.key, setting.defaultValue, path));
    return existed;
}

int ReadPlayersNames(const GameSettings& settings, char16_t* name1, char16_t* name2) {
    const int fromFile = ReadNames(name1, name2);
    if (!fromFile && !namesFileKept) SaveConfig(settings, name1, name2);
    return fromFile;
}
