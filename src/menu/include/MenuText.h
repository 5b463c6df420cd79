// UTF-16 strings of the menu system and the id naming a rendered string.
//
// Menu texts are held in char16_t (UTF-16 units, NUL-terminated), the width
// SDL_ttf's Unicode entry points take.
#pragma once

#include <cstddef>

// One rendered string in a font's atlas; -1 none, -2 asks for a reserved
// editable slot.
typedef int TextId;
const TextId kNoText = -1;
const TextId kReserveText = -2;

// Units before the terminating NUL; 0 for null.
size_t Utf16Length(const char16_t* text);
// Copies at most capacity - 1 units of source and terminates dest (capacity
// counts the NUL). A null source gives an empty dest.
void Utf16Copy(char16_t* dest, const char16_t* source, size_t capacity);
// Unit-by-unit equality of two terminated strings (null reads as empty).
bool Utf16Equal(const char16_t* a, const char16_t* b);
// Copies at most capacity - 1 bytes of source and terminates dest.
void NameCopy(char* dest, const char* source, size_t capacity);
