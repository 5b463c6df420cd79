#include "Inflate.h"

#include "DeflateTables.h"

#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the bit reader loads its window little-endian");

thread_local unsigned int InflateOutputLimit = 0;
thread_local int InflateCorrupt = 0;

namespace {

// What a stream's blocks may number, counted at the start of each block
// against the bytes written so far. A block that writes something writes at
// least a byte; the others (an empty stored block from zlib's Z_SYNC_FLUSH or
// Z_FULL_FLUSH, the empty fixed block of Z_PARTIAL_FLUSH, an empty final
// block after a flush) come at most three to one flush of new data, when a
// writer flushes after every byte and escalates through all three flushes.
// The spare blocks cover flushes before the first byte. Every block costs at
// most one dynamic header and its trees, so the work stays linear in the
// bytes written, and a stream of millions of empty blocks behind a picture
// is refused at the 65th.
constexpr uint64_t kBlocksPerOutputByte = 4;
constexpr uint64_t kSpareBlocks = 64;

// A decoding tree over the codes of one alphabet, held in an array: node 0 is
// the root, and child 0 means no child (the root is nobody's child). The node
// reached at the end of a code's bits carries that code's symbol and length;
// inner nodes have length 0.
struct TreeNode {
    uint16_t child[2];
    uint16_t symbol;
    uint16_t length;
};

// The nodes at depth d are prefixes of distinct codes of at least d bits:
// at most 2^d of them, and at most one per symbol. Codes built by
// BuildCanonicalCodes are prefix-free, so no tree needs more.
constexpr int MostNodes(int symbols) {
    int nodes = 0;
    for (int depth = 0; depth <= kMaxCodeLength; ++depth) nodes += (1 << depth) < symbols ? (1 << depth) : symbols;
    return nodes;
}

template <int Symbols> struct DecodeTree {
    TreeNode nodes[MostNodes(Symbols)];
    int used;
};

// The two trees one Huffman-coded block is read with.
struct BlockTrees {
    DecodeTree<kLiteralLengthSymbols> literal;
    DecodeTree<kDistanceSymbols> distance;
};

// Everything one Inflate call works on; it lives on that call's stack, so
// that calls on two threads share nothing but the constant tables.
struct InflateStream {
    const unsigned char* bytes;
    size_t length;
    size_t bits;
    unsigned int limit;
    CodeTables codes;     // a dynamic block's own codes
    BlockTrees ownTrees;  // and the trees built from them
};

// One decoded code: its symbol, the value its extra bits give (a match
// length or distance) and the bits the code and its extra bits take.
struct Decoded {
    int symbol;
    unsigned int value;
    int bits;
};

// At least 57 bits of the stream from bitPosition, least significant first;
// bits past the end of the input read as 0 and are caught by the caller's
// check of the position against the stream's bits.
inline uint64_t PeekBits(const InflateStream& stream, size_t bitPosition) {
    size_t byte = bitPosition >> 3;
    uint64_t window = 0;
    if (byte + 8 <= stream.length) {
        std::memcpy(&window, stream.bytes + byte, 8);
    } else {
        for (size_t i = 0; byte + i < stream.length; ++i) window |= uint64_t(stream.bytes[byte + i]) << (8 * i);
    }
    return window >> (bitPosition & 7);
}

inline unsigned int ReadBits(const InflateStream& stream, size_t bitPosition, int count) {
    return static_cast<unsigned int>(PeekBits(stream, bitPosition) & ((1u << count) - 1));
}

// Walks length bits of the reversed code from the root, least significant
// first, adding missing nodes. Returns 0 when the tree has no room left.
template <int Symbols> int InsertCode(DecodeTree<Symbols>& tree, int symbol, unsigned int code, int length) {
    constexpr int kCapacity = MostNodes(Symbols);
    if (tree.used == 0) tree.nodes[tree.used++] = TreeNode{};
    int node = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned int bit = (code >> i) & 1;
        if (!tree.nodes[node].child[bit]) {
            if (tree.used == kCapacity) return 0;
            tree.nodes[node].child[bit] = static_cast<uint16_t>(tree.used);
            tree.nodes[tree.used++] = TreeNode{};
        }
        node = tree.nodes[node].child[bit];
    }
    tree.nodes[node].symbol = static_cast<uint16_t>(symbol);
    tree.nodes[node].length = static_cast<uint16_t>(length);
    return 1;
}

template <int Symbols>
int BuildTree(const unsigned char* lengths, const unsigned short* codes, DecodeTree<Symbols>& tree) {
    tree.used = 0;
    for (int symbol = 0; symbol < Symbols; ++symbol)
        if (lengths[symbol] && !InsertCode(tree, symbol, codes[symbol], lengths[symbol])) return 0;
    return 1;
}

int BuildTrees(const CodeTables& codes, BlockTrees& trees) {
    return BuildTree(codes.literalCodeLengths, codes.literalCodes, trees.literal) &&
           BuildTree(codes.distanceCodeLengths, codes.distanceCodes, trees.distance);
}

// The trees of the fixed codes, built once at the first fixed block any
// thread reads and only read after that.
const BlockTrees& FixedTrees() {
    static const BlockTrees trees = [] {
        BlockTrees made{};
        BuildTrees(FixedCodeTables(), made);
        return made;
    }();
    return trees;
}

// Follows the bits from the root until the child to take is missing. Returns
// the node where the walk stopped, or null when it holds no symbol.
template <int Symbols> inline const TreeNode* WalkTree(const DecodeTree<Symbols>& tree, uint64_t& window) {
    if (tree.used == 0) return nullptr;
    const TreeNode* node = tree.nodes;
    while (const unsigned int next = node->child[window & 1]) {
        node = &tree.nodes[next];
        window >>= 1;
    }
    return node->length ? node : nullptr;
}

// The literal/length symbol at bitPosition, with the match length for a
// length symbol; false for a code the tree does not hold.
inline bool DecodeLiteralLength(const InflateStream& stream, const BlockTrees& trees, size_t bitPosition,
                                Decoded& decoded) {
    uint64_t window = PeekBits(stream, bitPosition);
    const TreeNode* node = WalkTree(trees.literal, window);
    if (!node) return false;
    decoded.symbol = node->symbol;
    decoded.bits = node->length;
    if (decoded.symbol >= kFirstLengthSymbol) {
        const int index = decoded.symbol - kFirstLengthSymbol;
        const int extra = kLengthExtraBits[index];
        decoded.value = kLengthBase[index] + static_cast<unsigned int>(window & ((1u << extra) - 1));
        decoded.bits += extra;
    }
    return true;
}

// The same on the distance tree, with the distance.
inline bool DecodeDistance(const InflateStream& stream, const BlockTrees& trees, size_t bitPosition, Decoded& decoded) {
    uint64_t window = PeekBits(stream, bitPosition);
    const TreeNode* node = WalkTree(trees.distance, window);
    if (!node) return false;
    decoded.symbol = node->symbol;
    const int extra = kDistanceExtraBits[decoded.symbol];
    decoded.value = kDistanceBase[decoded.symbol] + static_cast<unsigned int>(window & ((1u << extra) - 1));
    decoded.bits = node->length + extra;
    return true;
}

// The first of the 19 code-length symbols whose code matches the bits at
// bitPosition, its length in bits; -1 when none does.
int FindCodeLengthSymbol(const InflateStream& stream, size_t bitPosition, int& bits) {
    uint64_t window = PeekBits(stream, bitPosition);
    for (int symbol = 0; symbol < kCodeLengthSymbols; ++symbol) {
        int length = stream.codes.codeLengthCodeLengths[symbol];
        if (length && (window & ((1u << length) - 1)) == stream.codes.codeLengthCodes[symbol]) {
            bits = length;
            return symbol;
        }
    }
    return -1;
}

// Reads a dynamic block's header from bitPosition (just past the three block
// header bits), fills the stream's own code tables and builds its own trees.
// Returns 0 on a malformed header.
int ReadDynamicHeader(InflateStream& stream, size_t& bitPosition) {
    CodeTables& codes = stream.codes;
    size_t p = bitPosition;
    unsigned int literalCount = ReadBits(stream, p, 5) + 257;
    unsigned int distanceCount = ReadBits(stream, p + 5, 5) + 1;
    unsigned int codeLengthCount = ReadBits(stream, p + 10, 4) + 4;
    p += 14;
    // Codes for literal/length symbols 286 and 287 or distances 30 and 31
    // never occur in a valid stream, and the tables have no room for them.
    if (literalCount > kLiteralLengthSymbols || distanceCount > kDistanceSymbols) return 0;

    std::memset(codes.codeLengthCodeLengths, 0, sizeof codes.codeLengthCodeLengths);
    for (unsigned int i = 0; i < codeLengthCount; ++i, p += 3)
        codes.codeLengthCodeLengths[kCodeLengthOrder[i]] = static_cast<unsigned char>(ReadBits(stream, p, 3));
    if (!BuildCanonicalCodes(codes.codeLengthCodeLengths, codes.codeLengthCodes, kCodeLengthSymbols)) return 0;

    unsigned char lengths[kLiteralLengthSymbols + kDistanceSymbols];
    const unsigned int total = literalCount + distanceCount;
    unsigned int filled = 0;
    while (filled < total) {
        int bits = 0;
        int symbol = FindCodeLengthSymbol(stream, p, bits);
        if (symbol < 0) return 0;
        p += bits;
        if (symbol < 16) {
            lengths[filled++] = static_cast<unsigned char>(symbol);
            continue;
        }
        unsigned char value = 0;
        unsigned int repeat;
        if (symbol == 16) {
            if (filled == 0) return 0;  // nothing to repeat
            value = lengths[filled - 1];
            repeat = 3 + ReadBits(stream, p, 2);
            p += 2;
        } else if (symbol == 17) {
            repeat = 3 + ReadBits(stream, p, 3);
            p += 3;
        } else {
            repeat = 11 + ReadBits(stream, p, 7);
            p += 7;
        }
        if (filled + repeat > total) return 0;
        std::memset(lengths + filled, value, repeat);
        filled += repeat;
    }
    if (p > stream.bits) return 0;

    std::memset(codes.literalCodeLengths, 0, sizeof codes.literalCodeLengths);
    std::memset(codes.distanceCodeLengths, 0, sizeof codes.distanceCodeLengths);
    std::memcpy(codes.literalCodeLengths, lengths, literalCount);
    std::memcpy(codes.distanceCodeLengths, lengths + literalCount, distanceCount);
    if (!BuildCanonicalCodes(codes.literalCodeLengths, codes.literalCodes, kLiteralLengthSymbols) ||
        !BuildCanonicalCodes(codes.distanceCodeLengths, codes.distanceCodes, kDistanceSymbols) ||
        !BuildTrees(codes, stream.ownTrees))
        return 0;
    bitPosition = p;
    return 1;
}

// Decodes the symbols of one Huffman-coded block with the given trees.
// Returns 0 on a corrupt stream.
int DecodeHuffmanBlock(const InflateStream& stream, const BlockTrees& trees, size_t& bitPosition, unsigned char* output,
                       unsigned int& written) {
    const unsigned int limit = stream.limit;
    size_t p = bitPosition;
    unsigned int w = written;
    int ok = 1;
    while (w < limit) {
        Decoded code{};
        if (!DecodeLiteralLength(stream, trees, p, code)) {
            ok = 0;
            break;
        }
        p += code.bits;
        if (p > stream.bits) {
            ok = 0;
            break;
        }
        if (code.symbol < kEndOfBlock) {
            output[w++] = static_cast<unsigned char>(code.symbol);
            continue;
        }
        if (code.symbol == kEndOfBlock) break;
        unsigned int length = code.value;
        Decoded distance{};
        if (!DecodeDistance(stream, trees, p, distance)) {
            ok = 0;
            break;
        }
        p += distance.bits;
        if (p > stream.bits || distance.value > w) {
            ok = 0;
            break;
        }
        if (length > limit - w) length = limit - w;
        unsigned char* to = output + w;
        const unsigned char* from = to - distance.value;
        if (distance.value >= length) {
            std::memcpy(to, from, length);
        } else if (distance.value == 1) {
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

// Decodes the blocks into output; returns what InflateCorrupt then says.
int DecodeBlocks(InflateStream& stream, unsigned char* output, unsigned int& written) {
    size_t p = 0;
    uint64_t blocks = 0;
    while (written < stream.limit) {
        if (blocks >= kBlocksPerOutputByte * written + kSpareBlocks) return kInflateTooManyBlocks;
        ++blocks;
        if (p + 3 > stream.bits) return kInflateCorruptStream;
        unsigned int header = ReadBits(stream, p, 3);
        const bool final = header & 1;
        const unsigned int type = header >> 1;
        p += 3;

        if (type == 0) {
            // Stored: LEN and NLEN on the next byte boundary, then LEN bytes.
            size_t byte = (p + 7) >> 3;
            if (byte + 4 > stream.length) return kInflateCorruptStream;
            unsigned int length = stream.bytes[byte] | (unsigned(stream.bytes[byte + 1]) << 8);
            byte += 4;
            if (length > stream.length - byte) return kInflateCorruptStream;
            unsigned int copied = length < stream.limit - written ? length : stream.limit - written;
            std::memcpy(output + written, stream.bytes + byte, copied);
            written += copied;
            p = (byte + length) * 8;
        } else if (type == 1) {
            if (!DecodeHuffmanBlock(stream, FixedTrees(), p, output, written)) return kInflateCorruptStream;
        } else if (type == 2) {
            if (!ReadDynamicHeader(stream, p) || !DecodeHuffmanBlock(stream, stream.ownTrees, p, output, written))
                return kInflateCorruptStream;
        } else {
            return kInflateCorruptStream;  // block type 3 is reserved
        }
        if (final) break;
    }
    return 0;
}

}  // namespace

unsigned int Inflate(const unsigned char* input, unsigned int inputLength, unsigned char* output) {
    InflateStream stream;
    stream.bytes = input;
    stream.length = inputLength;
    stream.bits = size_t(inputLength) * 8;
    stream.limit = InflateOutputLimit;
    unsigned int written = 0;
    InflateCorrupt = DecodeBlocks(stream, output, written);
    return written;
}
