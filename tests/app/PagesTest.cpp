/*
 * Checks the credits and help layout rules as plain arithmetic, with no window or font opened. The
 * scroll tests go through one helper that runs a single frame, records which lines would be drawn
 * and at what height, and carries the scroll on to the next frame. The file tests write a credits
 * file, read it back and compare the return value, the lines kept and the exact message on stderr.
 * The rest feed single lines and screen sizes to the sorting and sizing functions.
 */
#include "Pages.h"

#include <cstring>

#include "AppTestFolder.h"
#include "Settings.h"

namespace {

struct Drawn {
    int index, y;
    bool operator==(const Drawn& o) const { return index == o.index && y == o.y; }
};

// Runs one frame with 20-point text and 32-point titles. The caller's scroll is overwritten with
// the returned one, so repeated calls act as successive frames; a step of 1 moves the list up half
// a pixel.
std::vector<Drawn> Frame(const std::vector<CreditLine>& lines, float& scroll, int height = 600, float step = 1.0f) {
    std::vector<Drawn> drawn;
    scroll = ScrollCredits(lines, 20, 32, height, scroll, step, [&](int i, int y) { drawn.push_back({i, y}); });
    return drawn;
}

TEST(ScrollCredits, DrawsLinesOnlyInsideTheBand) {
    const std::vector<CreditLine> one = {{CreditLine::kText, 7}};
    // At 800 x 600 a line shows while its top is above 20 and below 500.
    const struct {
        float scroll;
        bool drawn;
    } cases[] = {{504, false}, {500, false}, {499.5f, true}, {21, true}, {20.5f, true}, {20, false}, {-3, false}};
    for (const auto& c : cases) {
        float scroll = c.scroll;
        EXPECT_EQ(Frame(one, scroll).size(), c.drawn ? 1u : 0u) << c.scroll;
    }
    float scroll = CreditsStart(600);
    EXPECT_EQ(scroll, 504.0f);
    int frames = 0;
    while (Frame(one, scroll).empty()) ++frames;
    // Lines are placed before the scroll moves, so the empty frames are those at 504, 503.5 and so
    // on to 500, nine in all; the tenth draws at 499.5.
    EXPECT_EQ(frames, 9);  // 504 down to 499.5 in half-pixel steps
}

TEST(ScrollCredits, TitlesTakeTheTitleSizeAndBlanksTheTextSize) {
    const std::vector<CreditLine> lines = {{CreditLine::kTitle, 1},
                                           {CreditLine::kBlank, -1},
                                           {CreditLine::kText, 2},
                                           {CreditLine::kTitle, -1},
                                           {CreditLine::kText, 3}};
    float scroll = 100.0f;
    // The title at 100 takes 32, the blank at 132 takes 20, and the text at 152 takes 20. The
    // title without a string, at 172, takes only the text size, which puts the last line at 192.
    const std::vector<Drawn> drawn = Frame(lines, scroll);
    // The blank and the title without a string take room but are not drawn.
    EXPECT_EQ(drawn, (std::vector<Drawn>{{0, 100}, {2, 152}, {4, 192}}));
    EXPECT_EQ(scroll, 99.5f);
}

TEST(ScrollCredits, StartsAgainBelowTheScreenOnceTheListHasLeftTheTop) {
    // Fifteen text lines: 300 pixels.
    const std::vector<CreditLine> lines(15, CreditLine{CreditLine::kText, 5});
    float scroll = -299.5f;
    Frame(lines, scroll, 600, 2.0f);
    // The list's end is judged by where the frame began: -299.5 is not yet past -300, so this
    // frame still only moves, by one pixel for a step of 2.
    EXPECT_EQ(scroll, -300.5f);
    Frame(lines, scroll, 600, 2.0f);  // this frame began below -300
    EXPECT_EQ(scroll, 624.0f);

    // With no lines at all the scroll itself is what has to pass the top.
    float empty = 0.25f;
    Frame({}, empty);
    EXPECT_EQ(empty, -0.25f);
    Frame({}, empty);
    EXPECT_EQ(empty, 624.0f);
}

TEST(CreditKindOf, SortsTitlesTextsAndBlanks) {
    const struct {
        std::u16string line;
        int kind;
        std::u16string shown;
    } cases[] = {
        {u"*Programming", CreditLine::kTitle, u"Programming"},
        {u"The Kestrane team", CreditLine::kText, u"The Kestrane team"},
        {u"", CreditLine::kBlank, u""},
        {u"*", CreditLine::kTitle, u""},
        {u" *not a title", CreditLine::kText, u" *not a title"},
    };
    for (const auto& c : cases) {
        UnicodeText line;
        line.Set(c.line.c_str());
        const char16_t* shown = nullptr;
        EXPECT_EQ(CreditKindOf(line, &shown), c.kind) << std::string(c.line.begin(), c.line.end());
        EXPECT_EQ(std::u16string(shown), c.shown);
    }
    // A text that was never set must still yield a pointer that can be read, not null.
    UnicodeText never;
    const char16_t* shown = nullptr;
    EXPECT_EQ(CreditKindOf(never, &shown), CreditLine::kBlank);
    EXPECT_NE(shown, nullptr);
}

class CreditsFileTest : public AppTestFolder {};

TEST_F(CreditsFileTest, ReadsEveryLineOfTheLanguagesFile) {
    // The language code picks the file name, so it is put back to "en" at the end for whatever
    // runs next.
    std::strcpy(Lang, "fr");
    std::vector<UnicodeText> lines;
    EXPECT_EQ(ReadCreditsFile(lines), 0);
    EXPECT_TRUE(lines.empty());

    WriteBytes("data/credit_fr.txt", Utf16File(u"*Titre\r\n\r\nTexte\r\n"));
    EXPECT_EQ(ReadCreditsFile(lines), 1);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(std::u16string(lines[0].Text()), u"*Titre");
    EXPECT_EQ(lines[1].length, 0u);
    EXPECT_EQ(ReadCreditsFile(lines), 1);  // appends, as opening the page twice does
    EXPECT_EQ(lines.size(), 6u);

    WriteBytes("data/credit_fr.txt", "*Titre\r\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadCreditsFile(lines), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "data/credit_fr.txt : Not a Unicode UTF16 File\n");
    std::strcpy(Lang, "en");
}

// Every line becomes a rendered string: a 64 MB file once took 5.5 GB and
// aborted. Reading stops at the bound with one line saying what was cut.
TEST_F(CreditsFileTest, AnOversizedFileIsCutWithOneLine) {
    struct Case {
        const char* what;
        std::u16string body;
        std::size_t kept;
        const char* line;
    } cases[] = {
        {"many short lines",
         [] {
             std::u16string body;
             for (int i = 0; i < 5000; ++i) body += u"Name\r\n";
             return body;
         }(),
         1024, "data/credit_en.txt : credits cut after 1024 lines\n"},
        {"long lines",
         [] {
             std::u16string body;
             for (int i = 0; i < 200; ++i) body += std::u16string(1000, u'x') + u"\r\n";
             return body;
         }(),
         65, "data/credit_en.txt : credits cut after 65536 characters\n"},
    };
    for (const Case& c : cases) {
        WriteBytes("data/credit_en.txt", Utf16File(c.body));
        std::vector<UnicodeText> lines;
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadCreditsFile(lines), 1) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.what;
        EXPECT_EQ(lines.size(), c.kept) << c.what;
    }
}

TEST(HelpLineY, CentresTheBlockOfEighteenPointSizes) {
    EXPECT_EQ(HelpFontSize(800), 20);
    EXPECT_EQ(HelpFontSize(640), 16);
    EXPECT_EQ(HelpFontSize(1024), 25);
    EXPECT_EQ(HelpFontSize(1280), 32);
    for (int k = 0; k < 9; ++k) {
        // Nine lines two point sizes apart make 18 x 20 = 360 pixels, and (600 - 360) / 2 = 120 is
        // the first top.
        EXPECT_EQ(HelpLineY(k, 20, 600), 120 + 40 * k);
        EXPECT_EQ(HelpLineY(k, 16, 480), 96 + 32 * k);
    }
    EXPECT_EQ(CreditsTitleSize(800), 32);
    EXPECT_EQ(SlotFontSize(1024), 30);
}

}  // namespace
