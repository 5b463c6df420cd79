#include "BitPacker.h"
#include "CraftedDeflate.h"
#include "Deflate.h"
#include "Inflate.h"
#include "Oracles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct InflateResult {
    Bytes output;
    unsigned int written;
    int earlyEnd;  // InflateEarlyEnd after the call
};

// The stream and the output live in buffers of exactly their size, so that
// the sanitizer build catches any read past the input or write past the limit.
InflateResult InflateBytes(const Bytes& stream, unsigned int limit) {
    std::unique_ptr<unsigned char[]> input(new unsigned char[stream.size() ? stream.size() : 1]);
    if (!stream.empty()) std::memcpy(input.get(), stream.data(), stream.size());
    std::unique_ptr<unsigned char[]> output(new unsigned char[limit ? limit : 1]);
    InflateOutputLimit = limit;
    unsigned int written = Inflate(input.get(), static_cast<unsigned int>(stream.size()), output.get());
    InflateResult result{Bytes(output.get(), output.get() + (written < limit ? written : limit)), written,
                         InflateEarlyEnd};
    return result;
}

Bytes Repeat(const std::string& text, size_t times) {
    Bytes bytes;
    for (size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

struct ZlibCase {
    const char* name;
    Bytes input;
};

TEST(Inflate, DecodesWhatZlibWritesAtEveryLevelAndStrategy) {
    const ZlibCase inputs[] = {
        {"one byte", Bytes(1, 'k')},   {"text", TextBytes(200000, 1)}, {"random", RandomBytes(100000, 2)},
        {"runs", RunBytes(300000, 3)}, {"zeros", Bytes(1 << 20, 0)},
    };
    struct Setting {
        int level, strategy;
    };
    std::vector<Setting> settings;
    for (int level = 0; level <= 9; ++level) settings.push_back({level, Z_DEFAULT_STRATEGY});
    settings.push_back({6, Z_FIXED});
    settings.push_back({6, Z_HUFFMAN_ONLY});
    settings.push_back({6, Z_RLE});
    for (const ZlibCase& c : inputs) {
        for (const Setting& s : settings) {
            SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(s.level) + " strategy " +
                         std::to_string(s.strategy));
            Bytes stream = ZlibDeflateRaw(c.input, s.level, s.strategy);
            InflateResult result = InflateBytes(stream, static_cast<unsigned int>(c.input.size()) + 1);
            EXPECT_EQ(result.earlyEnd, 0);
            EXPECT_EQ(result.written, c.input.size());
            EXPECT_TRUE(result.output == c.input);
        }
    }
}

TEST(Inflate, DecodesStoredFixedAndDynamicBlocksInOneStream) {
    const Bytes parts[] = {TextBytes(70000, 4), RunBytes(5000, 5), TextBytes(30000, 6), RandomBytes(3000, 7)};
    const int levels[] = {0, 6, 6, 1};
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_DEFAULT_STRATEGY, Z_HUFFMAN_ONLY};
    z_stream z{};
    deflateInit2(&z, 0, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes stream(1 << 20), all;
    z.next_out = stream.data();
    z.avail_out = static_cast<uInt>(stream.size());
    for (int i = 0; i < 4; ++i) {
        deflateParams(&z, levels[i], strategies[i]);
        z.next_in = const_cast<unsigned char*>(parts[i].data());
        z.avail_in = static_cast<uInt>(parts[i].size());
        deflate(&z, i == 3 ? Z_FINISH : Z_BLOCK);
        all.insert(all.end(), parts[i].begin(), parts[i].end());
    }
    stream.resize(z.total_out);
    deflateEnd(&z);
    ASSERT_GT(ZlibBlockSizes(stream).size(), 4u);

    InflateResult result = InflateBytes(stream, static_cast<unsigned int>(all.size()));
    EXPECT_EQ(result.earlyEnd, 0);
    EXPECT_TRUE(result.output == all);
}

TEST(Inflate, ReadsBackEveryDeflateStream) {
    for (const Bytes& input : {RandomBytes(1, 8), TextBytes(500000, 9), RunBytes(500000, 10), Bytes(100000, 0)}) {
        unsigned char* stream = Deflate(input.data(), static_cast<unsigned int>(input.size()));
        Bytes bytes(stream, stream + DeflatedSize);
        std::free(stream);
        InflateResult result = InflateBytes(bytes, static_cast<unsigned int>(input.size()) + 1);
        EXPECT_EQ(result.earlyEnd, 0);
        EXPECT_TRUE(result.output == input);
    }
}

struct StreamCase {
    const char* name;
    Bytes stream;
    Bytes expected;
};

TEST(Inflate, DecodesHandMadeStreams) {
    const StreamCase cases[] = {
        {"one stored block", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'}, {'h', 'e', 'l', 'l', 'o'}},
        {"a match at distance 1 repeats one literal ten times",
         BitPacker().Header(true, 1).Literal('a').Literal(264).Code(0, 5).Literal(256).Done(), Bytes(11, 'a')},
        {"an overlapping match at distance 2",
         BitPacker().Header(true, 1).Literal('x').Literal('y').Literal(258).Code(1, 5).Literal(256).Done(),
         {'x', 'y', 'x', 'y', 'x', 'y'}},
        {"a non-final empty fixed block, then a stored one",
         Bytes(BitPacker()
                   .Header(false, 1)
                   .Literal(256)
                   .Header(true, 0)
                   .Bits(0, 3)
                   .Bits(0x0001, 16)
                   .Bits(0xFFFE, 16)
                   .Bits('z', 8)
                   .Done()),
         {'z'}},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        InflateResult result = InflateBytes(c.stream, 100);
        EXPECT_EQ(result.earlyEnd, 0);
        EXPECT_EQ(result.output, c.expected);
    }
}

TEST(Inflate, NeverWritesPastTheLimit) {
    const Bytes text = Repeat("hello world ", 50);  // zlib makes matches of it
    const Bytes dynamic = ZlibDeflateRaw(text, 9);
    const Bytes stored = ZlibDeflateRaw(text, 0);
    const Bytes longMatch = BitPacker().Header(true, 1).Literal('a').Literal(285).Code(0, 5).Literal(256).Done();
    struct Case {
        const char* name;
        const Bytes& stream;
        Bytes whole;
        unsigned int limit;
    };
    const Case cases[] = {
        {"limit 0 reads nothing", dynamic, text, 0},
        {"cut inside the first literal run", dynamic, text, 5},
        {"cut inside a match", dynamic, text, 100},
        {"cut one byte short", dynamic, text, static_cast<unsigned int>(text.size() - 1)},
        {"limit exactly the size", dynamic, text, static_cast<unsigned int>(text.size())},
        {"a stored block cut", stored, text, 77},
        {"a 258-byte match cut at 10", longMatch, Bytes(259, 'a'), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InflateResult result = InflateBytes(c.stream, c.limit);
        EXPECT_EQ(result.earlyEnd, 0);
        EXPECT_EQ(result.written, c.limit);
        EXPECT_EQ(result.output, Bytes(c.whole.begin(), c.whole.begin() + c.limit));
    }
    // With a limit of 0 the stream is still read to its first symbol, as
    // zlib reads it with no room: no input is a stream cut before its first
    // block, and nothing is written.
    InflateOutputLimit = 0;
    EXPECT_EQ(Inflate(nullptr, 0, nullptr), 0u);
    EXPECT_EQ(InflateEarlyEnd, kInflateCorruptStream);
}

// A dynamic block header with HLIT 0, HDIST 0 and the code-length code
// lengths given for symbols 16, 17, 18, 0 (HCLEN 0, four entries).
BitPacker DynamicHeader(int length16, int length17, int length18, int length0) {
    BitPacker bits;
    bits.Header(true, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4);
    bits.Bits(length16, 3).Bits(length17, 3).Bits(length18, 3).Bits(length0, 3);
    return bits;
}

struct CorruptCase {
    const char* name;
    Bytes stream;
};

TEST(Inflate, StopsAndReportsCorruptStreams) {
    const Bytes valid = ZlibDeflateRaw(TextBytes(2000, 11), 9);
    // zlib refuses a code that leaves bit sequences unused (unless it is a
    // single one-bit code) and a block whose code has no end.
    std::vector<int> lengths = crafted::LongLiteralLengths(11);
    lengths[257] = 0;
    BitPacker incompleteBits;
    crafted::DynamicLiteralBlock(incompleteBits, true, lengths, {'a'});
    const Bytes incomplete = incompleteBits.Done();
    lengths.assign(286, 0);
    std::fill(lengths.begin(), lengths.begin() + 256, 8);
    BitPacker endlessBits;
    crafted::DynamicLiteralBlock(endlessBits, true, lengths, {'a'});
    const Bytes endless = endlessBits.Done();
    const CorruptCase cases[] = {
        {"empty input", {}},
        {"reserved block type 3", BitPacker().Header(true, 3).Bits(0, 16).Done()},
        {"literal/length code 286, which no tree holds", BitPacker().Header(true, 1).Literal(286).Done()},
        {"distance code 30, which no tree holds",
         BitPacker().Header(true, 1).Literal('a').Literal(257).Code(30, 5).Literal(256).Done()},
        {"a distance reaching before the output",
         BitPacker().Header(true, 1).Literal('a').Literal(257).Code(1, 5).Literal(256).Done()},
        {"a match before any literal", BitPacker().Header(true, 1).Literal(257).Code(0, 5).Literal(256).Done()},
        {"repeat code 16 with nothing to repeat", DynamicHeader(1, 0, 0, 1).Code(1, 1).Bits(0, 2).Done()},
        {"a code-length code that matches none", DynamicHeader(0, 0, 0, 2).Code(3, 2).Bits(0, 16).Done()},
        {"an over-subscribed code-length code", DynamicHeader(1, 1, 1, 0).Bits(0, 16).Done()},
        {"287 literal/length codes",
         BitPacker().Header(true, 2).Bits(30, 5).Bits(0, 5).Bits(0, 4).Bits(0x7FFF, 16).Done()},
        {"a stored block longer than the input", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e'}},
        {"a stored block without its length", {0x01, 0x05}},
        {"a stored block whose length and complement differ", {0x01, 0x01, 0x00, 0xFF, 0xFF, 'x'}},
        {"an incomplete literal/length code", incomplete},
        {"a block without an end code", endless},
        {"a fixed block without its end", BitPacker().Header(true, 1).Literal('a').Done()},
        {"an empty fixed block cut inside its end code", BitPacker().Header(true, 1).Done()},
        {"a last block that is not final", BitPacker().Header(false, 1).Literal('a').Literal(256).Done()},
        {"zlib's stream without its last byte", Bytes(valid.begin(), valid.end() - 1)},
    };
    for (const CorruptCase& c : cases) {
        SCOPED_TRACE(c.name);
        InflateResult result = InflateBytes(c.stream, 4096);
        EXPECT_EQ(result.earlyEnd, 1);
        EXPECT_LE(result.written, 4096u);
    }
}

// zlib writing input a piece at a time, each piece followed by the flushes
// given, at a level: every empty block a flush makes must still be read.
Bytes ZlibFlushedStream(const Bytes& input, size_t piece, const std::vector<int>& flushes, int level) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes stream(input.size() * 40 + 4096);
    z.next_out = stream.data();
    z.avail_out = static_cast<uInt>(stream.size());
    for (size_t at = 0; at < input.size(); at += piece) {
        z.next_in = const_cast<unsigned char*>(input.data() + at);
        z.avail_in = static_cast<uInt>(std::min(piece, input.size() - at));
        for (int flush : flushes) deflate(&z, flush);
    }
    deflate(&z, Z_FINISH);
    stream.resize(z.total_out);
    deflateEnd(&z);
    return stream;
}

struct FlushCase {
    const char* name;
    std::vector<int> flushes;
};

TEST(Inflate, ReadsTheEmptyBlocksOfEveryZlibFlushAfterEveryByte) {
    const FlushCase cases[] = {
        {"sync flush", {Z_SYNC_FLUSH}},
        {"full flush", {Z_FULL_FLUSH}},
        {"partial flush", {Z_PARTIAL_FLUSH}},
        {"block flush", {Z_BLOCK}},
        {"every flush in rising order", {Z_BLOCK, Z_PARTIAL_FLUSH, Z_SYNC_FLUSH, Z_FULL_FLUSH}},
    };
    const Bytes input = TextBytes(2000, 13);
    for (const FlushCase& c : cases) {
        for (int level : {0, 1, 6, 9}) {
            for (size_t piece : {size_t(1), size_t(100)}) {
                SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level) + " every " +
                             std::to_string(piece) + " bytes");
                const Bytes stream = ZlibFlushedStream(input, piece, c.flushes, level);
                Bytes theirs;
                ASSERT_TRUE(ZlibInflateRaw(stream, theirs) && theirs == input);
                InflateResult result = InflateBytes(stream, static_cast<unsigned int>(input.size()) + 1);
                EXPECT_EQ(result.earlyEnd, 0) << ZlibBlockSizes(stream).size() << " blocks";
                EXPECT_TRUE(result.output == input);
            }
        }
    }
}

// Bits of count empty blocks of type 0 (stored), 1 (fixed) or 2 (dynamic).
void EmptyBlocks(BitPacker& bits, int count, int type) {
    for (int i = 0; i < count; ++i) {
        if (type == 0) crafted::EmptyStoredBlock(bits);
        if (type == 1) crafted::EmptyFixedBlock(bits);
        if (type == 2) crafted::EmptyDynamicBlock(bits);
    }
}

// count bytes, each in a fixed block of its own followed by emptyAfter empty
// blocks, behind leading empty blocks; the last byte's block is final.
Bytes BytesBetweenEmptyBlocks(int leading, int count, int emptyAfter, int type) {
    BitPacker bits;
    EmptyBlocks(bits, leading, type);
    for (int i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        bits.Header(last, 1).Literal('a' + i % 26).Literal(256);
        if (!last) EmptyBlocks(bits, emptyAfter, type);
    }
    return bits.Done();
}

struct EmptyBlocksCase {
    const char* name;
    Bytes stream;
};

// Empty blocks add nothing to the output, and the format allows any number
// of them anywhere: a run of them before the first byte refused the stream
// whatever followed.
TEST(Inflate, ReadsAnyNumberOfEmptyBlocksWhereverTheyStand) {
    const EmptyBlocksCase cases[] = {
        {"68 empty fixed blocks, then a byte", BytesBetweenEmptyBlocks(68, 1, 0, 1)},
        {"64 empty stored blocks, then a byte", BytesBetweenEmptyBlocks(64, 1, 0, 0)},
        {"1,000 empty dynamic blocks, then a byte", BytesBetweenEmptyBlocks(1000, 1, 0, 2)},
        {"ten bytes each followed by 100 empty stored blocks", BytesBetweenEmptyBlocks(0, 10, 100, 0)},
        {"ten bytes each followed by 100 empty dynamic blocks", BytesBetweenEmptyBlocks(0, 10, 100, 2)},
        {"a million empty fixed blocks, then ten bytes", BytesBetweenEmptyBlocks(1000000, 10, 0, 1)},
    };
    for (const EmptyBlocksCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes theirs;
        ASSERT_TRUE(ZlibInflateRaw(c.stream, theirs));
        InflateResult result = InflateBytes(c.stream, 100);
        EXPECT_EQ(result.earlyEnd, 0);
        EXPECT_EQ(result.output, theirs);
    }
}

// Deflate codes take up to 15 bits; a block whose literals all take long
// codes is as legal as zlib's, and must read the same.
TEST(Inflate, ReadsLiteralsOfEveryCodeLengthUpToFifteenBits) {
    const Bytes data = RandomBytes(5000, 21);
    for (int literalBits = 9; literalBits <= 15; ++literalBits) {
        SCOPED_TRACE(std::to_string(literalBits) + "-bit literals");
        BitPacker bits;
        crafted::DynamicLiteralBlock(bits, true, crafted::LongLiteralLengths(literalBits), data);
        const Bytes stream = bits.Done();
        Bytes theirs;
        ASSERT_TRUE(ZlibInflateRaw(stream, theirs));
        ASSERT_EQ(theirs, data);
        InflateResult result = InflateBytes(stream, static_cast<unsigned int>(data.size()) + 1);
        EXPECT_EQ(result.earlyEnd, 0);
        EXPECT_EQ(result.output, data);
    }
}

// Base values and extra bits of the length and distance symbols (RFC 1951
// 3.2.5).
constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};

// A match in the fixed codes.
void FixedMatch(BitPacker& bits, int length, int distance) {
    int l = 28, d = 29;
    while (kLengthBase[l] > length) --l;
    while (kDistanceBase[d] > distance) --d;
    const int distanceExtra = d < 4 ? 0 : d / 2 - 1;
    bits.Literal(257 + l).Bits(static_cast<unsigned int>(length - kLengthBase[l]), kLengthExtra[l]);
    bits.Code(static_cast<unsigned int>(d), 5)
        .Bits(static_cast<unsigned int>(distance - kDistanceBase[d]), distanceExtra);
}

// Code lengths of a random complete code over the coded symbols of an
// alphabet of alphabetSize (the others 0), at most 15 bits: a code tree
// grown by splitting leaves, each split taking the deepest leaf still short
// of 15 bits `deep` times in 100 and any such leaf otherwise, so that the
// codes run from a few bits to 15 in shapes no encoder picks.
std::vector<int> RandomCompleteLengths(const std::vector<int>& coded, int alphabetSize, int deep, std::mt19937& rng) {
    std::vector<int> leaves = {0};
    while (leaves.size() < coded.size()) {
        std::vector<size_t> open;
        for (size_t i = 0; i < leaves.size(); ++i)
            if (leaves[i] < 15) open.push_back(i);
        size_t pick = open[rng() % open.size()];
        if (int(rng() % 100) < deep)
            for (size_t i : open)
                if (leaves[i] > leaves[pick]) pick = i;
        leaves.push_back(++leaves[pick]);
    }
    std::shuffle(leaves.begin(), leaves.end(), rng);
    std::vector<int> lengths(alphabetSize, 0);
    for (size_t i = 0; i < coded.size(); ++i) lengths[coded[i]] = leaves[i];
    return lengths;
}

// The first `count` symbols of a shuffled alphabet, with `kept` among them.
std::vector<int> SomeSymbols(int alphabetSize, int count, int kept, std::mt19937& rng) {
    std::vector<int> symbols(alphabetSize);
    for (int s = 0; s < alphabetSize; ++s) symbols[s] = s;
    std::shuffle(symbols.begin(), symbols.end(), rng);
    symbols.resize(count);
    if (kept >= 0 && std::find(symbols.begin(), symbols.end(), kept) == symbols.end()) symbols[0] = kept;
    return symbols;
}

struct CodeShapeCase {
    const char* name;
    int literalsCoded, literalDeep;    // of the 286 literal/length symbols
    int distancesCoded, distanceDeep;  // of the 30 distance symbols
};

// How a dynamic header gives its code lengths: each in its own 4-bit code
// (the code-length code giving each length 0 to 15 four bits and the repeat
// codes none, so that the header is long: over a thousand bits), or in
// runs as zlib writes them (a length, then repeat code 16 for three to six
// more of it; codes 17 and 18 for runs of zeros), the code-length code
// giving 0 to 12 four bits and 13 to 18 five.
enum class HeaderLengths { OneCodeEach, Runs };

// A run of lengths as zlib's encoder sends it: the code-length symbol and
// its extra bits.
struct LengthItem {
    int symbol, extra;
};

std::vector<LengthItem> RunsOf(const std::vector<int>& lengths) {
    std::vector<LengthItem> items;
    for (size_t i = 0; i < lengths.size();) {
        size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == lengths[i]) ++run;
        if (lengths[i] == 0 && run >= 11) {
            run = std::min<size_t>(run, 138);
            items.push_back({18, int(run) - 11});
        } else if (lengths[i] == 0 && run >= 3) {
            run = std::min<size_t>(run, 10);
            items.push_back({17, int(run) - 3});
        } else if (run >= 4) {
            items.push_back({lengths[i], 0});
            size_t rest = std::min<size_t>(run - 1, 6);
            run = rest + 1;
            items.push_back({16, int(rest) - 3});
        } else {
            run = 1;
            items.push_back({lengths[i], 0});
        }
        i += run;
    }
    return items;
}

// A dynamic block's header past its three block bits: its counts, its
// code-length code and the code lengths given (literal/length lengths for
// 257 or more symbols, then the distance lengths).
void DynamicHeader(BitPacker& bits, const std::vector<int>& literalLengths, const std::vector<int>& distanceLengths,
                   HeaderLengths form) {
    bits.Bits(static_cast<unsigned int>(literalLengths.size() - 257), 5)
        .Bits(static_cast<unsigned int>(distanceLengths.size() - 1), 5)
        .Bits(19 - 4, 4);
    static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::vector<int> codeLengthLengths(19);
    for (int symbol = 0; symbol < 19; ++symbol)
        codeLengthLengths[symbol] = form == HeaderLengths::OneCodeEach ? (symbol < 16 ? 4 : 0) : (symbol < 13 ? 4 : 5);
    for (int symbol : kOrder) bits.Bits(static_cast<unsigned int>(codeLengthLengths[symbol]), 3);
    std::vector<int> all = literalLengths;
    all.insert(all.end(), distanceLengths.begin(), distanceLengths.end());
    const std::vector<unsigned int> codeLengthCodes = crafted::CanonicalCodes(codeLengthLengths);
    static const int kExtraBits[3] = {2, 3, 7};
    if (form == HeaderLengths::OneCodeEach) {
        for (int length : all) bits.Code(codeLengthCodes[length], 4);
        return;
    }
    for (const LengthItem& item : RunsOf(all)) {
        bits.Code(codeLengthCodes[item.symbol], codeLengthLengths[item.symbol]);
        if (item.symbol >= 16) bits.Bits(static_cast<unsigned int>(item.extra), kExtraBits[item.symbol - 16]);
    }
}

// One dynamic block over random complete codes of both alphabets, holding
// literals and matches of every coded symbol, and the bytes it decodes to.
void RandomCodesBlock(const CodeShapeCase& shape, std::mt19937& rng, Bytes& stream, Bytes& expected) {
    const std::vector<int> literalSymbols = SomeSymbols(286, shape.literalsCoded, 256, rng);
    const std::vector<int> distanceSymbols = SomeSymbols(30, shape.distancesCoded, -1, rng);
    const std::vector<int> literalLengths = RandomCompleteLengths(literalSymbols, 286, shape.literalDeep, rng);
    const std::vector<int> distanceLengths = RandomCompleteLengths(distanceSymbols, 30, shape.distanceDeep, rng);
    const std::vector<unsigned int> literalCodes = crafted::CanonicalCodes(literalLengths);
    const std::vector<unsigned int> distanceCodes = crafted::CanonicalCodes(distanceLengths);

    BitPacker bits;
    bits.Header(true, 2);
    DynamicHeader(bits, literalLengths, distanceLengths, HeaderLengths::OneCodeEach);
    expected.clear();
    for (int i = 0; i < 20000; ++i) {
        const int symbol = literalSymbols[rng() % literalSymbols.size()];
        const int distanceSymbol = distanceSymbols[rng() % distanceSymbols.size()];
        if (symbol == 256 || (symbol > 256 && kDistanceBase[distanceSymbol] > int(expected.size()))) continue;
        bits.Code(literalCodes[symbol], literalLengths[symbol]);
        if (symbol < 256) {
            expected.push_back(static_cast<unsigned char>(symbol));
            continue;
        }
        const int lengthExtra = kLengthExtra[symbol - 257],
                  distanceExtra = distanceSymbol < 4 ? 0 : distanceSymbol / 2 - 1;
        const unsigned int lengthBits = rng() & ((1u << lengthExtra) - 1);
        unsigned int distanceBits = rng() & ((1u << distanceExtra) - 1);
        while (kDistanceBase[distanceSymbol] + distanceBits > expected.size()) distanceBits >>= 1;
        bits.Bits(lengthBits, lengthExtra);
        bits.Code(distanceCodes[distanceSymbol], distanceLengths[distanceSymbol]).Bits(distanceBits, distanceExtra);
        const size_t from = expected.size() - (kDistanceBase[distanceSymbol] + distanceBits);
        for (int n = 0; n < kLengthBase[symbol - 257] + int(lengthBits); ++n) expected.push_back(expected[from + n]);
    }
    bits.Code(literalCodes[256], literalLengths[256]);
    stream = bits.Done();
}

TEST(Inflate, DecodesCompleteCodesOfEveryShapeInBothAlphabets) {
    const CodeShapeCase cases[] = {
        {"every symbol coded, codes of a few bits", 286, 0, 30, 0},
        {"every symbol coded, codes up to 15 bits in both alphabets", 286, 60, 30, 95},
        {"long literal codes, short distance codes", 286, 95, 30, 0},
        {"short literal codes, distance codes up to 15 bits", 286, 0, 30, 100},
        {"part of each alphabet coded, long codes", 120, 80, 9, 80},
        {"a few literal codes and two distance codes", 5, 50, 2, 0},
    };
    for (const CodeShapeCase& shape : cases)
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE(std::string(shape.name) + ", seed " + std::to_string(seed));
            std::mt19937 rng(seed);
            Bytes stream, expected;
            RandomCodesBlock(shape, rng, stream, expected);
            Bytes theirs;
            ASSERT_TRUE(ZlibInflateRaw(stream, theirs));
            ASSERT_EQ(theirs, expected);
            InflateResult result = InflateBytes(stream, static_cast<unsigned int>(expected.size()) + 1);
            EXPECT_EQ(result.earlyEnd, 0);
            EXPECT_TRUE(result.output == expected);
        }
}

TEST(Inflate, RepeatsTheBytesOfEveryNearMatchWhereverItStands) {
    // Matches of every distance up to nine bytes and lengths around the
    // word size, at the start of the output and past its first eight bytes:
    // followed by enough literals that the fast loop reads them, or by the
    // end code alone, read near the end of the input, with the output's room
    // after the match from none to more than a word.
    const int lengths[] = {3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 100, 257, 258};
    struct Ending {
        int literalsAfter;
        unsigned int roomAfter;
    };
    const Ending endings[] = {{600, 1}, {0, 0}, {0, 6}, {0, 7}, {0, 300}};
    for (const Ending& ending : endings)
        for (int lead : {0, 1, 13})
            for (int distance = 1; distance <= 9; ++distance)
                for (int length : lengths) {
                    SCOPED_TRACE(std::to_string(ending.literalsAfter) + " literals and " +
                                 std::to_string(ending.roomAfter) + " bytes of room after, after " +
                                 std::to_string(lead) + " bytes, distance " + std::to_string(distance) + ", length " +
                                 std::to_string(length));
                    BitPacker bits;
                    bits.Header(true, 1);
                    Bytes expected;
                    for (int i = 0; i < lead + distance; ++i)
                        expected.push_back(static_cast<unsigned char>(i * 37 + 11));
                    for (unsigned char byte : expected) bits.Literal(byte);
                    FixedMatch(bits, length, distance);
                    for (int i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
                    for (int i = 0; i < ending.literalsAfter; ++i) {
                        expected.push_back(static_cast<unsigned char>(i * 13));
                        bits.Literal(expected.back());
                    }
                    bits.Literal(256);
                    const Bytes stream = bits.Done();
                    Bytes theirs;
                    ASSERT_TRUE(ZlibInflateRaw(stream, theirs));
                    ASSERT_EQ(theirs, expected);
                    InflateResult result =
                        InflateBytes(stream, static_cast<unsigned int>(expected.size()) + ending.roomAfter);
                    EXPECT_EQ(result.earlyEnd, 0);
                    EXPECT_TRUE(result.output == expected);
                }
}

TEST(Inflate, EveryTruncationOfAStreamIsCorrupt) {
    const Bytes input = TextBytes(3000, 12);
    for (int level : {0, 1, 9}) {
        const Bytes stream = ZlibDeflateRaw(input, level);
        for (size_t cut = 0; cut < stream.size(); ++cut) {
            InflateResult result =
                InflateBytes(Bytes(stream.begin(), stream.begin() + cut), static_cast<unsigned int>(input.size()) + 1);
            ASSERT_EQ(result.earlyEnd, 1) << "level " << level << " cut at " << cut;
            ASSERT_TRUE(std::equal(result.output.begin(), result.output.end(), input.begin()));
        }
    }
}

// One token of a dynamic block: a literal byte, or a match of three bytes
// at the distance of distanceSymbol (0: 1 byte back, 1: 2 bytes back).
struct DynamicToken {
    int literal;  // -1 for a match
    int distanceSymbol;
};

// A dynamic block of the code lengths given, the match of three bytes being
// symbol 257.
void DynamicBlock(BitPacker& bits, bool final, const std::vector<int>& literalLengths,
                  const std::vector<int>& distanceLengths, const std::vector<DynamicToken>& tokens,
                  HeaderLengths form = HeaderLengths::OneCodeEach) {
    bits.Header(final, 2);
    DynamicHeader(bits, literalLengths, distanceLengths, form);
    const std::vector<unsigned int> literalCodes = crafted::CanonicalCodes(literalLengths);
    const std::vector<unsigned int> distanceCodes = crafted::CanonicalCodes(distanceLengths);
    for (const DynamicToken& token : tokens) {
        const int symbol = token.literal >= 0 ? token.literal : 257;
        bits.Code(literalCodes[symbol], literalLengths[symbol]);
        if (token.literal < 0) bits.Code(distanceCodes[token.distanceSymbol], distanceLengths[token.distanceSymbol]);
    }
    bits.Code(literalCodes[256], literalLengths[256]);
}

// Literal lengths of a complete code: bytes below 128 in 8 bits, the rest
// in 9, the end code and the match of three bytes in 3 each.
std::vector<int> UnevenLiteralLengths() {
    std::vector<int> lengths(258, 9);
    for (int s = 0; s < 128; ++s) lengths[s] = 8;
    lengths[256] = lengths[257] = 3;
    return lengths;
}

std::vector<DynamicToken> LiteralTokens(const Bytes& bytes) {
    std::vector<DynamicToken> tokens;
    for (unsigned char byte : bytes) tokens.push_back({byte, 0});
    return tokens;
}

// What zlib says of a raw deflate stream it refuses ("" when it reads it).
std::string ZlibMessage(const Bytes& stream) {
    z_stream z{};
    inflateInit2(&z, -15);
    Bytes output(1 << 16);
    z.next_in = const_cast<unsigned char*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    const int result = inflate(&z, Z_FINISH);
    const std::string message = result == Z_STREAM_END ? "" : z.msg ? z.msg : "cut short";
    inflateEnd(&z);
    return message;
}

// A dynamic block's tables are kept for the next block whose header is the
// same bit for bit, wherever it stands, and for no other: each stream below
// is read as zlib reads it, so that tables kept past a header that differs
// (in one length, near its start or at its very end, or one making the code
// unusable, or in any one bit of it) would show in the output or the
// verdict.
TEST(Inflate, KeepsADynamicBlocksTablesOnlyForTheSameHeader) {
    const std::vector<int> uneven = UnevenLiteralLengths();
    std::vector<int> swapped = uneven;  // byte 0 in 9 bits, byte 255 in 8
    std::swap(swapped[0], swapped[255]);
    std::vector<int> swappedInside = uneven;  // lengths well inside the header
    std::swap(swappedInside[100], swappedInside[200]);
    const std::vector<int> twoDistances = {1, 1}, secondDistanceOnly = {0, 1}, overSubscribed = {1, 1, 1};
    const std::vector<int> incomplete = {1, 2};
    const Bytes ends = {0, 255, 0, 255, 7, 200}, inside = {100, 200, 100, 3, 200};
    const std::vector<DynamicToken> matches = {{'a', 0}, {'b', 0}, {-1, 1}, {-1, 0}, {'c', 0}, {-1, 1}};
    const std::vector<DynamicToken> nearMatches = {{'x', 0}, {'y', 0}, {-1, 1}};

    struct Case {
        std::string name;
        Bytes stream;
    };
    std::vector<Case> cases;
    const auto add = [&](const char* name, const std::function<void(BitPacker&)>& write) {
        BitPacker bits;
        write(bits);
        cases.push_back({name, bits.Done()});
    };
    add("2,000 blocks of one header, each with bytes of its own", [&](BitPacker& bits) {
        for (int i = 0; i < 2000; ++i)
            DynamicBlock(bits, i == 1999, uneven, twoDistances, LiteralTokens(RandomBytes(5, uint32_t(i) + 1)));
    });
    add("headers alternating with one whose first and 256th lengths swap", [&](BitPacker& bits) {
        for (int i = 0; i < 40; ++i)
            DynamicBlock(bits, i == 39, i % 2 ? swapped : uneven, twoDistances, LiteralTokens(ends));
    });
    add("headers alternating with one whose 101st and 201st lengths swap", [&](BitPacker& bits) {
        for (int i = 0; i < 40; ++i)
            DynamicBlock(bits, i == 39, i % 2 ? swappedInside : uneven, twoDistances, LiteralTokens(inside));
    });
    add("a header that differs from the one before in its next-to-last length", [&](BitPacker& bits) {
        DynamicBlock(bits, false, uneven, twoDistances, matches);
        DynamicBlock(bits, false, uneven, secondDistanceOnly, nearMatches);
        DynamicBlock(bits, false, uneven, secondDistanceOnly, nearMatches);
        DynamicBlock(bits, true, uneven, twoDistances, matches);
    });
    add("the same header behind a literal of a fixed block, at another bit", [&](BitPacker& bits) {
        DynamicBlock(bits, false, uneven, twoDistances, matches);
        bits.Header(false, 1).Literal('q').Literal(256);
        DynamicBlock(bits, true, uneven, twoDistances, matches);
    });
    add("the same header behind a stored block", [&](BitPacker& bits) {
        DynamicBlock(bits, false, uneven, twoDistances, matches);
        crafted::StoredBlocks(bits, Bytes{'s', 't'});  // final
    });
    add("the same header behind a stored block, then again", [&](BitPacker& bits) {
        DynamicBlock(bits, false, uneven, twoDistances, matches);
        bits.Header(false, 0).ToByte().Bits(1, 16).Bits(0xFFFE, 16).Bits('s', 8);
        DynamicBlock(bits, false, uneven, twoDistances, matches);
        DynamicBlock(bits, true, uneven, twoDistances, matches);
    });
    add("a header whose last length makes its distance code incomplete", [&](BitPacker& bits) {
        DynamicBlock(bits, false, uneven, twoDistances, matches);
        DynamicBlock(bits, true, uneven, incomplete, matches);
    });
    add("a header one length longer, over-subscribed", [&](BitPacker& bits) {
        DynamicBlock(bits, false, uneven, twoDistances, matches);
        DynamicBlock(bits, true, uneven, overSubscribed, matches);
    });
    add("empty dynamic blocks, then one of another header, then empty ones", [&](BitPacker& bits) {
        EmptyBlocks(bits, 500, 2);
        DynamicBlock(bits, false, uneven, twoDistances, matches);
        EmptyBlocks(bits, 500, 2);
        DynamicBlock(bits, true, uneven, twoDistances, matches);
    });
    // The same header repeated up to the stream's last bytes, and cut inside
    // the last copy of it.
    {
        BitPacker bits;
        for (int i = 0; i < 30; ++i) DynamicBlock(bits, false, uneven, twoDistances, matches);
        Bytes stream = bits.Done();
        for (size_t cut : {size_t(1), size_t(20), size_t(100)})
            cases.push_back({"the same header again, cut inside", Bytes(stream.begin(), stream.end() - cut)});
    }
    // Two blocks of one header, the second's with one bit of its header
    // flipped, for every bit, then a stored block: a header of 4-bit
    // lengths, and one of runs, which ends in a repeat of the last length
    // that its last bit flipped takes past the lengths ("invalid bit length
    // repeat", says zlib).
    const auto everyBitFlipped = [&](const char* what, const std::vector<int>& literalLengths,
                                     const std::vector<int>& distanceLengths, HeaderLengths form,
                                     const std::vector<DynamicToken>& tokens) {
        BitPacker header;
        DynamicHeader(header, literalLengths, distanceLengths, form);
        BitPacker bits;
        DynamicBlock(bits, false, literalLengths, distanceLengths, tokens, form);
        const size_t second = bits.BitCount() + 3;
        DynamicBlock(bits, false, literalLengths, distanceLengths, tokens, form);
        crafted::StoredBlocks(bits, Bytes(16, 's'));  // final
        const Bytes stream = bits.Done();
        for (size_t bit = 0; bit < header.BitCount(); ++bit) {
            Bytes flipped = stream;
            flipped[(second + bit) / 8] ^= static_cast<unsigned char>(1u << ((second + bit) % 8));
            cases.push_back({std::string(what) + ", bit " + std::to_string(bit) + " of its " +
                                 std::to_string(header.BitCount()) + " flipped in the second",
                             flipped});
        }
    };
    everyBitFlipped("a header of 4-bit lengths", uneven, twoDistances, HeaderLengths::OneCodeEach, matches);
    std::vector<int> runLengths(258, 0);  // 'a' to '~', the end code and the match of three, in 5 bits
    for (int s = 'a'; s <= '~'; ++s) runLengths[s] = 5;
    runLengths[256] = runLengths[257] = 5;
    const std::vector<int> fourDistances = {2, 2, 2, 2};
    std::vector<DynamicToken> runTokens = {{'a', 0}, {'b', 0}, {'c', 0}, {'d', 0}, {-1, 3}, {'e', 0}, {-1, 0}};
    for (int s = 'f'; s < 'z'; ++s) runTokens.push_back({s, 0});
    everyBitFlipped("a header of runs", runLengths, fourDistances, HeaderLengths::Runs, runTokens);
    EXPECT_EQ(ZlibMessage(cases.back().stream), "invalid bit length repeat") << cases.back().name;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes theirs;
        const bool zlibReads = ZlibInflateRaw(c.stream, theirs);
        InflateResult result = InflateBytes(c.stream, static_cast<unsigned int>(theirs.size()) + 100);
        EXPECT_EQ(result.earlyEnd, zlibReads ? 0 : kInflateCorruptStream);
        EXPECT_TRUE(result.output == theirs) << result.output.size() << " bytes against zlib's " << theirs.size();
    }
}

// zlib's output with the output full at limit bytes and all the input
// given, and whether it met a fault.
struct ZlibAtTheLimit {
    Bytes output;
    bool fault;
};

ZlibAtTheLimit ZlibWithRoomFor(const Bytes& stream, unsigned int limit) {
    ZlibAtTheLimit result{Bytes(limit + 1), false};
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<unsigned char*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = result.output.data();
    z.avail_out = limit;
    result.fault = inflate(&z, Z_NO_FLUSH) == Z_DATA_ERROR;
    result.output.resize(z.total_out);
    inflateEnd(&z);
    return result;
}

// With the output full, the stream is read on as zlib reads it with no room
// left: a symbol that would write ends the call (a match however far back
// it reaches), and a fault met before one is told. zlib, given the limit as
// its room and the whole stream, is the oracle; a stream cut there, which
// zlib waits on for more input, is corrupt here.
TEST(Inflate, ReadsOnPastAFullOutputAsZlibDoes) {
    const auto fixed = [](const std::function<void(BitPacker&)>& write) {
        BitPacker bits;
        bits.Header(true, 1).Literal('a').Literal('b');
        write(bits);
        return bits.Done();
    };
    const struct {
        const char* name;
        Bytes stream;
    } cases[] = {
        {"a literal", fixed([](BitPacker& b) { b.Literal('c').Literal(256); })},
        {"a match within the output", fixed([](BitPacker& b) { b.Literal(257).Code(1, 5).Literal(256); })},
        {"a match reaching before the output",
         fixed([](BitPacker& b) { b.Literal(257).Code(13, 5).Bits(3, 5).Literal(256); })},
        {"a match reaching before the output, then a literal code no tree holds",
         fixed([](BitPacker& b) { b.Literal(257).Code(13, 5).Bits(3, 5).Literal(286); })},
        {"a distance code no tree holds", fixed([](BitPacker& b) { b.Literal(257).Code(30, 5).Literal(256); })},
        {"a literal/length code no tree holds", fixed([](BitPacker& b) { b.Literal(287); })},
        {"the end, then nothing", fixed([](BitPacker& b) { b.Literal(256); })},
        {"the end of a block, then the reserved type",
         [] {
             BitPacker bits;
             bits.Header(false, 1).Literal('a').Literal('b').Literal(256).Header(true, 3).Bits(0, 8);
             return bits.Done();
         }()},
        {"the end of a block, then an empty stored block and a literal",
         [] {
             BitPacker bits;
             bits.Header(false, 1).Literal('a').Literal('b').Literal(256);
             crafted::EmptyStoredBlock(bits);
             bits.Header(true, 1).Literal('c').Literal(256);
             return bits.Done();
         }()},
        {"the end of a block, then empty dynamic blocks and a far match",
         [] {
             BitPacker bits;
             bits.Header(false, 1).Literal('a').Literal('b').Literal(256);
             EmptyBlocks(bits, 20, 2);
             bits.Header(true, 1).Literal(257).Code(13, 5).Bits(3, 5).Literal(256);
             return bits.Done();
         }()},
        {"a match the limit cuts, reaching before the output",
         [] {
             BitPacker bits;
             bits.Header(true, 1).Literal('a').Literal(257).Code(13, 5).Bits(3, 5).Literal(256);
             return bits.Done();
         }()},
        {"a match the limit cuts",
         [] {
             BitPacker bits;
             bits.Header(true, 1).Literal('a').Literal(258).Code(0, 5).Literal(287);
             return bits.Done();
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned int limit = 2;
        const ZlibAtTheLimit theirs = ZlibWithRoomFor(c.stream, limit);
        InflateResult result = InflateBytes(c.stream, limit);
        EXPECT_EQ(result.earlyEnd, theirs.fault ? kInflateCorruptStream : 0);
        EXPECT_EQ(result.output, theirs.output);
    }
}

// A counted stop: says true at its stopAt-th ask (never when 0).
int stopAsks = 0, stopAt = 0;
bool CountedStop() { return ++stopAsks == stopAt; }

// A stream of count empty blocks of one type, then a final fixed block of
// one literal.
Bytes EmptyBlocksThenAByte(int type, int count) {
    BitPacker bits;
    EmptyBlocks(bits, count, type);
    bits.Header(true, 1).Literal('z').Literal(256);
    return bits.Done();
}

// The stop is asked each time the input read passes a multiple of 8 KB or
// the output written a multiple of 1 MB, whatever the stream's shape:
// however many blocks it holds, inside one long block of 15-bit codes,
// inside stored blocks of 64 KB, in long matches. So it is asked at least
// once for each 8 KB of the stream and for each 1 MB of output, but the
// last, which the stream may end in before the next ask. A stop that says
// true ends the call at its ask, with what was written kept.
TEST(Inflate, AsksItsStopAtBoundedIntervalsOfWork) {
    const Bytes zeros(16 << 20, 0), noise = RandomBytes(1 << 20, 5);
    BitPacker longLiterals;
    crafted::DynamicLiteralBlock(longLiterals, true, crafted::LongLiteralLengths(15), noise);
    BitPacker stored;
    crafted::StoredBlocks(stored, noise);
    const struct {
        const char* name;
        Bytes stream;
    } cases[] = {
        {"empty dynamic blocks", EmptyBlocksThenAByte(2, 300000)},
        {"empty fixed blocks", EmptyBlocksThenAByte(1, 2000000)},
        {"empty stored blocks", EmptyBlocksThenAByte(0, 400000)},
        {"one block of 15-bit literals", longLiterals.Done()},
        {"stored blocks of 64 KB", stored.Done()},
        {"16 MB of zeros in long matches", ZlibDeflateRaw(zeros, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes whole;
        ASSERT_TRUE(ZlibInflateRaw(c.stream, whole));
        std::vector<unsigned char> output(whole.size() + 1);
        InflateOutputLimit = static_cast<unsigned int>(output.size());
        stopAsks = stopAt = 0;
        const unsigned int written =
            Inflate(c.stream.data(), static_cast<unsigned int>(c.stream.size()), output.data(), 32768, CountedStop);
        EXPECT_EQ(InflateEarlyEnd, 0);
        EXPECT_EQ(written, whole.size());
        const int asks = stopAsks;
        EXPECT_GE(asks, int(c.stream.size() / (8 << 10)) - 1) << c.stream.size() << " bytes of stream";
        EXPECT_GE(asks, int(whole.size() / (1 << 20)) - 1) << whole.size() << " bytes of output";

        stopAsks = 0;
        stopAt = asks / 2 + 1;
        const unsigned int stoppedAt =
            Inflate(c.stream.data(), static_cast<unsigned int>(c.stream.size()), output.data(), 32768, CountedStop);
        EXPECT_EQ(InflateEarlyEnd, kInflateStopped);
        EXPECT_EQ(stopAsks, stopAt);
        EXPECT_LT(stoppedAt, whole.size());
        EXPECT_TRUE(std::equal(output.begin(), output.begin() + stoppedAt, whole.begin()));
    }
}

}  // namespace
