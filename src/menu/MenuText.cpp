/*
 * Null-tolerant helpers for zero-terminated strings: a null source reads as empty, and the copies
 * cut to a capacity that counts the terminator.
 */
#include "MenuText.h"

size_t Utf16Length(const char16_t* text) {
    if (!text) return 0;
    size_t length = 0;
    while (text[length]) ++length;
    return length;
}

void Utf16Copy(char16_t* dest, const char16_t* source, size_t capacity) {
    if (capacity == 0) return;
    size_t i = 0;
    if (source) {
        for (; i + 1 < capacity && source[i]; ++i) dest[i] = source[i];
    }
    dest[i] = 0;
}

bool Utf16Equal(const char16_t* a, const char16_t* b) {
    static const char16_t kEmpty[1] = {0};
    if (!a) a = kEmpty;
    if (!b) b = kEmpty;
    size_t i = 0;
    for (; a[i] && a[i] == b[i]; ++i) {
    }
    // "ab" against "abc" stops at i = 2, where 0 differs from 'c', so a prefix is not equal.
    return a[i] == b[i];
}

void NameCopy(char* dest, const char* source, size_t capacity) {
    if (capacity == 0) return;
    size_t i = 0;
    if (source) {
        for (; i + 1 < capacity && source[i]; ++i) dest[i] = source[i];
    }
    dest[i] = 0;
}
