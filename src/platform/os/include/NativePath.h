// Paths: the game spells them the Windows way; these turn them into paths
// this system opens. No other code knows about separators.
#pragma once

#include <string>

// The path with every backslash turned into a slash and each run of
// separators made one, so ".\\config.ini" and ".//config.ini" are
// "./config.ini" and "%s\\save\\save%d.sav" is "./save/save3.sav" for
// GamePath ".\\". This is also how paths are printed. A null path gives "".
std::string NativePath(const char* path);

// Creates every folder along path: the one named by each part before a
// separator (slash or backslash), outermost first; a last part without a
// separator after it is a file name and is not created. Folders that already
// exist are fine. 1 when the folder before the last separator exists
// afterwards; 0 for a null path, a path without a separator, or a folder that
// could not be made.
int MakeFolders(const char* path);

// NativePath made absolute as a failure's line names a file
// (AbsoluteFilePath, FileReport.h).
std::string AbsoluteNativePath(const char* path);
