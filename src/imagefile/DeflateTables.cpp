#include "DeflateTables.h"

#include <cstring>

const unsigned short kLengthBase[kLengthSymbolCount] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const unsigned char kLengthExtraBits[kLengthSymbolCount] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const unsigned short kDistanceBase[kDistanceSymbols] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                        33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const unsigned char kDistanceExtraBits[kDistanceSymbols] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const unsigned char kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};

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
