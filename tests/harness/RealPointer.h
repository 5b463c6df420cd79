// The X server's own pointer and buttons, for tests that drive the game as a
// player would: the pointer is warped on the root window (X sends the
// motion to whichever window lies under it), and buttons and keys are
// pressed through the XTEST extension. libX11 and libXtst are opened at run
// time, so the suites link nothing more than the game does.
#pragma once

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "CaseDeadline.h"
#include "ShownFrames.h"

class RealPointer {
public:
    RealPointer() {
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (x11 == nullptr) return;
        openDisplay = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
        rootWindow = reinterpret_cast<unsigned long (*)(void*)>(dlsym(x11, "XDefaultRootWindow"));
        warpPointer =
            reinterpret_cast<int (*)(void*, unsigned long, unsigned long, int, int, unsigned, unsigned, int, int)>(
                dlsym(x11, "XWarpPointer"));
        sync = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XSync"));
        keysymToKeycode = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(x11, "XKeysymToKeycode"));
        grabPointer = reinterpret_cast<int (*)(void*, unsigned long, int, unsigned, int, int, unsigned long,
                                               unsigned long, unsigned long)>(dlsym(x11, "XGrabPointer"));
        ungrabPointer = reinterpret_cast<int (*)(void*, unsigned long)>(dlsym(x11, "XUngrabPointer"));
        if (xtst != nullptr) {
            fakeButton =
                reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst, "XTestFakeButtonEvent"));
            fakeKey = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst, "XTestFakeKeyEvent"));
        }
        if (openDisplay != nullptr) display = openDisplay(std::getenv("DISPLAY"));
    }
    ~RealPointer() {
        if (display != nullptr) closeDisplay(display);
        if (xtst != nullptr) dlclose(xtst);
        if (x11 != nullptr) dlclose(x11);
    }
    RealPointer(const RealPointer&) = delete;
    RealPointer& operator=(const RealPointer&) = delete;

    bool Ready() const {
        return display != nullptr && warpPointer != nullptr && fakeButton != nullptr && fakeKey != nullptr &&
               keysymToKeycode != nullptr;
    }

    // Screen coordinates: the game's window lies at the root's origin.
    void MoveTo(int x, int y) {
        warpPointer(display, 0, rootWindow(display), 0, 0, 0, 0, x, y);
        sync(display, 0);
    }
    void Click(unsigned button = 1) {
        fakeButton(display, button, 1, 0);
        fakeButton(display, button, 0, 0);
        sync(display, 0);
    }
    // Warps the pointer to (x, y) until `seen` says that the window under
    // it has it there, up to the case's deadline. The warp is made again
    // every quarter of a second, for a motion that another window on the
    // shared server took: a repeat of the input, not a bound on the wait.
    template <class Seen> bool MoveToUntilSeen(int x, int y, Seen seen) {
        owntemp::CaseClock::time_point warped{};
        return owntemp::WaitUntil(
            [&] {
                if (owntemp::CaseClock::now() - warped >= std::chrono::milliseconds(250)) {
                    MoveTo(x, y);
                    warped = owntemp::CaseClock::now();
                }
                return seen();
            },
            std::chrono::milliseconds(5));
    }
    // One button (1 left, 3 right) or key pressed (down) or let go, with
    // no other event between: a drag, or a modifier held across a click.
    void Button(unsigned button, bool down) {
        fakeButton(display, button, down ? 1 : 0, 0);
        sync(display, 0);
    }
    void Key(unsigned long keysym, bool down) {
        fakeKey(display, keysymToKeycode(display, keysym), down ? 1 : 0, 0);
        sync(display, 0);
    }
    // keysym as X names it: 0xff1b Escape, 0xffc7 F10.
    void Tap(unsigned long keysym) {
        const unsigned code = keysymToKeycode(display, keysym);
        fakeKey(display, code, 1, 0);
        fakeKey(display, code, 0, 0);
        sync(display, 0);
    }

    // Holds the pointer grabbed on the root window, as another program (a
    // full-screen game, a drag under way) would; true when the grab holds.
    bool Grab() {
        if (display == nullptr || grabPointer == nullptr) return false;
        const int kGrabModeAsync = 1;
        const bool held = grabPointer(display, rootWindow(display), 0, 0, kGrabModeAsync, kGrabModeAsync, 0, 0, 0) == 0;
        sync(display, 0);
        return held;
    }
    void Ungrab() {
        if (display == nullptr || ungrabPointer == nullptr) return;
        ungrabPointer(display, 0);
        sync(display, 0);
    }

    static constexpr unsigned long kEscape = 0xff1b;
    static constexpr unsigned long kF10 = 0xffc7;
    static constexpr unsigned long kShiftLeft = 0xffe1;
    static constexpr unsigned long kControlLeft = 0xffe3;

private:
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    void* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(void*) = nullptr;
    unsigned long (*rootWindow)(void*) = nullptr;
    int (*warpPointer)(void*, unsigned long, unsigned long, int, int, unsigned, unsigned, int, int) = nullptr;
    int (*sync)(void*, int) = nullptr;
    unsigned char (*keysymToKeycode)(void*, unsigned long) = nullptr;
    int (*fakeButton)(void*, unsigned, int, unsigned long) = nullptr;
    int (*fakeKey)(void*, unsigned, int, unsigned long) = nullptr;
    int (*grabPointer)(void*, unsigned long, int, unsigned, int, int, unsigned long, unsigned long,
                       unsigned long) = nullptr;
    int (*ungrabPointer)(void*, unsigned long) = nullptr;
};

// A click with the X server's pointer on the point (x, y) of a menu page in
// the script's units, the game full screen on the server's only mode,
// 1280 x 1024: the script's camera at z 520 with a 60-degree field of view
// and an aspect of 1. The page comes to rest first (two frames shown one
// after the other the same, each made to come by a key that changes
// nothing, as the menus draw only for an event), the pointer comes from
// beside the point so that its hover sees a move, and the hover comes to
// rest before the click. False when `alive` stops holding (the game ended)
// or the case's deadline came first.
// A windowed game's page lies in its window instead: `window` names where
// (a window of the server's own placing, at the top left, its size).
struct MenuWindow {
    int left = 0, top = 0, width = 1280, height = 1024;
};
template <class Alive>
bool ClickOnMenuPage(RealPointer& pointer, ShownFrames& screen, Alive alive, float x, float y,
                     MenuWindow window = MenuWindow()) {
    const float focal = 1.0f / std::tan(30.0f * 3.1415927f / 180.0f);
    const int px = window.left + static_cast<int>(window.width / 2.0f * (1.0f + x * focal / 520.0f));
    const int py = window.top + static_cast<int>(window.height / 2.0f * (1.0f - y * focal / 520.0f));
    const auto noChange = [&pointer] { pointer.Tap(RealPointer::kShiftLeft); };
    if (!screen.Ready() || !screen.WaitUntilStill(alive, noChange)) return false;
    pointer.MoveTo(px - 40, py - 40);
    if (!screen.WaitForFrames(2, alive, noChange)) return false;
    pointer.MoveTo(px, py);
    if (!screen.WaitUntilStill(alive, noChange)) return false;
    pointer.Click();
    return true;
}
