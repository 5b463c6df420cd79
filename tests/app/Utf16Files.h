// The game's text files are UTF-16 with a byte-order mark; these build
// their bytes from text, in either byte order.
#pragma once

#include <string>

// UTF-16 little-endian bytes of ASCII or BMP text, without a mark.
inline std::string Utf16Bytes(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

inline std::string Utf16File(const std::u16string& text) { return "\xFF\xFE" + Utf16Bytes(text); }

// UTF-16 big-endian bytes of text, after the mark FE FF.
inline std::string Utf16BigEndianFile(const std::u16string& text) {
    std::string bytes = "\xFE\xFF";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

// A players' names file as the game saves it: each name and CR LF.
inline std::string NamesFile(const std::u16string& first, const std::u16string& second) {
    return Utf16File(first + u"\r\n" + second + u"\r\n");
}
