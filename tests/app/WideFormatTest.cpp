/*
 * Checks the wide formatter and the conversions between UTF-8 and UTF-16. The formatter's cases go
 * mostly through a variadic helper that formats into a local buffer, checks the terminator and
 * returns the text; the conversions are compared with literal units and bytes, malformed input
 * included.
 */
#include "WideFormat.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Capacity must be from 1 to 300: the buffer holds 300 units, and at 0 nothing would be written
// for the terminator check to read.
std::u16string Format(std::size_t capacity, const char16_t* format, ...) {
    char16_t out[300];
    va_list arguments;
    va_start(arguments, format);
    const std::size_t written = FormatWideV(out, capacity, format, arguments);
    va_end(arguments);
    EXPECT_EQ(out[written], 0);
    return std::u16string(out, written);
}

TEST(FormatWide, FillsTheGamesFormats) {
    EXPECT_EQ(Format(300, u"%s1", u"Player"), u"Player1");
    EXPECT_EQ(Format(300, u"%d\\%d\\%d - %d : %d - 1 %s", 3, 11, 2006, 21, 5, u"Joueur"),
              u"3\\11\\2006 - 21 : 5 - 1 Joueur");
    EXPECT_EQ(Format(300, u"%d|%d|%d", 0, -42, INT_MIN), u"0|-42|-2147483648");
    EXPECT_EQ(Format(300, u"%d", INT_MAX), u"2147483647");
    EXPECT_EQ(Format(300, u"100%% %c%c", u'o', u'k'), u"100% ok");
    // The cast matters: through the ellipsis a bare nullptr would arrive as void*, not as the
    // pointer type %s stands for.
    EXPECT_EQ(Format(300, u"[%s]", static_cast<const char16_t*>(nullptr)), u"[]");
    EXPECT_EQ(Format(300, u"%x %f and a lone %"), u"%x %f and a lone %");
    EXPECT_EQ(Format(300, u"été %s", u"\u4e2d"), u"été \u4e2d");
}

// Capacity includes the terminator, so 11 leaves 10 units: "Administrator1" is cut to
// "Administra". Numbers are cut the same way, -12345 to "-12" at 4.
TEST(FormatWide, NeverWritesPastItsCapacity) {
    EXPECT_EQ(Format(11, u"%s1", u"Administrator"), u"Administra");
    EXPECT_EQ(Format(11, u"%s1", u"Spieler"), u"Spieler1");
    EXPECT_EQ(Format(4, u"%d", -12345), u"-12");
    EXPECT_EQ(Format(1, u"abc"), u"");

    char16_t guard[4] = {u'a', u'b', u'c', u'd'};
    EXPECT_EQ(FormatWide(guard, 0, u"xyz"), 0u);
    EXPECT_EQ(guard[0], u'a');  // no room even for the terminator
    EXPECT_EQ(FormatWide(nullptr, 10, u"xyz"), 0u);
}

struct Utf8Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

TEST(Utf8ToUtf16, DecodesAndReplacesWhatIsMalformed) {
    // Each malformed run here gives a single U+FFFD, and a following ASCII byte survives. C0 AF
    // would otherwise decode to a slash, ED A0 80 to D800 and F4 90 80 80 to 110000.
    const Utf8Case cases[] = {
        {"ASCII", "Player 1", u"Player 1"},
        {"two-byte letters", "\xC3\xA9t\xC3\xA9", u"été"},
        {"a three-byte sign", "\xE2\x82\xAC", u"\u20AC"},
        {"a code point beyond the BMP", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"a lone continuation byte", "a\x80z", u"a\uFFFDz"},
        {"a truncated sequence at the end", "a\xE2\x82", u"a\uFFFD"},
        {"a truncated sequence before ASCII", "\xC3z", u"\uFFFDz"},
        {"an overlong slash", "\xC0\xAF", u"\uFFFD"},
        {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
        {"an invalid lead byte", "\xFF", u"\uFFFD"},
    };
    for (const Utf8Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.what;
}

TEST(Utf16ToUtf8, EncodesPairsAndReplacesLoneSurrogates) {
    EXPECT_EQ(Utf16ToUtf8(u"été \u20AC \xD83D\xDE00"), "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
    // The literals are split before "b" because b is a hex digit and would be read as part of the
    // escape.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(u"a\xD800") + u"b"), "a\xEF\xBF\xBD"
                                                              "b");
    EXPECT_EQ(Utf16ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");
    // The last four bytes are a code point beyond the BMP, so the round trip also passes through a
    // surrogate pair.
    const std::string mixed = "Élan, 中文, \xF0\x9F\x81\xA3";
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(mixed)), mixed);
}

}  // namespace
