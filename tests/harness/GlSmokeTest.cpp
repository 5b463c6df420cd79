// Proves the window-test harness: SDL 1.2 opens an OpenGL window on the
// test's own X server (tests/harness/own-x-server), and what is drawn can be
// read back.
#include <SDL/SDL.h>
#include <SDL/SDL_opengl.h>

#include <gtest/gtest.h>

TEST(GlSmoke, ClearedWindowReadsBackTheClearColour) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Surface* screen = SDL_SetVideoMode(64, 48, 0, SDL_OPENGL);
    ASSERT_NE(screen, nullptr) << SDL_GetError();

    glClearColor(0.2f, 0.4f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    SDL_Quit();

    EXPECT_NEAR(pixel[0], 51, 1);
    EXPECT_NEAR(pixel[1], 102, 1);
    EXPECT_NEAR(pixel[2], 204, 1);
}
