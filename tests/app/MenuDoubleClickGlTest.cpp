// A double-click with the X server's own pointer on a button whose press
// shows another page, where that page has a button at the same place: the
// Play page's Back sits where the main page's Quit is. The second click of
// the pair belongs to the gesture begun on Back; it must not quit the game.
// Clicked again later, on purpose, Quit still quits.
#include <chrono>
#include <cmath>
#include <thread>

#include "CaseDeadline.h"
#include "RealPointer.h"
#include "SizedGame.h"
#include "StateLoop.h"

namespace {

class MenuDoubleClick : public GameAtScreenSize {
protected:
    static bool Shown(const char* root) {
        const Object* object = game.menu->FindObjectByName(root);
        return object != nullptr && (object->flags & ObjectFlag::VISIBLE) != 0;
    }
    // A button of the script at (0, y) seen by its camera (z 520, a
    // 60-degree field of view, as many units across as up and down).
    static void ButtonCentre(float y, int* sx, int* sy) {
        const float focal = 1.0f / std::tan(30.0f * 3.1415927f / 180.0f);
        *sx = game.settings.width / 2;
        *sy = static_cast<int>(game.settings.height / 2.0f * (1.0f - y * focal / 520.0f));
    }
    // Once SDL's queue holds the click's release (up to the case's
    // deadline), passes until the game has taken it.
    static bool PassUntilTheReleaseIsTaken() {
        const auto releaseQueued = [] {
            SDL_PumpEvents();
            SDL_Event event;
            return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_EVENTMASK(SDL_MOUSEBUTTONUP)) == 1;
        };
        return owntemp::WaitUntil(releaseQueued, std::chrono::milliseconds(2)) &&
               PassUntil([&] { return !releaseQueued(); });
    }
};

TEST_P(MenuDoubleClick, ADoubleClickOnBackLeavesTheGameOnTheMainPage) {
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    for (int i = 0; i < 30; ++i) Pass();
    int px = 0, py = 0, bx = 0, by = 0;
    ButtonCentre(90.0f, &px, &py);    // Play
    ButtonCentre(-150.0f, &bx, &by);  // Back on the Play page, Quit on the main page
    pointer.MoveTo(px, py);
    ASSERT_TRUE(PassUntil([] { return game.menu->pointerKnown; }));
    pointer.Click();
    ASSERT_TRUE(PassUntil([] { return Shown("MENUPLAY"); }));
    for (int i = 0; i < 20; ++i) Pass();

    pointer.MoveTo(bx, by);
    ASSERT_TRUE(PassUntil([&] { return game.menu->pointerY == by; }));
    // The first click shows the main page; the second comes a few frames
    // later, as a player's double-click does.
    pointer.Click();
    ASSERT_TRUE(PassUntil([] { return Shown("MENUMAIN"); }));
    Pass();
    pointer.Click();
    ASSERT_TRUE(PassUntilTheReleaseIsTaken()) << "the second click never came";
    const float secondClickAt = game.menu->clock;
    // A window from the pass that took the second click: the quit that
    // Quit's press posts is heard a pass later; five passes prove that none
    // comes.
    for (int i = 0; i < 5; ++i) Pass();
    EXPECT_EQ(game.quit, 0);
    EXPECT_TRUE(Shown("MENUMAIN"));
    EXPECT_FALSE(Shown("MENUPLAY"));

    // A click made on its own, once the menus' clock has left the
    // double-click's time behind, is the player's choice.
    ASSERT_TRUE(PassUntil([&] { return game.menu->clock - secondClickAt > kDoubleClickSeconds; }));
    pointer.Click();
    EXPECT_TRUE(PassUntil([] { return game.quit != 0; }));
}

INSTANTIATE_TEST_SUITE_P(Sizes, MenuDoubleClick, testing::ValuesIn(kTwoScreenSizes), SizeName);

}  // namespace
