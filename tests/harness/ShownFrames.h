// The frames a program shows on the X server, seen from outside, as the
// events a case waits for: a mark painted over the top-left corner of the
// screen, which the program's next frame covers (the proof that a frame was
// shown after the mark), and the screen read back (the proof that two frames
// shown one after the other are the same: nothing on it moves). Xlib is
// opened at run time, as RealPointer opens it, and its records are left
// opaque (its header's names would meet the game's).
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "CaseDeadline.h"

class ShownFrames {
public:
    // The server of DISPLAY, or the one named.
    explicit ShownFrames(const char* displayName = std::getenv("DISPLAY")) {
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        if (x11 == nullptr || displayName == nullptr) return;
        const auto openDisplay = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
        const auto rootWindow = reinterpret_cast<unsigned long (*)(void*)>(dlsym(x11, "XDefaultRootWindow"));
        const auto createGc =
            reinterpret_cast<void* (*)(void*, unsigned long, unsigned long, void*)>(dlsym(x11, "XCreateGC"));
        const auto setForeground = reinterpret_cast<int (*)(void*, void*, unsigned long)>(dlsym(x11, "XSetForeground"));
        const auto setSubwindowMode = reinterpret_cast<int (*)(void*, void*, int)>(dlsym(x11, "XSetSubwindowMode"));
        const auto displayWidth = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XDisplayWidth"));
        const auto displayHeight = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XDisplayHeight"));
        closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
        freeGc = reinterpret_cast<int (*)(void*, void*)>(dlsym(x11, "XFreeGC"));
        fillRectangle = reinterpret_cast<int (*)(void*, unsigned long, void*, int, int, unsigned, unsigned)>(
            dlsym(x11, "XFillRectangle"));
        getImage = reinterpret_cast<void* (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int)>(
            dlsym(x11, "XGetImage"));
        getPixel = reinterpret_cast<unsigned long (*)(void*, int, int)>(dlsym(x11, "XGetPixel"));
        destroyImage = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XDestroyImage"));
        sync = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XSync"));
        if (!openDisplay || !rootWindow || !createGc || !setForeground || !setSubwindowMode || !displayWidth ||
            !displayHeight || !closeDisplay || !freeGc || !fillRectangle || !getImage || !getPixel || !destroyImage ||
            !sync)
            return;
        display = openDisplay(displayName);
        if (display == nullptr) return;
        root = rootWindow(display);
        width = displayWidth(display, 0);
        height = displayHeight(display, 0);
        gc = createGc(display, root, 0, nullptr);
        if (gc == nullptr) return;
        setForeground(display, gc, kMark);
        setSubwindowMode(display, gc, kIncludeInferiors);  // over the program's window
    }
    ~ShownFrames() { Close(); }
    ShownFrames(const ShownFrames&) = delete;
    ShownFrames& operator=(const ShownFrames&) = delete;

    bool Ready() const { return gc != nullptr; }

    void PaintMark() {
        fillRectangle(display, root, gc, 0, 0, kMarkSize, kMarkSize);
        sync(display, 0);
    }
    // Whether the mark is still on the screen: kShown, kCovered once a frame
    // has covered it, kUnread when the screen could not be read (no proof of
    // a frame: a failure of the wait).
    enum Mark { kShown, kCovered, kUnread };
    Mark MarkShown() {
        void* image = getImage(display, root, 0, 0, 1, 1, kAllPlanes, kZPixmap);
        if (image == nullptr) return kUnread;
        const bool shown = (getPixel(image, 0, 0) & 0xffffff) == kMark;
        destroyImage(image);
        return shown ? kShown : kCovered;
    }

    // Waits until `frames` frames have been shown after the call, each one
    // proven by a mark that it covered, while `alive` holds, up to the case's
    // deadline; false when the screen cannot be read. `nudge` is called after each mark is painted: an event that
    // makes the program draw its next frame where it draws only for events
    // (an idle menu). The first frame to cover a mark may be one whose pass
    // began before the call; the second began after the first was shown.
    template <class Alive, class Nudge> bool WaitForFrames(int frames, Alive alive, Nudge nudge) {
        for (int frame = 0; frame < frames; ++frame) {
            PaintMark();
            nudge();
            Mark mark = kShown;
            if (!owntemp::WaitUntil(
                    [&] {
                        mark = MarkShown();
                        return mark != kShown || !alive();
                    },
                    std::chrono::milliseconds(5)))
                return false;
            if (mark == kUnread || !alive()) return false;
        }
        return true;
    }

    // Waits until two frames shown one after the other (each one proven as
    // WaitForFrames proves it) are the same, pixel for pixel outside the
    // mark's corner: what was animating has come to rest. False when `alive`
    // stops holding or at the case's deadline.
    template <class Alive, class Nudge> bool WaitUntilStill(Alive alive, Nudge nudge) {
        std::uint64_t last = 0;
        bool haveLast = false;
        for (;;) {
            if (!WaitForFrames(2, alive, nudge)) return false;
            std::uint64_t digest = 0;
            if (!ScreenDigest(&digest)) return false;
            if (haveLast && digest == last) return true;
            last = digest;
            haveLast = true;
        }
    }

    // Waits until `changes` frames shown one after the other each differ
    // from the one before (outside the mark's corner): something on the
    // screen moves by itself, as a camera that orbits does. False when
    // `alive` stops holding or at the case's deadline.
    template <class Alive, class Nudge> bool WaitUntilMoving(int changes, Alive alive, Nudge nudge) {
        std::uint64_t last = 0;
        int changed = -1;  // the first frame has none before it
        while (changed < changes) {
            if (!WaitForFrames(1, alive, nudge)) return false;
            std::uint64_t digest = 0;
            if (!ScreenDigest(&digest)) return false;
            changed = changed >= 0 && digest == last ? 0 : changed + 1;
            last = digest;
        }
        return true;
    }

    // The whole screen read back, a pixel (0xRRGGBB) for each, row after row,
    // the mark's corner included.
    bool ReadScreen(std::vector<std::uint32_t>* pixels) {
        void* image = getImage(display, root, 0, 0, unsigned(width), unsigned(height), kAllPlanes, kZPixmap);
        if (image == nullptr) return false;
        pixels->resize(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                (*pixels)[static_cast<std::size_t>(y) * width + x] = getPixel(image, x, y) & 0xffffff;
        destroyImage(image);
        return true;
    }
    int Width() const { return width; }
    int Height() const { return height; }

    // Before the server goes: Xlib would end the case with it.
    void Close() {
        if (display != nullptr) {
            if (gc != nullptr) freeGc(display, gc);
            closeDisplay(display);
        }
        display = nullptr;
        gc = nullptr;
        if (x11 != nullptr) dlclose(x11);
        x11 = nullptr;
    }

private:
    // FNV-1a over the whole screen's pixels but the mark's corner.
    bool ScreenDigest(std::uint64_t* digest) {
        void* image = getImage(display, root, 0, 0, unsigned(width), unsigned(height), kAllPlanes, kZPixmap);
        if (image == nullptr) return false;
        std::uint64_t hash = 14695981039346656037ull;
        for (int y = 0; y < height; ++y)
            for (int x = y < kMarkSize ? kMarkSize : 0; x < width; ++x) {
                hash ^= getPixel(image, x, y) & 0xffffff;
                hash *= 1099511628211ull;
            }
        destroyImage(image);
        *digest = hash;
        return true;
    }

    static constexpr unsigned long kMark = 0xff00ff;  // a colour the game does not show in its corner
    static constexpr int kMarkSize = 4;
    static constexpr int kIncludeInferiors = 1;
    static constexpr unsigned long kAllPlanes = ~0ul;
    static constexpr int kZPixmap = 2;
    void* x11 = nullptr;
    void* display = nullptr;
    unsigned long root = 0;
    int width = 0;
    int height = 0;
    void* gc = nullptr;
    int (*closeDisplay)(void*) = nullptr;
    int (*freeGc)(void*, void*) = nullptr;
    int (*fillRectangle)(void*, unsigned long, void*, int, int, unsigned, unsigned) = nullptr;
    void* (*getImage)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    unsigned long (*getPixel)(void*, int, int) = nullptr;
    int (*destroyImage)(void*) = nullptr;
    int (*sync)(void*, int) = nullptr;
};
