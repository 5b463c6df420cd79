#include "Inflate.h"

#include "Crc.h"
#include "DeflateTables.h"

#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the bit reader loads its window little-endian");

thread_local unsigned int InflateOutputLimit = 0;
thread_local int InflateEarlyEnd = 0;
thread_local unsigned int InflateStreamBytes = 0;
thread_local unsigned int InflateAdler32 = 1;

namespace {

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
// its remaining bits. A table costs 2^rootBits entries and two passes over
// the alphabet's code lengths, so that an empty block's table is a handful of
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

// What each alphabet's symbols decode to, without their code length, made at
// compile time so that a table's entry costs one load.
struct SymbolEntries {
    uint32_t literalLength[kFixedLiteralLengthSymbols];
    uint32_t distance[kFixedDistanceSymbols];
    uint32_t codeLength[kCodeLengthSymbols];
};

constexpr SymbolEntries MakeSymbolEntries() {
    SymbolEntries made{};
    for (unsigned int symbol = 0; symbol < kEndOfBlock; ++symbol) made.literalLength[symbol] = kLiteral | symbol << 16;
    made.literalLength[kEndOfBlock] = kEndCode;
    for (int index = 0; index < kLengthSymbolCount; ++index)
        made.literalLength[kFirstLengthSymbol + index] =
            kLength | uint32_t(kLengthBase[index]) << 16 | uint32_t(kLengthExtraBits[index]) << 4;
    for (int symbol = 0; symbol < kDistanceSymbols; ++symbol)
        made.distance[symbol] =
            kLength | uint32_t(kDistanceBase[symbol]) << 16 | uint32_t(kDistanceExtraBits[symbol]) << 4;
    for (unsigned int symbol = 0; symbol < kCodeLengthSymbols; ++symbol)
        made.codeLength[symbol] = kLiteral | symbol << 16;
    return made;
}

constexpr SymbolEntries kSymbolEntries = MakeSymbolEntries();

// The canonical code after the one whose length bits reversed are given,
// reversed over the same bits: adding one to the code clears its lowest ones
// and sets the zero above them, which reversed are the highest zero and the
// ones above it. 0 after the last code of the length.
inline unsigned int NextReversed(unsigned int reversed, int length) {
    const unsigned int zeros = ~reversed & ((1u << length) - 1);
    if (zeros == 0) return 0;
    const unsigned int bit = 1u << (std::bit_width(zeros) - 1);
    return (reversed & (bit - 1)) | bit;
}

// Whether the eight code lengths from `lengths` on are all 0.
inline bool EightZeros(const unsigned char* lengths) {
    uint64_t word;
    std::memcpy(&word, lengths, 8);
    return word == 0;
}

// Whether a code may leave bit sequences without a symbol, as zlib decides:
// a code-length code must be complete; a literal/length or distance code
// may be incomplete only when it is one code of one bit (or none at all).
enum CodeKind { kCodeLengthCode, kSymbolCode };

// Builds the table of the n symbols whose code lengths are given (0: no
// code), each entry made from entryOf. Returns 0 when the lengths ask for
// more codes than the lengths allow (an over-subscribed code) or leave codes
// free where the kind does not allow it, 1 otherwise.
//
// The work is a count of the lengths, a pass putting the coded symbols in
// code order, one store per code of up to rootBits bits, and the table's
// size in copies: codes are placed by length, shortest first, and the table
// is doubled after each length, which repeats every shorter code into the
// entries whose low bits are its own. A longer code is stepped into its
// sub-table.
template <int Symbols, int RootBits>
int BuildTable(const unsigned char* lengths, int n, CodeKind kind, const uint32_t* entryOf,
               DecodeTable<Symbols, RootBits>& table) {
    // Lengths are looked at eight at a time, and eight zeros (symbols with
    // no code: most of them in a sparse code) skipped in one step; count[0]
    // is not kept.
    unsigned int count[kMaxCodeLength + 1] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        if (!EightZeros(lengths + i))
            for (int j = i; j < i + 8; ++j) ++count[lengths[j]];
    for (; i < n; ++i) ++count[lengths[i]];
    // The free codes left at each length (Kraft's inequality; a code complete
    // at its longest length stays complete, its free codes only doubling),
    // and where each length's symbols start in code order.
    unsigned int start[kMaxCodeLength + 1];
    int free = 1, shortest = 0, longest = 0;
    unsigned int coded = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        free = free * 2 - static_cast<int>(count[length]);
        if (free < 0) return 0;
        start[length] = coded;
        coded += count[length];
        if (count[length] != 0) {
            if (shortest == 0) shortest = length;
            longest = length;
        }
    }
    if (kind == kCodeLengthCode ? free != 0 || longest == 0 : (free != 0 && longest > 1)) return 0;
    uint16_t ordered[Symbols];
    for (i = 0; i < n; ++i) {
        if (i % 8 == 0 && i + 8 <= n && EightZeros(lengths + i)) {
            i += 7;
            continue;
        }
        if (lengths[i] != 0) ordered[start[lengths[i]]++] = static_cast<uint16_t>(i);
    }

    const int rootBits = longest < RootBits ? (longest > 0 ? longest : 1) : RootBits;
    const unsigned int rootMask = (1u << rootBits) - 1;
    uint32_t* const entry = table.entry;
    table.rootMask = rootMask;
    // An incomplete code (one code of one bit, or none) leaves bits no code
    // begins with; a complete code's codes and links cover every entry.
    if (free != 0) {
        entry[0] = entry[1] = 0;
        if (longest == 0) return 1;
    }
    // Each code reversed (read least significant bit first), made from the
    // one before it: canonical codes count up, and a longer code's added
    // low zeros are high zeros reversed.
    unsigned int reversed = 0;
    int k = 0, length = shortest < rootBits ? shortest : rootBits;
    for (unsigned int size = 1u << length;; size <<= 1, ++length) {
        for (unsigned int left = count[length]; left > 0; --left, ++k) {
            entry[reversed] = entryOf[ordered[k]] | static_cast<uint32_t>(length);
            reversed = NextReversed(reversed, length);
        }
        if (length == rootBits) break;
        std::memcpy(entry + size, entry, size * sizeof entry[0]);
    }
    // The longer codes: a sub-table for each run of codes sharing their first
    // rootBits bits holds their remaining bits, as deep as the run's longest
    // code. The run fills the sub-table (the code is complete), so its depth
    // is the first at which the codes left, shortest first, use up its room.
    unsigned int subStart = 1u << rootBits, subBits = 0, subPrefix = ~0u;
    for (++length; length <= longest; ++length) {
        for (unsigned int left = count[length]; left > 0; --left, ++k) {
            const unsigned int prefix = reversed & rootMask;
            if (prefix != subPrefix) {
                if (subPrefix != ~0u) subStart += 1u << subBits;
                subPrefix = prefix;
                subBits = static_cast<unsigned int>(length - rootBits);
                int room = (1 << subBits) - static_cast<int>(left);
                while (room > 0 && rootBits + static_cast<int>(subBits) < longest) {
                    ++subBits;
                    room = room * 2 - static_cast<int>(count[rootBits + subBits]);
                }
                entry[prefix] = kLink | subStart << 16 | subBits << 4 | static_cast<uint32_t>(rootBits);
            }
            const uint32_t made = entryOf[ordered[k]] | static_cast<uint32_t>(length);
            const unsigned int step = 1u << (length - rootBits);
            for (unsigned int at = reversed >> rootBits; at < (1u << subBits); at += step) entry[subStart + at] = made;
            reversed = NextReversed(reversed, length);
        }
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
        unsigned char lengths[kFixedLiteralLengthSymbols];
        for (int symbol = 0; symbol < kFixedLiteralLengthSymbols; ++symbol)
            lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
        BuildTable(lengths, kFixedLiteralLengthSymbols, kSymbolCode, kSymbolEntries.literalLength, made.literal);
        std::memset(lengths, 5, kFixedDistanceSymbols);
        BuildTable(lengths, kFixedDistanceSymbols, kSymbolCode, kSymbolEntries.distance, made.distance);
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

// A dynamic header (past its block's three bits) takes at most 14 bits of
// counts, 19 code-length code lengths of 3 bits, and 316 code lengths of
// at most 7 bits each (a repeat code gives three or more lengths in at most
// 14). It is kept and compared in chunks of 56 bits, each one unaligned load.
constexpr unsigned int kLongestHeaderBits =
    14 + 3 * kCodeLengthSymbols + 7 * (kLiteralLengthSymbols + kDistanceSymbols);
constexpr unsigned int kHeaderChunkBits = 56;
constexpr unsigned int kHeaderChunks = (kLongestHeaderBits + kHeaderChunkBits - 1) / kHeaderChunkBits;

// The caller's stop is asked each time the input read passes a multiple of
// this many bytes, or the output written a multiple of this many: the
// costliest input (empty dynamic blocks, each header unlike the one before)
// takes well under a millisecond for this many bytes, and so does the
// output of the cheapest symbols (long matches) for its bytes. The marks
// stand at the multiples, not counted on from where the last ask came, so
// that the asks keep to them however long the steps between asks. Each ask
// is a call, often a read of a clock: a few thousand for the largest stream
// a file holds.
constexpr size_t kInputBetweenAsks = 8 << 10;
constexpr size_t kOutputBetweenAsks = 1 << 20;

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
    bool (*stop)();                  // asked between blocks and runs of symbols; null: never
    size_t askAtInput, askAtOutput;  // the input read and output written at which stop is next asked
    BlockTables ownTables;           // a dynamic block's own codes
    // The bits of the dynamic header ownTables were built from, in chunks
    // of kHeaderChunkBits from its first bit (lastHeaderBits 0: none kept).
    uint64_t lastHeader[kHeaderChunks];
    unsigned int lastHeaderBits;
};

// The Adler-32 is taken over the output in steps of this many bytes, while
// they are still in the cache.
constexpr unsigned int kAdlerStep = 32768;

inline void CheckWritten(InflateStream& stream) {
    stream.adler = UpdateAdler32(stream.adler, stream.output + stream.checked, stream.written - stream.checked);
    stream.checked = stream.written;
}

// The bits of the stream taken so far.
inline size_t BitsTaken(const InflateStream& stream) {
    const BitReader& bits = stream.bits;
    return static_cast<size_t>(bits.next - stream.input + bits.pastEnd) * 8 - bits.count;
}

// The kHeaderChunkBits bits of the input from bit `at` on, when the input
// holds eight bytes from at's byte.
inline uint64_t ChunkAt(const unsigned char* input, size_t at) {
    uint64_t word;
    std::memcpy(&word, input + at / 8, 8);
    return word >> (at % 8) & ((uint64_t(1) << kHeaderChunkBits) - 1);
}

// Whether the input from bit `at` on, to eight bytes past n more bits, lies
// within the input, so that its chunks may be loaded.
inline bool ChunksWithin(const InflateStream& stream, size_t at, size_t n) {
    return (at + n) / 8 + 8 <= static_cast<size_t>(stream.bits.end - stream.input);
}

// Whether the header that starts at bit `at` is the one ownTables were built
// from: the same bits give the same lengths and end at the same place, since
// a header is read bit by bit from its start. When it is, the stream is taken
// up to its end.
bool SameHeaderAsTheLast(InflateStream& stream, size_t at) {
    const unsigned int n = stream.lastHeaderBits;
    if (n == 0 || !ChunksWithin(stream, at, n)) return false;
    unsigned int i = 0;
    for (; (i + 1) * kHeaderChunkBits < n; ++i)
        if (ChunkAt(stream.input, at + i * kHeaderChunkBits) != stream.lastHeader[i]) return false;
    const uint64_t lastMask = (uint64_t(1) << (n - i * kHeaderChunkBits)) - 1;
    if ((ChunkAt(stream.input, at + i * kHeaderChunkBits) & lastMask) != stream.lastHeader[i]) return false;
    BitReader& bits = stream.bits;
    const size_t end = at + n;
    bits.next = stream.input + end / 8;
    bits.window = 0;
    bits.count = bits.pastEnd = 0;
    RefillWord(bits);
    Consume(bits, static_cast<unsigned int>(end % 8));
    return true;
}

// Keeps the bits of the header that starts at bit `at` and ends where the
// stream now stands, the last chunk cut to the header's end.
void KeepHeader(InflateStream& stream, size_t at) {
    const size_t n = BitsTaken(stream) - at;
    if (n > kLongestHeaderBits || !ChunksWithin(stream, at, n)) return;
    unsigned int i = 0;
    for (; (i + 1) * kHeaderChunkBits < n; ++i) stream.lastHeader[i] = ChunkAt(stream.input, at + i * kHeaderChunkBits);
    stream.lastHeader[i] =
        ChunkAt(stream.input, at + i * kHeaderChunkBits) & ((uint64_t(1) << (n - i * kHeaderChunkBits)) - 1);
    stream.lastHeaderBits = static_cast<unsigned int>(n);
}

// Reads a dynamic block's header (just past the three block header bits)
// and builds the stream's own tables from it. A run of lengths is written
// eight at a time, so that the header's work is its bits and the 316
// lengths at most it gives. Returns 0 on a malformed header.
int ReadOwnTables(InflateStream& stream) {
    BitReader& bits = stream.bits;
    RefillBytes(bits);
    const unsigned int literalCount = Low(bits.window, 5) + 257;
    const unsigned int distanceCount = Low(bits.window >> 5, 5) + 1;
    const unsigned int codeLengthCount = Low(bits.window >> 10, 4) + 4;
    Consume(bits, 14);
    // Codes for literal/length symbols 286 and 287 or distances 30 and 31
    // never occur in a valid stream, and the tables have no room for them.
    if (literalCount > kLiteralLengthSymbols || distanceCount > kDistanceSymbols) return 0;

    unsigned char codeLengthLengths[kCodeLengthSymbols] = {};
    for (unsigned int i = 0; i < codeLengthCount; ++i) {
        if (i % 14 == 0) RefillBytes(bits);
        codeLengthLengths[kCodeLengthOrder[i]] = static_cast<unsigned char>(Low(bits.window, 3));
        Consume(bits, 3);
    }
    CodeLengthTable codeLengths;
    if (!BuildTable(codeLengthLengths, kCodeLengthSymbols, kCodeLengthCode, kSymbolEntries.codeLength, codeLengths))
        return 0;

    // The literal/length and distance lengths form one sequence (a run may
    // cross from one to the other), with room for a run's last eight bytes.
    // A code-length code and its extra bits take at most 14 bits.
    unsigned char lengths[kLiteralLengthSymbols + kDistanceSymbols + 8];
    const unsigned int total = literalCount + distanceCount;
    unsigned int filled = 0;
    while (filled < total) {
        if (bits.count < 14) RefillBytes(bits);
        const uint32_t entry = codeLengths.entry[bits.window & codeLengths.rootMask];
        const unsigned int symbol = EntryValue(entry);
        Consume(bits, CodeBits(entry));
        if (symbol < 16) {
            lengths[filled++] = static_cast<unsigned char>(symbol);
            continue;
        }
        unsigned int repeat;
        unsigned char length = 0;
        if (symbol == 16) {
            if (filled == 0) return 0;  // nothing to repeat
            length = lengths[filled - 1];
            repeat = 3 + Low(bits.window, 2);
            Consume(bits, 2);
        } else if (symbol == 17) {
            repeat = 3 + Low(bits.window, 3);
            Consume(bits, 3);
        } else {
            repeat = 11 + Low(bits.window, 7);
            Consume(bits, 7);
        }
        if (repeat > total - filled) return 0;
        const uint64_t run = 0x0101010101010101ull * length;
        for (unsigned int i = 0; i < repeat; i += 8) std::memcpy(lengths + filled + i, &run, 8);
        filled += repeat;
    }
    // Bits past the end read as zeros and keep the loop bounded by the
    // lengths; once taken, they stay counted.
    if (PastTheEnd(bits)) return 0;
    if (lengths[kEndOfBlock] == 0) return 0;  // a block that cannot end
    return BuildTable(lengths, static_cast<int>(literalCount), kSymbolCode, kSymbolEntries.literalLength,
                      stream.ownTables.literal) &&
           BuildTable(lengths + literalCount, static_cast<int>(distanceCount), kSymbolCode, kSymbolEntries.distance,
                      stream.ownTables.distance);
}

// A dynamic block's header, read into the stream's own tables. One the
// same, bit for bit, as the last one they were built from keeps them: a run
// of identical headers (an encoder's flushes, or empty blocks by the
// million) then costs a comparison of their bits each. Returns 0 on a
// malformed header.
int ReadDynamicHeader(InflateStream& stream) {
    const size_t at = BitsTaken(stream);
    if (SameHeaderAsTheLast(stream, at)) return 1;
    stream.lastHeaderBits = 0;
    if (!ReadOwnTables(stream)) return 0;
    KeepHeader(stream, at);
    return 1;
}

// For a match nearer than eight bytes: the multiplier that repeats its
// distance's bytes over a word, and the step, a multiple of the distance
// of at most eight bytes, by which the repeated word is stored.
constexpr uint64_t kPatternRepeat[8] = {0,
                                        0x0101010101010101ull,
                                        0x0001000100010001ull,
                                        0x0001000001000001ull,
                                        0x0000000100000001ull,
                                        0x0000010000000001ull,
                                        0x0001000000000001ull,
                                        0x0100000000000001ull};
constexpr unsigned char kPatternStep[8] = {0, 8, 8, 6, 8, 5, 6, 7};

// Copies a match of length bytes from distance bytes back, a word at a
// time: its last word starts before the match's end, so it may write up to
// kCopyOverrun bytes past the match, which the caller has room for and
// overwrites with what follows. A match nearer than eight bytes repeats the
// pattern of its last distance bytes: made into a word from the eight bytes
// before the match (all written once eight are), stored by steps that keep
// the pattern in phase.
constexpr unsigned int kCopyOverrun = 7;

inline void CopyMatch(const unsigned char* output, unsigned char* to, unsigned int distance, unsigned int length) {
    unsigned char* const end = to + length;
    uint64_t word;
    if (distance >= 8) {
        const unsigned char* from = to - distance;
        do {
            std::memcpy(&word, from, 8);
            std::memcpy(to, &word, 8);
            to += 8;
            from += 8;
        } while (to < end);
        return;
    }
    if (to - output < 8) {
        const unsigned char* from = to - distance;
        for (unsigned int i = 0; i < length; ++i) to[i] = from[i];
        return;
    }
    std::memcpy(&word, to - 8, 8);
    word = (word >> (64 - 8 * distance)) * kPatternRepeat[distance];
    const unsigned int step = kPatternStep[distance];
    do {
        std::memcpy(to, &word, 8);
        to += step;
    } while (to < end);
}

// The room the fast loop keeps before the output limit: two literals and the
// longest match, with the eight-byte overrun of its copy.
constexpr unsigned int kOutputSlack = 2 + 258 + 8;

// How a block's decoding ended: at its end code, with the output full and
// the stream going on past it, on a fault, or because the caller's stop said
// to end.
enum BlockEnd { kBlockEnded, kOutputFull, kBlockCorrupt, kBlockStopped };

// Whether the caller's stop is due to be asked: the input read or the output
// written has passed its next mark since it was last asked. The marks move
// on to the next multiples past where the stream stands.
inline bool StopDue(InflateStream& stream) {
    const size_t read = static_cast<size_t>(stream.bits.next - stream.input);
    if (read < stream.askAtInput && stream.written < stream.askAtOutput) return false;
    stream.askAtInput = (read / kInputBetweenAsks + 1) * kInputBetweenAsks;
    stream.askAtOutput = (stream.written / kOutputBetweenAsks + 1) * kOutputBetweenAsks;
    return true;
}

inline bool StopAsked(InflateStream& stream) { return stream.stop && StopDue(stream) && stream.stop(); }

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
    // With a stop, a run ends at the input's next mark too, so that codes of
    // many bits (32 KB of 15-bit literals read 60 KB) do not carry the read
    // past it.
    const unsigned char* inEnd = bits.end - kInputSlack;
    if (stream.stop && stream.askAtInput < static_cast<size_t>(inEnd - stream.input))
        inEnd = stream.input + stream.askAtInput;
    const unsigned int window = stream.window;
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
        if (distance > static_cast<size_t>(out - output) || distance > window) {
            ok = 0;
            break;
        }
        CopyMatch(output, out, distance, length);
        out += length;
    }
    stream.bits = bits;
    stream.written = static_cast<unsigned int>(out - output);
    return ok;
}

// Decodes symbols one at a time with every bound checked, near the end of
// the input or of the output, until the block ends, the output is full or a
// code is corrupt. The window is refilled once a symbol: a length code and
// its extra bits take at most 20 bits, a distance code and its extra bits
// 28, and a refill leaves at least 56. A match is copied a word at a time
// while the output has room for the copy's overrun (a short stream of long
// runs is mostly matches read here).
//
// With the output full, the next symbol is still read, as zlib reads it
// with no room left: its codes are checked, and a literal or a match (whose
// reach is then not looked at, since none of it is written) is output the
// stream goes on with. A match cut by the limit is too.
BlockEnd DecodeNearTheEnds(InflateStream& stream, const BlockTables& tables) {
    BitReader bits = stream.bits;
    unsigned char* const output = stream.output;
    const unsigned int limit = stream.limit, window = stream.window;
    unsigned int w = stream.written;
    BlockEnd end = kBlockCorrupt;
    for (;;) {
        if (bits.count < 48) RefillBytes(bits);
        const uint32_t entry = Lookup(tables.literal, bits.window);
        Consume(bits, CodeBits(entry));
        if (!(entry & (kLiteral | kLength | kEndCode)) || PastTheEnd(bits)) break;
        if (entry & kLiteral) {
            if (w == limit) {
                end = kOutputFull;
                break;
            }
            output[w++] = static_cast<unsigned char>(EntryValue(entry));
            continue;
        }
        if (entry & kEndCode) {
            end = kBlockEnded;
            break;
        }
        unsigned int length = EntryValue(entry) + Low(bits.window, ExtraBits(entry));
        Consume(bits, ExtraBits(entry));
        const uint32_t distanceEntry = Lookup(tables.distance, bits.window);
        if (!(distanceEntry & kLength)) break;
        const unsigned int distance =
            EntryValue(distanceEntry) + Low(bits.window >> CodeBits(distanceEntry), ExtraBits(distanceEntry));
        Consume(bits, CodeBits(distanceEntry) + ExtraBits(distanceEntry));
        if (PastTheEnd(bits)) break;
        if (w == limit) {
            end = kOutputFull;
            break;
        }
        if (distance > w || distance > window) break;
        const bool cut = length > limit - w;
        if (cut) length = limit - w;
        if (limit - w - length >= kCopyOverrun) {
            CopyMatch(output, output + w, distance, length);
        } else {
            // One byte at a time: bytes this match writes may be repeated by it.
            for (unsigned int i = 0; i < length; ++i) output[w + i] = output[w + i - distance];
        }
        w += length;
        if (cut) {
            end = kOutputFull;
            break;
        }
    }
    stream.bits = bits;
    stream.written = w;
    return end;
}

// Decodes the symbols of one Huffman-coded block with the given tables: the
// fast loop while the input and the output are far from their ends (which
// they only come nearer to), then one symbol at a time. Each run of the fast
// loop writes at most kAdlerStep bytes, so that the stop is asked between
// them.
BlockEnd DecodeHuffmanBlock(InflateStream& stream, const BlockTables& tables) {
    BitReader& bits = stream.bits;
    // A block of its end code alone (as each of zlib's flushes writes) ends
    // here, without setting up either loop.
    if (bits.count < kMaxCodeLength) RefillBytes(bits);
    const uint32_t first = Lookup(tables.literal, bits.window);
    if (first & kEndCode) {
        Consume(bits, CodeBits(first));
        return PastTheEnd(bits) ? kBlockCorrupt : kBlockEnded;
    }
    const unsigned int limit = stream.limit;
    while (limit >= kOutputSlack &&
           stream.written<limit - kOutputSlack&& static_cast<size_t>(bits.end - bits.next)> kInputSlack) {
        if (stream.written - stream.checked >= kAdlerStep) CheckWritten(stream);
        if (StopAsked(stream)) return kBlockStopped;
        bool ended = false;
        if (!DecodeFast(stream, tables, ended)) return kBlockCorrupt;
        if (ended) return kBlockEnded;
    }
    return DecodeNearTheEnds(stream, tables);
}

// A stored block, from just past its three header bits: LEN and NLEN on the
// next byte boundary, then LEN bytes, copied as far as the limit, in pieces
// that end at the input's marks, the stop asked between them as between
// any other 8 KB of input. A block that runs past the input is corrupt even
// when none of it would be written: the stream is cut.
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
    const unsigned char* const blockEnd = bits.next + length;
    for (unsigned int left = copied; left > 0;) {
        // Once asked, or not due, the input stands before its mark.
        if (StopAsked(stream)) return kBlockStopped;
        const size_t toMark = stream.stop ? stream.askAtInput - static_cast<size_t>(bits.next - stream.input) : left;
        const unsigned int piece = toMark < left ? static_cast<unsigned int>(toMark) : left;
        std::memcpy(stream.output + stream.written, bits.next, piece);
        stream.written += piece;
        bits.next += piece;
        left -= piece;
    }
    bits.next = blockEnd;
    return copied < length ? kOutputFull : kBlockEnded;
}

// Decodes the blocks into the output; returns what InflateEarlyEnd then holds.
// Every block costs its header and its symbols: the fixed tables are built
// once, a dynamic block's in time proportional to its header (or not at all
// when it repeats the last), so that any number of empty blocks costs what
// their bytes cost. With the output full, blocks are still read, as zlib
// reads them with no room left, up to output the stream goes on with.
int DecodeBlocks(InflateStream& stream) {
    BitReader& bits = stream.bits;
    for (;;) {
        if (StopAsked(stream)) return kInflateStopped;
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
        if (end == kBlockStopped) return kInflateStopped;
        if (end == kOutputFull) return 0;
        if (final) {
            // The stream ends on the byte boundary after the final block:
            // the window's whole bytes, less those read past the end, are
            // the input's last ones read and not taken.
            InflateStreamBytes =
                static_cast<unsigned int>(bits.next - stream.input) - ((bits.count >> 3) - bits.pastEnd);
            return 0;
        }
    }
}

}  // namespace

unsigned int Inflate(const unsigned char* input, unsigned int inputLength, unsigned char* output, unsigned int window,
                     bool (*stop)()) {
    InflateStream stream;
    stream.stop = stop;
    stream.askAtInput = kInputBetweenAsks;
    stream.askAtOutput = kOutputBetweenAsks;
    stream.lastHeaderBits = 0;
    stream.bits = BitReader{input, input + inputLength, 0, 0, 0};
    stream.output = output;
    stream.written = 0;
    stream.limit = InflateOutputLimit;
    stream.window = window;
    stream.checked = 0;
    stream.adler = 1;
    stream.input = input;
    InflateStreamBytes = 0;
    InflateEarlyEnd = DecodeBlocks(stream);
    CheckWritten(stream);
    InflateAdler32 = stream.adler;
    return stream.written;
}
