// A PNG that takes libpng some 20 s within every bound the picture loader
// sets beforehand: a 1 x 1 grey picture behind compressed text chunks of
// 29 KB that each inflate to 8 MB. libpng inflates each up to its 8 MB limit,
// for the thousand chunks it keeps.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "Crc.h"
#include "Deflate.h"

namespace slowpng {

inline void AppendBig32(std::string* out, unsigned value) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(value >> shift & 0xFF));
}

inline void AppendChunk(std::string* out, const char* type, const std::string& data) {
    AppendBig32(out, static_cast<unsigned>(data.size()));
    out->append(type, 4);
    out->append(data);
    AppendBig32(out,
                ChunkCrc(type, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())));
}

// The picture behind `texts` such chunks.
inline std::string SlowPng(int texts) {
    MakeCrcTable();
    const std::vector<unsigned char> zeros(8u << 20, 0);
    unsigned char* deflated = DeflateDynamic(zeros.data(), static_cast<unsigned>(zeros.size()));
    std::string text("k\0\0\x78\x01", 5);
    text.append(reinterpret_cast<const char*>(deflated), DeflatedSize);
    std::free(deflated);
    AppendBig32(&text, Adler32(zeros.data(), zeros.size()));
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    AppendBig32(&header, 1);
    AppendBig32(&header, 1);
    header.append("\x08\x00\x00\x00\x00", 5);
    AppendChunk(&out, "IHDR", header);
    for (int i = 0; i < texts; ++i) AppendChunk(&out, "zTXt", text);
    const unsigned char row[2] = {0, 128};
    unsigned char* image = Deflate(row, 2);
    std::string data("\x78\x01", 2);
    data.append(reinterpret_cast<const char*>(image), DeflatedSize);
    std::free(image);
    AppendBig32(&data, Adler32(row, 2));
    AppendChunk(&out, "IDAT", data);
    AppendChunk(&out, "IEND", "");
    return out;
}

}  // namespace slowpng
