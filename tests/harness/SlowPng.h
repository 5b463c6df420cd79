// PNGs that keep a decoder busy for seconds to minutes in few bytes: a 1 x 1
// grey picture behind compressed text chunks of 29 KB that each inflate to
// 8 MB (libpng inflates each up to its 8 MB limit, for the thousand chunks
// it keeps), pictures whose image stream goes on far past their rows, which
// libpng inflates to its end, and pictures whose image stream opens with
// empty blocks by the million, fixed or dynamic, each a block for the
// inflater to begin.
#pragma once

#include <cstdint>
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

// A value as PNG stores it, most significant byte first.
inline std::string Big32(unsigned value) {
    std::string out;
    AppendBig32(&out, value);
    return out;
}

// A whole chunk: length, type, data and CRC.
inline std::string Chunk(const char* type, const std::string& data) {
    std::string out;
    AppendChunk(&out, type, data);
    return out;
}

inline std::string Header(unsigned width, unsigned height, int colourType) {
    std::string header;
    AppendBig32(&header, width);
    AppendBig32(&header, height);
    header.append({'\x08', static_cast<char>(colourType), '\0', '\0', '\0'});
    return header;
}

// A zlib stream of zeros, about streamBytes long, that inflates to some 140
// times as many: a stored block of one zero, then copies of one fixed-code
// block of 6 matches of 258 bytes at distance 1 (13 bits each; with the
// block's header and end code, 11 whole bytes, so that copies follow one
// another), then an empty final stored block. Returns the stream and sets
// *zeros to what it inflates to.
inline std::string ZerosStream(size_t streamBytes, uint64_t* zeros) {
    std::string block;
    unsigned long bits = 0;
    int count = 0;
    auto put = [&](unsigned value, int length) {  // LSB first, as deflate packs
        bits |= static_cast<unsigned long>(value) << count;
        count += length;
        while (count >= 8) {
            block.push_back(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    constexpr int kMatches = 6;
    put(0x2, 3);  // not final, fixed codes
    // Length 258 is code 285, 11000101 (Huffman codes go most significant
    // bit first); distance 1 is code 0, 00000; the end code 256 is 0000000.
    for (int i = 0; i < kMatches; ++i) {
        put(0xA3, 8);  // 11000101 reversed
        put(0, 5);
    }
    put(0, 7);
    std::string out("\x78\x01\x00\x01\x00\xFE\xFF\x00", 8);
    uint64_t total = 1;
    while (out.size() + block.size() + 9 <= streamBytes) {
        out += block;
        total += uint64_t(kMatches) * 258;
    }
    out.append("\x01\x00\x00\xFF\xFF", 5);
    AppendBig32(&out, static_cast<unsigned>((total % 65521) << 16 | 1));  // Adler-32 of zeros
    *zeros = total;
    return out;
}

// A width x height RGB picture, all black, whose image data is a stream of
// zeros of about idatBytes in chunks of chunkBytes: its rows come first, and
// what the stream holds past them libpng inflates at the end.
inline std::string LongStreamPng(unsigned width, unsigned height, size_t idatBytes, size_t chunkBytes = 32768) {
    MakeCrcTable();
    uint64_t zeros = 0;
    const std::string stream = ZerosStream(idatBytes, &zeros);
    std::string out("\x89PNG\r\n\x1a\n", 8);
    AppendChunk(&out, "IHDR", Header(width, height, 2));
    for (size_t at = 0; at < stream.size(); at += chunkBytes) AppendChunk(&out, "IDAT", stream.substr(at, chunkBytes));
    AppendChunk(&out, "IEND", "");
    return out;
}

// A width x height RGB picture, all black, whose zlib stream opens with
// empty fixed-code blocks (10 bits each, four in 5 bytes) for about
// emptyBytes, then holds the rows in stored blocks.
inline std::string EmptyBlocksPng(unsigned width, unsigned height, size_t emptyBytes) {
    MakeCrcTable();
    const std::string rows(size_t(height) * (1 + size_t(width) * 3), '\0');
    std::string stream("\x78\x01", 2);
    for (size_t at = 0; at + 5 <= emptyBytes; at += 5) stream.append("\x02\x08\x20\x80\x00", 5);
    for (size_t at = 0; at < rows.size(); at += 65535) {
        const size_t length = rows.size() - at < 65535 ? rows.size() - at : 65535;
        stream.push_back(at + length == rows.size() ? '\x01' : '\x00');
        stream.append({char(length & 0xFF), char(length >> 8), char(~length & 0xFF), char(~length >> 8 & 0xFF)});
        stream.append(rows, at, length);
    }
    AppendBig32(&stream, Adler32(reinterpret_cast<const unsigned char*>(rows.data()), rows.size()));
    std::string out("\x89PNG\r\n\x1a\n", 8);
    AppendChunk(&out, "IHDR", Header(width, height, 2));
    for (size_t at = 0; at < stream.size(); at += 32768) AppendChunk(&out, "IDAT", stream.substr(at, 32768));
    AppendChunk(&out, "IEND", "");
    return out;
}

// A good side x side picture of colourType (2 RGB, 6 RGBA) and depth (8 or
// 16), interlaced or not, every row of every pass Paeth-filtered zeros, in
// few bytes: its zlib stream is one fixed-code block, per row the filter
// byte and a zero as literals, then copies of 258 zeros at distance 1, the
// rest as literal zeros.
inline std::string ZeroRowsPng(unsigned side, int colourType, int depth, bool interlaced) {
    const unsigned pixelBytes = (colourType == 6 ? 4 : 3) * unsigned(depth) / 8;
    static const unsigned kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const unsigned kWhole[1][4] = {{0, 0, 1, 1}};
    std::string stream("\x78\x01", 2);
    uint64_t bits = 0;
    int count = 0;
    auto put = [&](unsigned value, int length) {  // LSB first, as deflate packs
        bits |= uint64_t(value) << count;
        count += length;
        while (count >= 8) {
            stream.push_back(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    // Fixed codes go most significant bit first: a literal below 144 is
    // 0x30 + its value in 8 bits, length 258 is 11000101, distance 1 00000.
    auto literal = [&](unsigned value) {
        for (int bit = 7; bit >= 0; --bit) put((0x30 + value) >> bit & 1, 1);
    };
    // Adler-32 of the rows: a filter byte of 4, then zeros, which leave its
    // first sum alone and add it to the second once each.
    uint64_t adlerA = 1, adlerB = 0;
    put(0x3, 3);  // final, fixed codes
    const unsigned(*passes)[4] = interlaced ? kPass : kWhole;
    for (int p = 0; p < (interlaced ? 7 : 1); ++p) {
        const unsigned* pass = passes[p];
        const unsigned columns = side > pass[0] ? (side - pass[0] + pass[2] - 1) / pass[2] : 0;
        const unsigned rows = side > pass[1] ? (side - pass[1] + pass[3] - 1) / pass[3] : 0;
        if (columns == 0) continue;
        const unsigned rowBytes = columns * pixelBytes;
        for (unsigned row = 0; row < rows; ++row) {
            literal(4);
            literal(0);
            unsigned left = rowBytes - 1;
            for (; left >= 258; left -= 258) {
                put(0xA3, 8);  // 11000101 reversed
                put(0, 5);
            }
            for (unsigned i = 0; i < left; ++i) literal(0);
            adlerA = (adlerA + 4) % 65521;
            adlerB = (adlerB + adlerA + adlerA * (rowBytes % 65521)) % 65521;
        }
    }
    put(0, 7);  // end of block
    if (count) put(0, 8 - count);
    AppendBig32(&stream, static_cast<unsigned>(adlerB << 16 | adlerA));
    MakeCrcTable();
    std::string header;
    AppendBig32(&header, side);
    AppendBig32(&header, side);
    header.append({char(depth), char(colourType), '\0', '\0', char(interlaced ? 1 : 0)});
    std::string out("\x89PNG\r\n\x1a\n", 8);
    AppendChunk(&out, "IHDR", header);
    for (size_t at = 0; at < stream.size(); at += 32768) AppendChunk(&out, "IDAT", stream.substr(at, 32768));
    AppendChunk(&out, "IEND", "");
    return out;
}

// The kind of good picture libpng takes longest over: 4096 x 4096 RGBA of
// 16 bits, interlaced (about a second here).
inline std::string SlowToDecodePng() { return ZeroRowsPng(4096, 6, 16, true); }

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

// A zlib stream as deflate packs it, bits from the least significant.
struct DeflateBits {
    std::string out;
    uint64_t bits = 0;
    int count = 0;
    void Put(uint32_t value, int length) {
        bits |= uint64_t(value) << count;
        count += length;
        for (; count >= 8; count -= 8, bits >>= 8) out.push_back(char(bits & 0xFF));
    }
    // A Huffman code, most significant bit first.
    void PutCode(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) Put(code >> i & 1, 1);
    }
};

// A 1x1 RGB PNG whose image stream is about `streamBytes` of empty dynamic
// blocks, each the same header (the end code alone, of one bit), then its
// row in a stored block: a block for the inflater to begin, and its tables
// to build, every 11.5 bytes.
// With `alternate`, every second block's header also gives the
// code-length code of 15 (as of no length), so that no two headers one
// after the other are the same and each block builds its codes anew.
inline std::string EmptyDynamicBlocksPng(size_t streamBytes, bool alternate = false) {
    DeflateBits bits;
    bits.out = std::string("\x78\x01", 2);
    for (bool second = false; bits.out.size() < streamBytes; second = alternate && !second) {
        bits.Put(0, 1), bits.Put(2, 2);  // not final, dynamic codes
        // 257 lengths, 1 distance, 18 code-length codes (19 for the second)
        bits.Put(0, 5), bits.Put(0, 5), bits.Put(second ? 15 : 14, 4);
        // Code-length code lengths in their order 16 17 18 0 8 7 9 6 10 5 11
        // 4 12 3 13 2 14 1 15: 18 of 1 bit, 0 and 1 of 2.
        const int lengths[19] = {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0};
        for (int i = 0; i < (second ? 19 : 18); ++i) bits.Put(uint32_t(lengths[i]), 3);
        // Codes: 18 is 0, 0 is 10, 1 is 11. 256 zeros (138 and 118), a 1
        // for the end code, a 0 for the one distance.
        bits.PutCode(0, 1), bits.Put(127, 7), bits.PutCode(0, 1), bits.Put(107, 7);
        bits.PutCode(3, 2), bits.PutCode(2, 2);
        bits.PutCode(0, 1);  // the end code
    }
    bits.Put(1, 1), bits.Put(0, 2);  // final, stored
    if (bits.count) bits.Put(0, 8 - bits.count);
    bits.out.append({4, 0, char(0xFB), char(0xFF), 0, 0, 0, 0});
    slowpng::AppendBig32(&bits.out, 0x00040001);  // the Adler-32 of four zeros
    MakeCrcTable();
    std::string png("\x89PNG\r\n\x1a\n", 8);
    slowpng::AppendChunk(&png, "IHDR", slowpng::Header(1, 1, 2));
    slowpng::AppendChunk(&png, "IDAT", bits.out);
    slowpng::AppendChunk(&png, "IEND", "");
    return png;
}

}  // namespace slowpng
