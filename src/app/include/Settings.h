#pragma once

#include <cstddef>
#include <string>

// The settings folder: config.ini and the players' names live there (and the
// saves, the screenshots and the log too when the settings name it).
constexpr std::size_t kGamePathSize = 1024;
extern char GamePath[kGamePathSize];  // default ".\\"
// The folder of save/ and captures/: GamePath, unless the game is installed
// and GamePath is not set, when it is the player's data folder.
extern char PlayerDataPath[kGamePathSize];  // default ".\\"
// The language code of the per-language data files.
constexpr std::size_t kLangSize = 256;
extern char Lang[kLangSize];  // default "en"

// The six settings of config.ini, as the game object holds them. Each flag
// is also the index of the choice its option switch shows (0 off, 1 on).
struct GameSettings {
    int width = 0;  // pixels; from the settings file at start-up
    int height = 0;
    int reflect = 1;  // draw the table reflection
    int shadow = 1;   // draw the tiles' shadows
    int soundOn = 1;
    int musicOn = 1;
};

constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// A player's name keeps at most this many UTF-16 units; name buffers handed
// to the functions below hold kNameUnits + 1.
constexpr std::size_t kNameUnits = 10;

// Copies source into name, cut to kNameUnits units; a cut that would split a
// surrogate pair drops its first half too. A null source gives "".
void CopyPlayerName(char16_t* name, const char16_t* source);

// Player 1 or 2's default name: interface text line 1 followed by the digit,
// cut to kNameUnits units.
void DefaultPlayerName(int player, char16_t* name);

// Writes the six settings into "%s\\config.ini" and both names into
// "%s\\playersname.txt" (UTF-16 with its mark, each name followed by CR LF),
// both in GamePath, each only with what differs from what the game last
// read from it or wrote into it (a setting the file lacks counts as
// differing), so that another game of the same player loses no change of
// its own. Each file is replaced whole or not at all: a file that cannot be
// saved keeps its old content and gets one line on the error stream naming
// its absolute path and the reason. 1 when both were saved, else 0. The
// names file is not written while it is being kept (see ReadPlayersNames)
// and the names are unchanged.
int SaveConfig(const GameSettings& settings, const char16_t* name1, const char16_t* name2);

// Chooses the player's folders (PlayerFolders.h): GamePath from [Path]
// "GamePath" of the player's config.ini (portable, ".\\config.ini"; else
// the player's config folder's, then the copy's own ".\\config.ini"), a
// leading "~" or "$HOME" made the home folder; unset or empty, ".\\"
// portable and the player's config folder otherwise. Then PlayerDataPath
// and the log's folder, and creates GamePath, the save and captures
// folders and the log's folder; a folder that cannot be made gets one line
// naming its absolute path and the reason.
void ReadGamePath();

// Reads Lang from GamePath's config.ini [Game] "Lang", the player's own;
// where it has none, from ".//config.ini"; else "en".
void ReadLanguage();

// The log's line naming the folders in use, absolute.
std::string FoldersInUse();

// Reads the six settings from GamePath's config.ini. When that file does
// not exist, the defaults are written first (SaveConfig) with the names the
// names file already holds, defaults for the ones it lacks; the names are
// written into name1 and name2 only then. Returns 1 when the settings file
// existed, 0 when it was created.
int ReadSettings(GameSettings& settings, char16_t* name1, char16_t* name2);

// Reads the two names from GamePath's playersname.txt. A name the file does
// not give (a missing file, one line, an empty line) takes its default, and
// SaveConfig rewrites both files. A file that is there but cannot be read
// (not UTF-16) gives both defaults after one line, and is kept: SaveConfig
// leaves it alone until a name differs from the defaults. Returns 1 when both
// names came from the file.
int ReadPlayersNames(const GameSettings& settings, char16_t* name1, char16_t* name2);
