// The game program with crafted texts and font sizes in its run folder: a
// script font of thousands of points took over 700 MB and drew nothing, a
// credits file of combining marks broke the heap when its page opened, and a
// texts file setting one caption 900 times took 600 MB and lost the caption.
// Each must run and end through its shut-down, near its normal peak, with
// the lines it says said once.
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include <SDL/SDL_ttf.h>

#include "GameTestSupport.h"
#include "RealPointer.h"
#include "Utf16Files.h"

namespace {

constexpr long kPeakKilobytes = 600 * 1024;  // the game's normal peak is some 150 MB

// The script with its first font asked at `size` points.
void AskFirstFontAt(int size) {
    const char* path = "data/scriptdemo.lub";
    std::string script = ReadFile(path);
    const std::string first = "loadFont(FONT, 22,";
    const std::string::size_type at = script.find(first);
    ASSERT_NE(at, std::string::npos);
    script.replace(at, first.size(), "loadFont(FONT, " + std::to_string(size) + ",");
    WriteText(path, script);
}

// Every printable character the shipped font maps (no controls, no
// surrogates, no private use), 60 to a credits line.
void CreditsOfEveryMappedCharacter() {
    ASSERT_EQ(TTF_WasInit() ? 0 : TTF_Init(), 0);
    TTF_Font* font = TTF_OpenFont("data/gfx/font/vagron.ttf", 16);
    ASSERT_NE(font, nullptr);
    std::u16string text, line;
    for (char32_t c = 0x20; c <= 0xFFFD; ++c) {
        if ((c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xF900)) continue;
        if (!TTF_GlyphIsProvided(font, static_cast<Uint16>(c))) continue;
        line += static_cast<char16_t>(c);
        if (line.size() == 60) {
            text += line + u"\r\n";
            line.clear();
        }
    }
    text += line + u"\r\n";
    TTF_CloseFont(font);
    TTF_Quit();
    // The marks of the line that broke the heap must be among them.
    ASSERT_NE(text.find(u'\u0325'), std::u16string::npos);
    WriteText("data/credit_en.txt", Utf16File(u"*Credits\r\n" + text));
}

// The shipped texts with the play button's caption set again 900 times,
// each of the 900 a page's worth of letters, then as shipped.
void PlayCaptionSetAgain() {
    const char* path = "data/textmenu_en.txt";
    std::string bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 100u);
    for (int i = 0; i < 900; ++i)
        bytes += Utf16Bytes(u"BUTTON_PLAY=\"Play " + std::u16string(60, char16_t(u'a' + i % 26)) + u"\"\r\n");
    bytes += Utf16Bytes(u"BUTTON_PLAY=\"Play\"\r\n");
    WriteText(path, bytes);
}

// The round's "You start" line made 1,023 units long: no page holds it.
void LongStartLine() {
    const char* path = "data/text_en.txt";
    std::string bytes = ReadFile(path);
    const std::string shipped = Utf16Bytes(u"\r\nYou start\r\n");
    const std::string::size_type at = bytes.find(shipped);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, shipped.size(), Utf16Bytes(u"\r\n" + std::u16string(1023, u'W') + u"\r\n"));
    WriteText(path, bytes);
}

struct CraftedRun {
    const char* name;
    void (*craft)();
    bool opensCredits;
    const char* saidOnce;  // a line the error stream holds once, or null
    long peakKilobytes;
};

void PrintTo(const CraftedRun& c, std::ostream* out) { *out << c.name; }

class ProgramFonts : public ProgramInFolder, public testing::WithParamInterface<CraftedRun> {};

TEST_P(ProgramFonts, RunsAndEndsThroughItsShutDownNearItsNormalPeak) {
    const CraftedRun& c = GetParam();
    c.craft();
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    ShownFrames screen;
    ASSERT_TRUE(screen.Ready());
    // Full screen on the server's only mode, 1280 x 1024.
    const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n", "errors.txt");
    ASSERT_TRUE(WaitForStartOrEnd(pid)) << ReadFile("errors.txt");
    // The menus, and the credits where the case opens them, drawn: frames
    // shown after the start, and after the click on the credits page.
    if (c.opensCredits) {
        ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, -90.0f)) << "About: " << ReadFile("errors.txt");
        // The credits scroll on by themselves: they draw frame after frame.
        EXPECT_TRUE(ShowsFrames(screen, pid, 3)) << ReadFile("errors.txt");
    } else {
        EXPECT_TRUE(WaitUntilMenusStill(pointer, screen, pid)) << ReadFile("errors.txt");
    }
    EXPECT_TRUE(Running(pid)) << ReadFile("errors.txt");
    kill(pid, SIGTERM);
    long peak = 0;
    EXPECT_EQ(Finish(pid, 0, &peak), 0) << "a signal ended it, or it did not end";
    std::printf("%s: peak %ld kB\n", c.name, peak);
    EXPECT_LT(peak, c.peakKilobytes);
    const std::vector<std::string> log = ReadLines("game.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "- Free Game : end");
    const std::string errors = ReadFile("errors.txt");
    if (c.saidOnce) {
        EXPECT_NE(errors.find(c.saidOnce), std::string::npos) << errors;
        EXPECT_EQ(errors.find(c.saidOnce), errors.rfind(c.saidOnce)) << errors;
    }
    EXPECT_EQ(errors.find("past the texture memory budget"), std::string::npos) << errors;
}

const CraftedRun kCraftedRuns[] = {
    {"Font8000", [] { AskFirstFontAt(8000); }, false, "font size 8000 draws lines past", kPeakKilobytes},
    {"Font12000", [] { AskFirstFontAt(12000); }, false, "font size 12000 draws lines past", kPeakKilobytes},
    {"CombiningCredits", CreditsOfEveryMappedCharacter, true, nullptr, kPeakKilobytes},
    {"LongStartLine", LongStartLine, false, "\"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW...\" at size", kPeakKilobytes},
    // The shipped run peaks at some 143 MB.
    {"PlaySetAgain", PlayCaptionSetAgain, false, nullptr, 200 * 1024},
};

INSTANTIATE_TEST_SUITE_P(Crafted, ProgramFonts, testing::ValuesIn(kCraftedRuns),
                         [](const testing::TestParamInfo<CraftedRun>& info) { return info.param.name; });

}  // namespace
