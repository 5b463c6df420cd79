#include "Inflate.h"

#include "DeflateTables.h"

#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the bit reader loads its window little-endian");

unsigned int InflateOutputLimit = 0;
int InflateCorrupt = 0;

namespace {

// A node reached at the end of a code's bits carries that code's symbol and
// length; inner nodes have length 0.
struct InflateNode {
    int symbol;
    unsigned int code;
    int length;
    InflateNode* child[2];
};

// Two trees of codes of at most 15 bits over 286 and 30 symbols need at most
// 15 x (286 + 30) nodes and two roots, well below the pool.
constexpr int kPoolNodes = 8000;
InflateNode InflateNodePool[kPoolNodes];
int nodesInUse = 0;
InflateNode* literalRoot = nullptr;
InflateNode* distanceRoot = nullptr;

// The stream being decoded.
const unsigned char* streamBytes = nullptr;
size_t streamLength = 0;
size_t streamBits = 0;

// Results of the last decode call.
unsigned int matchLength = 0;
unsigned int matchDistance = 0;
int bitsUsed = 0;

// At least 57 bits of the stream from bitPosition, least significant first;
// bits past the end of the input read as 0 and are caught by the caller's
// check of the position against streamBits.
inline uint64_t PeekBits(size_t bitPosition) {
    size_t byte = bitPosition >> 3;
    uint64_t window = 0;
    if (byte + 8 <= streamLength) {
        std::memcpy(&window, streamBytes + byte, 8);
    } else {
        for (size_t i = 0; byte + i < streamLength; ++i) window |= uint64_t(streamBytes[byte + i]) << (8 * i);
    }
    return window >> (bitPosition & 7);
}

inline unsigned int ReadBits(size_t bitPosition, int count) {
    return static_cast<unsigned int>(PeekBits(bitPosition) & ((1u << count) - 1));
}

InflateNode* TakeNode() {
    if (nodesInUse == kPoolNodes) return nullptr;
    InflateNode* node = &InflateNodePool[nodesInUse++];
    *node = InflateNode{};
    return node;
}

void EmptyPool() {
    nodesInUse = 0;
    literalRoot = nullptr;
    distanceRoot = nullptr;
}

// Walks length bits of the reversed code from the root, least significant
// first, creating missing nodes. Returns 0 when the pool runs out.
int InflateInsertCode(InflateNode*& root, int symbol, unsigned int code, int length) {
    if (!root && !(root = TakeNode())) return 0;
    InflateNode* node = root;
    for (int i = 0; i < length; ++i) {
        InflateNode*& next = node->child[(code >> i) & 1];
        if (!next && !(next = TakeNode())) return 0;
        node = next;
    }
    node->symbol = symbol;
    node->code = code;
    node->length = length;
    return 1;
}

int InflateBuildTrees() {
    literalRoot = nullptr;
    distanceRoot = nullptr;
    for (int symbol = 0; symbol < kLiteralLengthSymbols; ++symbol)
        if (LiteralCodeLengths[symbol] &&
            !InflateInsertCode(literalRoot, symbol, LiteralCodes[symbol], LiteralCodeLengths[symbol]))
            return 0;
    for (int symbol = 0; symbol < kDistanceSymbols; ++symbol)
        if (DistanceCodeLengths[symbol] &&
            !InflateInsertCode(distanceRoot, symbol, DistanceCodes[symbol], DistanceCodeLengths[symbol]))
            return 0;
    return 1;
}

// Follows the bits from the root until the child to take is missing. Returns
// the node where the walk stopped, or null when it holds no symbol.
inline const InflateNode* WalkTree(const InflateNode* root, uint64_t& window) {
    if (!root) return nullptr;
    const InflateNode* node = root;
    while (const InflateNode* next = node->child[window & 1]) {
        node = next;
        window >>= 1;
    }
    return node->length ? node : nullptr;
}

// Returns the literal/length symbol at bitPosition, or -1 for a code the tree
// does not hold. For a length symbol the match length is left in matchLength;
// bitsUsed counts the code and its extra bits.
int InflateDecodeLiteralLength(size_t bitPosition) {
    uint64_t window = PeekBits(bitPosition);
    const InflateNode* node = WalkTree(literalRoot, window);
    if (!node) return -1;
    bitsUsed = node->length;
    int symbol = node->symbol;
    if (symbol >= kFirstLengthSymbol) {
        int index = symbol - kFirstLengthSymbol;
        int extra = kLengthExtraBits[index];
        matchLength = kLengthBase[index] + static_cast<unsigned int>(window & ((1u << extra) - 1));
        bitsUsed += extra;
    }
    return symbol;
}

// The same on the distance tree, leaving the distance in matchDistance.
int InflateDecodeDistance(size_t bitPosition) {
    uint64_t window = PeekBits(bitPosition);
    const InflateNode* node = WalkTree(distanceRoot, window);
    if (!node) return -1;
    int symbol = node->symbol;
    int extra = kDistanceExtraBits[symbol];
    matchDistance = kDistanceBase[symbol] + static_cast<unsigned int>(window & ((1u << extra) - 1));
    bitsUsed = node->length + extra;
    return symbol;
}

// The first of the 19 code-length symbols whose code matches the bits at
// bitPosition, its length in bitsUsed; -1 when none does.
int InflateFindCodeLengthSymbol(size_t bitPosition) {
    uint64_t window = PeekBits(bitPosition);
    for (int symbol = 0; symbol < kCodeLengthSymbols; ++symbol) {
        int length = CodeLengthCodeLengths[symbol];
        if (length && (window & ((1u << length) - 1)) == CodeLengthCodes[symbol]) {
            bitsUsed = length;
            return symbol;
        }
    }
    return -1;
}

int InflateCodeLengthCodes() { return BuildCanonicalCodes(CodeLengthCodeLengths, CodeLengthCodes, kCodeLengthSymbols); }

int InflateDynamicLiteralCodes() {
    return BuildCanonicalCodes(LiteralCodeLengths, LiteralCodes, kLiteralLengthSymbols);
}

int InflateDynamicDistanceCodes() { return BuildCanonicalCodes(DistanceCodeLengths, DistanceCodes, kDistanceSymbols); }

// The fixed codes of section 3.2.6 are the canonical codes of fixed lengths
// over 288 literal/length and 32 distance symbols; the two symbols past the
// end of each table never occur in a stream, but they take codes of their
// length, so the construction must count them.
void InflateFixedLiteralCodes() {
    unsigned char lengths[288];
    unsigned short codes[288];
    for (int symbol = 0; symbol < 288; ++symbol)
        lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
    BuildCanonicalCodes(lengths, codes, 288);
    std::memcpy(LiteralCodeLengths, lengths, sizeof LiteralCodeLengths);
    std::memcpy(LiteralCodes, codes, sizeof LiteralCodes);
}

void InflateFixedDistanceCodes() {
    unsigned char lengths[32];
    unsigned short codes[32];
    std::memset(lengths, 5, sizeof lengths);
    BuildCanonicalCodes(lengths, codes, 32);
    std::memcpy(DistanceCodeLengths, lengths, sizeof DistanceCodeLengths);
    std::memcpy(DistanceCodes, codes, sizeof DistanceCodes);
}

// Reads a dynamic block's header from bitPosition (just past the three block
// header bits) and fills the code tables. Returns 0 on a malformed header.
int ReadDynamicHeader(size_t& bitPosition) {
    size_t p = bitPosition;
    unsigned int literalCount = ReadBits(p, 5) + 257;
    unsigned int distanceCount = ReadBits(p + 5, 5) + 1;
    unsigned int codeLengthCount = ReadBits(p + 10, 4) + 4;
    p += 14;
    // Codes for literal/length symbols 286 and 287 or distances 30 and 31
    // never occur in a valid stream, and the tables have no room for them.
    if (literalCount > kLiteralLengthSymbols || distanceCount > kDistanceSymbols) return 0;

    std::memset(CodeLengthCodeLengths, 0, sizeof CodeLengthCodeLengths);
    for (unsigned int i = 0; i < codeLengthCount; ++i, p += 3)
        CodeLengthCodeLengths[kCodeLengthOrder[i]] = static_cast<unsigned char>(ReadBits(p, 3));
    if (!InflateCodeLengthCodes()) return 0;

    unsigned char lengths[kLiteralLengthSymbols + kDistanceSymbols];
    const unsigned int total = literalCount + distanceCount;
    unsigned int filled = 0;
    while (filled < total) {
        int symbol = InflateFindCodeLengthSymbol(p);
        if (symbol < 0) return 0;
        p += bitsUsed;
        if (symbol < 16) {
            lengths[filled++] = static_cast<unsigned char>(symbol);
            continue;
        }
        unsigned char value = 0;
        unsigned int repeat;
        if (symbol == 16) {
            if (filled == 0) return 0;  // nothing to repeat
            value = lengths[filled - 1];
            repeat = 3 + ReadBits(p, 2);
            p += 2;
        } else if (symbol == 17) {
            repeat = 3 + ReadBits(p, 3);
            p += 3;
        } else {
            repeat = 11 + ReadBits(p, 7);
            p += 7;
        }
        if (filled + repeat > total) return 0;
        std::memset(lengths + filled, value, repeat);
        filled += repeat;
    }
    if (p > streamBits) return 0;

    std::memset(LiteralCodeLengths, 0, sizeof LiteralCodeLengths);
    std::memset(DistanceCodeLengths, 0, sizeof DistanceCodeLengths);
    std::memcpy(LiteralCodeLengths, lengths, literalCount);
    std::memcpy(DistanceCodeLengths, lengths + literalCount, distanceCount);
    if (!InflateDynamicLiteralCodes() || !InflateDynamicDistanceCodes()) return 0;
    bitPosition = p;
    return 1;
}

// Decodes the symbols of one Huffman-coded block with the trees built.
// Returns 0 on a corrupt stream.
int DecodeHuffmanBlock(size_t& bitPosition, unsigned char* output, unsigned int& written) {
    const unsigned int limit = InflateOutputLimit;
    size_t p = bitPosition;
    unsigned int w = written;
    int ok = 1;
    while (w < limit) {
        int symbol = InflateDecodeLiteralLength(p);
        if (symbol < 0) {
            ok = 0;
            break;
        }
        p += bitsUsed;
        if (p > streamBits) {
            ok = 0;
            break;
        }
        if (symbol < kEndOfBlock) {
            output[w++] = static_cast<unsigned char>(symbol);
            continue;
        }
        if (symbol == kEndOfBlock) break;
        unsigned int length = matchLength;
        if (InflateDecodeDistance(p) < 0) {
            ok = 0;
            break;
        }
        p += bitsUsed;
        if (p > streamBits || matchDistance > w) {
            ok = 0;
            break;
        }
        if (length > limit - w) length = limit - w;
        unsigned char* to = output + w;
        const unsigned char* from = to - matchDistance;
        if (matchDistance >= length) {
            std::memcpy(to, from, length);
        } else if (matchDistance == 1) {
            std::memset(to, *from, length);
        } else {
            // Overlapping copy: bytes written by this match are repeated.
            for (unsigned int i = 0; i < length; ++i) to[i] = from[i];
        }
        w += length;
    }
    bitPosition = p;
    written = w;
    return ok;
}

}  // namespace

unsigned int Inflate(const unsigned char* input, unsigned int inputLength, unsigned char* output) {
    streamBytes = input;
    streamLength = inputLength;
    streamBits = size_t(inputLength) * 8;
    InflateCorrupt = 0;
    EmptyPool();

    size_t p = 0;
    unsigned int written = 0;
    for (;;) {
        if (written >= InflateOutputLimit) break;
        if (p + 3 > streamBits) {
            InflateCorrupt = 1;
            break;
        }
        unsigned int header = ReadBits(p, 3);
        const bool final = header & 1;
        const unsigned int type = header >> 1;
        p += 3;

        if (type == 0) {
            // Stored: LEN and NLEN on the next byte boundary, then LEN bytes.
            size_t byte = (p + 7) >> 3;
            if (byte + 4 > streamLength) {
                InflateCorrupt = 1;
                break;
            }
            unsigned int length = streamBytes[byte] | (unsigned(streamBytes[byte + 1]) << 8);
            byte += 4;
            if (length > streamLength - byte) {
                InflateCorrupt = 1;
                break;
            }
            unsigned int copied = length < InflateOutputLimit - written ? length : InflateOutputLimit - written;
            std::memcpy(output + written, streamBytes + byte, copied);
            written += copied;
            p = (byte + length) * 8;
        } else if (type == 1 || type == 2) {
            if (type == 1) {
                InflateFixedLiteralCodes();
                InflateFixedDistanceCodes();
            } else if (!ReadDynamicHeader(p)) {
                InflateCorrupt = 1;
                break;
            }
            int ok = InflateBuildTrees() && DecodeHuffmanBlock(p, output, written);
            EmptyPool();
            if (!ok) {
                InflateCorrupt = 1;
                break;
            }
        } else {
            InflateCorrupt = 1;  // block type 3 is reserved
            break;
        }
        if (final) break;
    }
    EmptyPool();
    streamBytes = nullptr;
    return written;
}
