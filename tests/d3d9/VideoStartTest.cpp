// The window's start-up when SDL cannot give an OpenGL window, on SDL's
// dummy driver (no display needed): the sanitised build checks that no
// attempt reads memory an earlier failed one had SDL free.
#include <D3D9Video.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(VideoStart, FailedOpenGlModeSetsReadNoFreedMemoryAndSayWhyOnce) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    testing::internal::CaptureStderr();
    // The game tries the 32-bit mode, then the 16-bit one; full screen the same.
    EXPECT_EQ(D3D9SetVideoMode(800, 600, 24, 0), nullptr);
    EXPECT_EQ(D3D9SetVideoMode(800, 600, 16, 0), nullptr);
    EXPECT_EQ(D3D9SetVideoMode(800, 600, 16, SDL_FULLSCREEN), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot open an OpenGL window through SDL's \"dummy\" video driver: OpenGL not available "
              "(the game needs an X display with OpenGL, GLX)\n");
    EXPECT_FALSE(D3D9FullscreenSizes().empty());
    SDL_Quit();
}

// The X11 driver is chosen only where the user chose none.
TEST(VideoStart, TheVideoDriverSetByTheUserIsKept) {
    unsetenv("SDL_VIDEODRIVER");
    D3D9ChooseVideoDriver();
    EXPECT_STREQ(std::getenv("SDL_VIDEODRIVER"), "x11");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    D3D9ChooseVideoDriver();
    EXPECT_STREQ(std::getenv("SDL_VIDEODRIVER"), "dummy");
}

}  // namespace
