// The menus' hover when they are entered: at start-up and when Escape opens
// the in-game menu, the pointer position handed to the menus is hit-tested
// with every widget in place and through the menus' own camera, so the
// frame shows as hovered the button under the pointer and no other. At
// start-up every button showed as hovered (the widgets were not placed yet
// and the device held the splash's view); after Escape the ray went through
// the round's view.
#include <cmath>

#include "CaseDeadline.h"
#include "RealPointer.h"
#include "SizedGame.h"
#include "RoundRules.h"
#include "StateLoop.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

// The script's camera: z 520, a 60-degree field of view, aspect 1.
void ToScreen(float x, float y, int* sx, int* sy) {
    const float focal = 1.0f / std::tan(30.0f * 3.1415927f / 180.0f);
    *sx = static_cast<int>(kWidth / 2.0f * (1.0f + x * focal / 520.0f));
    *sy = static_cast<int>(kHeight / 2.0f * (1.0f - y * focal / 520.0f));
}

struct PointerCase {
    const char* name;
    float x, y;  // in the script's units, on the page's plane
};

// A failing case names the pointer's place, not its bytes.
void PrintTo(const PointerCase& c, std::ostream* out) { *out << c.name << " at (" << c.x << ", " << c.y << ")"; }

class MenuHover : public GameToStart, public testing::WithParamInterface<PointerCase> {
protected:
    static bool Pass() { return PassOfTheLoop(); }
    static bool Shown(const char* root) {
        const Object* object = game.menu->FindObjectByName(root);
        return object != nullptr && (object->flags & ObjectFlag::VISIBLE) != 0;
    }
    // Passes until one draws nothing, up to the case's deadline: the menus'
    // animations have run out and the frame is the one they keep showing.
    static void Settle() {
        ASSERT_TRUE(owntemp::WaitUntil([] { return !Pass(); }, std::chrono::milliseconds(0)))
            << "the menus never settled";
    }
    // SDL's own warp of the pointer to (x, y), once SDL has it there (up to
    // the case's deadline); the game takes the motion at its next pass.
    static void WarpUntilSeen(int x, int y) {
        ASSERT_TRUE(owntemp::WaitUntil(
            [&] {
                SDL_WarpMouse(static_cast<Uint16>(x), static_cast<Uint16>(y));
                SDL_PumpEvents();
                int mx = -1, my = -1;
                SDL_GetMouseState(&mx, &my);
                return mx == x && my == y;
            },
            std::chrono::milliseconds(5)))
            << "SDL never had the pointer at " << x << ", " << y;
    }
    static Picture Frame(const std::string& name) {
        game.engine.SaveScreenshot(name.c_str());
        Picture picture;
        EXPECT_TRUE(picture.Load(name + "0000.png")) << name;
        return picture;
    }
    static int Differing(const Picture& a, const Picture& b) {
        int count = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const std::uint8_t* p = a.At(x, y);
                const std::uint8_t* q = b.At(x, y);
                count += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 48;
            }
        return count;
    }

    // The frame of the menus as they were entered, against the frame after
    // the pointer left and came back (its hover then certainly true).
    void ExpectFrameAsAfterARealMove(int sx, int sy, const std::string& tag) {
        ASSERT_NO_FATAL_FAILURE(Settle());
        const Picture entered = Frame(tag + "_entered");
        ASSERT_NO_FATAL_FAILURE(WarpUntilSeen(5, 5));
        ASSERT_NO_FATAL_FAILURE(Settle());
        ASSERT_NO_FATAL_FAILURE(WarpUntilSeen(sx, sy));
        ASSERT_NO_FATAL_FAILURE(Settle());
        const Picture moved = Frame(tag + "_moved");
        ASSERT_EQ(entered.width, moved.width);
        EXPECT_LT(Differing(entered, moved), kWidth * kHeight / 500) << tag;
    }
};

TEST_P(MenuHover, AtStartUpTheFrameShowsTheHoverUnderThePointer) {
    // The X server's pointer is parked first; the game's window opens at the
    // screen's origin beneath it.
    int sx = 0, sy = 0;
    ToScreen(GetParam().x, GetParam().y, &sx, &sy);
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    pointer.MoveTo(sx, sy);
    ASSERT_EQ(InitGame(1), 1);
    // The position the start-up handed the menus.
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    ExpectFrameAsAfterARealMove(x, y, std::string("hover_start_") + GetParam().name);
}

TEST_P(MenuHover, AfterEscapeTheFrameShowsTheHoverUnderThePointer) {
    ASSERT_EQ(InitGame(1), 1);
    ASSERT_NO_FATAL_FAILURE(EnterRoundInPlay());
    // The in-game menu's middle button (save) lies at the screen's centre,
    // 30 units below the main page's options button: the case's point moves
    // down with it.
    int sx = 0, sy = 0;
    ToScreen(GetParam().x, GetParam().y - 30.0f, &sx, &sy);
    ASSERT_NO_FATAL_FAILURE(WarpUntilSeen(sx, sy));
    // The computers play their turns in the round's own time.
    ASSERT_TRUE(owntemp::WaitUntil(
        [] {
            if (game.round.state != GameState::Game || game.round.HumanTurn()) return true;
            StateTable[static_cast<int>(game.round.state)].update();
            return false;
        },
        std::chrono::milliseconds(0)));
    ASSERT_TRUE(game.round.HumanTurn());
    Pass();
    PushKey(SDL_KEYDOWN, SDLK_ESCAPE);
    PushKey(SDL_KEYUP, SDLK_ESCAPE);
    for (int i = 0; i < 10 && game.round.state != GameState::Menu; ++i) Pass();
    ASSERT_EQ(game.round.state, GameState::Menu);
    ExpectFrameAsAfterARealMove(sx, sy, std::string("hover_escape_") + GetParam().name);
}

TEST_P(MenuHover, APageShownUnderAStillPointerShowsTheHoverUnderIt) {
    ASSERT_EQ(InitGame(1), 1);
    ASSERT_NO_FATAL_FAILURE(Settle());
    // The options page slides up as it is shown: a widget passes under the
    // pointer and must not stay hovered once it has moved on. The case's
    // point, moved right onto the options' selectors and down half a row,
    // lies between the music and shadow selectors, where the music selector
    // passes at the start of the slide.
    int sx = 0, sy = 0;
    ToScreen(GetParam().x + 90.0f, GetParam().y, &sx, &sy);
    int bx = 0, by = 0;
    ToScreen(0.0f, 30.0f, &bx, &by);
    // The options button is clicked and the pointer leaves it at once.
    PushMotion(bx, by);
    PushButton(SDL_MOUSEBUTTONDOWN, bx, by);
    PushButton(SDL_MOUSEBUTTONUP, bx, by);
    SDL_WarpMouse(static_cast<Uint16>(sx), static_cast<Uint16>(sy));
    for (int i = 0; i < 10 && !Shown("MENUOPTION"); ++i) Pass();
    ASSERT_TRUE(Shown("MENUOPTION"));
    // The slide and the selector's shrink run out.
    ASSERT_NO_FATAL_FAILURE(Settle());
    ExpectFrameAsAfterARealMove(sx, sy, std::string("hover_page_") + GetParam().name);
}

// Over the options button (the in-game menu's save button after Escape),
// and over the bare backdrop beside the buttons.
const PointerCase kPointers[] = {
    {"OverAButton", 0.0f, 30.0f},
    {"OverNothing", 200.0f, 30.0f},
};

INSTANTIATE_TEST_SUITE_P(Pointers, MenuHover, testing::ValuesIn(kPointers),
                         [](const testing::TestParamInfo<PointerCase>& info) { return std::string(info.param.name); });

}  // namespace
