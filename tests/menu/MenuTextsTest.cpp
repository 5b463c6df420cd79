// The per-language menu texts file: its lines, its broken lines, and the
// texts it gives the objects it names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "FilesTesting.h"
#include "FontAtlas.h"
#include "MenuManager3D.h"
#include "MenuTestSupport.h"
#include "Objects3D.h"

namespace {

std::vector<std::pair<std::string, std::u16string>> Parse(const std::u16string& body) {
    const std::u16string units = u"\xFEFF" + body;
    std::vector<std::pair<std::string, std::u16string>> out;
    for (const MenuTextLine& line : ParseMenuTexts(units.data(), units.size())) {
        out.emplace_back(line.name, line.text);
    }
    return out;
}

using Lines = std::vector<std::pair<std::string, std::u16string>>;

TEST(MenuTexts, LinesAsTheFileGivesThem) {
    struct Row {
        const char* what;
        std::u16string body;
        Lines expected;
    } rows[] = {
        {"two lines", u"A=\"Play\"\r\nB=\"Quit\"\r\n", {{"A", u"Play"}, {"B", u"Quit"}}},
        {"blank before equals", u"A =\"x\"\r\n", {{"A ", u"x"}}},
        {"last line without CR LF", u"A=\"x\"\r\nB=\"y\"", {{"A", u"x"}, {"B", u"y"}}},
        {"last line without closing quote", u"A=\"x\"\r\nB=\"y", {{"A", u"x"}}},
        {"no equals sign at the end", u"A=\"x\"\r\nBROKEN", {{"A", u"x"}}},
        {"line without equals sign", u"BROKEN\r\nA=\"x\"\r\n", {{"A", u"x"}}},
        {"text with a line break", u"A=\"x\r\nB=\"y\"\r\n", {{"B", u"y"}}},
        {"non-ASCII text", u"A=\"J\u00f6rg \u4e2d\"\r\n", {{"A", u"J\u00f6rg \u4e2d"}}},
        {"empty file", u"", {}},
    };
    for (const Row& row : rows) EXPECT_EQ(Parse(row.body), row.expected) << row.what;
}

TEST(MenuTexts, LongNamesAndTextsKeepTheirFirst127Units) {
    const std::u16string name(300, u'N');
    const std::u16string text(300, u't');
    const Lines lines = Parse(name + u"=\"" + text + u"\"\r\nB=\"y\"\r\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, std::string(127, 'N'));
    EXPECT_EQ(lines[0].second, std::u16string(127, u't'));
    EXPECT_EQ(lines[1].first, "B");
}

class MenuTextsFileTest : public ::testing::Test {
protected:
    MenuManager3D manager;
    std::string path = menutest::PrivateFile("textmenu") + ".txt";
    void SetUp() override { manager.AddFont(menutest::FixtureFont(), 20, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0); }
    void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(MenuTextsFileTest, LinesSetTheNamedObjectsTexts) {
    auto* option = new Option3D;
    option->SetName("BUTTONOPTION_RES");
    manager.AddObject(option, "");
    auto* box = new Text3D;
    box->SetName("TEXTEPLAYER1NAME");
    manager.AddObject(box, "");
    auto* button = new Button3D;
    button->SetName("BUTTON_PLAY");
    manager.AddObject(button, "");
    menutest::WriteUtf16(path, u"BUTTONOPTION_RES=\"640x480\"\r\nBUTTONOPTION_RES=\"800x600\"\r\n"
                               u"NOBODY=\"lost\"\r\nBUTTONOPTION_RES=\"1024x768\"\r\n"
                               u"TEXTEPLAYER1NAME=\"Alexandra\"\r\nBUTTON_PLAY=\"Play\"\r\n");
    manager.LoadTexts(path.c_str());

    ASSERT_EQ(option->choices.size(), 3u);
    EXPECT_EQ(std::u16string(option->text), u"640x480");
    EXPECT_EQ(std::u16string(option->choices[2].text), u"1024x768");
    EXPECT_EQ(option->GetSelectedIndex(), 0);
    EXPECT_NE(option->choices[0].textId, option->choices[1].textId);

    EXPECT_EQ(std::u16string(box->text), u"Alexandra");
    ASSERT_GE(box->textId, 0);
    const TextId slot = box->textId;
    EXPECT_EQ(manager.fonts[0]->pages[0]->FindEntry(slot) != nullptr, true);
    EXPECT_EQ(std::u16string(button->text), u"Play");
    EXPECT_GE(button->textId, 0);

    // A second line for the box renders a new string instead of the slot.
    menutest::WriteUtf16(path, u"TEXTEPLAYER1NAME=\"Bo\"\r\n");
    manager.LoadTexts(path.c_str());
    EXPECT_GT(box->textId, slot);
}

// A file saved big-endian by an editor once came out as byte-swapped garbage
// on every button.
TEST_F(MenuTextsFileTest, ABigEndianFileIsReadByItsMark) {
    auto* button = new Button3D;
    button->SetName("BUTTON_PLAY");
    manager.AddObject(button, "");
    const std::u16string body = u"\uFEFFBUTTON_PLAY=\"Jouer \u00E0 deux\"\r\n";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (char16_t unit : body) {
        const unsigned char pair[2] = {static_cast<unsigned char>(unit >> 8), static_cast<unsigned char>(unit & 0xFF)};
        std::fwrite(pair, 1, 2, f);
    }
    std::fclose(f);
    manager.LoadTexts(path.c_str());
    EXPECT_EQ(std::u16string(button->text), u"Jouer \u00E0 deux");
}

// Every line renders a string: a file of thousands of lines once took a
// gigabyte. Reading stops at the bound, with one line saying what was cut.
TEST_F(MenuTextsFileTest, AFileOfTooManyLinesIsCutWithOneLine) {
    auto* option = new Option3D;
    option->SetName("O");
    manager.AddObject(option, "");
    std::u16string body;
    for (int i = 0; i < 3000; ++i) body += u"O=\"x\"\r\n";
    menutest::WriteUtf16(path, body);
    testing::internal::CaptureStderr();
    manager.LoadTexts(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path + " : menu texts cut after 1024 lines\n");
    EXPECT_EQ(option->choices.size(), 1024u);
}

// The bound itself: a file of exactly 1024 lines is read whole and silently,
// one line more is cut to 1024 with the line saying so.
TEST_F(MenuTextsFileTest, TheLineBoundKeepsExactly1024Lines) {
    struct Case {
        int lines;
        const char* said;  // the error stream
    };
    const Case cases[] = {{1023, ""}, {1024, ""}, {1025, " : menu texts cut after 1024 lines\n"}};
    for (const Case& c : cases) {
        // An option of its own for each case, named after its line count.
        const std::string name = "O" + std::to_string(c.lines);
        auto* option = new Option3D;
        option->SetName(name.c_str());
        manager.AddObject(option, "");
        const std::u16string line = std::u16string(name.begin(), name.end()) + u"=\"x\"\r\n";
        std::u16string body;
        for (int i = 0; i < c.lines; ++i) body += line;
        menutest::WriteUtf16(path, body);
        testing::internal::CaptureStderr();
        manager.LoadTexts(path.c_str());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, c.said[0] ? path + c.said : std::string()) << c.lines << " lines";
        EXPECT_EQ(option->choices.size(), static_cast<size_t>(c.lines < 1024 ? c.lines : 1024)) << c.lines << " lines";
    }
}

// A file setting the same caption 900 times took a new atlas entry for
// each line and never gave the one replaced back: 619 MB, and the caption
// lost once the texture budget ran out. The room now comes back, while an
// option keeps each text it is given as a choice it can still draw.
TEST_F(MenuTextsFileTest, ATextSetAgainGivesTheRoomOfTheOneItReplacesBack) {
    auto* button = new Button3D;
    button->SetName("BUTTON_PLAY");
    button->SetText(u"Play", kNoText);
    manager.AddObject(button, "");
    auto* option = new Option3D;
    option->SetName("O");
    manager.AddObject(option, "");
    std::u16string body;
    for (int i = 0; i < 900; ++i) body += u"BUTTON_PLAY=\"Play " + std::u16string(size_t(1 + i % 7), u'x') + u"\"\r\n";
    body += u"BUTTON_PLAY=\"Play\"\r\nO=\"On\"\r\nO=\"Off\"\r\n";
    menutest::WriteUtf16(path, body);
    testing::internal::CaptureStderr();
    manager.LoadTexts(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    Font* font = manager.GetFont(0);
    ASSERT_EQ(font->pages.size(), 1u);
    EXPECT_EQ(font->pages[0]->entries.size(), 3u) << "the caption and the option's two choices";
    EXPECT_GT(font->GetStringWidth(button->textId), 0);
    ASSERT_EQ(option->choices.size(), 2u);
    for (const OptionEntry& choice : option->choices) EXPECT_GT(font->GetStringWidth(choice.textId), 0);
}

TEST_F(MenuTextsFileTest, AFileOfTooManyBytesIsCutWithOneLine) {
    auto* option = new Option3D;
    option->SetName("O");
    manager.AddObject(option, "");
    // Three lines, then a text that never closes running past the bound.
    menutest::WriteUtf16(path, u"O=\"a\"\r\nO=\"b\"\r\nO=\"c\"\r\nO=\"" + std::u16string(200000, u'z'));
    testing::internal::CaptureStderr();
    manager.LoadTexts(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path + " : menu texts cut after 262144 bytes\n");
    EXPECT_EQ(option->choices.size(), 3u);
}

TEST_F(MenuTextsFileTest, AMissingFileSetsNothing) {
    auto* button = new Button3D;
    button->SetName("B");
    manager.AddObject(button, "");
    testing::internal::CaptureStderr();
    manager.LoadTexts("no/such/textmenu.txt");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "no/such/textmenu.txt : menu texts not read, the menus show no words\n");
    EXPECT_EQ(button->textId, -1);
    EXPECT_EQ(button->text[0], 0);
}

// Files that give no unit at all leave wordless menus, as a missing one does,
// and say so rather than show blank buttons without a word.
TEST_F(MenuTextsFileTest, AFileThatGivesNothingSaysSoInOneLine) {
    struct Case {
        const char* what;
        bool directory;
        const char* refusal;  // the regular-file check's line, before the menus' own
    };
    for (const Case& c : {Case{"an empty file", false, ""},
                          Case{"a folder in the file's place", true, " : not a regular file, not read\n"}}) {
        auto* button = new Button3D;
        button->SetName("B");
        manager.AddObject(button, "");
        std::remove(path.c_str());
        if (c.directory) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << c.what;
        } else {
            std::fclose(std::fopen(path.c_str(), "wb"));
        }
        ForgetFileReports();  // each row is a run of its own, with its own lines
        testing::internal::CaptureStderr();
        manager.LoadTexts(path.c_str());
        const std::string refusal = *c.refusal ? path + c.refusal : "";
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  refusal + path + " : menu texts not read, the menus show no words\n")
            << c.what;
        EXPECT_EQ(button->textId, -1) << c.what;
        if (c.directory) rmdir(path.c_str());
    }
}

}  // namespace
