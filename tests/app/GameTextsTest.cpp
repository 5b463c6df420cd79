/*
 * Checks how LoadTexts fills the global GameText lines from the UTF-16 file that Lang selects, and
 * what it returns and prints when that file is short, absent or not UTF-16. Each loading case
 * writes its files into the test folder, loads them, then looks lines up by number, counting from
 * 1. The last case exercises UnicodeText, the type of those lines, by itself.
 */
#include "GameTexts.h"

#include <cstring>

#include "AppTestFolder.h"
#include "Settings.h"

namespace {

std::u16string Numbered(int count, int from = 1) {
    std::u16string text;
    for (int i = from; i < from + count; ++i) {
        // Widening char by char is enough because the text is plain ASCII.
        for (char c : "line " + std::to_string(i)) text += static_cast<char16_t>(c);
        text += u"\r\n";
    }
    return text;
}

std::u16string Line(int n) { return std::u16string(GameTextLine(n).Text(), GameTextLine(n).length); }

class LoadTextsTest : public AppTestFolder {
protected:
    void SetUp() override {
        AppTestFolder::SetUp();
        std::strcpy(Lang, "en");
        // GameText outlives a case, so lines left by an earlier one could satisfy the checks here.
        for (UnicodeText& line : GameText) line.Clear();
    }
};

TEST_F(LoadTextsTest, ReadsTheFortyOneLinesOfTheLanguage) {
    WriteBytes("data/text_en.txt", Utf16File(Numbered(45)));
    WriteBytes("data/text_fr.txt", Utf16File(u"Joueur \r\n" + Numbered(40, 2)));
    EXPECT_EQ(LoadTexts(), 1);
    EXPECT_EQ(Line(1), u"line 1");
    EXPECT_EQ(Line(41), u"line 41");
    EXPECT_EQ(Line(42), u"");  // later lines are not read
    EXPECT_EQ(Line(0), u"");

    std::strcpy(Lang, "fr");
    EXPECT_EQ(LoadTexts(), 1);
    EXPECT_EQ(Line(1), u"Joueur ");
    EXPECT_EQ(Line(2), u"line 2");
}

// Read as little-endian, a big-endian file gave every line byte-swapped.
TEST_F(LoadTextsTest, ReadsABigEndianFileInItsOwnOrder) {
    WriteBytes("data/text_en.txt", Utf16BigEndianFile(u"Joueur \r\n" + Numbered(40, 2)));
    EXPECT_EQ(LoadTexts(), 1);
    EXPECT_EQ(Line(1), u"Joueur ");
    EXPECT_EQ(Line(41), u"line 41");
}

TEST_F(LoadTextsTest, NamesAShortFile) {
    // One line under the 41 needed, hence the 1 in the message.
    WriteBytes("data/text_en.txt", Utf16File(Numbered(40)));
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadTexts(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "data/text_en.txt : 1 of its 41 lines are missing\n");
    EXPECT_EQ(Line(40), u"line 40");  // what was read stays set
    EXPECT_EQ(GameTextLine(41).text, nullptr);
}

TEST_F(LoadTextsTest, SaysWhyTheFileCouldNotBeRead) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadTexts(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "data/text_en.txt : No such file or directory\nCannot read text file\n");

    // These 8-bit characters start without a UTF-16 byte order mark.
    WriteBytes("data/text_en.txt", "line 1\r\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadTexts(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "data/text_en.txt : Not a Unicode UTF16 File\nCannot read text file\n");
}

TEST(UnicodeTextTest, CopiesAndClears) {
    UnicodeText text;
    EXPECT_EQ(text.text, nullptr);
    EXPECT_EQ(text.length, 0u);
    text.Set(nullptr);
    EXPECT_EQ(text.text, nullptr);
    text.Set(u"abc");
    UnicodeText copy = text;
    // The source lies inside the buffer being replaced, so Set must not release that buffer before
    // copying from it.
    text.Set(text.text + 1);  // from its own buffer
    EXPECT_EQ(std::u16string(text.Text()), u"bc");
    EXPECT_EQ(text.length, 2u);
    EXPECT_EQ(std::u16string(copy.Text()), u"abc");
    copy = UnicodeText();
    EXPECT_EQ(copy.text, nullptr);
    text.Clear();
    EXPECT_EQ(text.text, nullptr);
    EXPECT_EQ(text.length, 0u);
}

}  // namespace
