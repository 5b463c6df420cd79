#pragma once

#include <cstddef>
#include <cstdint>

// Length in UTF-16 units of a zero-terminated wide string; 0 for null.
std::size_t WideLength(const char16_t* text);

// A wide string as the UTF-16 text files hold it: its length in units
// (terminator not counted) and an owned, zero-terminated buffer, or null
// when nothing was ever set.
class UnicodeText {
public:
    UnicodeText() = default;
    UnicodeText(const UnicodeText& other);
    UnicodeText& operator=(const UnicodeText& other);
    ~UnicodeText();

    // A null source changes nothing; otherwise the text becomes a copy of it.
    void Set(const char16_t* source);
    // The same from a source of count units, which need not be terminated.
    void Set(const char16_t* source, std::size_t count);
    void Clear();

    // The text, or an empty string while nothing is set: never null.
    const char16_t* Text() const { return text ? text : u""; }

    std::uint32_t length = 0;
    char16_t* text = nullptr;
};
