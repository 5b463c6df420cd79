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
// most one dynamic header and its tables, so the work stays linear in the
// bytes written, and a stream of millions of empty blocks behind a picture
// is refused at the 65th.
constexpr uint64_t kBlocksPerOutputByte = 4;
constexpr uint64_t kSpareBlocks = 64;

// The fixed codes' extra symbols: literal/length 286 and 287 and distances
// 30 and 31 take codes but never occur in a valid stream.
constexpr int kFixedLiteralLengthSymbols = 288;
constexpr int kFixedDistanceSymbols = 32;

// The decoding table of one alphabet's canonical code (RFC 1951 3.2.2): how
// many codes each length has and the symbols in code order (by length, then
// by symbol), and for the next FastBits bits of the stream the symbol and
// length of the code they begin with, when it is that short. Longer codes
// are decoded bit by bit from the counts. Building one costs a pass over the
// lengths and one over the short codes' entries, so that a block's header is
// cheap next to its symbols.
template <int Symbols, int FastBits> struct DecodeTable {
    uint16_t fast[1 << FastBits];        // symbol << 4 | length; 0: longer, or no code
    uint16_t count[kMaxCodeLength + 1];  // codes of each length
    uint16_t symbol[Symbols];            // in code order
};
using LiteralTable = DecodeTable<kFixedLiteralLengthSymbols, 9>;
using DistanceTable = DecodeTable<kFixedDistanceSymbols, 8>;
using CodeLengthTable = DecodeTable<kCodeLengthSymbols, 7>;  // codes of at most 7 bits: all fast

// Builds the table of the codes of the first n symbols from their lengths.
// Returns 0 when the lengths ask for more codes than the lengths allow (an
// over-subscribed code), 1 otherwise; an incomplete code leaves some bit
// sequences without a symbol, which decode as no code.
template <int Symbols, int FastBits>
int BuildTable(const unsigned char* lengths, int n, DecodeTable<Symbols, FastBits>& table) {
    std::memset(table.count, 0, sizeof table.count);
    for (int s = 0; s < n; ++s) ++table.count[lengths[s]];
    table.count[0] = 0;
    int free = 1;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        free = free * 2 - table.count[length];
        if (free < 0) return 0;
    }
    uint16_t next[kMaxCodeLength + 1];
    next[1] = 0;
    for (int length = 1; length < kMaxCodeLength; ++length) next[length + 1] = next[length] + table.count[length];
    for (int s = 0; s < n; ++s)
        if (lengths[s]) table.symbol[next[lengths[s]]++] = static_cast<uint16_t>(s);

    // The short codes, in code order: consecutive codes of each length, one
    // more bit at the next length. A code of length bits fills every entry
    // whose low length bits are its reversed code.
    std::memset(table.fast, 0, sizeof table.fast);
    unsigned int code = 0;
    int index = 0;
    for (int length = 1; length <= FastBits; ++length, code <<= 1) {
        for (int i = 0; i < table.count[length]; ++i, ++code, ++index) {
            const uint16_t entry = static_cast<uint16_t>(table.symbol[index] << 4 | length);
            for (unsigned int at = ReverseBits(code, length); at < (1u << FastBits); at += 1u << length)
                table.fast[at] = entry;
        }
    }
    return 1;
}

// The symbol whose code begins the window (least significant bit first), its
// length in bits; -1 when no code matches.
template <int Symbols, int FastBits>
inline int DecodeSymbol(const DecodeTable<Symbols, FastBits>& table, uint64_t window, int& bits) {
    const unsigned int entry = table.fast[window & ((1u << FastBits) - 1)];
    if (entry) {
        bits = static_cast<int>(entry & 15);
        return static_cast<int>(entry >> 4);
    }
    // Canonical decoding: the codes of each length are consecutive, and each
    // length's first code follows the last of the length before, shifted.
    int code = 0, first = 0, index = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length, window >>= 1) {
        code |= static_cast<int>(window & 1);
        const int count = table.count[length];
        if (code - first < count) {
            bits = length;
            return table.symbol[index + code - first];
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return -1;
}

// The two tables one Huffman-coded block is read with.
struct BlockTables {
    LiteralTable literal;
    DistanceTable distance;
};

// Everything one Inflate call works on; it lives on that call's stack, so
// that calls on two threads share nothing but the constant tables.
struct InflateStream {
    const unsigned char* bytes;
    size_t length;
    size_t bits;
    unsigned int limit;
    BlockTables ownTables;  // a dynamic block's own codes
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

// The tables of the fixed codes of section 3.2.6, the canonical codes of
// fixed lengths over all 288 and 32 symbols (the extra ones take codes of
// their length, so the construction must count them), built once at the
// first fixed block any thread reads and only read after that.
const BlockTables& FixedTables() {
    static const BlockTables tables = [] {
        BlockTables made{};
        unsigned char lengths[kFixedLiteralLengthSymbols];
        for (int symbol = 0; symbol < kFixedLiteralLengthSymbols; ++symbol)
            lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
        BuildTable(lengths, kFixedLiteralLengthSymbols, made.literal);
        std::memset(lengths, 5, kFixedDistanceSymbols);
        BuildTable(lengths, kFixedDistanceSymbols, made.distance);
        return made;
    }();
    return tables;
}

// The literal/length symbol at bitPosition, with the match length for a
// length symbol; false for a code the table does not hold, or for 286 and
// 287.
inline bool DecodeLiteralLength(const InflateStream& stream, const BlockTables& tables, size_t bitPosition,
                                Decoded& decoded) {
    uint64_t window = PeekBits(stream, bitPosition);
    decoded.symbol = DecodeSymbol(tables.literal, window, decoded.bits);
    if (decoded.symbol < 0 || decoded.symbol >= kLiteralLengthSymbols) return false;
    if (decoded.symbol >= kFirstLengthSymbol) {
        const int index = decoded.symbol - kFirstLengthSymbol;
        const int extra = kLengthExtraBits[index];
        decoded.value = kLengthBase[index] + static_cast<unsigned int>((window >> decoded.bits) & ((1u << extra) - 1));
        decoded.bits += extra;
    }
    return true;
}

// The same for the distance, false also for distances 30 and 31.
inline bool DecodeDistance(const InflateStream& stream, const BlockTables& tables, size_t bitPosition,
                           Decoded& decoded) {
    uint64_t window = PeekBits(stream, bitPosition);
    decoded.symbol = DecodeSymbol(tables.distance, window, decoded.bits);
    if (decoded.symbol < 0 || decoded.symbol >= kDistanceSymbols) return false;
    const int extra = kDistanceExtraBits[decoded.symbol];
    decoded.value =
        kDistanceBase[decoded.symbol] + static_cast<unsigned int>((window >> decoded.bits) & ((1u << extra) - 1));
    decoded.bits += extra;
    return true;
}

// Reads a dynamic block's header from bitPosition (just past the three block
// header bits) and builds the stream's own tables from it. Returns 0 on a
// malformed header.
int ReadDynamicHeader(InflateStream& stream, size_t& bitPosition) {
    size_t p = bitPosition;
    unsigned int literalCount = ReadBits(stream, p, 5) + 257;
    unsigned int distanceCount = ReadBits(stream, p + 5, 5) + 1;
    unsigned int codeLengthCount = ReadBits(stream, p + 10, 4) + 4;
    p += 14;
    // Codes for literal/length symbols 286 and 287 or distances 30 and 31
    // never occur in a valid stream, and the tables have no room for them.
    if (literalCount > kLiteralLengthSymbols || distanceCount > kDistanceSymbols) return 0;

    unsigned char codeLengthLengths[kCodeLengthSymbols] = {};
    for (unsigned int i = 0; i < codeLengthCount; ++i, p += 3)
        codeLengthLengths[kCodeLengthOrder[i]] = static_cast<unsigned char>(ReadBits(stream, p, 3));
    CodeLengthTable codeLengths;
    if (!BuildTable(codeLengthLengths, kCodeLengthSymbols, codeLengths)) return 0;

    unsigned char lengths[kLiteralLengthSymbols + kDistanceSymbols];
    const unsigned int total = literalCount + distanceCount;
    unsigned int filled = 0;
    while (filled < total) {
        int bits = 0;
        const int symbol = DecodeSymbol(codeLengths, PeekBits(stream, p), bits);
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

    if (!BuildTable(lengths, static_cast<int>(literalCount), stream.ownTables.literal) ||
        !BuildTable(lengths + literalCount, static_cast<int>(distanceCount), stream.ownTables.distance))
        return 0;
    bitPosition = p;
    return 1;
}

// Decodes the symbols of one Huffman-coded block with the given tables.
// Returns 0 on a corrupt stream.
int DecodeHuffmanBlock(const InflateStream& stream, const BlockTables& tables, size_t& bitPosition,
                       unsigned char* output, unsigned int& written) {
    const unsigned int limit = stream.limit;
    size_t p = bitPosition;
    unsigned int w = written;
    int ok = 1;
    while (w < limit) {
        Decoded code{};
        if (!DecodeLiteralLength(stream, tables, p, code)) {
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
        if (!DecodeDistance(stream, tables, p, distance)) {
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
            if (!DecodeHuffmanBlock(stream, FixedTables(), p, output, written)) return kInflateCorruptStream;
        } else if (type == 2) {
            if (!ReadDynamicHeader(stream, p) || !DecodeHuffmanBlock(stream, stream.ownTables, p, output, written))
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
