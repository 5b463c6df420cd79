// Scanning and string functions of the effect compiler.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TextScan.h"

namespace {

// Checks the effect compiler's text helpers against small tables of literal inputs and expected
// results. Words and Statements call a scanner until it returns false and collect the tokens; the
// caller's position variable carries the scan from one call to the next. The remaining tests cover
// operand predicates, bracket extraction, and the reading and printing of numbers.
std::vector<std::string> Words(const char* text) {
    std::vector<std::string> words;
    int pos = 0;
    std::string token;
    while (fx::NextWord(text, &pos, &token)) words.push_back(token);
    return words;
}

// An empty token does not end the loop, only a false return does, so empty statements appear in
// the result.
std::vector<std::string> Statements(const char* text) {
    std::vector<std::string> out;
    int pos = 0;
    std::string token;
    while (fx::NextStatement(text, &pos, &token)) out.push_back(token);
    return out;
}

using Strings = std::vector<std::string>;

}  // namespace

// Blanks before a word are skipped, but only one separator is consumed after it. In "a \n" the
// line feed is still left after "a", so one more call succeeds with an empty token. A carriage
// return is no separator and stays in the word.
TEST(TextScan, WordsEndAtBlanksTabsAndLineFeeds) {
    EXPECT_EQ(Words("  a\tb\n"), (Strings{"a", "b"}));
    // After trailing separators the last token is empty.
    EXPECT_EQ(Words("a \n"), (Strings{"a", ""}));
    EXPECT_EQ(Words("x\r\ny"), (Strings{"x\r", "y"}));
    EXPECT_EQ(Words(""), Strings{});
}

TEST(TextScan, StatementsEndAtSemicolons) {
    EXPECT_EQ(Statements("x=1;y=2"), (Strings{"x=1", "y=2"}));
    // Each call consumes one semicolon, so the pair yields an empty statement, while the last one
    // ends the text and adds nothing.
    EXPECT_EQ(Statements("a;;b;"), (Strings{"a", "", "b"}));
}

TEST(TextScan, LongTokensAreKeptWhole) {
    std::string word(5000, 'w');
    std::string text = word + " tail";
    EXPECT_EQ(Words(text.c_str()), (Strings{word, "tail"}));
}

// A minus sign keeps an operand simple, whereas a plus, a caret or a parenthesis does not.
// "(a)*(b)" is not parenthesized because its first bracket closes before the end.
TEST(TextScan, StringPredicates) {
    struct Case {
        const char* text;
        bool simple;
        bool balanced;
        bool parenthesized;
    } cases[] = {
        {"-x", true, true, false},     {"1-x", true, true, false},      {"c[3]", true, true, false},
        {"a+b", false, true, false},   {"f(x)", false, true, false},    {"-tNorm.xyz", true, true, false},
        {"(a+b)", false, true, true},  {"(a)*(b)", false, true, false}, {"(", false, false, true},
        {"M[i.x", true, false, false}, {"a^b", false, true, false},     {"", true, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fx::IsSimpleOperand(c.text), c.simple) << c.text;
        EXPECT_EQ(fx::BracketsBalanced(c.text), c.balanced) << c.text;
        EXPECT_EQ(fx::IsParenthesized(c.text), c.parenthesized) << c.text;
    }
    // The empty string passes because it holds no character that is not a digit.
    EXPECT_TRUE(fx::IsAllDigits(""));
    EXPECT_FALSE(fx::IsAllDigits("1a"));
    EXPECT_FALSE(fx::Contains("", ""));
    EXPECT_TRUE(fx::ContainsBounded("sge(a)", "s"));
    EXPECT_FALSE(fx::ContainsBounded("ab", "abc"));
}

TEST(TextScan, BracketContents) {
    std::string content;
    // Brackets are matched by depth, so inner pairs stay in the content; a missing or unclosed
    // pair returns false.
    ASSERT_TRUE(fx::ParenContent("sge(a,(b))", &content));
    EXPECT_EQ(content, "a,(b)");
    EXPECT_FALSE(fx::ParenContent("f(a", &content));
    EXPECT_FALSE(fx::ParenContent("plain", &content));
    ASSERT_TRUE(fx::BracketContent("M[a[1]].x", &content));
    EXPECT_EQ(content, "a[1]");
}

// Missing or unreadable components become 0 without shifting the later ones, and a fifth value is
// ignored.
TEST(TextScan, VectorsAreReadInTheCLocale) {
    struct Case {
        const char* text;
        float x, y, z, w;
    } cases[] = {
        {"0.5", 0.5f, 0, 0, 0},          {",2", 0, 2, 0, 0},        {"1.0,1.0,1.0,1.0", 1, 1, 1, 1}, {"", 0, 0, 0, 0},
        {"a,-3,+4e1,7,9", 0, -3, 40, 7}, {"1,2,3,4,5", 1, 2, 3, 4},
    };
    for (const Case& c : cases) {
        fx::Vec4 v = fx::ParseVec4(c.text);
        EXPECT_FLOAT_EQ(v.x, c.x) << c.text;
        EXPECT_FLOAT_EQ(v.y, c.y) << c.text;
        EXPECT_FLOAT_EQ(v.z, c.z) << c.text;
        EXPECT_FLOAT_EQ(v.w, c.w) << c.text;
    }
}

TEST(TextScan, FloatsPrintWithFourDecimals) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.5f, "0.5000"},       {1.0f / 5040, "0.0002"},    {-1.0f / 3, "-0.3333"},
        {3.1415927f, "3.1416"}, {12345.678f, "12345.6777"}, {0.0f, "0.0000"},
    };
    for (const Case& c : cases) EXPECT_EQ(fx::FormatFixed4(c.value), c.text) << c.value;
    // The C library's "%2.4f" in the C locale (the test never changes it) is
    // the oracle for a sweep of values.
    for (float value = -1000.0f; value < 1000.0f; value += 0.37119f) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%2.4f", static_cast<double>(value));
        ASSERT_EQ(fx::FormatFixed4(value), expected) << value;
    }
}

TEST(TextScan, IndexedOperands) {
    struct Case {
        const char* text;
        const char* out;
        int index;
    } cases[] = {
        {"M[3]", "M[", 3},
        {"M[i.x]", "M[A0.x+", 0},
        {"M", "M[", 0},
        {"BONES[12].x", "BONES[", 12},
    };
    for (const Case& c : cases) {
        std::string out;
        // Starting from -1 shows that the function really writes the index, even when the result
        // is 0. A register index gives "A0.x+" with 0, and text after the closing bracket is
        // dropped.
        int index = -1;
        fx::ResolveIndexedOperand(c.text, &out, &index);
        EXPECT_EQ(out, c.out) << c.text;
        EXPECT_EQ(index, c.index) << c.text;
    }
}
