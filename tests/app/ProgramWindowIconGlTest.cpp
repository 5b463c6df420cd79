// The game's window as a desktop sees it, on the private X server: the class
// the desktop entry's StartupWMClass names, and the icon, the run folder's
// 48-pixel picture (the one the icon theme is given), read back from the
// window's hints and compared with the picture as SDL_image decodes it.
#include <SDL/SDL_image.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "GameTestSupport.h"
#include "WindowIconReader.h"

namespace {

// The value of the desktop entry's line "key=value".
std::string DesktopEntryValue(const char* key) {
    std::ifstream entry(KESTRANE_DESKTOP_ENTRY);
    const std::string prefix = std::string(key) + "=";
    for (std::string line; std::getline(entry, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
    return "";
}

class WindowIcon : public ProgramInFolder {};

TEST_F(WindowIcon, TheWindowOfTheEntrysClassShowsTheRunFoldersIcon) {
    const std::string windowClass = DesktopEntryValue("StartupWMClass");
    ASSERT_FALSE(windowClass.empty()) << "no StartupWMClass in " << KESTRANE_DESKTOP_ENTRY;
    const pid_t pid = StartProgram("-windowed", "#!/bin/sh\n", "errors.txt");
    // The icon is given before the video mode, so before the start ends.
    ASSERT_TRUE(WaitForStartOrEnd(pid)) << ReadFile("errors.txt");
    const WindowIconPicture icon = ReadWindowIcon(std::getenv("DISPLAY"), windowClass);
    kill(pid, SIGTERM);
    EXPECT_EQ(Finish(pid), 0) << ReadFile("errors.txt");

    ASSERT_TRUE(icon.failure.empty()) << icon.failure;
    ASSERT_TRUE(icon.window) << "no window of the class " << windowClass;
    EXPECT_EQ(icon.instanceName, windowClass);
    ASSERT_TRUE(icon.icon) << "the window names no icon";
    ASSERT_TRUE(icon.mask) << "the icon has no mask";

    SDL_Surface* picture = IMG_Load("data/gfx/icon/kestrane48.png");
    ASSERT_NE(picture, nullptr) << IMG_GetError();
    ASSERT_EQ(icon.width, picture->w);
    ASSERT_EQ(icon.height, picture->h);
    ASSERT_EQ(icon.pixels.size(), std::size_t(picture->w) * picture->h);
    ASSERT_EQ(icon.shown.size(), icon.pixels.size());
    // Opaque pixels show in the picture's colour, clear ones not at all;
    // the edge between is blended, left aside.
    int opaque = 0, clear = 0, wrong = 0;
    SDL_LockSurface(picture);
    for (int y = 0; y < picture->h; ++y)
        for (int x = 0; x < picture->w; ++x) {
            const auto* row = static_cast<const Uint8*>(picture->pixels) + y * picture->pitch;
            Uint32 value = 0;
            std::memcpy(&value, row + x * picture->format->BytesPerPixel, picture->format->BytesPerPixel);
            Uint8 r, g, b, a;
            SDL_GetRGBA(value, picture->format, &r, &g, &b, &a);
            const std::size_t at = std::size_t(y) * picture->w + x;
            const std::uint32_t shown = icon.pixels[at];
            const auto near = [](int p, int q) { return std::abs(p - q) <= 2; };
            if (a == 255) {
                ++opaque;
                if (!icon.shown[at] || !near(shown >> 16, r) || !near((shown >> 8) & 0xff, g) ||
                    !near(shown & 0xff, b)) {
                    if (++wrong <= 5)
                        ADD_FAILURE() << "at " << x << "," << y << ": shown " << int(icon.shown[at]) << " colour "
                                      << std::hex << shown << ", the picture's " << int(r) << "," << int(g) << ","
                                      << int(b);
                }
            } else if (a == 0) {
                ++clear;
                if (icon.shown[at] && ++wrong <= 5) ADD_FAILURE() << "at " << x << "," << y << ": a clear pixel shows";
            }
        }
    SDL_UnlockSurface(picture);
    SDL_FreeSurface(picture);
    EXPECT_EQ(wrong, 0);
    // The picture has both, or the comparison proves nothing.
    EXPECT_GT(opaque, 0);
    EXPECT_GT(clear, 0);
}

}  // namespace
