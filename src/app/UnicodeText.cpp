/*
 * Holds a zero-terminated UTF-16 string in a buffer that each object owns alone. Copying and
 * assignment go through Set, which allocates a new buffer, while Clear releases it and returns to
 * the null state, which differs from an empty string.
 */
#include "UnicodeText.h"

#include <cstring>

std::size_t WideLength(const char16_t* text) {
    std::size_t length = 0;
    if (text)
        while (text[length]) ++length;
    return length;
}

UnicodeText::UnicodeText(const UnicodeText& other) {
    if (other.text) Set(other.text, other.length);
}

UnicodeText& UnicodeText::operator=(const UnicodeText& other) {
    if (this != &other) {
        if (other.text)
            Set(other.text, other.length);
        else
            Clear();
    }
    return *this;
}

UnicodeText::~UnicodeText() { Clear(); }

void UnicodeText::Set(const char16_t* source) {
    if (source) Set(source, WideLength(source));
}

void UnicodeText::Set(const char16_t* source, std::size_t count) {
    // A null source leaves the current text as it was; Clear is the way to drop it.
    if (!source) return;
    // Copy first: the source may be this text's own buffer.
    char16_t* copy = new char16_t[count + 1];
    std::memcpy(copy, source, count * sizeof(char16_t));
    copy[count] = 0;
    delete[] text;
    text = copy;
    length = static_cast<std::uint32_t>(count);
}

void UnicodeText::Clear() {
    delete[] text;
    text = nullptr;
    length = 0;
}
