// The splash picture: cut into 256-pixel tiles, stretched over the screen,
// shown for 100 frame units or until a key is released.
#include "GameTestSupport.h"
#include "PngImage.h"
#include "Settings.h"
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
    // The picture file read as the splash and drawn over the 800 x 600
    // screen, the frame saved as shot and read back into *frame.
    void DrawSplash(const char* file, const char* shot, Picture* frame) {
        TiledImage image;
        image.engine = &game.engine;
        game.engine.SetState(EngineState::TextureOptions, TextureOptionsValue::ClampOn);
        ASSERT_EQ(image.Load(file), 1);
        ASSERT_TRUE(game.engine.BeginFrame());
        game.engine.SetupProjection();
        game.engine.Clear();
        image.Draw(800, 600);
        game.engine.SaveScreenshot(shot);
        game.engine.EndFrame();
        ASSERT_TRUE(frame->Load(std::string(shot) + "0000.png"));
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
    Picture frame;
    ASSERT_NO_FATAL_FAILURE(DrawSplash("picture.png", "splash", &frame));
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

TEST_F(Splash, APalettePictureIsConvertedTileByTileAndShowsItsColours) {
    // An 8-bit BMP of two palette entries, red left and blue right: read as
    // its bytes it would be near black, refused it would be no splash.
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 400, 300, 8, 0, 0, 0, 0);
    ASSERT_NE(surface, nullptr);
    SDL_Color colours[2] = {{255, 0, 0, 0}, {0, 0, 255, 0}};
    SDL_SetColors(surface, colours, 0, 2);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) static_cast<Uint8*>(surface->pixels)[y * surface->pitch + x] = x < 200 ? 0 : 1;
    ASSERT_EQ(SDL_SaveBMP(surface, "picture.bmp"), 0);
    SDL_FreeSurface(surface);
    Picture frame;
    ASSERT_NO_FATAL_FAILURE(DrawSplash("picture.bmp", "palette", &frame));
    for (int y : {5, 300, 595}) {
        const std::uint8_t* left = frame.At(100, y);
        const std::uint8_t* right = frame.At(700, y);
        EXPECT_GT(left[0], 200) << y;
        EXPECT_LT(left[2], 60) << y;
        EXPECT_GT(right[2], 200) << y;
        EXPECT_LT(right[0], 60) << y;
    }
}

// The channels of the frame, sampled every `step` pixels over the box
// (x0, y0)-(x1, y1) of an 800 x 600 screen, more than 40 away from the
// picture stretched over it.
int FarChannels(const Picture& frame, const Picture& original, int x0, int y0, int x1, int y1, int step) {
    int far = 0;
    for (int y = y0; y < y1; y += step)
        for (int x = x0; x < x1; x += step) {
            const int ox = x * original.width / 800;
            const int oy = y * original.height / 600;
            for (int c = 0; c < 3; ++c)
                if (std::abs(frame.At(x, y)[c] - original.At(ox, oy)[c]) > 40) ++far;
        }
    return far;
}

// The splash of the settings' language, loaded and drawn over an 800 x 600
// frame read back.
Picture DrawnSplash(const char* name) {
    TiledImage image;
    image.engine = &game.engine;
    game.engine.SetState(EngineState::TextureOptions, TextureOptionsValue::ClampOn);
    Picture frame;
    EXPECT_EQ(image.LoadLogo(), 1);
    EXPECT_TRUE(game.engine.BeginFrame());
    game.engine.SetupProjection();
    game.engine.Clear();
    image.Draw(800, 600);
    game.engine.SaveScreenshot(name);
    game.engine.EndFrame();
    EXPECT_TRUE(frame.Load(std::string(name) + "0000.png"));
    return frame;
}

// The shipped splash of a language, copied into the test's run folder.
Picture ShippedSplash(const std::string& language) {
    const std::string file = "data/gfx/2d/logo1_" + language + ".png";
    std::filesystem::create_directories("data/gfx/2d");
    std::filesystem::copy_file(GeneratedRunFolder() / file, file);
    Picture original;
    EXPECT_TRUE(original.Load(file));
    return original;
}

TEST_F(Splash, TheShippedPictureComesBackAsItWasDrawn) {
    const Picture original = ShippedSplash("en");
    const Picture frame = DrawnSplash("shipped");
    // Sampled across every tile, the edge tiles included, the frame shows
    // the picture (its sharp edges filtered: a few samples on them differ).
    EXPECT_LT(FarChannels(frame, original, 5, 5, 800, 600, 37), 50);  // of some 1,000 sampled channels
}

// With Lang=fr the splash read "DOMINOES IN 3D": one picture stood for
// both languages. Each language's words are its own.
TEST_F(Splash, TheSplashReadsInTheSettingsLanguage) {
    const char* languages[] = {"en", "fr"};
    const Picture shipped[] = {ShippedSplash("en"), ShippedSplash("fr")};
    const std::string kept = Lang;
    for (int i = 0; i < 2; ++i) {
        std::snprintf(Lang, kLangSize, "%s", languages[i]);
        const Picture frame = DrawnSplash(languages[i]);
        // The words under the title, sampled every other pixel.
        const int own = FarChannels(frame, shipped[i], 200, 262, 600, 296, 2);
        const int other = FarChannels(frame, shipped[1 - i], 200, 262, 600, 296, 2);
        // Filtered edges of its own letters differ too: a seventh as many.
        EXPECT_LT(own * 4, other) << languages[i] << ": " << own << " against " << other;
    }
    std::snprintf(Lang, kLangSize, "%s", kept.c_str());
}

// A run folder with no picture of the language keeps the one every
// language shares.
TEST_F(Splash, ALanguageWithoutItsOwnPictureShowsTheSharedOne) {
    ShippedSplash("en");
    WritePicture(kSplashFile, 400, 300);
    const std::string kept = Lang;
    std::snprintf(Lang, kLangSize, "fr");
    EXPECT_EQ(SplashFile(), kSplashFile);
    const Picture frame = DrawnSplash("shared");
    EXPECT_GT(frame.At(100, 300)[0], 200);  // the shared picture's red half
    EXPECT_GT(frame.At(700, 300)[2], 200);  // and its blue half
    std::snprintf(Lang, kLangSize, "%s", kept.c_str());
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

// The reader's reason, then the splash's own line: a picture 16,384 pixels
// wide, which SDL makes no surface of, got the splash's line alone.
TEST_F(Splash, AnUnreadablePictureIsReportedWithItsReason) {
    std::vector<unsigned char> wide(size_t(16384) * 4, 200);
    PngImage wideImage{wide.data(), 16384, 1, 0, 0, 0};
    const struct {
        const char* what;
        std::string reason;
    } cases[] = {
        {"not a picture at all", "not a PNG, JPEG, BMP or TGA picture"},
        {"16384 x 1", "16384x1 picture, past the largest surface SDL makes (16383x65535): not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.reason.rfind("16384", 0) == 0)
            ASSERT_EQ(SavePng("data/gfx/2d/logo1.png", &wideImage), 1);
        else
            WriteText("data/gfx/2d/logo1.png", c.what);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ShowLogo(), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "data/gfx/2d/logo1.png : " + c.reason + "\ncannot load bitmap logo\n");
    }
}

}  // namespace
