// The font files open now, each read once and shared by every Font open on
// it, whatever its size or the spelling of its path, and all of them
// together bounded by one budget.
#pragma once

#include <memory>
#include <string>

// The bytes of the font file at path: those of a Font already open on that
// file, else read and counted against the font budget. Null when the file is
// missing, refused or past the budget (one line naming it, but for missing).
std::shared_ptr<const std::string> ShareFontFile(const std::string& path);
