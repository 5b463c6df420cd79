/*
 * Reads and writes UTF-16 text files line by line, and makes directories along a path. For
 * reading, Open takes the byte order from the two-byte mark, and ReadLine then collects units
 * through ReadUnit up to a line feed. For writing, Open puts out the little-endian mark and Write
 * sends each low byte first to match it. ReadLine and Write share the handle that Open sets and
 * Close clears, and return 0 without one.
 */
#include "UnicodeFile.h"

#include <cerrno>
#include <cstring>

#include <FileReport.h>
#include <NativePath.h>
#include <RegularFile.h>
#include <windows.h>

namespace {

constexpr unsigned char kBomLow = 0xFF, kBomHigh = 0xFE;  // U+FEFF, little-endian: FF FE; big-endian: FE FF
constexpr char16_t kLineFeed = 0x000A;
constexpr char16_t kFirstPrintable = 0x0020;

// The first two bytes of a UTF-16 file: the mark in either byte order. A
// missing byte reads as 0xFF, so an empty or one-byte file passes.
bool LooksLikeUtf16(const unsigned char bom[2]) {
    return bom[0] == 0xFE || bom[1] == 0xFF || bom[0] == 0xFF || bom[1] == 0xFE;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

int UnicodeFile::Open(const char* newPath, int mode) {
    Close();
    bigEndian = false;
    openError = 0;
    // A path of exactly kPathSize characters is refused too, as the copy below also needs room for
    // its terminator.
    if (!newPath || std::strlen(newPath) >= kPathSize) {
        openError = newPath ? ENAMETOOLONG : ENOENT;
        return 0;
    }
    std::strcpy(path, newPath);
    const std::string native = NativePath(path);

    if (mode == kWrite) {
        file = OpenRegularFileForWriting(native.c_str(), false);
        if (!file) {
            openError = errno;
            return 0;
        }
        const unsigned char mark[2] = {kBomLow, kBomHigh};
        std::fwrite(mark, 1, 2, file);
        return 1;
    }
    if (mode != kRead) {
        openError = EINVAL;
        return 0;
    }

    file = OpenRegularFile(native.c_str());
    if (!file) {
        openError = errno;
        return 0;
    }
    for (unsigned char& byte : bom) {
        const int c = std::fgetc(file);
        byte = static_cast<unsigned char>(c == EOF ? 0xFF : c);
    }
    if (!LooksLikeUtf16(bom)) {
        ReportFileLinef("%s : Not a Unicode UTF16 File", native.c_str());
        return 0;
    }
    // Only the big-endian mark itself switches the order: the other first
    // bytes the test lets through are read little-endian, as they always were.
    bigEndian = bom[0] == kBomHigh && bom[1] == kBomLow;
    return 1;
}

int UnicodeFile::ReadUnit() {
    const int first = std::fgetc(file);
    if (first == EOF) return -1;
    const int second = std::fgetc(file);
    // An odd byte at the end of the file is dropped and counts as the end.
    if (second == EOF) return -1;
    return bigEndian ? (first << 8) | second : first | (second << 8);
}

int UnicodeFile::ReadLine(UnicodeText& out) {
    if (!file) return 0;
    char16_t line[kLineUnits + 1];
    std::size_t count = 0;
    // A line longer than kLineUnits is split: its remainder comes back from the next call.
    while (count < kLineUnits) {
        const int unit = ReadUnit();
        if (unit < 0) break;
        line[count++] = static_cast<char16_t>(unit);
        if (unit == kLineFeed) break;
    }
    // Only the end of the file gives 0; an empty line has at least its line feed in count and
    // returns 1 with an empty text.
    if (count == 0) return 0;
    std::size_t kept = 0;
    while (kept < count && line[kept] >= kFirstPrintable) ++kept;
    out.Set(line, kept);
    return 1;
}

int UnicodeFile::Write(const char16_t* units, std::size_t count) {
    if (!file) return 0;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char bytes[2] = {static_cast<unsigned char>(units[i] & 0xFF),
                                        static_cast<unsigned char>(units[i] >> 8)};
        if (std::fwrite(bytes, 1, 2, file) != 2) return 0;
    }
    return 1;
}

int UnicodeFile::WriteLine(const char16_t* text) {
    static const char16_t kLineEnd[2] = {0x000D, 0x000A};
    // A null text has length 0, so only the line end is written.
    const int wroteText = Write(text ? text : u"", WideLength(text));
    const int wroteEnd = Write(kLineEnd, 2);
    return wroteText && wroteEnd;
}

void UnicodeFile::Close() {
    if (file) std::fclose(file);
    file = nullptr;
}

int MakePath(const char* path) {
    if (!path) return 0;
    char copy[UnicodeFile::kPathSize];
    std::strncpy(copy, path, sizeof copy - 1);
    copy[sizeof copy - 1] = 0;

    char* separator = copy;
    while (*separator && !IsSeparator(*separator)) ++separator;
    if (!*separator) return 0;
    // The search starts after the first separator, so the part before it is not created, and
    // neither is a last name without a separator behind it: "a/b/c.txt" makes only "a/b".
    for (char* at = separator + 1; *at; ++at) {
        if (!IsSeparator(*at)) continue;
        const char kept = *at;
        *at = 0;
        _mkdir(copy);
        *at = kept;
    }
    return 1;
}
