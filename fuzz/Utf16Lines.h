// An independent reading of a UTF-16 text file, the oracle of the line
// reader's fuzz targets: two mark bytes (FF FE or anything else the mark test
// accepts: little-endian; FE FF: big-endian), then lines of at most 1023
// units ending after a line feed, each cut at its first unit below 32.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct Utf16Reading {
    bool accepted = false;  // the mark test let the file through
    std::vector<std::u16string> lines;
};

inline Utf16Reading ReadUtf16Lines(const unsigned char* data, std::size_t size) {
    constexpr std::size_t kLineUnits = 1023;
    Utf16Reading reading;
    // A missing mark byte reads as 0xFF.
    const unsigned char first = size > 0 ? data[0] : 0xFF, second = size > 1 ? data[1] : 0xFF;
    reading.accepted = first == 0xFE || second == 0xFF || first == 0xFF || second == 0xFE;
    if (!reading.accepted) return reading;
    const bool bigEndian = first == 0xFE && second == 0xFF;
    std::u16string raw;
    for (std::size_t at = 2; at + 1 < size; at += 2)
        raw += bigEndian ? char16_t(data[at] << 8 | data[at + 1]) : char16_t(data[at] | data[at + 1] << 8);
    std::size_t at = 0;
    while (at < raw.size()) {
        std::size_t end = at;
        while (end < raw.size() && end - at < kLineUnits && raw[end] != u'\n') ++end;
        std::size_t next = end;
        if (next < raw.size() && raw[next] == u'\n' && next - at < kLineUnits) ++next;
        std::size_t kept = at;
        while (kept < end && raw[kept] >= 32) ++kept;
        reading.lines.push_back(raw.substr(at, kept - at));
        at = next;
    }
    return reading;
}
