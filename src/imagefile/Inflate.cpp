#include "Inflate.h"

#include "DeflateTables.h"

#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the bit reader loads its window little-endian");

thread_local unsigned int InflateOutputLimit = 0;
thread_local int InflateCorrupt = 0;

namespace {

// Where each code-length symbol's length stands in a dynamic header: the
// inverse of kCodeLengthOrder.
constexpr unsigned char kCodeLengthPlace[kCodeLengthSymbols] = {3, 17, 15, 13, 11, 9,  7, 5, 4, 6,
                                                                8, 10, 12, 14, 16, 18, 0, 1, 2};

// The fixed codes' extra symbols: literal/length 286 and 287 and distances
// 30 and 31 take codes but never occur in a valid stream.
constexpr int kFixedLiteralLengthSymbols = 288;
constexpr int kFixedDistanceSymbols = 32;

// The decoding table of one alphabet's canonical code (RFC 1951 3.2.2). The
// codes of up to rootBits bits (the longest code's length, at most RootBits)
// are decoded by one look-up of the next rootBits bits of the stream, which
// gives the symbol and length of the code they begin with; longer codes are
// decoded from the first code and the number of codes of each length. A
// table costs a pass over the symbols that have a code and 2^rootBits
// entries made by doubling copies, so that an empty block's table is a
// handful of entries and a full one costs little next to its symbols.
template <int Symbols, int RootBits> struct DecodeTable {
    uint16_t fast[1 << RootBits];         // symbol << 4 | length; 0: longer, or no code
    uint16_t count[kMaxCodeLength + 1];   // codes of each length
    uint16_t first[kMaxCodeLength + 1];   // the first code of each length, most significant bit first
    uint16_t offset[kMaxCodeLength + 1];  // where each length's symbols start in symbol
    uint16_t symbol[Symbols];             // in code order
    int rootBits;
    int longest;  // the longest code's length; 0 when no symbol has a code
};
using LiteralTable = DecodeTable<kFixedLiteralLengthSymbols, 10>;
using DistanceTable = DecodeTable<kFixedDistanceSymbols, 8>;
using CodeLengthTable = DecodeTable<kCodeLengthSymbols, 7>;  // codes of at most 7 bits: all in one look-up

// The symbols that have a code, in symbol order, and their code lengths.
struct CodedSymbols {
    uint16_t symbol[kLiteralLengthSymbols + kDistanceSymbols];
    unsigned char length[kLiteralLengthSymbols + kDistanceSymbols];
    int n;
};

// Whether a code may leave bit sequences without a symbol, as zlib decides:
// a code-length code must be complete; a literal/length or distance code
// may be incomplete only when it is one code of one bit (or none at all).
enum CodeKind { kCodeLengthCode, kSymbolCode };

// Builds the table of the n coded symbols. Returns 0 when the lengths ask
// for more codes than the lengths allow (an over-subscribed code) or leave
// codes free where the kind does not allow it, 1 otherwise.
template <int Symbols, int RootBits>
int BuildTable(const uint16_t* symbols, const unsigned char* lengths, int n, CodeKind kind,
               DecodeTable<Symbols, RootBits>& table) {
    std::memset(table.count, 0, sizeof table.count);
    int longest = 0;
    for (int i = 0; i < n; ++i) {
        ++table.count[lengths[i]];
        if (lengths[i] > longest) longest = lengths[i];
    }
    // One pass over the lengths up to the longest: the free codes left
    // (Kraft's inequality; past the longest they only double, so a code
    // complete there is complete), each length's first code and symbol.
    uint16_t next[kMaxCodeLength + 1];
    int free = 1;
    unsigned int code = 0, offset = 0;
    for (int length = 1; length <= longest; ++length) {
        const unsigned int codes = table.count[length];
        free = free * 2 - static_cast<int>(codes);
        if (free < 0) return 0;
        table.first[length] = static_cast<uint16_t>(code);
        table.offset[length] = next[length] = static_cast<uint16_t>(offset);
        code = (code + codes) << 1;
        offset += codes;
    }
    table.longest = longest;
    if (kind == kCodeLengthCode ? free != 0 || longest == 0 : (free != 0 && longest > 1)) return 0;
    for (int i = 0; i < n; ++i) table.symbol[next[lengths[i]]++] = symbols[i];

    // Doubling the table for each length keeps the shorter codes in every
    // entry that begins with them; a code of the new length then fills the
    // one entry whose bits are its reversed code.
    table.rootBits = longest < RootBits ? (longest > 0 ? longest : 1) : RootBits;
    table.fast[0] = 0;
    int index = 0;
    for (int length = 1, size = 1; length <= table.rootBits; ++length, size *= 2) {
        std::memcpy(table.fast + size, table.fast, size * sizeof table.fast[0]);
        for (int i = 0; i < table.count[length]; ++i, ++index)
            table.fast[ReverseBits(table.first[length] + i, length)] =
                static_cast<uint16_t>(table.symbol[index] << 4 | length);
    }
    return 1;
}

// The symbol whose code begins the window (least significant bit first), its
// length in bits; -1 when no code matches.
template <int Symbols, int RootBits>
inline int DecodeSymbol(const DecodeTable<Symbols, RootBits>& table, uint64_t window, int& bits) {
    const unsigned int entry = table.fast[window & ((1u << table.rootBits) - 1)];
    if (entry) {
        bits = static_cast<int>(entry & 15);
        return static_cast<int>(entry >> 4);
    }
    // Canonical decoding: the codes of each length are consecutive from the
    // length's first code, read most significant bit first.
    const unsigned int leading = ReverseBits(static_cast<unsigned int>(window), kMaxCodeLength);
    for (int length = table.rootBits + 1; length <= table.longest; ++length) {
        const unsigned int code = leading >> (kMaxCodeLength - length);
        if (code - table.first[length] < table.count[length]) {
            bits = length;
            return table.symbol[table.offset[length] + code - table.first[length]];
        }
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
        uint16_t symbols[kFixedLiteralLengthSymbols];
        unsigned char lengths[kFixedLiteralLengthSymbols];
        for (int symbol = 0; symbol < kFixedLiteralLengthSymbols; ++symbol) {
            symbols[symbol] = static_cast<uint16_t>(symbol);
            lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
        }
        BuildTable(symbols, lengths, kFixedLiteralLengthSymbols, kSymbolCode, made.literal);
        std::memset(lengths, 5, kFixedDistanceSymbols);
        BuildTable(symbols, lengths, kFixedDistanceSymbols, kSymbolCode, made.distance);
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

// Appends count symbols from `from` of one code length to the coded ones;
// a length of 0 gives no code.
inline void AddCoded(CodedSymbols& coded, unsigned int from, unsigned int count, unsigned char length) {
    if (length == 0) return;
    for (unsigned int i = 0; i < count; ++i) {
        coded.symbol[coded.n] = static_cast<uint16_t>(from + i);
        coded.length[coded.n++] = length;
    }
}

// Reads a dynamic block's header from bitPosition (just past the three block
// header bits) and builds the stream's own tables from it. Only the symbols
// that have a code are listed, a run of zero lengths costing what its one
// code costs, so that the header's work is proportional to its bits.
// Returns 0 on a malformed header.
int ReadDynamicHeader(InflateStream& stream, size_t& bitPosition) {
    size_t p = bitPosition;
    const uint64_t counts = PeekBits(stream, p);
    const unsigned int literalCount = static_cast<unsigned int>(counts & 31) + 257;
    const unsigned int distanceCount = static_cast<unsigned int>(counts >> 5 & 31) + 1;
    const unsigned int codeLengthCount = static_cast<unsigned int>(counts >> 10 & 15) + 4;
    p += 14;
    // Codes for literal/length symbols 286 and 287 or distances 30 and 31
    // never occur in a valid stream, and the tables have no room for them.
    if (literalCount > kLiteralLengthSymbols || distanceCount > kDistanceSymbols) return 0;

    // At most 19 lengths of 3 bits: one window holds them all.
    const uint64_t codeLengthBits = PeekBits(stream, p);
    p += 3 * codeLengthCount;
    uint16_t codeLengthSymbols[kCodeLengthSymbols];
    unsigned char codeLengthLengths[kCodeLengthSymbols];
    int codeLengthsCoded = 0;
    for (int symbol = 0; symbol < kCodeLengthSymbols; ++symbol) {
        const unsigned int at = kCodeLengthPlace[symbol];
        const unsigned int length =
            at < codeLengthCount ? static_cast<unsigned int>(codeLengthBits >> (3 * at) & 7) : 0;
        codeLengthSymbols[codeLengthsCoded] = static_cast<uint16_t>(symbol);
        codeLengthLengths[codeLengthsCoded] = static_cast<unsigned char>(length);
        codeLengthsCoded += length != 0;
    }
    CodeLengthTable codeLengths;
    if (!BuildTable(codeLengthSymbols, codeLengthLengths, codeLengthsCoded, kCodeLengthCode, codeLengths)) return 0;

    CodedSymbols coded;
    coded.n = 0;
    const unsigned int total = literalCount + distanceCount;
    unsigned int filled = 0;
    unsigned char previous = 0;
    while (filled < total) {
        int bits = 0;
        const uint64_t window = PeekBits(stream, p);
        const int symbol = DecodeSymbol(codeLengths, window, bits);
        if (symbol < 0) return 0;
        p += bits;
        unsigned int repeat = 1;
        if (symbol < 16) {
            previous = static_cast<unsigned char>(symbol);
        } else if (symbol == 16) {
            if (filled == 0) return 0;  // nothing to repeat
            repeat = 3 + static_cast<unsigned int>(window >> bits & 3);
            p += 2;
        } else {
            previous = 0;
            repeat = symbol == 17 ? 3 + static_cast<unsigned int>(window >> bits & 7)
                                  : 11 + static_cast<unsigned int>(window >> bits & 127);
            p += symbol == 17 ? 3 : 7;
        }
        if (repeat > total - filled) return 0;
        AddCoded(coded, filled, repeat, previous);
        filled += repeat;
        if (p > stream.bits) return 0;
    }

    // The coded symbols are in order: those past the literal/length count
    // are the distances'.
    int literalsCoded = 0;
    while (literalsCoded < coded.n && coded.symbol[literalsCoded] < literalCount) ++literalsCoded;
    bool hasEnd = false;
    for (int i = literalsCoded - 1; i >= 0 && coded.symbol[i] >= kEndOfBlock; --i)
        hasEnd |= coded.symbol[i] == kEndOfBlock;
    if (!hasEnd) return 0;  // a block that cannot end
    for (int i = literalsCoded; i < coded.n; ++i)
        coded.symbol[i] = static_cast<uint16_t>(coded.symbol[i] - literalCount);
    if (!BuildTable(coded.symbol, coded.length, literalsCoded, kSymbolCode, stream.ownTables.literal) ||
        !BuildTable(coded.symbol + literalsCoded, coded.length + literalsCoded, coded.n - literalsCoded, kSymbolCode,
                    stream.ownTables.distance))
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
// Every block costs its header and its symbols: the fixed tables are built
// once, a dynamic block's in time proportional to its header, so that any
// number of empty blocks costs what their bytes cost.
int DecodeBlocks(InflateStream& stream, unsigned char* output, unsigned int& written) {
    size_t p = 0;
    while (written < stream.limit) {
        if (p + 3 > stream.bits) return kInflateCorruptStream;
        unsigned int header = ReadBits(stream, p, 3);
        const bool final = header & 1;
        const unsigned int type = header >> 1;
        p += 3;

        if (type == 0) {
            // Stored: LEN and NLEN on the next byte boundary, then LEN bytes.
            size_t byte = (p + 7) >> 3;
            if (byte + 4 > stream.length) return kInflateCorruptStream;
            const unsigned int length = stream.bytes[byte] | (unsigned(stream.bytes[byte + 1]) << 8);
            const unsigned int complement = stream.bytes[byte + 2] | (unsigned(stream.bytes[byte + 3]) << 8);
            if ((length ^ 0xFFFF) != complement) return kInflateCorruptStream;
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
