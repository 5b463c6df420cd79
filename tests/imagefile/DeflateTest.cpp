/*
 * Checks the compressor by taking its streams apart again, both with the fixed codes and in the
 * dynamic mode, where a block may carry codes of its own. Hand-made strings and seeded generators
 * supply the input; the stream is then inflated by zlib and parsed back into blocks of tokens, so
 * that a test can judge the matches chosen and the block boundaries as well as the bytes. The
 * dynamic mode is held against the fixed stream of the same input, which serves as the reference
 * for its tokens and for which blocks deserve their own codes.
 */
#include "Deflate.h"
#include "Inflate.h"
#include "Oracles.h"
#include "OwnCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace {

// Copies the stream out of the buffer Deflate allocates and frees that buffer, so callers own
// nothing. The length comes from the global DeflatedSize, which has to be read before another
// Deflate call replaces it.
Bytes DeflateBytes(const Bytes& input) {
    unsigned char* stream = Deflate(input.data(), static_cast<unsigned int>(input.size()));
    Bytes bytes(stream, stream + DeflatedSize);
    std::free(stream);
    return bytes;
}

// The length is taken up to the first zero byte, so this cannot make input that contains one.
Bytes Text(const char* text) { return Bytes(text, text + std::string(text).size()); }

// The tokens expected where no match is found: one literal for each byte, in order.
std::vector<Token> Literals(const Bytes& bytes) {
    std::vector<Token> tokens;
    for (unsigned char b : bytes) tokens.push_back(Lit(b));
    return tokens;
}

std::vector<Token> Concat(std::initializer_list<std::vector<Token>> parts) {
    std::vector<Token> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// 252 bytes, all above 0x7F, in which no three-byte sequence repeats.
Bytes Filler(size_t extra) {
    Bytes filler;
    // The counter is an int because an unsigned char could never pass 0xFF and the loop would not
    // end.
    for (int b = 0x80; b <= 0xFF; ++b) filler.push_back(static_cast<unsigned char>(b));
    // 128 rising bytes are followed by falling ones down to 0x84, which is 124 more. Each extra
    // lowers the last value by one and so adds one byte: Filler(1) ends at 0x83 and has 253.
    for (int b = 0xFF; b >= 0x84 - int(extra); --b) filler.push_back(static_cast<unsigned char>(b));
    return filler;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The tokens are those of the single block expected, without its end code: empty input has an
// empty list.
struct TokenCase {
    const char* name;
    Bytes input;
    std::vector<Token> tokens;
};

TEST(Deflate, ChoosesTheTokensOfTheNearestEarlierTrigram) {
    // These put the repeat of "abc" on either side of the window's edge. In "xabc" it starts at
    // position 1, since position 0 would never be matched; after 252 filler bytes it starts again
    // at 256, a distance of 255. One more filler byte makes the distance 256, and only literals
    // may come out.
    const Bytes nearFiller = Filler(0), farFiller = Filler(1);
    const TokenCase cases[] = {
        {"no bytes: a final block of only the end code", {}, {}},
        {"one byte", Text("a"), {Lit('a')}},
        {"three bytes", Text("abc"), Literals(Text("abc"))},
        {"a run of ten: five literals, a match that leaves the last byte, a literal", Bytes(10, 'a'),
         Concat({Literals(Bytes(5, 'a')), {Match(4, 1), Lit('a')}})},
        {"all different bytes", Text("0123456789ABCDEFGHIJ"), Literals(Text("0123456789ABCDEFGHIJ"))},
        {"a run of 600 is cut into matches of at most 257", Bytes(600, 'z'),
         Concat({Literals(Bytes(5, 'z')), {Match(257, 1), Match(257, 1), Match(80, 1), Lit('z')}})},
        {"the nearest occurrence wins over the longest", Text("qrstuabcdefabcXabcdef!"),
         Concat({Literals(Text("qrstuabcdef")), {Match(3, 6), Lit('X'), Match(3, 4), Match(3, 10), Lit('!')}})},
        {"position 0 is never a candidate", Text("abcxyabcq"), Literals(Text("abcxyabcq"))},
        {"distance 255 is in the window", Join({Text("xabc"), nearFiller, Text("abczz")}),
         Concat({Literals(Join({Text("xabc"), nearFiller})), {Match(3, 255), Lit('z'), Lit('z')}})},
        {"distance 256 is not", Join({Text("xabc"), farFiller, Text("abczz")}),
         Literals(Join({Text("xabc"), farFiller, Text("abczz")}))},
        // "dZW" first occurs at the last byte of the match "abcd" and inside
        // the match "bcdZWq": neither marks it, so its next occurrence is a
        // literal. Marking the trigrams inside a match would make it a match.
        {"trigrams inside a match are not marked", Text("01234abcdefgHIabcdZWq!!bcdZWq?dZW#$%"),
         Concat({Literals(Text("01234abcdefgHI")),
                 {Match(4, 9)},
                 Literals(Text("ZWq!!")),
                 {Match(6, 8)},
                 Literals(Text("?dZW#$%"))})},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        FixedStream stream = ReadFixedStream(DeflateBytes(c.input));
        ASSERT_TRUE(stream.ok);
        // No case here reaches 1,024 tokens, so the whole input has to fit one block.
        ASSERT_EQ(stream.blocks.size(), 1u);
        EXPECT_EQ(stream.blocks[0], c.tokens);
    }
}

// Three-byte units drawn from eight: nearly every unit is a match of length
// three, the densest token stream there is (four words for three bytes).
Bytes ThreeByteUnits(size_t units) {
    const Bytes pick = RandomBytes(units, 99);
    Bytes bytes;
    for (unsigned char p : pick) {
        // Unit 3 is "dnx". The first, second and third bytes come from ranges that do not overlap
        // (a to h, k to r, u to |), so a whole unit can only recur at the start of another unit.
        int unit = p % 8;
        bytes.insert(bytes.end(), {static_cast<unsigned char>('a' + unit), static_cast<unsigned char>('k' + unit),
                                   static_cast<unsigned char>('u' + unit)});
    }
    return bytes;
}

struct RoundTripCase {
    const char* name;
    Bytes input;
};

TEST(Deflate, ZlibInflatesEveryStreamToItsInput) {
    const RoundTripCase cases[] = {
        {"random, 1 byte", RandomBytes(1, 1)},
        {"random, 2 bytes", RandomBytes(2, 2)},
        {"random, 5 bytes", RandomBytes(5, 3)},
        {"random, 1000 bytes", RandomBytes(1000, 4)},
        {"random, 1 MB", RandomBytes(1 << 20, 5)},
        {"text, 100 kB", TextBytes(100000, 6)},
        {"text, 3 MB", TextBytes(3 << 20, 7)},
        {"runs, 1 MB", RunBytes(1 << 20, 8)},
        {"three-byte matches, 300 kB", ThreeByteUnits(100000)},
        {"all zero, 1 byte", Bytes(1, 0)},
        {"all zero, 300 bytes", Bytes(300, 0)},
        {"all zero, 2 MB", Bytes(2 << 20, 0)},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = DeflateBytes(c.input);
        Bytes inflated;
        ASSERT_TRUE(ZlibInflateRaw(stream, inflated));
        EXPECT_TRUE(inflated == c.input);

        FixedStream fixed = ReadFixedStream(stream);
        ASSERT_TRUE(fixed.ok) << "every block uses the fixed codes";
        EXPECT_TRUE(fixed.onlyLastFinal);
        // Rounds up to whole bytes: 17 bits need 3 bytes, 16 bits need 2.
        EXPECT_EQ(stream.size(), (fixed.bits + 7) / 8) << "the size counts the bytes that hold the bits";
        // A block is closed only when it holds 1,024 tokens, so only the last may be shorter.
        // Writing the bound as b + 1 keeps it from wrapping around when there are no blocks.
        for (size_t b = 0; b + 1 < fixed.blocks.size(); ++b) ASSERT_EQ(fixed.blocks[b].size(), 1024u) << "block " << b;
        // Input that is not empty must not end in an empty block, not even when its tokens fill
        // the block before exactly.
        EXPECT_GE(fixed.blocks.back().size(), 1u);
        EXPECT_LE(fixed.blocks.back().size(), 1024u);
    }
}

// Tries many small sizes so that streams end at different bits of their last byte. A stream of
// literals alone takes 3 header bits, 7 for the end code, and 8 or 9 for each byte: ten bytes, six
// of them in 9 bits, give 10 + 80 + 6 = 96 bits, exactly 12 bytes.
TEST(Deflate, SizeCountsAPartlyFilledLastByteOnce) {
    int onBoundary = 0;
    for (size_t size = 1; size <= 64; ++size) {
        SCOPED_TRACE(size);
        Bytes input = RandomBytes(size, static_cast<uint32_t>(size));
        Bytes stream = DeflateBytes(input);
        FixedStream fixed = ReadFixedStream(stream);
        ASSERT_TRUE(fixed.ok);
        EXPECT_EQ(stream.size(), (fixed.bits + 7) / 8);
        onBoundary += fixed.bits % 8 == 0;
        Bytes inflated;
        ASSERT_TRUE(ZlibInflateRaw(stream, inflated));
        EXPECT_TRUE(inflated == input);
    }
    // Without such a stream the test would miss the case where a size computed as bits / 8 + 1 is
    // one too large, 13 instead of 12 for 96 bits.
    EXPECT_GT(onBoundary, 0) << "some stream should end exactly on a byte boundary";
}

TEST(Deflate, ExactMultipleOf1024TokensEndsWithAFullFinalBlock) {
    for (size_t blocks : {1, 2, 3}) {
        SCOPED_TRACE(blocks);
        Bytes input = MatchlessBytes(1024 * blocks, static_cast<uint32_t>(blocks));
        Bytes stream = DeflateBytes(input);
        FixedStream fixed = ReadFixedStream(stream);
        ASSERT_TRUE(fixed.ok);
        EXPECT_EQ(fixed.blocks.size(), blocks);
        EXPECT_EQ(fixed.blocks.back().size(), 1024u);
        // Each token here is one literal byte, so a full block measures 1,024 in bytes as well as
        // in tokens.
        EXPECT_EQ(ZlibBlockSizes(stream), std::vector<size_t>(blocks, 1024));
    }
}

// Whether the dynamic mode should take a block: it holds a match and at most
// 71 distinct literal/length symbols, the end code counted.
bool TakesOwnCodes(const std::vector<Token>& tokens) {
    // Starting with 256 counts the end code, which the token lists leave out. That leaves room for
    // 70 other symbols.
    std::set<int> symbols{256};
    bool match = false;
    for (const Token& t : tokens) {
        if (t.literal >= 0) {
            symbols.insert(t.literal);
        } else {
            match = true;
            // Matches count by length symbol, so lengths 11 and 12, which share symbol 265, add
            // one entry. Distances play no part in the limit.
            symbols.insert(LengthSymbol(t.length));
        }
    }
    return match && symbols.size() <= 71;
}

// Checks a dynamic-mode stream against zlib, our Inflate, and the fixed
// stream of the same input: same tokens in the same blocks, each block with
// its own codes exactly when it qualifies, every code complete and within
// its length limit. Returns the number of blocks with their own codes.
size_t CheckDynamicStream(const Bytes& input) {
    const Bytes stream = DeflateDynamicBytes(input);
    Bytes inflated;
    EXPECT_TRUE(ZlibInflateRaw(stream, inflated)) << "zlib accepts the stream";
    EXPECT_TRUE(inflated == input) << "zlib inflates it to the input";
    EXPECT_TRUE(OurInflate(stream, input.size()) == input) << "our Inflate does too";

    const CodedStream coded = ReadCodedStream(stream);
    // The reference for the comparisons below: the dynamic mode may change how tokens are coded,
    // but neither the tokens nor where blocks end.
    const FixedStream fixed = ReadFixedStream(DeflateBytes(input));
    EXPECT_TRUE(coded.ok);
    EXPECT_TRUE(coded.onlyLastFinal);
    EXPECT_EQ(stream.size(), (coded.bits + 7) / 8);
    // This and the other checks are EXPECT, since googletest's ASSERT macros cannot be used in a
    // function that returns a value. The loop therefore stops at the shorter list when the counts
    // differ.
    EXPECT_EQ(coded.blocks.size(), fixed.blocks.size());
    size_t own = 0;
    for (size_t b = 0; b < coded.blocks.size() && b < fixed.blocks.size(); ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        const CodedBlock& block = coded.blocks[b];
        EXPECT_TRUE(block.tokens == fixed.blocks[b]) << "the same tokens as the fixed stream";
        // The verdict is drawn from the fixed stream's tokens, so a fault in the dynamic tokens
        // cannot change which type is expected.
        EXPECT_EQ(block.type, TakesOwnCodes(fixed.blocks[b]) ? 2 : 1);
        if (block.type != 2) continue;
        ++own;
        EXPECT_EQ(block.literalLengths.size(), 286u);
        EXPECT_LE(*std::max_element(block.literalLengths.begin(), block.literalLengths.end()), 15);
        EXPECT_LE(*std::max_element(block.distanceLengths.begin(), block.distanceLengths.end()), 15);
        // Code-length code lengths are sent in 3 bits each, hence 7 where the other two codes may
        // reach 15.
        EXPECT_LE(*std::max_element(block.codeLengthLengths.begin(), block.codeLengthLengths.end()), 7);
        EXPECT_EQ(KraftSum(block.literalLengths), 32768) << "complete literal/length code";
        // This holds even for a block that uses a single distance, such as a run of zeros: one
        // code of one bit would give only 16,384, so a second code must be present to complete it.
        EXPECT_EQ(KraftSum(block.distanceLengths), 32768) << "complete distance code";
        EXPECT_EQ(KraftSum(block.codeLengthLengths), 32768) << "complete code-length code";
        EXPECT_NE(block.distanceLengths.back(), 0) << "HDIST drops the trailing unused distance codes";
    }
    return own;
}

TEST(DeflateDynamic, ZlibAndInflateDecodeEveryStreamToItsInput) {
    struct Case {
        const char* name;
        Bytes input;
        bool ownCodes;  // some block is expected to get its own codes
    };
    const Case cases[] = {
        {"random, 1 byte", RandomBytes(1, 1), false},
        {"random, 2 bytes", RandomBytes(2, 2), false},
        {"random, 1000 bytes", RandomBytes(1000, 4), false},
        {"random, 1 MB", RandomBytes(1 << 20, 5), false},
        {"a run of ten", Bytes(10, 'a'), true},
        {"short text", Text("the cat sat on the mat, the cat sat on the hat"), true},
        {"text, 100 kB", TextBytes(100000, 6), true},
        {"text, 3 MB", TextBytes(3 << 20, 7), true},
        // Runs of random bytes: most blocks hold more than 71 distinct symbols.
        {"runs, 1 MB", RunBytes(1 << 20, 8), false},
        {"three-byte matches, 300 kB", ThreeByteUnits(100000), true},
        {"all zero, 1 byte", Bytes(1, 0), false},
        {"all zero, 300 bytes", Bytes(300, 0), true},
        {"all zero, 2 MB", Bytes(2 << 20, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t own = CheckDynamicStream(c.input);
        // False promises nothing: such input may still have a block that qualifies. True guards
        // against a run in which the fixed codes were used throughout and the checks on own codes
        // never ran.
        if (c.ownCodes) {
            EXPECT_GT(own, 0u) << "the switch chooses the block's own codes";
        }
    }
}

TEST(DeflateDynamic, OwnCodesMakeRepetitiveInputSmaller) {
    for (const Bytes& input : {TextBytes(100000, 6), ThreeByteUnits(100000), Bytes(1 << 20, 0)}) {
        const size_t fixed = DeflateBytes(input).size(), dynamic = DeflateDynamicBytes(input).size();
        // Compares whole streams, headers included: the shorter codes must save more than
        // describing them costs.
        EXPECT_LT(dynamic, fixed);
    }
}

TEST(DeflateDynamic, ExactMultipleOf1024TokensEndsWithAFullFinalBlock) {
    for (size_t blocks : {1, 2, 3}) {
        SCOPED_TRACE(blocks);
        // Three-byte units tokenise as nearly one match each: find the
        // length at which the input gives exactly 1,024 x blocks tokens.
        const Bytes units = ThreeByteUnits(1400 * blocks);
        Bytes input;
        // The search starts at 1,000 units per block, roughly 1,000 tokens and so a little short
        // of 1,024, and adds a byte at a time. Tokens are counted in the fixed stream, as both
        // modes share them.
        for (size_t size = 3000 * blocks; size < units.size(); ++size) {
            const Bytes candidate(units.begin(), units.begin() + static_cast<long>(size));
            size_t tokens = 0;
            for (const auto& block : ReadFixedStream(DeflateBytes(candidate)).blocks) tokens += block.size();
            if (tokens == 1024 * blocks) {
                input = candidate;
                break;
            }
        }
        // If no length gives the exact count, the test fails here instead of checking an empty
        // input.
        ASSERT_FALSE(input.empty());
        // Each block must get its own codes. The units use 24 different bytes, so even with all 29
        // length symbols and the end code a block has at most 54 symbols, below the limit of 71.
        EXPECT_EQ(CheckDynamicStream(input), blocks);
        const CodedStream coded = ReadCodedStream(DeflateDynamicBytes(input));
        ASSERT_EQ(coded.blocks.size(), blocks);
        EXPECT_EQ(coded.blocks.back().tokens.size(), 1024u);
    }
}

// ReadFixedStream reports ok only for fixed blocks, so a single block with its own codes would
// fail this.
TEST(DeflateDynamic, DeflateKeepsTheFixedCodes) {
    // The same text the dynamic mode codes with its own codes.
    const FixedStream fixed = ReadFixedStream(DeflateBytes(TextBytes(100000, 6)));
    EXPECT_TRUE(fixed.ok) << "every block of Deflate's stream uses the fixed codes";
}

}  // namespace
