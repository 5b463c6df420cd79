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

// Section 3.2.5: base value and extra bits of each length and distance symbol.
extern const unsigned short kLengthBase[kLengthSymbolCount];
extern const unsigned char kLengthExtraBits[kLengthSymbolCount];
extern const unsigned short kDistanceBase[kDistanceSymbols];
extern const unsigned char kDistanceExtraBits[kDistanceSymbols];

// Section 3.2.7: the order in which a dynamic block lists its code-length code lengths.
extern const unsigned char kCodeLengthOrder[kCodeLengthSymbols];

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
