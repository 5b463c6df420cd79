#include "Deflate.h"
#include "Oracles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

Bytes DeflateBytes(const Bytes& input)
{
    unsigned char* stream = Deflate(input.data(), static_cast<unsigned int>(input.size()));
    Bytes bytes(stream, stream + DeflatedSize);
    std::free(stream);
    return bytes;
}

Bytes Text(const char* text) { return Bytes(text, text + std::string(text).size()); }

std::vector<Token> Literals(const Bytes& bytes)
{
    std::vector<Token> tokens;
    for (unsigned char b : bytes)
        tokens.push_back(Lit(b));
    return tokens;
}

std::vector<Token> Concat(std::initializer_list<std::vector<Token>> parts)
{
    std::vector<Token> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// 252 bytes, all above 0x7F, in which no three-byte sequence repeats.
Bytes Filler(size_t extra)
{
    Bytes filler;
    for (int b = 0x80; b <= 0xFF; ++b)
        filler.push_back(static_cast<unsigned char>(b));
    for (int b = 0xFF; b >= 0x84 - int(extra); --b)
        filler.push_back(static_cast<unsigned char>(b));
    return filler;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct TokenCase {
    const char* name;
    Bytes input;
    std::vector<Token> tokens;
};

TEST(Deflate, ChoosesTheTokensOfTheNearestEarlierTrigram)
{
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
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        FixedStream stream = ReadFixedStream(DeflateBytes(c.input));
        ASSERT_TRUE(stream.ok);
        ASSERT_EQ(stream.blocks.size(), 1u);
        EXPECT_EQ(stream.blocks[0], c.tokens);
    }
}

// Three-byte units drawn from eight: nearly every unit is a match of length
// three, the densest token stream there is (four words for three bytes).
Bytes ThreeByteUnits(size_t units)
{
    const Bytes pick = RandomBytes(units, 99);
    Bytes bytes;
    for (unsigned char p : pick) {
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

TEST(Deflate, ZlibInflatesEveryStreamToItsInput)
{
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
        EXPECT_EQ(stream.size(), (fixed.bits + 7) / 8) << "the size counts the bytes that hold the bits";
        for (size_t b = 0; b + 1 < fixed.blocks.size(); ++b)
            ASSERT_EQ(fixed.blocks[b].size(), 1024u) << "block " << b;
        EXPECT_GE(fixed.blocks.back().size(), 1u);
        EXPECT_LE(fixed.blocks.back().size(), 1024u);
    }
}

TEST(Deflate, SizeCountsAPartlyFilledLastByteOnce)
{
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
    EXPECT_GT(onBoundary, 0) << "some stream should end exactly on a byte boundary";
}

TEST(Deflate, ExactMultipleOf1024TokensEndsWithAFullFinalBlock)
{
    for (size_t blocks : {1, 2, 3}) {
        SCOPED_TRACE(blocks);
        Bytes input = MatchlessBytes(1024 * blocks, static_cast<uint32_t>(blocks));
        Bytes stream = DeflateBytes(input);
        FixedStream fixed = ReadFixedStream(stream);
        ASSERT_TRUE(fixed.ok);
        EXPECT_EQ(fixed.blocks.size(), blocks);
        EXPECT_EQ(fixed.blocks.back().size(), 1024u);
        EXPECT_EQ(ZlibBlockSizes(stream), std::vector<size_t>(blocks, 1024));
    }
}

}  // namespace
