#pragma once

#include <string>

// Turns a UTF-8 text file (an optional UTF-8 mark, lines ending in LF or
// CR LF) into the game's UTF-16 little-endian form: the mark FF FE, then
// every line followed by CR LF. A last line without an end still counts.
// False when the source cannot be read or the target written.
bool ConvertTextFile(const std::string& source, const std::string& target);
