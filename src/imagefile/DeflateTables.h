#pragma once

// Tables of RFC 1951 shared by the compressor and the decompressor, all
// constant, and the record of code tables each compressor call fills for
// itself: the screenshot writer's thread deflates while the main thread
// inflates, and nothing here is written by two calls.

constexpr int kLiteralLengthSymbols = 286;  // 0-255 literals, 256 end of block, 257-285 lengths
constexpr int kDistanceSymbols = 30;
constexpr int kCodeLengthSymbols = 19;
constexpr int kLengthSymbolCount = 29;  // symbols 257 to 285
constexpr int kEndOfBlock = 256;
constexpr int kFirstLengthSymbol = 257;
constexpr int kMaxCodeLength = 15;

// Section 3.2.5: base value and extra bits of each length and distance
// symbol; constant expressions, so that the decoder's tables are made from
// them at compile time.
inline constexpr unsigned short kLengthBase[kLengthSymbolCount] = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr unsigned char kLengthExtraBits[kLengthSymbolCount] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr unsigned short kDistanceBase[kDistanceSymbols] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr unsigned char kDistanceExtraBits[kDistanceSymbols] = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Section 3.2.7: the order in which a dynamic block lists its code-length code lengths.
inline constexpr unsigned char kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

// The codes of one block: per symbol its code length and its code stored
// bit-reversed over that length, so that it goes into (or is read from) the
// stream least significant bit first. Length 0: the symbol has no code.
struct CodeTables {
    unsigned char literalCodeLengths[kLiteralLengthSymbols];
    unsigned short literalCodes[kLiteralLengthSymbols];
    unsigned char distanceCodeLengths[kDistanceSymbols];
    unsigned short distanceCodes[kDistanceSymbols];
    unsigned char codeLengthCodeLengths[kCodeLengthSymbols];
    unsigned short codeLengthCodes[kCodeLengthSymbols];
};

// The fixed codes of section 3.2.6 (no code-length codes), made once at the
// first use from whichever thread comes first, and never changed after.
const CodeTables& FixedCodeTables();

// The lowest length bits of code in reverse order.
unsigned short ReverseBits(unsigned int code, int length);

// Canonical code construction of section 3.2.2 (count per length, first code
// per length, consecutive codes in symbol order), stored bit-reversed.
// Returns 0 when the lengths ask for more codes than the lengths allow
// (an over-subscribed code), 1 otherwise; incomplete codes are accepted.
int BuildCanonicalCodes(const unsigned char* lengths, unsigned short* codes, int count);
