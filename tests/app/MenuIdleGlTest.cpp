// The menus while nobody touches them: once the page has settled, the frame
// on screen stays there and the loop draws nothing more (the main menu drew
// the same frame at every refresh, at the cost of the renderer's cores),
// and whatever changes the picture draws it again at once: a move of the X
// server's pointer, a hover, a key, an expose, an animation, the credits'
// scroll. The loop's idle wait keeps the frame step that of a frame.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "SizedGame.h"
#include "RealPointer.h"
#include "FrameTimerTesting.h"
#include "StateLoop.h"

namespace {

class MenuIdle : public GameAtScreenSize {
protected:
    std::string Tag(const char* what) const {
        return std::string(what) + "_" + std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height);
    }
    // Passes of the loop until one draws nothing, up to the case's
    // deadline; false when the menu never settles.
    static bool Settle() {
        return owntemp::WaitUntil([] { return RunStatePass() == 0; }, std::chrono::milliseconds(0));
    }
    // Passes until one draws, up to the case's deadline (the X server's
    // events reach the game's queue when they will).
    static bool PassUntilDrawn() {
        return owntemp::WaitUntil([] { return RunStatePass() != 0; }, std::chrono::milliseconds(0));
    }
    static int DrawnOf(int passes) {
        int drawn = 0;
        for (int i = 0; i < passes; ++i) drawn += RunStatePass();
        return drawn;
    }
    static Picture Frame(const std::string& name) {
        game.engine.SaveScreenshot(name.c_str());
        Picture picture;
        EXPECT_TRUE(picture.Load(name + "0000.png")) << name;
        return picture;
    }
    // Pixels of the rectangle that differ clearly between the two frames.
    static int Differing(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = a.At(x, y);
                const std::uint8_t* q = b.At(x, y);
                count += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 48;
            }
        return count;
    }
    // A button of the script at (0, y) seen by its camera (z 520, a
    // 60-degree field of view, as many units across as up and down).
    static void ButtonCentre(float y, int* sx, int* sy) {
        const float focal = 1.0f / std::tan(30.0f * 3.1415927f / 180.0f);
        *sx = game.settings.width / 2;
        *sy = static_cast<int>(game.settings.height / 2.0f * (1.0f - y * focal / 520.0f));
    }
};

TEST_P(MenuIdle, AnUntouchedMenuDrawsNoFurtherFrame) {
    ASSERT_TRUE(Settle()) << "the main menu never stopped drawing";
    EXPECT_EQ(DrawnOf(30), 0);
}

TEST_P(MenuIdle, APointerMoveShowsInTheNextFrame) {
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    // Over the bare backdrop, clear of the buttons and the title.
    const int x = 40;
    const int y = game.settings.height - 80;
    pointer.MoveTo(x + 200, y);
    ASSERT_TRUE(PassUntilDrawn());
    ASSERT_TRUE(Settle());
    const Picture before = Frame(Tag("pointer_before"));
    pointer.MoveTo(x, y);
    ASSERT_TRUE(PassUntilDrawn()) << "the pointer's move drew no frame";
    int shownX = 0, shownY = 0;
    SDL_GetMouseState(&shownX, &shownY);
    EXPECT_EQ(shownX, x);
    EXPECT_EQ(shownY, y);
    const Picture after = Frame(Tag("pointer_after"));
    // The sprite left its old place and is drawn at the new one; nothing
    // else of the frame changed.
    EXPECT_GT(Differing(before, after, x, y, x + 12, y + 12), 40);
    EXPECT_GT(Differing(before, after, x + 200, y, x + 212, y + 12), 40);
    EXPECT_EQ(Differing(before, after, 0, 0, game.settings.width, y - 20), 0);
}

TEST_P(MenuIdle, AHoverPlaysToItsEndAndTheMenuIdlesAgain) {
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    pointer.MoveTo(5, 5);
    ASSERT_TRUE(PassUntilDrawn());
    ASSERT_TRUE(Settle());
    const Picture before = Frame(Tag("hover_before"));
    // The options button, 30 units above the centre: it grows while hovered.
    int bx = 0, by = 0;
    ButtonCentre(30.0f, &bx, &by);
    pointer.MoveTo(bx, by);
    ASSERT_TRUE(PassUntilDrawn());
    // The grow lasts a few frames; each of them is drawn.
    EXPECT_EQ(DrawnOf(3), 3);
    ASSERT_TRUE(Settle()) << "the menu kept drawing after the hover";
    const Picture hovered = Frame(Tag("hover_after"));
    const int w = game.settings.width;
    EXPECT_GT(Differing(before, hovered, w / 4, by - 40, 3 * w / 4, by + 40), 200);
    EXPECT_EQ(DrawnOf(10), 0);
}

// Events that change nothing in the menus' own state still draw the frame
// again: an expose asks for the window's content, a focus change may have
// lost it, a key may have been typed into a field.
TEST_P(MenuIdle, EveryEventDrawsTheFrameAgain) {
    const Uint8 kinds[] = {SDL_VIDEOEXPOSE, SDL_ACTIVEEVENT, SDL_KEYDOWN, SDL_KEYUP};
    for (Uint8 kind : kinds) {
        ASSERT_TRUE(Settle());
        SDL_Event event{};
        event.type = kind;
        if (kind == SDL_KEYDOWN || kind == SDL_KEYUP) {
            event.key.type = kind;
            event.key.keysym.sym = SDLK_a;
        }
        ASSERT_EQ(SDL_PushEvent(&event), 0);
        EXPECT_EQ(RunStatePass(), 1) << "event type " << int(kind);
    }
}

TEST_P(MenuIdle, APageSlideAndTheCreditsDrawEveryFrame) {
    ASSERT_TRUE(Settle());
    // The options page slides in: every pass of the slide draws.
    Object* options = game.menu->FindObjectByName("BUTTON_OPTION");
    ASSERT_NE(options, nullptr);
    game.menu->PostEvent(options->id, EVENT_STATE_PRESS, 0);
    EXPECT_EQ(DrawnOf(8), 8);
    ASSERT_TRUE(Settle());
    // The credits scroll by themselves: they never idle.
    game.menu->storedEvents.emplace_back("BUTTON_ABOUT", EVENT_STATE_PRESSED, 0);
    EXPECT_EQ(DrawnOf(40), 40);
}

// An idle pass waits at most about a refresh: the frame step the timer
// measures stays that of a frame, and the first frame drawn after a long
// idle spell moves nothing by a jump.
TEST_P(MenuIdle, IdleWaitsKeepTheFrameStep) {
    SetFrameClock(nullptr);
    FrameTimer::Init();
    ASSERT_TRUE(Settle());
    // A window from the menus' settling: proves that idle passes neither
    // spin nor wait for good. It is a measure of what the loop does in a
    // span of the clock, which a loaded host can only make fewer passes of.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    int passes = 0;
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    while (std::chrono::steady_clock::now() < end) {
        RunStatePass();
        ++passes;
    }
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    const long sleeps = after.ru_nvcsw - before.ru_nvcsw;
    std::printf("%d passes, %ld sleeps, a step of %.2f\n", passes, sleeps, double(FrameTimer::step));
    // Spinning would run thousands of passes and drive the step towards 0;
    // waiting for the next event alone would not come back at all.
    EXPECT_LT(passes, 200);
    EXPECT_GT(FrameTimer::step, 0.3f);
    // A pass that waits a refresh of 60 Hz in slices of 2 ms sleeps about
    // eight times; a loaded host makes each sleep longer, not more of them,
    // where a longer wait sleeps more in every pass.
    EXPECT_LE(sleeps, 10L * passes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MenuIdle, testing::ValuesIn(kTwoScreenSizes), SizeName);

}  // namespace
