// JPEG files written byte by byte for the suites: SDL_image cannot write
// JPEG, and the files the suites need are ones no encoder would write.
//
// A grey progressive picture whose every pixel is mid-grey: one quantisation
// table of ones, a DC and an AC Huffman table of one code each ("0" for a DC
// difference of 0, "0" for an end-of-band run of 2^14 blocks), a DC scan,
// then `acScans` AC scans of the whole band, each only its 10-byte header.
// libjpeg reads past the end of each scan's (empty) data as zero bits, which
// these tables decode as "nothing changes", so it goes over every block of
// the picture once per scan: the cost of a scan is the picture's size, not
// the scan's bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace craftedjpeg {

inline void Append16(std::string* out, unsigned value) {
    out->push_back(static_cast<char>(value >> 8 & 0xFF));
    out->push_back(static_cast<char>(value & 0xFF));
}

inline void AppendBytes(std::string* out, std::initializer_list<unsigned> bytes) {
    for (unsigned b : bytes) out->push_back(static_cast<char>(b));
}

// The markers of the picture up to its first scan: SOI, DQT, SOF2 (or SOF0
// when baseline), and the two Huffman tables.
inline std::string Header(unsigned width, unsigned height, bool progressive) {
    std::string out;
    AppendBytes(&out, {0xFF, 0xD8});
    AppendBytes(&out, {0xFF, 0xDB, 0x00, 0x43, 0x00});
    out.append(64, '\x01');
    AppendBytes(&out, {0xFF, progressive ? 0xC2u : 0xC0u, 0x00, 0x0B, 0x08});
    Append16(&out, height);
    Append16(&out, width);
    AppendBytes(&out, {0x01, 0x01, 0x11, 0x00});
    // DC table 0: one code of length 1, symbol 0 (a difference of 0).
    AppendBytes(&out, {0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01});
    out.append(15, '\0');
    out.push_back('\0');
    // AC table 0: one code of length 1, symbol 0xE0 (an end-of-band run of
    // 2^14 blocks and more; progressive) or 0x00 (end of block; baseline).
    AppendBytes(&out, {0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01});
    out.append(15, '\0');
    out.push_back(progressive ? '\xE0' : '\0');
    return out;
}

// A scan header over the one component: spectral band ss..se.
inline std::string ScanHeader(unsigned ss, unsigned se) {
    std::string out;
    AppendBytes(&out, {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, ss, se, 0x00});
    return out;
}

inline std::string Progressive(unsigned width, unsigned height, int acScans) {
    std::string out = Header(width, height, true);
    out += ScanHeader(0, 0);
    const std::string ac = ScanHeader(1, 63);
    out.reserve(out.size() + ac.size() * static_cast<size_t>(acScans) + 2);
    for (int i = 0; i < acScans; ++i) out += ac;
    AppendBytes(&out, {0xFF, 0xD9});
    return out;
}

// A baseline picture of one scan, its entropy-coded data all "0" codes
// (every block's DC difference 0 and end of block).
inline std::string Baseline(unsigned width, unsigned height) {
    std::string out = Header(width, height, false);
    out += ScanHeader(0, 63);
    const size_t blocks = size_t((width + 7) / 8) * ((height + 7) / 8);
    out.append((blocks * 2 + 7) / 8, '\0');
    AppendBytes(&out, {0xFF, 0xD9});
    return out;
}

// An arithmetic-coded grey progressive picture (no tables: libjpeg takes
// the default conditioning), a DC scan, then `refinementScans` scans that
// refine the whole AC band by one bit, each only its 10-byte header.
// libjpeg decodes the missing data as zeros, at its arithmetic decoder's
// cost for every block of every scan.
inline std::string ArithmeticProgressive(unsigned width, unsigned height, int refinementScans) {
    std::string out;
    AppendBytes(&out, {0xFF, 0xD8});
    AppendBytes(&out, {0xFF, 0xDB, 0x00, 0x43, 0x00});
    out.append(64, '\x01');
    AppendBytes(&out, {0xFF, 0xCA, 0x00, 0x0B, 0x08});
    Append16(&out, height);
    Append16(&out, width);
    AppendBytes(&out, {0x01, 0x01, 0x11, 0x00});
    out += ScanHeader(0, 0);
    for (int i = 0; i < refinementScans; ++i)
        AppendBytes(&out, {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 1, 63, 0x10});
    AppendBytes(&out, {0xFF, 0xD9});
    return out;
}

}  // namespace craftedjpeg
