// The UTF-8 a font is given and the UTF-8 its lines quote strings in.
#pragma once

#include <string>

// UTF-16 units of UTF-8 text, as SDL_ttf reads it: a character past the
// 16-bit plane or a broken sequence becomes U+FFFD.
std::u16string Utf8ToUnits(const char* text);

// The first units of text in UTF-8, for a line on the error stream: a
// control character becomes '?' and a surrogate U+FFFD, so the line stays
// one line of valid UTF-8; a longer text ends in "...".
std::string SaidText(const char16_t* text);
