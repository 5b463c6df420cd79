// The splash picture: cut into 256-pixel tiles, stretched over the screen,
// shown for 100 frame units or until a key is released.
#include "GameTestSupport.h"
#include "PngImage.h"
#include "Splash.h"
#include "TextureContainer.h"

namespace {

class Splash : public GameFolder {
protected:
    void SetUp() override {
        EnterFolder(false);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(game.engine.InitVideoWindowed(800, 600, 3));
        game.engine.SetFullViewport();
        SetFrameClock(SteadyClock::Get());
    }
    void TearDown() override {
        game.engine.FreeVideo();
        SetFrameClock(nullptr);
        SDL_Quit();
        GameFolder::TearDown();
    }
    // A PNG picture whose left half is red and right half blue, with a green
    // column at its last pixel column, written by the game's own PNG writer.
    static void WritePicture(const std::string& path, int width, int height) {
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
                p[0] = x < width / 2 ? 255 : 0;
                p[1] = x == width - 1 ? 255 : 0;
                p[2] = x < width / 2 ? 0 : 255;
                p[3] = 255;
            }
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent);
        PngImage image{pixels.data(), width, height, 0, 0, 0};
        SavePng(path.c_str(), &image);
    }
};

TEST_F(Splash, APictureIsCutIntoTilesRoundedUp) {
    struct SizeCase {
        int width, height, across, down;
    };
    for (const SizeCase& c : {SizeCase{800, 600, 4, 3}, SizeCase{256, 256, 1, 1}, SizeCase{257, 100, 2, 1}}) {
        WritePicture("picture.png", c.width, c.height);
        TiledImage image;
        image.engine = &game.engine;
        ASSERT_EQ(image.Load("picture.png"), 1);
        EXPECT_EQ(image.across, c.across);
        EXPECT_EQ(image.down, c.down);
        for (int i = 0; i < c.across * c.down; ++i) EXPECT_GE(image.tiles[i], 0);
        image.Free();
        EXPECT_EQ(image.tiles, nullptr);
        image.Free();  // twice is harmless
    }
}

TEST_F(Splash, TheTilesAreStretchedOverTheScreenWithoutTheirEmptyParts) {
    // 400 x 300 pictures on an 800 x 600 screen: twice the size; the edge
    // tiles' unused parts (black in the textures) must not show.
    WritePicture("picture.png", 400, 300);
    TiledImage image;
    image.engine = &game.engine;
    game.engine.SetState(EngineState::TextureOptions, TextureOptionsValue::ClampOn);
    ASSERT_EQ(image.Load("picture.png"), 1);
    ASSERT_TRUE(game.engine.BeginFrame());
    game.engine.SetupProjection();
    game.engine.Clear();
    image.Draw(800, 600);
    game.engine.SaveScreenshot("splash");
    game.engine.EndFrame();
    Picture frame;
    ASSERT_TRUE(frame.Load("splash0000.png"));
    const std::uint8_t* left = frame.At(100, 300);
    const std::uint8_t* right = frame.At(700, 300);
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[2], 60);
    EXPECT_GT(right[2], 200);
    EXPECT_LT(right[0], 60);
    // The last rows and columns of the screen still show the picture.
    EXPECT_GT(frame.Brightness(790, 595), 150);
    EXPECT_GT(frame.Brightness(5, 595), 150);
}

TEST_F(Splash, TheShippedPictureComesBackAsItWasDrawn) {
    const auto shipped = GeneratedRunFolder() / "data" / "gfx" / "2d" / "logo1.png";
    std::filesystem::create_directories("data/gfx/2d");
    std::filesystem::copy_file(shipped, "data/gfx/2d/logo1.png");
    Picture original;
    ASSERT_TRUE(original.Load("data/gfx/2d/logo1.png"));
    TiledImage image;
    image.engine = &game.engine;
    game.engine.SetState(EngineState::TextureOptions, TextureOptionsValue::ClampOn);
    ASSERT_EQ(image.LoadLogo(), 1);
    ASSERT_TRUE(game.engine.BeginFrame());
    game.engine.SetupProjection();
    game.engine.Clear();
    image.Draw(800, 600);
    game.engine.SaveScreenshot("shipped");
    game.engine.EndFrame();
    Picture frame;
    ASSERT_TRUE(frame.Load("shipped0000.png"));
    // Sampled across every tile, the edge tiles included, the frame shows
    // the picture (its sharp edges filtered: a few samples on them differ).
    int far = 0;
    for (int y = 5; y < 600; y += 37)
        for (int x = 5; x < 800; x += 41) {
            const int ox = x * original.width / 800;
            const int oy = y * original.height / 600;
            for (int c = 0; c < 3; ++c)
                if (std::abs(frame.At(x, y)[c] - original.At(ox, oy)[c]) > 40) ++far;
        }
    EXPECT_LT(far, 50);  // of 1020 sampled channels
}

TEST_F(Splash, ItLastsAHundredFrameUnitsUnlessAKeyIsReleased) {
    WritePicture("data/gfx/2d/logo1.png", 256, 256);
    const std::int64_t before = SteadyClock::counter;
    EXPECT_EQ(ShowLogo(), 1);
    const std::int64_t frames = (SteadyClock::counter - before) / 20;
    EXPECT_NEAR(frames, 101, 2);

    // A key pressed does not end it; released, it ends at the next frame.
    PushKey(SDL_KEYDOWN, SDLK_a);
    PushButton(SDL_MOUSEBUTTONUP, 10, 10);
    PushKey(SDL_KEYUP, SDLK_a);
    const std::int64_t start = SteadyClock::counter;
    EXPECT_EQ(ShowLogo(), 1);
    EXPECT_LE((SteadyClock::counter - start) / 20, 3);
}

TEST_F(Splash, AMissingPictureIsSkippedSilently) {
    testing::internal::CaptureStderr();
    const std::int64_t before = SteadyClock::counter;
    EXPECT_EQ(ShowLogo(), 1);
    EXPECT_EQ(SteadyClock::counter, before);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Splash, AnUnreadablePictureIsReported) {
    WriteText("data/gfx/2d/logo1.png", "not a picture at all");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowLogo(), 1);
    // The reader's reason, then the splash's own line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "data/gfx/2d/logo1.png : not a PNG, JPEG, BMP or TGA picture\ncannot load bitmap logo\n");
}

}  // namespace
