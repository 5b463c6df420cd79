// The intro drawn for real: frames read back from the engine's screenshots.
#include "GameTestSupport.h"
#include "Game.h"
#include "IntroLogo.h"
#include "TextureContainer.h"

namespace {

class IntroFrames : public GameFolder {
protected:
    void SetUp() override {
        EnterFolder(true);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(game.engine.InitVideoWindowed(800, 600, 3));
        SetFrameClock(SteadyClock::Get());
        IntroLogo::engine = &game.engine;
        IntroLogo::Init();
    }
    void TearDown() override {
        IntroLogo::Free();
        game.engine.FreeVideo();
        SetFrameClock(nullptr);
        SDL_Quit();
        GameFolder::TearDown();
    }
    Picture Shot(const std::string& name) {
        game.engine.SaveScreenshot(name.c_str());
        Picture picture;
        EXPECT_TRUE(picture.Load(name + "0000.png"));
        return picture;
    }
};

TEST_F(IntroFrames, TheLogoShinesWhileItSpinsAndTheLastFrameIsBlack) {
    int frames = 0;
    for (; frames < 60; ++frames) ASSERT_FALSE(IntroLogo::Run());
    const Picture spinning = Shot("spinning");
    ASSERT_EQ(spinning.width, 800);
    // Close up, the tubes and the glow fill the middle of the screen; the
    // glow fades towards the corners.
    EXPECT_GT(spinning.CountBright(300, 200, 500, 400, 150), 2000);
    EXPECT_GT(spinning.Brightness(400, 300), spinning.Brightness(2, 2));

    for (; frames < 270; ++frames) ASSERT_FALSE(IntroLogo::Run());
    const Picture pulledBack = Shot("pulled");
    // Pulled back, the whole logo lies inside the screen with dark around it.
    EXPECT_GT(pulledBack.CountBright(250, 150, 550, 450, 150), 3000);
    EXPECT_EQ(pulledBack.CountBright(0, 0, 100, 100, 60), 0);

    bool finished = false;
    while (!finished && frames < 2000) {
        finished = IntroLogo::Run();
        ++frames;
    }
    ASSERT_TRUE(finished);
    // 288 steps of spin and 128 of fade at one step a frame, then the frame
    // that reports the end.
    EXPECT_NEAR(frames, 288 + 128 + 1, 2);
    const Picture last = Shot("last");
    EXPECT_EQ(last.CountBright(0, 0, 800, 600, 30), 0);
}

TEST_F(IntroFrames, AMapOfAPaletteBecomesATextureOfItsColours) {
    // An 8-bit BMP of four palette colours in the place of a map: refused
    // once, or read as its bytes, it would not give these texels.
    const SDL_Color colours[4] = {{200, 30, 40, 0}, {30, 180, 60, 0}, {40, 60, 210, 0}, {230, 210, 30, 0}};
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 8, 0, 0, 0, 0);
    ASSERT_NE(surface, nullptr);
    SDL_SetColors(surface, const_cast<SDL_Color*>(colours), 0, 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) static_cast<Uint8*>(surface->pixels)[y * surface->pitch + x] = Uint8((x + y) % 4);
    ASSERT_EQ(SDL_SaveBMP(surface, "data/gfx/logo/palette.png"), 0);
    SDL_FreeSurface(surface);

    const TextureId id = IntroLogo::LoadTexture("data/gfx/logo/palette.png");
    ASSERT_GE(id, 0);
    IDirect3DTexture9* texture = game.engine.textures->Lookup(id)->texture;
    ASSERT_NE(texture, nullptr);
    D3DSURFACE_DESC desc = {};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint32_t texel = 0;
            std::memcpy(&texel, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
            const SDL_Color& c = colours[(x + y) % 4];
            EXPECT_EQ(texel & 0xFFFFFF, uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b) << x << "," << y;
        }
    texture->UnlockRect(0);
    game.engine.textures->Free(id);
}

TEST_F(IntroFrames, OnlyAKeyReleaseEndsItAtOnceWithoutDrawing) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    PushButton(SDL_MOUSEBUTTONUP, 400, 300);
    PushKey(SDL_KEYDOWN, SDLK_RETURN);
    EXPECT_FALSE(IntroLogo::Run());
    const float spin = IntroLogo::spin;
    EXPECT_FLOAT_EQ(spin, 720.0f - 2.5f);
    PushKey(SDL_KEYUP, SDLK_RETURN);
    EXPECT_TRUE(IntroLogo::Run());
    // Nothing advanced in the frame the release ended.
    EXPECT_FLOAT_EQ(IntroLogo::spin, spin);
}

TEST_F(IntroFrames, TheCameraKeepsWhereTheLastSpinStepLeftIt) {
    // With one frame step a frame the spin loses 2.5 degrees a frame: from
    // 2 it falls to -0.5, and the camera takes that last unclamped value.
    IntroLogo::spin = 2.0f;
    EXPECT_FALSE(IntroLogo::Run());
    EXPECT_FLOAT_EQ(IntroLogo::spin, 0.0f);
    EXPECT_FLOAT_EQ(IntroLogo::scale, 0.0f);
    const float z = 3.0f * (-0.5f / 720.0f) - 3.1f;
    EXPECT_FLOAT_EQ(IntroLogo::eye.z, z);
    EXPECT_FALSE(IntroLogo::Run());
    EXPECT_FLOAT_EQ(IntroLogo::fade, 254.0f);
    EXPECT_FLOAT_EQ(IntroLogo::eye.z, z);
    EXPECT_FLOAT_EQ(IntroLogo::eye.x, 0.0f);
}

}  // namespace
