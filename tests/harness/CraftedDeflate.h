#pragma once

// Deflate streams no common encoder writes, though the format allows them:
// dynamic blocks whose literals take long codes (up to 15 bits, so that a
// stream takes almost twice its bytes), and empty stored, fixed and dynamic
// blocks wherever they stand. Written bit by bit with BitPacker.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "BitPacker.h"
#include "Crc.h"

namespace crafted {

using Bytes = std::vector<unsigned char>;

// Canonical codes of RFC 1951 3.2.2 from their lengths.
inline std::vector<unsigned int> CanonicalCodes(const std::vector<int>& lengths) {
    int count[16] = {};
    for (int length : lengths) ++count[length];
    count[0] = 0;
    unsigned int next[16] = {}, code = 0;
    for (int length = 1; length < 16; ++length) next[length] = code = (code + count[length - 1]) << 1;
    std::vector<unsigned int> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = next[lengths[s]]++;
    return codes;
}

// Literal/length code lengths in which every literal and the end code take
// literalBits bits (9 to 15) and the length symbols fill the rest of the
// code space, shortest first, so that the code is complete.
inline std::vector<int> LongLiteralLengths(int literalBits) {
    std::vector<int> lengths(286, 0);
    for (int s = 0; s <= 256; ++s) lengths[s] = literalBits;
    uint32_t left = (1u << 15) - (257u << (15 - literalBits));  // in units of 2^-15
    int symbol = 257;
    for (int length = 1; length <= 15 && left; ++length) {
        const uint32_t unit = 1u << (15 - length);
        if (left >= unit) {
            lengths[symbol++] = length;
            left -= unit;
        }
    }
    return lengths;
}

// A dynamic block coding data as literals with the given literal/length
// code lengths and one distance code of one bit. Its code-length code gives
// each length 0 to 15 four bits and the repeat codes none.
inline void DynamicLiteralBlock(BitPacker& bits, bool final, const std::vector<int>& lengths, const Bytes& data) {
    const std::vector<int> distances = {1};
    bits.Header(final, 2).Bits(static_cast<unsigned int>(lengths.size() - 257), 5).Bits(0, 5).Bits(19 - 4, 4);
    static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int symbol : kOrder) bits.Bits(symbol < 16 ? 4 : 0, 3);
    for (int length : lengths) bits.Code(static_cast<unsigned int>(length), 4);  // symbol s has code s
    bits.Code(1, 4);                                                             // the one distance code
    const std::vector<unsigned int> codes = CanonicalCodes(lengths);
    for (unsigned char byte : data) bits.Code(codes[byte], lengths[byte]);
    bits.Code(codes[256], lengths[256]);
}

// Empty blocks: stored (on a byte boundary, as zlib's flushes write them),
// fixed (ten bits), or dynamic of the end code alone (one bit) and no
// distance code.
inline void EmptyStoredBlock(BitPacker& bits) { bits.Header(false, 0).ToByte().Bits(0x0000, 16).Bits(0xFFFF, 16); }
inline void EmptyFixedBlock(BitPacker& bits) { bits.Header(false, 1).Literal(256); }
inline void EmptyDynamicBlock(BitPacker& bits) {
    // HLIT 0 (257 codes), HDIST 0 (one), HCLEN 14 (18 entries): 18 and 1
    // take one bit each; 256 zeros (138 and 118), a 1 for the end code, a
    // 1 for the distance code; then the end code, 0.
    bits.Header(false, 2).Bits(0, 5).Bits(0, 5).Bits(14, 4);
    static const int kOrder[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (int symbol : kOrder) bits.Bits(symbol == 18 || symbol == 1 ? 1 : 0, 3);
    bits.Code(1, 1).Bits(138 - 11, 7).Code(1, 1).Bits(118 - 11, 7).Code(0, 1).Code(0, 1);
    bits.Code(0, 1);
}

// A stored final block of data, as many as 65,535 bytes.
inline void StoredBlocks(BitPacker& bits, const Bytes& data) {
    size_t at = 0;
    do {
        const size_t length = data.size() - at < 65535 ? data.size() - at : 65535;
        bits.Header(at + length == data.size(), 0).ToByte();
        bits.Bits(static_cast<unsigned int>(length), 16).Bits(static_cast<unsigned int>(~length & 0xFFFF), 16);
        for (size_t i = 0; i < length; ++i) bits.Bits(data[at + i], 8);
        at += length;
    } while (at < data.size());
}

// The zlib framing of a raw stream of data.
inline Bytes Zlib(const Bytes& raw, const Bytes& data) {
    Bytes out(2 + raw.size());
    out[0] = 0x78, out[1] = 0x01;
    std::copy(raw.begin(), raw.end(), out.begin() + 2);
    const unsigned int adler = Adler32(data.data(), data.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(adler >> shift));
    return out;
}

inline void AppendChunk(std::string& out, const char* type, const std::string& body) {
    auto big32 = [&](unsigned int value) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift & 0xFF));
    };
    big32(static_cast<unsigned int>(body.size()));
    out.append(type, 4);
    out += body;
    big32(ChunkCrc(type, reinterpret_cast<const unsigned char*>(body.data()), static_cast<int>(body.size())));
}

// A non-interlaced 8-bit PNG of colourType whose image data is stream.
inline std::string Png(unsigned int width, unsigned int height, int colourType, const Bytes& stream) {
    MakeCrcTable();
    std::string header;
    for (unsigned int value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<char>(value >> shift & 0xFF));
    header.append({'\x08', static_cast<char>(colourType), '\0', '\0', '\0'});
    std::string out("\x89PNG\r\n\x1a\n", 8);
    AppendChunk(out, "IHDR", header);
    AppendChunk(out, "IDAT", std::string(stream.begin(), stream.end()));
    AppendChunk(out, "IEND", "");
    return out;
}

}  // namespace crafted
