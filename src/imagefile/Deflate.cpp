#include "Deflate.h"

#include "DeflateTables.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

static_assert(std::endian::native == std::endian::little, "the bit writer stores its accumulator little-endian");

thread_local unsigned int DeflatedSize = 0;

namespace {

constexpr size_t kSeenTrigramBytes = 0x200000;  // one bit per three-byte sequence
constexpr unsigned int kBlockTokens = 1024;
constexpr unsigned int kLiteralPrefix = 5;  // the first positions are always literals
constexpr unsigned int kMaxDistance = 255;
constexpr unsigned int kMaxMatch = 257;  // never 258: stays below symbol 285
constexpr unsigned int kMinMatch = 3;
// Hash chains over the window find the nearest earlier equal trigram without
// testing every one of the 255 positions; the ring is one window long.
constexpr int kHashBits = 15;
constexpr unsigned int kChainRing = 256;

// Token words: a literal is its byte; a match is its length symbol, its
// distance symbol, the length's extra value and the distance's extra value.
constexpr unsigned int kMatchWords = 4;
// Room for one dynamic block header: 17 bits of counts, 19 code-length code
// lengths of 3 bits and at most 316 coded lengths of 7 + 7 bits.
constexpr size_t kDynamicHeaderBytes = 600;

// Everything one Deflate call works on: its buffers, the tokens written so
// far and the codes of the block being written. Each call has its own, so
// that calls on two threads share nothing but the constant tables.
struct DeflateJob {
    unsigned char* seenTrigrams;  // kSeenTrigramBytes
    int* chainHead;               // 1 << kHashBits
    unsigned int* tokenStore;
    size_t tokenCursor;
    // Set, every block uses the fixed codes; clear, a block that holds a
    // match and at most kMaxDynamicSymbols distinct literal/length symbols
    // gets codes built from its own symbol counts.
    bool fixedCodes;
    CodeTables ownCodes;  // the codes of a block written with its own
};

// Length 3..257 and distance 1..255 to the index of their symbol.
struct SymbolLookup {
    unsigned char lengthIndex[kMaxMatch + 1];
    unsigned char distanceIndex[kMaxDistance + 1];
    SymbolLookup() {
        for (unsigned int length = kMinMatch; length <= kMaxMatch; ++length) {
            int i = 0;
            while (i + 1 < kLengthSymbolCount && kLengthBase[i + 1] <= length) ++i;
            lengthIndex[length] = static_cast<unsigned char>(i);
        }
        for (unsigned int distance = 1; distance <= kMaxDistance; ++distance) {
            int i = 0;
            while (i + 1 < kDistanceSymbols && kDistanceBase[i + 1] <= distance) ++i;
            distanceIndex[distance] = static_cast<unsigned char>(i);
        }
    }
};
const SymbolLookup symbolLookup;

inline unsigned int TrigramIndex(const unsigned char* bytes) {
    return (unsigned(bytes[0]) << 16) | (unsigned(bytes[2]) << 8) | bytes[1];
}

inline bool TrigramSeen(const unsigned char* seenTrigrams, unsigned int index) {
    return seenTrigrams[index >> 3] & (1u << (index & 7));
}

inline void MarkTrigram(unsigned char* seenTrigrams, unsigned int index) {
    seenTrigrams[index >> 3] |= static_cast<unsigned char>(1u << (index & 7));
}

inline unsigned int Load3(const unsigned char* bytes) {
    return bytes[0] | (unsigned(bytes[1]) << 8) | (unsigned(bytes[2]) << 16);
}

inline unsigned int TrigramHash(unsigned int trigram) { return (trigram * 2654435761u) >> (32 - kHashBits); }

// Number of equal bytes at a and b, at most limit.
inline unsigned int MatchRun(const unsigned char* a, const unsigned char* b, unsigned int limit) {
    unsigned int run = 0;
    while (run + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + run, 8);
        std::memcpy(&y, b + run, 8);
        if (uint64_t diff = x ^ y) return run + (std::countr_zero(diff) >> 3);
        run += 8;
    }
    while (run < limit && a[run] == b[run]) ++run;
    return run;
}

// Splits the input into literals and matches; returns the number of tokens.
size_t Tokenize(DeflateJob& job, const unsigned char* input, size_t n) {
    unsigned char* const seen = job.seenTrigrams;
    int* const chainHead = job.chainHead;  // 0 is "none": position 0 is never a candidate
    int chainPrevious[kChainRing];
    size_t nextToChain = 1;

    unsigned int* words = job.tokenStore;
    size_t tokens = 0;
    size_t p = 0;
    while (p < n) {
        ++tokens;
        if (p < kLiteralPrefix || p + 3 >= n) {
            if (p + 3 < n) MarkTrigram(seen, TrigramIndex(input + p));
            *words++ = input[p++];
            continue;
        }
        unsigned int index = TrigramIndex(input + p);
        if (!TrigramSeen(seen, index)) {
            MarkTrigram(seen, index);
            *words++ = input[p++];
            continue;
        }

        // Every earlier position joins the chains, including those inside
        // matches: any position in the window is a candidate.
        for (; nextToChain < p; ++nextToChain) {
            unsigned int hash = TrigramHash(Load3(input + nextToChain));
            chainPrevious[nextToChain % kChainRing] = chainHead[hash];
            chainHead[hash] = static_cast<int>(nextToChain);
        }
        const long oldest = static_cast<long>(p) - static_cast<long>(kMaxDistance);
        const unsigned int trigram = Load3(input + p);
        long candidate = chainHead[TrigramHash(trigram)];
        while (candidate >= oldest && candidate > 0 && Load3(input + candidate) != trigram)
            candidate = chainPrevious[candidate % kChainRing];
        if (candidate < oldest || candidate <= 0) {
            *words++ = input[p++];
            continue;
        }

        // The match never takes in the last input byte.
        unsigned int room = static_cast<unsigned int>(n - 1 - p < kMaxMatch ? n - 1 - p : kMaxMatch);
        unsigned int length =
            kMinMatch + MatchRun(input + p + kMinMatch, input + candidate + kMinMatch, room - kMinMatch);
        unsigned int distance = static_cast<unsigned int>(p - candidate);
        MarkTrigram(seen, TrigramIndex(input + p + length - 3));
        MarkTrigram(seen, TrigramIndex(input + p + length - 2));

        int lengthIndex = symbolLookup.lengthIndex[length];
        int distanceIndex = symbolLookup.distanceIndex[distance];
        words[0] = kFirstLengthSymbol + lengthIndex;
        words[1] = distanceIndex;
        words[2] = length - kLengthBase[lengthIndex];
        words[3] = distance - kDistanceBase[distanceIndex];
        words += kMatchWords;
        p += length;
    }
    return tokens;
}

// Appends bits least significant first. Bytes before the start position keep
// the bits already written there.
class BitWriter {
public:
    BitWriter(unsigned char* output, size_t bitPosition)
        : output_(output), byte_(bitPosition >> 3), count_(bitPosition & 7),
          bits_(count_ ? output[byte_] & ((1u << count_) - 1) : 0) {}

    void Put(unsigned int value, unsigned int length) {
        bits_ |= uint64_t(value) << count_;
        count_ += length;
        if (count_ >= 32) {
            uint32_t low = static_cast<uint32_t>(bits_);
            std::memcpy(output_ + byte_, &low, 4);
            byte_ += 4;
            bits_ >>= 32;
            count_ -= 32;
        }
    }

    // Stores the pending bits and returns the bit position after them.
    size_t Finish() {
        size_t position = byte_ * 8 + count_;
        for (unsigned int i = 0; i < count_; i += 8) output_[byte_ + i / 8] = static_cast<unsigned char>(bits_ >> i);
        return position;
    }

private:
    unsigned char* output_;
    size_t byte_;
    unsigned int count_;
    uint64_t bits_;
};

// Above this many distinct literal/length symbols the exhaustive length
// search grows too wide, and the block keeps the fixed codes.
constexpr int kMaxDynamicSymbols = 71;
constexpr int kMaxCodeLengthCodeLength = 7;  // the header stores them in 3 bits
constexpr long kSearchBoundStart = 500000;
constexpr int kLiteralScale = 16;
constexpr int kDistanceScale = 25;
constexpr int kCodeLengthScale = 16;

// The exhaustive search for the code lengths of symbols sorted by descending
// scaled count: how many codes get each length from 1 to maxLength, such that
// the codes are complete (Kraft sum exactly 1, as decoders require) and the
// sum of scaled count x length is least.
struct LengthSearch {
    int symbols = 0;
    int maxLength = 0;
    long weightSum[kLiteralLengthSymbols + 1] = {};  // prefix sums of the sorted weights
    int codesOfLength[kMaxCodeLength + 1] = {};      // the profile being tried
    int bestCodesOfLength[kMaxCodeLength + 1] = {};
    long bestCost = kSearchBoundStart;
};

// Sum of scaled count x length of a whole profile: the sorted symbols take
// the lengths in increasing order.
long DeflateCodeLengthsCost(const LengthSearch& search, const int* codesOfLength) {
    long cost = 0;
    int symbol = 0;
    for (int length = 1; length <= search.maxLength; ++length) {
        cost += length * (search.weightSum[symbol + codesOfLength[length]] - search.weightSum[symbol]);
        symbol += codesOfLength[length];
    }
    return cost;
}

// Keeps the profile being tried when it costs less than the best so far.
void DeflateKeepBestLengths(LengthSearch& search) {
    const long cost = DeflateCodeLengthsCost(search, search.codesOfLength);
    if (cost >= search.bestCost) return;
    search.bestCost = cost;
    std::memcpy(search.bestCodesOfLength, search.codesOfLength, sizeof search.bestCodesOfLength);
}

// Least cost any completion can reach when the symbols from assigned on are
// still to place and freeCodes codes of length are free: at most freeCodes
// symbols fit at that length, at most twice as many up to the next, and so on.
long RemainingCostBound(const LengthSearch& search, int assigned, long freeCodes, int length) {
    long bound = 0;
    long capacity = freeCodes;
    int symbol = assigned;
    while (symbol < search.symbols) {
        const int end = static_cast<int>(std::min<long>(search.symbols, assigned + capacity));
        bound += length * (search.weightSum[end] - search.weightSum[symbol]);
        symbol = end;
        capacity *= 2;
        ++length;
    }
    return bound;
}

// Tries every count of codes of this length for the symbols from assigned on,
// fewest first (which meets good profiles early, so the bound prunes sooner);
// cost is what the symbols before assigned already cost.
void DeflateSearchCodeLengths(LengthSearch& search, int length, int assigned, long freeCodes, long cost) {
    const int remaining = search.symbols - assigned;
    // Every free code needs a symbol (the code must be complete), and the
    // symbols must fit below the length limit.
    if (freeCodes > remaining || remaining > (freeCodes << (search.maxLength - length))) return;
    if (cost + RemainingCostBound(search, assigned, freeCodes, length) >= search.bestCost) return;
    for (long take = 0; take <= std::min<long>(freeCodes, remaining); ++take) {
        search.codesOfLength[length] = static_cast<int>(take);
        const int next = assigned + static_cast<int>(take);
        if (next == search.symbols) {
            if (take == freeCodes) DeflateKeepBestLengths(search);
            continue;
        }
        if (length == search.maxLength) continue;
        DeflateSearchCodeLengths(search, length + 1, next, 2 * (freeCodes - take),
                                 cost + length * (search.weightSum[next] - search.weightSum[assigned]));
    }
    search.codesOfLength[length] = 0;
}

// Code lengths (at most maxLength) for the count symbols from their counts:
// symbols that do not occur get length 0. A lone symbol gets length 1 beside
// an unused one, so that every code is complete. The search always ends with
// a profile: some complete code exists (at most 286 symbols, 2^7 codes of the
// shortest limit) and none costs near the starting bound (26 x 286 x 15 at
// the most).
void BuildCodeLengths(const unsigned int* counts, int count, int scale, int maxLength, unsigned char* lengths) {
    int order[kLiteralLengthSymbols];
    int symbols = 0;
    unsigned int largest = 0;
    for (int symbol = 0; symbol < count; ++symbol) {
        lengths[symbol] = 0;
        if (counts[symbol]) {
            order[symbols++] = symbol;
            largest = std::max(largest, counts[symbol]);
        }
    }
    if (symbols == 1) {
        lengths[order[0]] = 1;
        lengths[order[0] == 0 ? 1 : 0] = 1;
        return;
    }
    // Exchange sort by descending count: each later entry with a strictly
    // greater count is swapped into place.
    for (int i = 0; i < symbols; ++i)
        for (int j = i + 1; j < symbols; ++j)
            if (counts[order[j]] > counts[order[i]]) std::swap(order[i], order[j]);

    LengthSearch search;
    search.symbols = symbols;
    search.maxLength = maxLength;
    for (int i = 0; i < symbols; ++i)
        search.weightSum[i + 1] = search.weightSum[i] + counts[order[i]] * scale / largest + 1;
    // With 16 symbols or more the search starts at floor(log2(symbols / 4)):
    // shorter lengths would leave too few codes for the rest.
    int shortest = 1;
    if (symbols >= 16)
        while ((8 << shortest) <= symbols) ++shortest;
    DeflateSearchCodeLengths(search, shortest, 0, 1l << shortest, 0);
    int symbol = 0;
    for (int length = 1; length <= maxLength; ++length)
        for (int i = 0; i < search.bestCodesOfLength[length]; ++i)
            lengths[order[symbol++]] = static_cast<unsigned char>(length);
}

// The literal/length and distance code lengths of a dynamic block, run-length
// coded as one sequence: symbols 0-15 are lengths, 16 repeats the previous
// length 3 to 6 times, 17 gives 3 to 10 zeros and 18 gives 11 to 138 zeros.
struct CodedLengths {
    unsigned char symbol[kLiteralLengthSymbols + kDistanceSymbols];
    unsigned char extra[kLiteralLengthSymbols + kDistanceSymbols];
    int count = 0;
};

void RunLengthCode(const unsigned char* lengths, int total, CodedLengths& coded) {
    auto put = [&](int symbol, int extra) {
        coded.symbol[coded.count] = static_cast<unsigned char>(symbol);
        coded.extra[coded.count++] = static_cast<unsigned char>(extra);
    };
    for (int i = 0; i < total;) {
        const unsigned char length = lengths[i];
        int run = 1;
        while (i + run < total && lengths[i + run] == length) ++run;
        i += run;
        if (length == 0) {
            while (run >= 11) {
                const int take = std::min(run, 138);
                put(18, take - 11);
                run -= take;
            }
            if (run >= 3) {
                put(17, run - 3);
                run = 0;
            }
        } else {
            put(length, 0);
            --run;
            while (run >= 3) {
                const int take = std::min(run, 6);
                put(16, take - 3);
                run -= take;
            }
        }
        for (; run > 0; --run) put(length, 0);
    }
}

constexpr unsigned char kCodeLengthExtraBits[kCodeLengthSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 0, 2, 3, 7};

// Builds the block's own codes from its symbol counts into codes (canonical,
// stored bit-reversed) and writes the dynamic block header (block type 2
// after the final bit).
void WriteDynamicHeader(BitWriter& writer, const unsigned int* literalCounts, const unsigned int* distanceCounts,
                        int final, CodeTables& codes) {
    BuildCodeLengths(literalCounts, kLiteralLengthSymbols, kLiteralScale, kMaxCodeLength, codes.literalCodeLengths);
    BuildCodeLengths(distanceCounts, kDistanceSymbols, kDistanceScale, kMaxCodeLength, codes.distanceCodeLengths);
    BuildCanonicalCodes(codes.literalCodeLengths, codes.literalCodes, kLiteralLengthSymbols);
    BuildCanonicalCodes(codes.distanceCodeLengths, codes.distanceCodes, kDistanceSymbols);

    int distanceCodes = kDistanceSymbols;
    while (distanceCodes > 1 && codes.distanceCodeLengths[distanceCodes - 1] == 0) --distanceCodes;
    unsigned char lengths[kLiteralLengthSymbols + kDistanceSymbols];
    std::memcpy(lengths, codes.literalCodeLengths, kLiteralLengthSymbols);
    std::memcpy(lengths + kLiteralLengthSymbols, codes.distanceCodeLengths, distanceCodes);
    CodedLengths coded;
    RunLengthCode(lengths, kLiteralLengthSymbols + distanceCodes, coded);

    unsigned int codeLengthCounts[kCodeLengthSymbols] = {};
    for (int i = 0; i < coded.count; ++i) ++codeLengthCounts[coded.symbol[i]];
    BuildCodeLengths(codeLengthCounts, kCodeLengthSymbols, kCodeLengthScale, kMaxCodeLengthCodeLength,
                     codes.codeLengthCodeLengths);
    BuildCanonicalCodes(codes.codeLengthCodeLengths, codes.codeLengthCodes, kCodeLengthSymbols);
    int codeLengthCodes = kCodeLengthSymbols;
    while (codeLengthCodes > 4 && codes.codeLengthCodeLengths[kCodeLengthOrder[codeLengthCodes - 1]] == 0)
        --codeLengthCodes;

    writer.Put(final ? 1u : 0u, 1);
    writer.Put(2, 2);  // block type 2: dynamic Huffman codes
    writer.Put(kLiteralLengthSymbols - 257, 5);
    writer.Put(distanceCodes - 1, 5);
    writer.Put(codeLengthCodes - 4, 4);
    for (int i = 0; i < codeLengthCodes; ++i) writer.Put(codes.codeLengthCodeLengths[kCodeLengthOrder[i]], 3);
    for (int i = 0; i < coded.count; ++i) {
        const int symbol = coded.symbol[i];
        writer.Put(codes.codeLengthCodes[symbol], codes.codeLengthCodeLengths[symbol]);
        writer.Put(coded.extra[i], kCodeLengthExtraBits[symbol]);
    }
}

// Writes one block of count tokens from the job's token cursor and returns
// the bit position after its end code. With the fixed-codes switch clear, a
// block that holds a match and few enough distinct symbols gets dynamic codes.
size_t DeflateWriteBlock(DeflateJob& job, size_t count, unsigned char* output, size_t bitPosition, int final) {
    const unsigned int* const tokens = job.tokenStore;
    BitWriter writer(output, bitPosition);
    bool dynamic = false;
    if (!job.fixedCodes) {
        unsigned int literalCounts[kLiteralLengthSymbols] = {};
        unsigned int distanceCounts[kDistanceSymbols] = {};
        const unsigned int* word = tokens + job.tokenCursor;
        for (size_t i = 0; i < count; ++i) {
            const unsigned int symbol = *word++;
            ++literalCounts[symbol];
            if (symbol >= kFirstLengthSymbol) {
                ++distanceCounts[word[0]];
                word += kMatchWords - 1;
            }
        }
        literalCounts[kEndOfBlock] = 1;
        const int distinct = static_cast<int>(
            std::count_if(std::begin(literalCounts), std::end(literalCounts), [](unsigned int c) { return c != 0; }));
        const bool holdsMatch =
            std::any_of(std::begin(distanceCounts), std::end(distanceCounts), [](unsigned int c) { return c != 0; });
        dynamic = holdsMatch && distinct <= kMaxDynamicSymbols;
        if (dynamic) WriteDynamicHeader(writer, literalCounts, distanceCounts, final, job.ownCodes);
    }
    if (!dynamic) {
        writer.Put(final ? 1u : 0u, 1);
        writer.Put(1, 2);  // block type 1: fixed Huffman codes
    }
    const CodeTables& codes = dynamic ? job.ownCodes : FixedCodeTables();

    const unsigned int* word = tokens + job.tokenCursor;
    for (size_t i = 0; i < count; ++i) {
        unsigned int symbol = *word++;
        writer.Put(codes.literalCodes[symbol], codes.literalCodeLengths[symbol]);
        if (symbol < kFirstLengthSymbol) continue;
        unsigned int distanceSymbol = word[0];
        writer.Put(word[1], kLengthExtraBits[symbol - kFirstLengthSymbol]);
        writer.Put(codes.distanceCodes[distanceSymbol], codes.distanceCodeLengths[distanceSymbol]);
        writer.Put(word[2], kDistanceExtraBits[distanceSymbol]);
        word += kMatchWords - 1;
    }
    writer.Put(codes.literalCodes[kEndOfBlock], codes.literalCodeLengths[kEndOfBlock]);
    job.tokenCursor = static_cast<size_t>(word - tokens);
    return writer.Finish();
}

// Tokenises the whole input, then writes its blocks of 1,024 tokens with the
// fixed-codes switch as asked.
unsigned char* Compress(const unsigned char* input, unsigned int length, bool onlyFixedCodes) {
    const size_t n = length;
    const size_t tokenWords = n + n / 3 + kMatchWords;
    // Fixed codes spend at most nine bits on a byte; a block's own codes at
    // most 15 bits on a literal and 48 on a match of three bytes, plus a
    // header of under 600 bytes per block. The slack covers the writer's
    // four-byte stores.
    const size_t outputBytes = onlyFixedCodes ? 4 * n + 16 : 4 * n + 16 + kDynamicHeaderBytes * (n / kBlockTokens + 1);
    DeflateJob job;
    job.seenTrigrams = static_cast<unsigned char*>(std::calloc(kSeenTrigramBytes, 1));
    job.chainHead = static_cast<int*>(std::calloc(size_t(1) << kHashBits, sizeof(int)));
    job.tokenStore = static_cast<unsigned int*>(std::malloc(tokenWords * sizeof(unsigned int)));
    job.tokenCursor = 0;
    job.fixedCodes = onlyFixedCodes;
    unsigned char* output = static_cast<unsigned char*>(std::malloc(outputBytes));
    size_t bitPosition = 0;
    if (job.seenTrigrams && job.chainHead && job.tokenStore && output) {
        const size_t tokens = Tokenize(job, input, n);
        size_t written = 0;
        while (written + kBlockTokens < tokens) {
            bitPosition = DeflateWriteBlock(job, kBlockTokens, output, bitPosition, 0);
            written += kBlockTokens;
        }
        bitPosition = DeflateWriteBlock(job, tokens - written, output, bitPosition, 1);
    } else {
        std::free(output);
        output = nullptr;
    }
    std::free(job.tokenStore);
    std::free(job.chainHead);
    std::free(job.seenTrigrams);
    DeflatedSize = static_cast<unsigned int>((bitPosition + 7) / 8);
    return output;
}

}  // namespace

unsigned char* Deflate(const unsigned char* input, unsigned int length) { return Compress(input, length, true); }

unsigned char* DeflateDynamic(const unsigned char* input, unsigned int length) {
    return Compress(input, length, false);
}
