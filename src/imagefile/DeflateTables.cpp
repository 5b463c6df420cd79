#include "DeflateTables.h"

#include <cstring>

unsigned short ReverseBits(unsigned int code, int length) {
    // Reverse all 16 bits by swapping halves of ever larger groups, then drop
    // the bits beyond length.
    unsigned int v = code & 0xFFFF;
    v = ((v >> 1) & 0x5555) | ((v & 0x5555) << 1);
    v = ((v >> 2) & 0x3333) | ((v & 0x3333) << 2);
    v = ((v >> 4) & 0x0F0F) | ((v & 0x0F0F) << 4);
    v = ((v >> 8) & 0x00FF) | ((v & 0x00FF) << 8);
    return static_cast<unsigned short>(length ? v >> (16 - length) : 0);
}

int BuildCanonicalCodes(const unsigned char* lengths, unsigned short* codes, int count) {
    int codesOfLength[kMaxCodeLength + 1] = {};
    for (int symbol = 0; symbol < count; ++symbol) ++codesOfLength[lengths[symbol]];
    codesOfLength[0] = 0;

    // Kraft's inequality: each length may use at most the codes the shorter
    // lengths left free.
    int free = 1;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        free = free * 2 - codesOfLength[length];
        if (free < 0) return 0;
    }

    unsigned int nextCode[kMaxCodeLength + 1] = {};
    unsigned int code = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        code = (code + codesOfLength[length - 1]) << 1;
        nextCode[length] = code;
    }
    for (int symbol = 0; symbol < count; ++symbol) {
        int length = lengths[symbol];
        codes[symbol] = length ? ReverseBits(nextCode[length]++, length) : 0;
    }
    return 1;
}

// The fixed codes are the canonical codes of fixed lengths over 288
// literal/length and 32 distance symbols; the two symbols past the end of
// each alphabet never occur in a stream and are left out of the tables, but
// they take codes of their length, so the construction must count them.
const CodeTables& FixedCodeTables() {
    static const CodeTables tables = [] {
        CodeTables made{};
        unsigned char lengths[288];
        unsigned short codes[288];
        for (int symbol = 0; symbol < 288; ++symbol)
            lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
        BuildCanonicalCodes(lengths, codes, 288);
        std::memcpy(made.literalCodeLengths, lengths, sizeof made.literalCodeLengths);
        std::memcpy(made.literalCodes, codes, sizeof made.literalCodes);
        std::memset(lengths, 5, 32);
        BuildCanonicalCodes(lengths, codes, 32);
        std::memcpy(made.distanceCodeLengths, lengths, sizeof made.distanceCodeLengths);
        std::memcpy(made.distanceCodes, codes, sizeof made.distanceCodes);
        return made;
    }();
    return tables;
}
