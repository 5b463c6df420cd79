#include "Settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include <FileReplace.h>
#include <FileReport.h>
#include <NativePath.h>
#include <PlayerFolders.h>
#include <RegularFile.h>
#include <windows.h>

#include "GameTexts.h"
#include "ProgressLog.h"
#include "UnicodeFile.h"
#include "WideFormat.h"

char GamePath[kGamePathSize] = ".\\";
char PlayerDataPath[kGamePathSize] = ".\\";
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

// What this game last read from its two files or wrote into them. A save
// writes a setting only where the game's own differs from the file's and
// the game changed it since (it differs from what the game knew), and the
// names only once the game changed them: a second game of the same player
// that saved a name or a setting meanwhile keeps it, and a click on one
// switch writes that switch alone. A setting the file lacks, and names the
// file did not give, are written.
struct OnDisk {
    bool settingKnown[std::size(kWrittenOrder)] = {};
    GameSettings settings;
    bool namesKnown = false;
    char16_t names[2][kNameUnits + 1] = {};
} onDisk;

// Whether the game's own value is to be written over the file's: the file
// lacks it, or holds another that the game has changed since it knew it.
bool Overwrites(bool fileHolds, bool sameAsFile, bool known, bool sameAsKnown) {
    if (!fileHolds) return true;
    if (sameAsFile) return false;
    return !known || !sameAsKnown;
}

void KnowNames(const char16_t* name1, const char16_t* name2) {
    CopyPlayerName(onDisk.names[0], name1);
    CopyPlayerName(onDisk.names[1], name2);
    onDisk.namesKnown = true;
}

bool NamesOnDisk(const char16_t* name1, const char16_t* name2) {
    return onDisk.namesKnown && SameName(name1, onDisk.names[0]) && SameName(name2, onDisk.names[1]);
}

// A failure's line: the file's absolute path and the system's reason.
void ReportSaveFailure(const char* what, const char* path, int error) {
    ReportFileLinef("Cannot save %s in %s: %s", what, AbsoluteNativePath(path).c_str(), std::strerror(error));
}

void MakeFolderOrSay(const std::string& folder, int mode) {
    if (MakePlayerFolder(NativePath(folder.c_str()), mode)) return;
    const int error = errno;
    ReportFileLinef("Cannot make the folder %s: %s", AbsoluteNativePath(folder.c_str()).c_str(), std::strerror(error));
}

// The log's folder ReadGamePath chose, for the line naming the folders.
std::string logFolderInUse = ".";

void CopyPath(char* out, const std::string& path) { std::snprintf(out, kGamePathSize, "%s", path.c_str()); }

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
    onDisk.namesKnown = false;
    if (fromFile) KnowNames(name1, name2);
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
    int error = 0;
    for (std::size_t n = 0; n < std::size(kWrittenOrder); ++n) {
        const IntSetting& setting = kWrittenOrder[n];
        const int value = settings.*setting.member;
        char text[16];
        std::snprintf(text, sizeof text, "%d", value);
        char held[16];
        const bool fileHolds = GetPrivateProfileStringA(kGameSection, setting.key, "", held, sizeof held, path) > 0;
        const bool known = onDisk.settingKnown[n];
        if (!Overwrites(fileHolds, std::strcmp(held, text) == 0, known,
                        known && onDisk.settings.*setting.member == value))
            continue;
        if (WritePrivateProfileStringA(kGameSection, setting.key, text, path)) {
            onDisk.settingKnown[n] = true;
            onDisk.settings.*setting.member = value;
            continue;
        }
        savedSettings = 0;
        error = errno;
        // A file in another encoding is left as it is, and its line has
        // said so already.
        named = error == EILSEQ;
        // A write refused for the size cap (a key the file lacks, a longer
        // value) leaves room for the others, whose lines are replaced where
        // they stand. After any other failure they would only fail the same
        // way, each write saving the whole file.
        if (error != EFBIG) break;
    }
    if (!savedSettings && !named) ReportSaveFailure("the settings", path, error);

    if (namesFileKept && SameName(name1, keptNames[0]) && SameName(name2, keptNames[1])) return savedSettings;
    // Names the game has not changed since it read or wrote them are left to
    // the file, which another game of the player's may have given others.
    if (NamesOnDisk(name1, name2)) return savedSettings;
    BuildPath(path, sizeof path, "%s\\playersname.txt");
    const std::string names = NamesFileBytes(name1, name2);
    FileReplaceFailure failure{};
    if (!ReplaceFileContents(NativePath(path).c_str(), names.data(), names.size(), &failure)) {
        // A device, a FIFO or a folder in the file's place (or where its link
        // leads) is left alone, and its refusal already named it.
        if (!failure.refused) ReportSaveFailure("the players' names", path, failure.error);
        return 0;
    }
    namesFileKept = false;
    KnowNames(name1, name2);
    return savedSettings;
}

void ReadGamePath() {
    const GameFolders& folders = CurrentGameFolders();
    const bool portable = folders.mode == RunMode::Portable;
    // The player's own settings name the folder first; an installed or
    // read-only copy's own config.ini may name one for every player.
    const std::string playersConfig = portable ? std::string(".\\config.ini") : folders.configFolder + "/config.ini";
    char named[kGamePathSize] = "";
    GetPrivateProfileStringA("Path", "GamePath", "", named, sizeof named, playersConfig.c_str());
    if (named[0] == 0 && !portable)
        GetPrivateProfileStringA("Path", "GamePath", "", named, sizeof named, ".\\config.ini");
    const bool chosenByPlayer = named[0] != 0;
    if (chosenByPlayer) {
        CopyPath(GamePath, ExpandHomeFolder(named, SystemFolderLookup()));
    } else {
        CopyPath(GamePath, portable ? std::string(".\\") : folders.configFolder);
    }
    // A folder the settings name holds everything of the player's, the log
    // too; otherwise the saves, screenshots and log have folders of their own.
    CopyPath(PlayerDataPath, chosenByPlayer || portable ? std::string(GamePath) : folders.dataHome);
    const std::string logFolder = chosenByPlayer ? NativePath(GamePath) : portable ? "." : folders.stateFolder;
    // The player's folders are private to the player, as the XDG rules ask;
    // a portable folder's are made as the player's umask makes any.
    const int mode = portable ? 0777 : 0700;
    MakeFolderOrSay(GamePath, mode);
    MakeFolderOrSay(std::string(PlayerDataPath) + "\\save", mode);
    MakeFolderOrSay(std::string(PlayerDataPath) + "\\captures", mode);
    MakeFolderOrSay(logFolder, mode);
    SetProgressLogFolder(logFolder.c_str());
    logFolderInUse = logFolder;
}

void ReadLanguage() {
    char path[kGamePathSize + 32];
    BuildPath(path, sizeof path, "%s\\config.ini");
    // The copy's own setting stands where the player has none.
    char shared[kLangSize];
    GetPrivateProfileStringA(kGameSection, "Lang", "en", shared, sizeof shared, ".//config.ini");
    GetPrivateProfileStringA(kGameSection, "Lang", shared, Lang, sizeof Lang, path);
}

std::string FoldersInUse() {
    const std::string data = AbsoluteNativePath(".");
    const std::string settings = AbsoluteNativePath(GamePath);
    const std::string files = AbsoluteNativePath(PlayerDataPath);
    return "- Folders : data " + data + ", settings " + settings + ", saves and screenshots " + files + ", log " +
           AbsoluteNativePath(logFolderInUse.c_str());
}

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
    for (std::size_t n = 0; n < std::size(kWrittenOrder); ++n) {
        const IntSetting& setting = kWrittenOrder[n];
        settings.*setting.member =
            static_cast<int>(GetPrivateProfileIntA(kGameSection, setting.key, setting.defaultValue, path));
        // A key the file lacks reads as its default and is not yet saved.
        char held[2];
        onDisk.settingKnown[n] = GetPrivateProfileStringA(kGameSection, setting.key, "", held, sizeof held, path) > 0;
        onDisk.settings.*setting.member = settings.*setting.member;
    }
    return existed;
}

int ReadPlayersNames(const GameSettings& settings, char16_t* name1, char16_t* name2) {
    const int fromFile = ReadNames(name1, name2);
    if (!fromFile && !namesFileKept) SaveConfig(settings, name1, name2);
    return fromFile;
}
