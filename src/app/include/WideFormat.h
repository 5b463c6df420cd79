#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// The game's own small formatter of wide (UTF-16) text; the C library's
// swprintf is not used, since wchar_t is 32 bits here and its "%s" differs
// between C libraries. Conversions:
//   %d  an int in decimal (C locale: an optional '-' and the digits)
//   %s  a zero-terminated char16_t string (null prints nothing)
//   %c  one UTF-16 unit, passed as an int
//   %%  a percent sign
// Anything else after '%' is copied as it stands.
// Writes at most capacity - 1 units and a terminator (nothing when capacity
// is 0) and returns the number of units written, terminator not counted.
std::size_t FormatWide(char16_t* out, std::size_t capacity, const char16_t* format, ...);
std::size_t FormatWideV(char16_t* out, std::size_t capacity, const char16_t* format, va_list arguments);

// UTF-8 to UTF-16: code points above U+FFFF become surrogate pairs; a
// malformed or truncated sequence, an overlong form or an encoded surrogate
// becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);
// UTF-16 to UTF-8: a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);
