#include "Deflate.h"

#include "DeflateTables.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the bit writer stores its accumulator little-endian");

unsigned int DeflatedSize = 0;

namespace {

constexpr size_t kSeenTrigramBytes = 0x200000;  // one bit per three-byte sequence
constexpr unsigned int kBlockTokens = 1024;
constexpr unsigned int kLiteralPrefix = 5;      // the first positions are always literals
constexpr unsigned int kMaxDistance = 255;
constexpr unsigned int kMaxMatch = 257;         // never 258: stays below symbol 285
constexpr unsigned int kMinMatch = 3;
// Hash chains over the window find the nearest earlier equal trigram without
// testing every one of the 255 positions; the ring is one window long.
constexpr int kHashBits = 15;
constexpr unsigned int kChainRing = 256;

// Token words: a literal is its byte; a match is its length symbol, its
// distance symbol, the length's extra value and the distance's extra value.
constexpr unsigned int kMatchWords = 4;

unsigned char* seenTrigrams;
unsigned int* tokenStore;
size_t tokenCursor;

// Length 3..257 and distance 1..255 to the index of their symbol.
struct SymbolLookup {
    unsigned char lengthIndex[kMaxMatch + 1];
    unsigned char distanceIndex[kMaxDistance + 1];
    SymbolLookup()
    {
        for (unsigned int length = kMinMatch; length <= kMaxMatch; ++length) {
            int i = 0;
            while (i + 1 < kLengthSymbolCount && kLengthBase[i + 1] <= length)
                ++i;
            lengthIndex[length] = static_cast<unsigned char>(i);
        }
        for (unsigned int distance = 1; distance <= kMaxDistance; ++distance) {
            int i = 0;
            while (i + 1 < kDistanceSymbols && kDistanceBase[i + 1] <= distance)
                ++i;
            distanceIndex[distance] = static_cast<unsigned char>(i);
        }
    }
};
const SymbolLookup symbolLookup;

inline unsigned int TrigramIndex(const unsigned char* bytes)
{
    return (unsigned(bytes[0]) << 16) | (unsigned(bytes[2]) << 8) | bytes[1];
}

inline bool TrigramSeen(unsigned int index)
{
    return seenTrigrams[index >> 3] & (1u << (index & 7));
}

inline void MarkTrigram(unsigned int index)
{
    seenTrigrams[index >> 3] |= static_cast<unsigned char>(1u << (index & 7));
}

inline unsigned int Load3(const unsigned char* bytes)
{
    return bytes[0] | (unsigned(bytes[1]) << 8) | (unsigned(bytes[2]) << 16);
}

inline unsigned int TrigramHash(unsigned int trigram)
{
    return (trigram * 2654435761u) >> (32 - kHashBits);
}

// Number of equal bytes at a and b, at most limit.
inline unsigned int MatchRun(const unsigned char* a, const unsigned char* b, unsigned int limit)
{
    unsigned int run = 0;
    while (run + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + run, 8);
        std::memcpy(&y, b + run, 8);
        if (uint64_t diff = x ^ y)
            return run + (std::countr_zero(diff) >> 3);
        run += 8;
    }
    while (run < limit && a[run] == b[run])
        ++run;
    return run;
}

// Splits the input into literals and matches; returns the number of tokens.
size_t Tokenize(const unsigned char* input, size_t n)
{
    static int chainHead[1 << kHashBits];
    int chainPrevious[kChainRing];
    std::memset(chainHead, 0, sizeof chainHead);  // 0 is "none": position 0 is never a candidate
    size_t nextToChain = 1;

    unsigned int* words = tokenStore;
    size_t tokens = 0;
    size_t p = 0;
    while (p < n) {
        ++tokens;
        if (p < kLiteralPrefix || p + 3 >= n) {
            if (p + 3 < n)
                MarkTrigram(TrigramIndex(input + p));
            *words++ = input[p++];
            continue;
        }
        unsigned int index = TrigramIndex(input + p);
        if (!TrigramSeen(index)) {
            MarkTrigram(index);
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
        unsigned int length = kMinMatch + MatchRun(input + p + kMinMatch, input + candidate + kMinMatch,
                                                   room - kMinMatch);
        unsigned int distance = static_cast<unsigned int>(p - candidate);
        MarkTrigram(TrigramIndex(input + p + length - 3));
        MarkTrigram(TrigramIndex(input + p + length - 2));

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
          bits_(count_ ? output[byte_] & ((1u << count_) - 1) : 0)
    {
    }

    void Put(unsigned int value, unsigned int length)
    {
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
    size_t Finish()
    {
        size_t position = byte_ * 8 + count_;
        for (unsigned int i = 0; i < count_; i += 8)
            output_[byte_ + i / 8] = static_cast<unsigned char>(bits_ >> i);
        return position;
    }

private:
    unsigned char* output_;
    size_t byte_;
    unsigned int count_;
    uint64_t bits_;
};

// Section 3.2.6: 0-143 eight bits from 00110000, 144-255 nine bits from
// 110010000, 256-279 seven bits from 0000000, 280-287 eight bits from 11000000.
void DeflateFixedLiteralCodes()
{
    for (int symbol = 0; symbol < kLiteralLengthSymbols; ++symbol) {
        unsigned int code, length;
        if (symbol < 144) {
            code = 0x30 + symbol, length = 8;
        } else if (symbol < 256) {
            code = 0x190 + (symbol - 144), length = 9;
        } else if (symbol < 280) {
            code = symbol - 256, length = 7;
        } else {
            code = 0xC0 + (symbol - 280), length = 8;
        }
        LiteralCodeLengths[symbol] = static_cast<unsigned char>(length);
        LiteralCodes[symbol] = ReverseBits(code, length);
    }
}

// Section 3.2.6: 30 codes of five bits, code = symbol.
void DeflateFixedDistanceCodes()
{
    for (int symbol = 0; symbol < kDistanceSymbols; ++symbol) {
        DistanceCodeLengths[symbol] = 5;
        DistanceCodes[symbol] = ReverseBits(symbol, 5);
    }
}

// Writes one fixed-code block of count tokens from the token cursor and
// returns the bit position after its end code.
size_t DeflateWriteBlock(const unsigned int* tokens, size_t count, unsigned char* output,
                         size_t bitPosition, int final)
{
    DeflateFixedDistanceCodes();
    DeflateFixedLiteralCodes();

    BitWriter writer(output, bitPosition);
    writer.Put(final ? 1u : 0u, 1);
    writer.Put(1, 2);  // block type 1: fixed Huffman codes
    const unsigned int* word = tokens + tokenCursor;
    for (size_t i = 0; i < count; ++i) {
        unsigned int symbol = *word++;
        writer.Put(LiteralCodes[symbol], LiteralCodeLengths[symbol]);
        if (symbol < kFirstLengthSymbol)
            continue;
        unsigned int distanceSymbol = word[0];
        writer.Put(word[1], kLengthExtraBits[symbol - kFirstLengthSymbol]);
        writer.Put(DistanceCodes[distanceSymbol], DistanceCodeLengths[distanceSymbol]);
        writer.Put(word[2], kDistanceExtraBits[distanceSymbol]);
        word += kMatchWords - 1;
    }
    writer.Put(LiteralCodes[kEndOfBlock], LiteralCodeLengths[kEndOfBlock]);
    tokenCursor = static_cast<size_t>(word - tokens);
    return writer.Finish();
}

}  // namespace

unsigned char* Deflate(const unsigned char* input, unsigned int length)
{
    const size_t n = length;
    seenTrigrams = static_cast<unsigned char*>(std::calloc(kSeenTrigramBytes, 1));
    // A literal takes one word for its byte and a match four words for at
    // least three bytes, so n + n / 3 words always hold the tokens.
    tokenStore = static_cast<unsigned int*>(std::malloc((n + n / 3 + kMatchWords) * sizeof(unsigned int)));
    // Fixed codes spend at most nine bits on a byte; the slack covers the
    // writer's four-byte stores.
    unsigned char* output = static_cast<unsigned char*>(std::malloc(4 * n + 16));

    size_t tokens = Tokenize(input, n);
    tokenCursor = 0;
    size_t bitPosition = 0;
    size_t written = 0;
    while (written + kBlockTokens < tokens) {
        bitPosition = DeflateWriteBlock(tokenStore, kBlockTokens, output, bitPosition, 0);
        written += kBlockTokens;
    }
    bitPosition = DeflateWriteBlock(tokenStore, tokens - written, output, bitPosition, 1);

    std::free(tokenStore);
    std::free(seenTrigrams);
    tokenStore = nullptr;
    seenTrigrams = nullptr;
    DeflatedSize = static_cast<unsigned int>((bitPosition + 7) / 8);
    return output;
}
