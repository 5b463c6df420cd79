#include "JpegScans.h"

#include <cstring>

namespace {

constexpr unsigned char kMarkerStart = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kTemporary = 0x01;
constexpr unsigned char kFirstRestart = 0xD0;
constexpr unsigned char kLastRestart = 0xD7;
// Below this, markers are reserved: libjpeg refuses one between segments,
// and its restart resynchronisation steps over one in entropy-coded data.
constexpr unsigned char kFirstCodedMarker = 0xC0;

int Refused(const char** why, const char* reason) {
    if (why) *why = reason;
    return -1;
}

bool IsRestart(unsigned char marker) { return marker >= kFirstRestart && marker <= kLastRestart; }

// The markers libjpeg stops on with an unknown-marker error: JPG, DHP, EXP
// and JPG0 to JPG13, besides the reserved ones.
bool IsRefusedMarker(unsigned char marker) {
    return marker < kFirstCodedMarker || marker == 0xC8 || marker == 0xDE || marker == 0xDF ||
           (marker >= 0xF0 && marker <= 0xFD);
}

// The offset of the 0xFF that starts the marker ending the entropy-coded
// data from at, or size when the data ends first.
size_t EndOfEntropyData(const unsigned char* data, size_t size, size_t at) {
    while (at < size) {
        const void* found = std::memchr(data + at, kMarkerStart, size - at);
        if (!found) return size;
        const size_t start = static_cast<size_t>(static_cast<const unsigned char*>(found) - data);
        size_t next = start + 1;
        while (next < size && data[next] == kMarkerStart) ++next;  // fill bytes
        if (next >= size) return size;
        const unsigned char byte = data[next];
        // A stuffed 0xFF data byte (0xFF 0x00), a restart marker or a
        // reserved marker: the scan's data goes on after it.
        if (byte == 0x00 || IsRestart(byte) || byte < kFirstCodedMarker) {
            at = next + 1;
            continue;
        }
        return start;
    }
    return size;
}

}  // namespace

int CountJpegScans(const unsigned char* data, size_t size, int stopAfter, const char** why) {
    if (!data || size < 2 || data[0] != kMarkerStart || data[1] != kStartOfImage)
        return Refused(why, "not a JPEG (no start-of-image marker)");
    int scans = 0;
    size_t at = 2;
    for (;;) {
        // Stray bytes before a marker, and 0xFF 0x00 pairs among them, are
        // skipped, as libjpeg skips them (with a warning).
        while (at < size && data[at] != kMarkerStart) ++at;
        while (at < size && data[at] == kMarkerStart) ++at;
        if (at >= size) return scans;
        const unsigned char marker = data[at++];
        if (marker == 0x00 || marker == kTemporary || IsRestart(marker)) continue;
        if (marker == kEndOfImage) return scans;
        if (marker == kStartOfImage) return Refused(why, "JPEG with a second start-of-image marker");
        if (IsRefusedMarker(marker)) return Refused(why, "JPEG with a reserved marker between its segments");
        if (size - at < 2) return scans;
        const size_t length = size_t(data[at]) << 8 | data[at + 1];
        if (length < 2) return Refused(why, "JPEG segment length damaged");
        if (length > size - at) return scans;
        at += length;
        if (marker == kStartOfScan) {
            if (++scans > stopAfter) return scans;
            at = EndOfEntropyData(data, size, at);
        }
    }
}
