// Scanning and string functions of the effect description compiler.
//
// Every function works on 8-bit text. Tokens come back in growable strings,
// so no word, statement or bracket content of any length overruns anything.
#pragma once

#include <string>
#include <string_view>

namespace fx {

// Words end at blanks, tabs and line feeds (carriage returns stay in the
// word). False when text[*pos] is the end of the text; the position moves
// past the delimiter or stays on the end.
bool NextWord(const char* text, int* pos, std::string* token);
// Text up to the next ';' (or the end); the position moves past the ';'.
bool NextStatement(const char* text, int* pos, std::string* token);
// As NextStatement with `ch` in place of ';'.
bool NextUntilChar(const char* text, int* pos, char ch, std::string* token);

// Removes every blank, tab, carriage return and line feed.
void StripBlanks(std::string* text);
std::string Stripped(std::string_view text);
// Upper-cases ASCII a to z only.
void UpperCase(std::string* text);

bool IsAllDigits(std::string_view text);
bool StartsWith(std::string_view text, std::string_view prefix);
bool Contains(std::string_view text, std::string_view part);
bool ContainsBounded(std::string_view text, std::string_view part);
bool BracketsBalanced(std::string_view text);
bool IsParenthesized(std::string_view text);
// Text between the first `open` and its matching `close`; false when there
// is no `open` or it is never closed.
bool ParenContent(std::string_view text, std::string* content);
bool BracketContent(std::string_view text, std::string* content);
bool IsSimpleOperand(std::string_view text);

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};
// Up to four ','-separated fields read as floats in the C locale; missing or
// unreadable fields are 0.
Vec4 ParseVec4(const char* text);
// Reads the longest float at the start of `text` as sscanf("%f") would, in
// the C locale; false (and *value untouched) when nothing is readable.
bool ParseFloat(std::string_view text, float* value);
// Leading decimal integer as sscanf("%d") would; false when none.
bool ParseInt(std::string_view text, int* value);
// "%2.4f" in the C locale, whatever LC_NUMERIC says.
std::string FormatFixed4(float value);

enum OperandForm { kFormPlain = 0, kFormNegate = 1, kFormComplement = 2 };
std::string OperandText(std::string_view text, int form);

// name[expr]: "name[" and the index for a digit index, "name[A0.x+" and 0
// for any other; a text without '[' gives "text[" and 0.
void ResolveIndexedOperand(std::string_view text, std::string* out, int* index);

// printf-style formatting for %s, %d and %c only (locale-independent).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace fx
