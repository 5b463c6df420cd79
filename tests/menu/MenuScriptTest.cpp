// The game's own menu script and texts: the script runs to its end, builds
// every object the game finds by name with the class the game expects, and
// each press the game acts on stores the name the game compares; every line
// of each texts file names an object of the script.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MenuTestSupport.h"
#include "LightCamera.h"
#include "Objects3D.h"
#include "ScriptTesting.h"

namespace {

// The test data folder is walked up two levels, and the trailing slash lets callers append a bare
// file name.
const std::string kScriptFolder = std::string(KESTRANE_TEST_DATA_DIR) + "/../../data/script/";

// Binary mode keeps the bytes as they stand, CR LF included. A file that cannot be opened gives an
// empty string rather than a failure, so callers have to notice that case themselves, as SetUp
// does with its first assertion.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// UTF-8 to UTF-16 for the texts files (all within the basic plane).
std::u16string Utf16(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        // Unsigned matters here: where char is signed, a lead byte such as 0xC3 would be negative
        // and pass the one-byte test below.
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char16_t>(c);
            i += 1;
        } else if ((c & 0xE0) == 0xC0) {
            // Five bits of the lead byte, then six of the next: C3 A9 gives 0x03 << 6 | 0x29 =
            // 0xE9.
            out += static_cast<char16_t>((c & 0x1F) << 6 | (utf8[i + 1] & 0x3F));
            i += 2;
        } else {
            // Four bits, then six and six: E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
            out += static_cast<char16_t>((c & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F));
            i += 3;
        }
    }
    return out;
}

// Runs the script afresh for each test, so presses and texts of one test leave nothing behind for
// the next. What the script wrote to the error stream stays in errors for the test that looks at
// it.
class MenuScriptTest : public ::testing::Test {
protected:
    MenuManager3D manager;
    std::string errors;

    void SetUp() override {
        // The run folder's font is not here: the fixture font stands in.
        std::string source = ReadFile(kScriptFolder + "scriptdemo.lua");
        ASSERT_FALSE(source.empty());
        const std::string runFont = "data/gfx/font/vagron.ttf";
        const size_t at = source.find(runFont);
        // Without this check a renamed font in the script would make replace throw on npos. Both
        // assertions stand before the capture starts, so a failure here cannot leave the error
        // stream captured.
        ASSERT_NE(at, std::string::npos);
        source.replace(at, runFont.size(), menutest::FixtureFont());
        manager.PostEvent(0, EVENT_BEGIN, 0);
        testing::internal::CaptureStderr();
        RunMenuScriptText(&manager, source, "scriptdemo.lua");
        errors = testing::internal::GetCapturedStderr();
    }
    Object* Find(const char* name) { return manager.FindObjectByName(name); }
    // The event goes to the object by its id, with no mouse position involved, and Update follows
    // so that its effects can be checked on return. A missing name ends only this helper: the test
    // is marked failed, but the caller runs on.
    void Press(const char* name) {
        Object* o = Find(name);
        ASSERT_NE(o, nullptr) << name;
        manager.PostEvent(o->id, EVENT_STATE_PRESS, 0);
        manager.Update(0.0f);
    }
    // Pops until an event with an empty name marks the end, and returns the names in the order
    // they were popped. The queue is empty afterwards, so tests also call this just to throw away
    // what came before.
    std::vector<std::string> Stored() {
        std::vector<std::string> names;
        for (StoredEvent e = manager.PopStoredEvent(); e.name[0]; e = manager.PopStoredEvent()) {
            names.push_back(e.name);
        }
        return names;
    }
    // Looks at the object's own flag only, not at its fathers'. An unknown name counts as not
    // shown.
    bool Shown(const char* name) { return Find(name) && (Find(name)->flags & ObjectFlag::VISIBLE); }
};

TEST_F(MenuScriptTest, RunsToTheEndWithTheCameraFirst) {
    EXPECT_EQ(errors.find("error:"), std::string::npos) << errors;  // models and pictures may be missing here
    ASSERT_FALSE(manager.objects.empty());
    // The cast gives null both for a missing object and for one of another class, so this line
    // checks the id and the class together.
    EXPECT_NE(dynamic_cast<Camera3D*>(manager.FindObjectById(1)), nullptr);
    // Captions, labels, and one font for each name field.
    EXPECT_EQ(manager.fonts.size(), 4u);
}

TEST_F(MenuScriptTest, BuildsTheObjectsTheGameFindsByName) {
    for (const char* root : {"MENUMAIN", "MENUPLAY", "MENUOPTION", "MENUGAMEOPTION", "MENULOAD", "MENUSAVE"}) {
        EXPECT_NE(Find(root), nullptr) << root;
    }
    for (const char* name : {"TEXTEPLAYER1NAME", "TEXTEPLAYER2NAME"}) {
        EXPECT_NE(dynamic_cast<Text3D*>(Find(name)), nullptr) << name;
    }
    for (const char* name : {"BUTTONOPTION_SOUND", "BUTTONOPTION_MUSIC", "BUTTONOPTION_SHADOW", "BUTTONOPTION_REFLECT",
                             "BUTTONOPTION_RES"}) {
        EXPECT_NE(dynamic_cast<Option3D*>(Find(name)), nullptr) << name;
    }
}

TEST_F(MenuScriptTest, PressesStoreTheNamesTheGameActsOn) {
    const char* buttons[] = {"BUTTON_QUIT",     "BUTTON_PLAY",       "BUTTON_LOAD",       "BUTTON_HELP",
                             "BUTTON_OPTION",   "BUTTONOPTION_BACK", "BUTTON_ONE_PLAYER", "BUTTONCONFIG_BACK",
                             "BUTTONGAME_PLAY", "BUTTONGAME_SAVE",   "BUTTON_ABOUT",      "BUTTON_ABOUT_BACK",
                             "BUTTONLOAD_BACK", "BUTTON_HELP_BACK",  "BUTTONSAVE_BACK"};
    // SetUp posts an event but never updates. This update and the discarded Stored() clear
    // whatever the start leaves, so the first press is judged on its own names.
    manager.Update(0.0f);
    Stored();
    for (const char* name : buttons) {
        Press(name);
        // Comparing with a list of exactly one name fails a press that stores nothing as well as
        // one that stores a second name.
        EXPECT_EQ(Stored(), std::vector<std::string>{name});
    }
}

TEST_F(MenuScriptTest, OptionChoicesStoreTheOptionsName) {
    const std::string texts = menutest::PrivateFile("textmenu_en") + ".txt";
    // The options get their choices from the texts, not from the script run alone. The file is
    // converted because LoadTexts is given UTF-16, and it can be removed as soon as it is loaded.
    menutest::WriteUtf16(texts, Utf16(ReadFile(kScriptFolder + "textmenu_en.txt")));
    manager.LoadTexts(texts.c_str());
    std::remove(texts.c_str());
    manager.Update(0.0f);
    Stored();
    struct Row {
        const char* name;
        size_t choices;
    } rows[] = {{"BUTTONOPTION_SOUND", 2},
                {"BUTTONOPTION_MUSIC", 2},
                {"BUTTONOPTION_SHADOW", 2},
                {"BUTTONOPTION_REFLECT", 2},
                {"BUTTONOPTION_RES", 4}};
    for (const Row& row : rows) {
        auto* option = dynamic_cast<Option3D*>(Find(row.name));
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(option->choices.size(), row.choices) << row.name;
        for (size_t i = 0; i < row.choices; ++i) {
            // Starting from index 0, an option with four choices goes 1, 2, 3, 0. Each step, the
            // wrap included, has to store the option's name once.
            option->SelectNext();
            manager.Update(0.0f);
            EXPECT_EQ(Stored(), std::vector<std::string>{row.name});
        }
        EXPECT_EQ(option->GetSelectedIndex(), 0);  // round again to the first choice
    }
}

TEST_F(MenuScriptTest, OnlyTheMainPageShowsAtFirstAndPressesMoveBetweenPages) {
    manager.Update(0.0f);
    EXPECT_TRUE(Shown("MENUMAIN"));
    for (const char* root : {"MENUPLAY", "MENUOPTION", "MENUGAMEOPTION", "MENULOAD", "MENUSAVE"}) {
        EXPECT_FALSE(Shown(root)) << root;
    }
    // The steps form one walk, each starting on the page the last one left: main, play, load,
    // play, main, option, main, help, main. Moving or dropping a row breaks the rows after it.
    struct Step {
        const char* press;
        const char* shown;
        const char* hidden;
    } steps[] = {
        {"BUTTON_PLAY", "MENUPLAY", "MENUMAIN"},     {"BUTTON_LOAD", "MENULOAD", "MENUPLAY"},
        {"BUTTONLOAD_BACK", "MENUPLAY", "MENULOAD"}, {"BUTTONPLAY_BACK", "MENUMAIN", "MENUPLAY"},
        {"BUTTON_OPTION", "MENUOPTION", "MENUMAIN"}, {"BUTTONOPTION_BACK", "MENUMAIN", "MENUOPTION"},
        {"BUTTON_HELP", "MENUHELP", "MENUMAIN"},     {"BUTTON_HELP_BACK", "MENUMAIN", "MENUHELP"},
    };
    for (const Step& step : steps) {
        Press(step.press);
        EXPECT_TRUE(Shown(step.shown)) << step.press;
        EXPECT_FALSE(Shown(step.hidden)) << step.press;
    }
}

TEST(MenuTextsFiles, EveryLineNamesAnObjectOfTheScript) {
    MenuManager3D manager;
    testing::internal::CaptureStderr();
    RunMenuScriptText(&manager, ReadFile(kScriptFolder + "scriptdemo.lua"), "scriptdemo.lua");
    testing::internal::GetCapturedStderr();
    for (const char* language : {"en", "fr"}) {
        // The mark is put in front because the parser is handed the units of a whole UTF-16 file,
        // mark included.
        const std::u16string units = u"\xFEFF" + Utf16(ReadFile(kScriptFolder + "textmenu_" + language + ".txt"));
        const std::vector<MenuTextLine> lines = ParseMenuTexts(units.data(), units.size());
        // An unreadable file would give no lines and the loop below would pass without checking
        // anything; this minimum prevents that.
        EXPECT_GT(lines.size(), 30u) << language;
        for (const MenuTextLine& line : lines) {
            EXPECT_NE(manager.FindObjectByName(line.name), nullptr) << language << ": " << line.name;
        }
    }
}

// The shipped texts files lie far below the reading bounds: each loads
// whole, without a word on the error stream, every line reaching its object.
TEST(MenuTextsFiles, LoadWholeWithoutAWord) {
    for (const char* language : {"en", "fr"}) {
        // A new manager for each language, since an option adds every line it is given to its
        // choices and would otherwise still hold the English ones when the French are checked.
        MenuManager3D manager;
        testing::internal::CaptureStderr();
        RunMenuScriptText(&manager, ReadFile(kScriptFolder + "scriptdemo.lua"), "scriptdemo.lua");
        testing::internal::GetCapturedStderr();
        const std::u16string body = Utf16(ReadFile(kScriptFolder + "textmenu_" + language + ".txt"));
        const std::string path = menutest::PrivateFile(std::string("textmenu_") + language) + ".txt";
        menutest::WriteUtf16(path, body);
        // A second capture, so that messages from the script run do not count against LoadTexts.
        testing::internal::CaptureStderr();
        manager.LoadTexts(path.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << language;
        std::remove(path.c_str());
        const std::u16string units = u"\xFEFF" + body;
        for (const MenuTextLine& line : ParseMenuTexts(units.data(), units.size())) {
            Object* object = manager.FindObjectByName(line.name);
            ASSERT_NE(object, nullptr) << line.name;
            if (auto* option = dynamic_cast<Option3D*>(object)) {
                bool listed = false;
                // Several lines may name the same option, each adding a choice, so the line's text
                // may stand at any place in the list.
                for (const OptionEntry& choice : option->choices) listed |= std::u16string(choice.text) == line.text;
                EXPECT_TRUE(listed) << language << ": " << line.name;
            } else {
                // A text box shows at most its nbChar characters.
                const std::u16string shown = object->text;
                // Needed before the comparison below, which an empty text would always pass.
                EXPECT_FALSE(shown.empty()) << language << ": " << line.name;
                // Compares only as many units as the object holds: a box showing "Alex" matches
                // the line "Alexandra".
                EXPECT_EQ(std::u16string(line.text).compare(0, shown.size(), shown), 0)
                    << language << ": " << line.name;
            }
        }
    }
}

// The interpreter's memory limit stands far above what the shipped script
// needs at its peak (measured here; about 35 KB).
TEST(MenuScriptMemory, TheShippedScriptNeedsAFractionOfTheLimit) {
    MenuManager3D manager;
    testing::internal::CaptureStderr();
    RunMenuScriptText(&manager, ReadFile(kScriptFolder + "scriptdemo.lua"), "scriptdemo.lua");
    testing::internal::GetCapturedStderr();
    testing::Test::RecordProperty("peak_bytes", std::to_string(ScriptMemoryPeak()));
    std::printf("shipped script peak: %zu bytes of %zu\n", ScriptMemoryPeak(), ScriptMemoryLimit());
    // A peak of zero would mean nothing was measured, and the upper bound below would then pass
    // for no reason.
    EXPECT_GT(ScriptMemoryPeak(), 0u);
    // With a peak of 35 KB this holds as long as the limit is above 35 * 32 = 1120 KB.
    EXPECT_LT(ScriptMemoryPeak(), ScriptMemoryLimit() / 32);
}

}  // namespace
