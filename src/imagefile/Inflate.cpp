#include "Inflate.h"

#include "Crc.h"
#include "DeflateTables.h"

#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the bit reader loads its window little-endian");

thread_local unsigned int InflateOutputLimit = 0;
thread_local int InflateCorrupt = 0;
thread_local unsigned int InflateStreamBytes = 0;
thread_local unsigned int InflateAdler32 = 1;

namespace {

// Where each code-length symbol's length stands in a dynamic header: the
// inverse of kCodeLengthOrder.
constexpr unsigned char kCodeLengthPlace[kCodeLengthSymbols] = {3, 17, 15, 13, 11, 9,  7, 5, 4, 6,
                                                                8, 10, 12, 14, 16, 18, 0, 1, 2};

// The fixed codes' extra symbols: literal/length 286 and 287 and distances
// 30 and 31 take codes but never occur in a valid stream.
constexpr int kFixedLiteralLengthSymbols = 288;
constexpr int kFixedDistanceSymbols = 32;

// A decoding table entry, one 32-bit word:
//   bits 0-3   the code's length in bits (for a link, the root bits);
//   bits 4-7   the extra bits of a length or distance (for a link, the bits
//              that index its sub-table);
//   bits 8-12  what the code is (below); 0 for bits no code begins with,
//              and for symbols that never occur (286, 287, distances 30, 31);
//   bits 16-31 the literal byte, the length or distance base, or where the
//              link's sub-table starts.
constexpr uint32_t kLiteral = 1u << 8;
constexpr uint32_t kLength = 1u << 9;  // a length symbol; in a distance table, a distance
constexpr uint32_t kEndCode = 1u << 10;
constexpr uint32_t kLink = 1u << 11;

inline unsigned int CodeBits(uint32_t entry) { return entry & 15; }
inline unsigned int ExtraBits(uint32_t entry) { return entry >> 4 & 15; }
inline unsigned int EntryValue(uint32_t entry) { return entry >> 16; }

// The decoding table of one alphabet's canonical code (RFC 1951 3.2.2): the
// codes of up to rootBits bits (the longest code's length, at most
// RootBits) by one look-up of the next rootBits bits of the stream; a
// longer code's first RootBits bits give a link to a sub-table indexed by
// its remaining bits. A table costs 2^rootBits entries and a pass over the
// symbols that have a code, so that an empty block's table is a handful of
// entries and a full one costs little next to its symbols. Every sub-table
// holds at least two codes, each at most 2^(15 - RootBits) entries: Size
// bounds the whole table for any code of Symbols symbols.
template <int Symbols, int RootBits> struct DecodeTable {
    static constexpr int kSize = (1 << RootBits) + Symbols / 2 * (1 << (kMaxCodeLength - RootBits));
    uint32_t entry[kSize];
    unsigned int rootMask;  // 2^rootBits - 1
};
using LiteralTable = DecodeTable<kFixedLiteralLengthSymbols, 10>;
using DistanceTable = DecodeTable<kFixedDistanceSymbols, 8>;
using CodeLengthTable = DecodeTable<kCodeLengthSymbols, 7>;  // codes of at most 7 bits: all in one look-up

// The entry of the code whose bits begin the window (least significant bit
// first).
template <int Symbols, int RootBits>
inline uint32_t Lookup(const DecodeTable<Symbols, RootBits>& table, uint64_t window) {
    uint32_t entry = table.entry[window & table.rootMask];
    if (entry & kLink)
        entry = table.entry[EntryValue(entry) + ((window >> CodeBits(entry)) & ((1u << ExtraBits(entry)) - 1))];
    return entry;
}

// What one alphabet's symbols decode to, without their code length.
uint32_t LiteralLengthEntry(unsigned int symbol) {
    if (symbol < kEndOfBlock) return kLiteral | symbol << 16;
    if (symbol == kEndOfBlock) return kEndCode;
    if (symbol >= kLiteralLengthSymbols) return 0;
    const unsigned int index = symbol - kFirstLengthSymbol;
    return kLength | uint32_t(kLengthBase[index]) << 16 | uint32_t(kLengthExtraBits[index]) << 4;
}

uint32_t DistanceEntry(unsigned int symbol) {
    if (symbol >= kDistanceSymbols) return 0;
    return kLength | uint32_t(kDistanceBase[symbol]) << 16 | uint32_t(kDistanceExtraBits[symbol]) << 4;
}

uint32_t CodeLengthEntry(unsigned int symbol) { return kLiteral | symbol << 16; }

// The symbols that have a code, in symbol order, and their code lengths.
struct CodedSymbols {
    uint16_t symbol[kLiteralLengthSymbols + kDistanceSymbols];
    unsigned char length[kLiteralLengthSymbols + kDistanceSymbols];
    int n;
};

// The canonical code after the one whose length bits reversed are given,
// reversed over the same bits: adding one to the code clears its lowest ones
// and sets the zero above them, which reversed are the highest.
inline unsigned int NextReversed(unsigned int reversed, int length) {
    unsigned int bit = 1u << (length - 1);
    while (reversed & bit) bit >>= 1;
    return bit ? (reversed & (bit - 1)) + bit : 0;
}

// Whether a code may leave bit sequences without a symbol, as zlib decides:
// a code-length code must be complete; a literal/length or distance code
// may be incomplete only when it is one code of one bit (or none at all).
enum CodeKind { kCodeLengthCode, kSymbolCode };

// Builds the table of the n coded symbols, each entry made by entryOf.
// Returns 0 when the lengths ask for more codes than the lengths allow (an
// over-subscribed code) or leave codes free where the kind does not allow
// it, 1 otherwise.
template <int Symbols, int RootBits>
int BuildTable(const uint16_t* symbols, const unsigned char* lengths, int n, CodeKind kind,
               uint32_t (*entryOf)(unsigned int), DecodeTable<Symbols, RootBits>& table) {
    unsigned int count[kMaxCodeLength + 1] = {};
    int longest = 0;
    for (int i = 0; i < n; ++i) {
        ++count[lengths[i]];
        if (lengths[i] > longest) longest = lengths[i];
    }
    // One pass over the lengths up to the longest: the free codes left
    // (Kraft's inequality; past the longest they only double, so a code
    // complete there is complete) and where each length's symbols start.
    unsigned int next[kMaxCodeLength + 1];
    int free = 1;
    unsigned int offset = 0;
    for (int length = 1; length <= longest; ++length) {
        free = free * 2 - static_cast<int>(count[length]);
        if (free < 0) return 0;
        next[length] = offset;
        offset += count[length];
    }
    if (kind == kCodeLengthCode ? free != 0 || longest == 0 : (free != 0 && longest > 1)) return 0;
    // The symbols in code order: by length, then by symbol.
    uint16_t ordered[Symbols];
    for (int i = 0; i < n; ++i) ordered[next[lengths[i]]++] = static_cast<uint16_t>(i);

    const int rootBits = longest < RootBits ? (longest > 0 ? longest : 1) : RootBits;
    const unsigned int rootSize = 1u << rootBits;
    table.rootMask = rootSize - 1;
    std::memset(table.entry, 0, rootSize * sizeof table.entry[0]);
    unsigned int subStart = rootSize, subSize = 0, subPrefix = ~0u;
    // Each code reversed (read least significant bit first), made from the
    // one before it: canonical codes count up, and a longer code's added
    // low zeros are high zeros reversed.
    unsigned int reversed = 0;
    for (int k = 0, length = 1; k < n; ++k, reversed = NextReversed(reversed, length)) {
        while (count[length] == 0 || k >= int(next[length])) ++length;
        const uint32_t entry = entryOf(symbols[ordered[k]]) | static_cast<uint32_t>(length);
        if (length <= rootBits) {
            for (unsigned int at = reversed; at < rootSize; at += 1u << length) table.entry[at] = entry;
            continue;
        }
        // A longer code: its sub-table, one for each run of codes sharing
        // their first rootBits bits, holds their remaining bits; it is as
        // deep as the longest code of the run, the run's last.
        const unsigned int prefix = reversed & table.rootMask;
        if (prefix != subPrefix) {
            subStart += subSize;
            int lastLength = length;
            unsigned int later = NextReversed(reversed, length);
            for (int j = k + 1, l = length; j < n; ++j, later = NextReversed(later, l)) {
                while (count[l] == 0 || j >= int(next[l])) ++l;
                if ((later & table.rootMask) != prefix) break;
                lastLength = l;
            }
            const int subBits = lastLength - rootBits;
            subSize = 1u << subBits;
            subPrefix = prefix;
            table.entry[prefix] =
                kLink | subStart << 16 | static_cast<uint32_t>(subBits) << 4 | static_cast<uint32_t>(rootBits);
        }
        const unsigned int subBits = ExtraBits(table.entry[prefix]);
        for (unsigned int at = reversed >> rootBits; at < (1u << subBits); at += 1u << (length - rootBits))
            table.entry[subStart + at] = entry;
    }
    return 1;
}

// The two tables one Huffman-coded block is read with.
struct BlockTables {
    LiteralTable literal;
    DistanceTable distance;
};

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
        BuildTable(symbols, lengths, kFixedLiteralLengthSymbols, kSymbolCode, LiteralLengthEntry, made.literal);
        std::memset(lengths, 5, kFixedDistanceSymbols);
        BuildTable(symbols, lengths, kFixedDistanceSymbols, kSymbolCode, DistanceEntry, made.distance);
        return made;
    }();
    return tables;
}

// The bit reader: a 64-bit window of the stream, least significant bit
// first, count bits of it valid. Refilled a word at a time while at least
// eight bytes of input remain, a byte at a time near the end, where
// bytes past the input read as zeros and are counted (pastEnd): a code that
// takes any of their bits is a stream that ends before its final block.
struct BitReader {
    const unsigned char* next;
    const unsigned char* end;
    uint64_t window;
    unsigned int count;
    unsigned int pastEnd;
};

// Two word refills in one step of the fast loop read 15 bytes at most.
constexpr size_t kInputSlack = 16;

// At least 56 valid bits; the bits above count then hold the stream's next
// bits too, which a later refill puts back in the same places.
inline void RefillWord(BitReader& bits) {
    uint64_t word;
    std::memcpy(&word, bits.next, 8);
    bits.window |= word << bits.count;
    bits.next += (63 - bits.count) >> 3;
    bits.count |= 56;
}

inline void RefillBytes(BitReader& bits) {
    if (bits.end - bits.next >= 8) return RefillWord(bits);
    while (bits.count <= 56) {
        if (bits.next < bits.end)
            bits.window |= uint64_t(*bits.next++) << bits.count;
        else
            ++bits.pastEnd;
        bits.count += 8;
    }
}

inline void Consume(BitReader& bits, unsigned int n) {
    bits.window >>= n;
    bits.count -= n;
}

// Whether a code has taken bits past the end of the input.
inline bool PastTheEnd(const BitReader& bits) { return bits.pastEnd * 8 > bits.count; }

// The bits of the window below n, for n at most 16.
inline unsigned int Low(uint64_t window, unsigned int n) { return static_cast<unsigned int>(window) & ((1u << n) - 1); }

// Everything one Inflate call works on; it lives on that call's stack, so
// that calls on two threads share nothing but the constant tables.
struct InflateStream {
    const unsigned char* input;
    BitReader bits;
    unsigned char* output;
    unsigned int written;
    unsigned int limit;
    unsigned int window;   // the farthest a match may reach back
    unsigned int checked;  // bytes of output in the Adler-32 so far
    unsigned int adler;
    BlockTables ownTables;  // a dynamic block's own codes
};

// The Adler-32 is taken over the output in steps of this many bytes, while
// they are still in the cache.
constexpr unsigned int kAdlerStep = 32768;

inline void CheckWritten(InflateStream& stream) {
    stream.adler = UpdateAdler32(stream.adler, stream.output + stream.checked, stream.written - stream.checked);
    stream.checked = stream.written;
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

// Reads a dynamic block's header (just past the three block header bits)
// and builds the stream's own tables from it. Only the symbols that have a
// code are listed, a run of zero lengths costing what its one code costs,
// so that the header's work is proportional to its bits. Returns 0 on a
// malformed header.
int ReadDynamicHeader(InflateStream& stream) {
    BitReader& bits = stream.bits;
    RefillBytes(bits);
    const unsigned int literalCount = Low(bits.window, 5) + 257;
    const unsigned int distanceCount = Low(bits.window >> 5, 5) + 1;
    const unsigned int codeLengthCount = Low(bits.window >> 10, 4) + 4;
    Consume(bits, 14);
    // Codes for literal/length symbols 286 and 287 or distances 30 and 31
    // never occur in a valid stream, and the tables have no room for them.
    if (literalCount > kLiteralLengthSymbols || distanceCount > kDistanceSymbols) return 0;

    unsigned char placed[kCodeLengthSymbols] = {};
    for (unsigned int i = 0; i < codeLengthCount; ++i) {
        if (i % 14 == 0) RefillBytes(bits);
        placed[i] = static_cast<unsigned char>(Low(bits.window, 3));
        Consume(bits, 3);
    }
    uint16_t codeLengthSymbols[kCodeLengthSymbols];
    unsigned char codeLengthLengths[kCodeLengthSymbols];
    int codeLengthsCoded = 0;
    for (int symbol = 0; symbol < kCodeLengthSymbols; ++symbol) {
        const unsigned int length = placed[kCodeLengthPlace[symbol]];
        codeLengthSymbols[codeLengthsCoded] = static_cast<uint16_t>(symbol);
        codeLengthLengths[codeLengthsCoded] = static_cast<unsigned char>(length);
        codeLengthsCoded += length != 0;
    }
    CodeLengthTable codeLengths;
    if (!BuildTable(codeLengthSymbols, codeLengthLengths, codeLengthsCoded, kCodeLengthCode, CodeLengthEntry,
                    codeLengths))
        return 0;

    CodedSymbols coded;
    coded.n = 0;
    const unsigned int total = literalCount + distanceCount;
    unsigned int filled = 0;
    unsigned char previous = 0;
    while (filled < total) {
        RefillBytes(bits);
        const uint32_t entry = Lookup(codeLengths, bits.window);
        const unsigned int symbol = EntryValue(entry);
        Consume(bits, CodeBits(entry));
        unsigned int repeat = 1;
        if (symbol < 16) {
            previous = static_cast<unsigned char>(symbol);
        } else if (symbol == 16) {
            if (filled == 0) return 0;  // nothing to repeat
            repeat = 3 + Low(bits.window, 2);
            Consume(bits, 2);
        } else {
            previous = 0;
            repeat = symbol == 17 ? 3 + Low(bits.window, 3) : 11 + Low(bits.window, 7);
            Consume(bits, symbol == 17 ? 3 : 7);
        }
        if (repeat > total - filled) return 0;
        AddCoded(coded, filled, repeat, previous);
        filled += repeat;
        if (PastTheEnd(bits)) return 0;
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
    return BuildTable(coded.symbol, coded.length, literalsCoded, kSymbolCode, LiteralLengthEntry,
                      stream.ownTables.literal) &&
           BuildTable(coded.symbol + literalsCoded, coded.length + literalsCoded, coded.n - literalsCoded, kSymbolCode,
                      DistanceEntry, stream.ownTables.distance);
}

// Copies a match of length bytes from distance bytes back, eight bytes at a
// time: it may write up to seven bytes past the match, which the caller has
// room for and overwrites with what follows. A match nearer than eight bytes
// repeats a pattern of its distance: the first eight bytes are copied one by
// one, and from there every byte equals the one a multiple of the distance of
// at least eight back.
inline void CopyMatch(unsigned char* to, unsigned int distance, unsigned int length) {
    const unsigned char* from = to - distance;
    unsigned char* const end = to + length;
    uint64_t word;
    if (distance == 1) {
        word = 0x0101010101010101ull * *from;
        do {
            std::memcpy(to, &word, 8);
            to += 8;
        } while (to < end);
        return;
    }
    if (distance < 8) {
        for (int i = 0; i < 8; ++i) to[i] = from[i];
        to += 8;
        from = to - (8 + distance - 1) / distance * distance;
    }
    while (to < end) {
        std::memcpy(&word, from, 8);
        std::memcpy(to, &word, 8);
        to += 8;
        from += 8;
    }
}

// The room the fast loop keeps before the output limit: two literals and the
// longest match, with the eight-byte overrun of its copy.
constexpr unsigned int kOutputSlack = 2 + 258 + 8;

enum BlockEnd { kBlockEnded, kOutputFull, kBlockCorrupt };

// Decodes symbols while the input and output are far from their ends, each
// step from one refill of the window: up to three literals, or a length and
// (from a second refill) its distance. Leaves at the end of the block, at a
// corrupt code, or once near an end (stream.written then says where), for
// the careful loop to go on.
int DecodeFast(InflateStream& stream, const BlockTables& tables, bool& ended) {
    BitReader bits = stream.bits;
    unsigned char* const output = stream.output;
    unsigned char* out = output + stream.written;
    const unsigned int outputEnd = stream.limit - kOutputSlack;
    const unsigned int adlerEnd = stream.checked + kAdlerStep;
    unsigned char* const outEnd = output + (outputEnd < adlerEnd ? outputEnd : adlerEnd);
    const unsigned char* const inEnd = bits.end - kInputSlack;
    int ok = 1;
    while (out < outEnd && bits.next < inEnd) {
        RefillWord(bits);
        uint32_t entry = Lookup(tables.literal, bits.window);
        if (entry & kLiteral) {
            Consume(bits, CodeBits(entry));
            *out++ = static_cast<unsigned char>(EntryValue(entry));
            entry = Lookup(tables.literal, bits.window);
            if (entry & kLiteral) {
                Consume(bits, CodeBits(entry));
                *out++ = static_cast<unsigned char>(EntryValue(entry));
                entry = Lookup(tables.literal, bits.window);
                if (entry & kLiteral) {
                    Consume(bits, CodeBits(entry));
                    *out++ = static_cast<unsigned char>(EntryValue(entry));
                    continue;
                }
            }
        }
        // At least 26 bits left: enough for a length code and its extra bits.
        if (!(entry & kLength)) {
            if (entry & kEndCode) {
                Consume(bits, CodeBits(entry));
                ended = true;
            } else {
                ok = 0;
            }
            break;
        }
        const unsigned int length = EntryValue(entry) + Low(bits.window >> CodeBits(entry), ExtraBits(entry));
        Consume(bits, CodeBits(entry) + ExtraBits(entry));
        if (bits.count < 28) RefillWord(bits);
        const uint32_t distanceEntry = Lookup(tables.distance, bits.window);
        if (!(distanceEntry & kLength)) {
            ok = 0;
            break;
        }
        const unsigned int distance =
            EntryValue(distanceEntry) + Low(bits.window >> CodeBits(distanceEntry), ExtraBits(distanceEntry));
        Consume(bits, CodeBits(distanceEntry) + ExtraBits(distanceEntry));
        if (distance > static_cast<size_t>(out - output) || distance > stream.window) {
            ok = 0;
            break;
        }
        CopyMatch(out, distance, length);
        out += length;
    }
    stream.bits = bits;
    stream.written = static_cast<unsigned int>(out - output);
    return ok;
}

// Decodes the symbols of one Huffman-coded block with the given tables:
// the fast loop while it may run, one symbol at a time with every check
// near the ends.
BlockEnd DecodeHuffmanBlock(InflateStream& stream, const BlockTables& tables) {
    BitReader& bits = stream.bits;
    unsigned char* const output = stream.output;
    const unsigned int limit = stream.limit;
    for (;;) {
        if (stream.written - stream.checked >= kAdlerStep) CheckWritten(stream);
        bool ended = false;
        if (limit >= kOutputSlack &&
            stream.written<limit - kOutputSlack&& static_cast<size_t>(bits.end - bits.next)> kInputSlack) {
            if (!DecodeFast(stream, tables, ended)) return kBlockCorrupt;
            if (ended) return kBlockEnded;
            if (stream.written<limit - kOutputSlack&& static_cast<size_t>(bits.end - bits.next)> kInputSlack) continue;
        }
        unsigned int w = stream.written;
        if (w == limit) return kOutputFull;
        RefillBytes(bits);
        const uint32_t entry = Lookup(tables.literal, bits.window);
        Consume(bits, CodeBits(entry));
        if (!(entry & (kLiteral | kLength | kEndCode)) || PastTheEnd(bits)) return kBlockCorrupt;
        if (entry & kLiteral) {
            output[stream.written++] = static_cast<unsigned char>(EntryValue(entry));
            continue;
        }
        if (entry & kEndCode) return kBlockEnded;
        unsigned int length = EntryValue(entry) + Low(bits.window, ExtraBits(entry));
        Consume(bits, ExtraBits(entry));
        RefillBytes(bits);
        const uint32_t distanceEntry = Lookup(tables.distance, bits.window);
        if (!(distanceEntry & kLength)) return kBlockCorrupt;
        const unsigned int distance =
            EntryValue(distanceEntry) + Low(bits.window >> CodeBits(distanceEntry), ExtraBits(distanceEntry));
        Consume(bits, CodeBits(distanceEntry) + ExtraBits(distanceEntry));
        if (PastTheEnd(bits) || distance > w || distance > stream.window) return kBlockCorrupt;
        if (length > limit - w) length = limit - w;
        // One byte at a time: bytes this match writes may be repeated by it.
        for (unsigned int i = 0; i < length; ++i) output[w + i] = output[w + i - distance];
        stream.written = w + length;
    }
}

// A stored block, from just past its three header bits: LEN and NLEN on the
// next byte boundary, then LEN bytes, copied as far as the limit.
BlockEnd CopyStoredBlock(InflateStream& stream) {
    BitReader& bits = stream.bits;
    // Back to the first whole byte not yet taken: the window's whole bytes
    // (less those read past the end) are the input's last ones read.
    const unsigned int heldBytes = bits.count >> 3;
    if (bits.pastEnd > heldBytes) return kBlockCorrupt;
    bits.next -= heldBytes - bits.pastEnd;
    bits.window = 0;
    bits.count = bits.pastEnd = 0;
    if (bits.end - bits.next < 4) return kBlockCorrupt;
    const unsigned int length = bits.next[0] | unsigned(bits.next[1]) << 8;
    const unsigned int complement = bits.next[2] | unsigned(bits.next[3]) << 8;
    if ((length ^ 0xFFFF) != complement) return kBlockCorrupt;
    bits.next += 4;
    if (length > static_cast<size_t>(bits.end - bits.next)) return kBlockCorrupt;
    const unsigned int room = stream.limit - stream.written;
    const unsigned int copied = length < room ? length : room;
    std::memcpy(stream.output + stream.written, bits.next, copied);
    stream.written += copied;
    bits.next += length;
    return kBlockEnded;
}

// Decodes the blocks into the output; returns what InflateCorrupt then says.
// Every block costs its header and its symbols: the fixed tables are built
// once, a dynamic block's in time proportional to its header, so that any
// number of empty blocks costs what their bytes cost.
int DecodeBlocks(InflateStream& stream) {
    BitReader& bits = stream.bits;
    while (stream.written < stream.limit) {
        RefillBytes(bits);
        const unsigned int header = Low(bits.window, 3);
        Consume(bits, 3);
        if (PastTheEnd(bits)) return kInflateCorruptStream;
        const bool final = header & 1;
        const unsigned int type = header >> 1;
        BlockEnd end = kBlockCorrupt;
        if (type == 0) {
            end = CopyStoredBlock(stream);
        } else if (type == 1) {
            end = DecodeHuffmanBlock(stream, FixedTables());
        } else if (type == 2) {
            if (ReadDynamicHeader(stream)) end = DecodeHuffmanBlock(stream, stream.ownTables);
        }  // block type 3 is reserved
        if (end == kBlockCorrupt) return kInflateCorruptStream;
        if (end == kBlockEnded && final) {
            // The stream ends on the byte boundary after the final block:
            // the window's whole bytes, less those read past the end, are
            // the input's last ones read and not taken.
            InflateStreamBytes =
                static_cast<unsigned int>(bits.next - stream.input) - ((bits.count >> 3) - bits.pastEnd);
            return 0;
        }
    }
    return 0;
}

}  // namespace

unsigned int Inflate(const unsigned char* input, unsigned int inputLength, unsigned char* output, unsigned int window) {
    InflateStream stream;
    stream.bits = BitReader{input, input + inputLength, 0, 0, 0};
    stream.output = output;
    stream.written = 0;
    stream.limit = InflateOutputLimit;
    stream.window = window;
    stream.checked = 0;
    stream.adler = 1;
    stream.input = input;
    InflateStreamBytes = 0;
    InflateCorrupt = DecodeBlocks(stream);
    CheckWritten(stream);
    InflateAdler32 = stream.adler;
    return stream.written;
}
