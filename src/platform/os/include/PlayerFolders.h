// Where the game reads its data and where it keeps each player's files,
// chosen once at the start from where the program lies.
//
// Portable: the program's folder holds data/ and the player can write it
// (the build's run folder, a copied folder): everything is read and written
// there, as it always was. Installed: the program lies in bin/ and its data
// in ../share/kestrane; each player's files go to that player's folders as
// the XDG Base Directory rules name them. A portable folder the player
// cannot write keeps its data but sends the player's files to the same
// folders as an installed game, with one line saying so.
#pragma once

#include <functional>
#include <string>

enum class RunMode {
    Portable,      // everything in the program's folder
    Installed,     // data in ../share/kestrane, the player's files in the XDG folders
    ReadOnlyCopy,  // data in the program's folder, the player's files in the XDG folders
};

// Every folder is absolute, without a separator at its end.
struct GameFolders {
    RunMode mode = RunMode::Portable;
    std::string dataFolder;    // entered at the start: holds data/ and html/
    std::string configFolder;  // config.ini and playersname.txt
    std::string dataHome;      // save/ and captures/
    std::string stateFolder;   // game.log
    std::string note;          // the line the start says about the choice, or ""
};

// What the choice looks at, so that a test can stand in for the system.
struct FolderLookup {
    std::function<const char*(const char* name)> environment;
    std::function<bool(const std::string& path)> isFolder;
    std::function<bool(const std::string& path)> writable;
    // The home folder the user database gives, for a HOME that is unset or
    // not absolute; "" when there is none.
    std::function<std::string()> userHome;
};

// The lookups of this process on this system.
FolderLookup SystemFolderLookup();

// The choice for a program lying in programFolder (absolute).
GameFolders ChooseGameFolders(const std::string& programFolder, const FolderLookup& lookup);

// The folder of the running executable as the kernel knows it (argv[0] may
// be a bare name found through PATH, or relative to a folder left long
// ago); "" with errno set when it cannot be read.
std::string RunningProgramFolder();

// Chooses the folders for the running executable and enters its data
// folder, so that every read keeps its relative name. 1 when the data
// folder is now the current folder; 0, after a line on the error stream
// naming the folder and the reason, when the executable's folder cannot be
// found or entered (the current folder is then unchanged, and the game
// runs portable from it). The choice's own line, when it has one, is said
// on the error stream.
int EnterGameFolders();

// The folders chosen by EnterGameFolders; before it (a test that starts the
// game in its own process), portable in the current folder.
const GameFolders& CurrentGameFolders();

// The folders a test names, in place of the chosen ones.
void SetGameFolders(const GameFolders& folders);

// Creates the folder (a native path) and every folder above it that is
// missing, each new one with mode less the umask: 0700, private to the
// player, as the XDG rules ask of the folders a program makes there. 1 when
// the folder exists afterwards; 0, with errno set to the first failure's
// reason, when it does not.
int MakePlayerFolder(const std::string& path, int mode = 0700);

// A folder the player wrote in the settings, with a leading "~" or "$HOME"
// (alone or before a separator) replaced by the player's home folder, as a
// shell would; any other spelling is kept as it stands.
std::string ExpandHomeFolder(const std::string& path, const FolderLookup& lookup);
