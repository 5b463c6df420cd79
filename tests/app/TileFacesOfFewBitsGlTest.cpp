// Tile faces of fewer than 24 bits a pixel in the real round: a palette PNG,
// a grey PNG, a grey JPEG and an 8-bit BMP, each as all 28 faces of a copy
// of the run folder. Such a face once ended the start ("Impossible de
// lire"); now the game must start and draw the hand as it draws the same
// picture stored as a 24-bit PNG (SDL_image's own decode of the file,
// converted by SDL), pixel for pixel. A face read with the wrong bytes, the
// wrong palette or none shows in the hand's pixels.
#include <SDL/SDL.h>
#include <SDL/SDL_image.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CraftedDeflate.h"
#include "CraftedJpeg.h"
#include "GameInit.h"
#include "GameTestSupport.h"
#include "PngImage.h"
#include "RoundInput.h"
#include "RoundScreens.h"
#include "SizedGame.h"

namespace {

using crafted::Bytes;

constexpr int kFaceSide = 64;

// The face's pattern: eight colours (or greys) in diagonal bands of 8
// pixels.
int BandOf(int x, int y) { return (x / 8 + y / 8) % 8; }

// The rows as a zlib stream of stored blocks.
Bytes Stored(const Bytes& rows) {
    BitPacker bits;
    crafted::StoredBlocks(bits, rows);
    return crafted::Zlib(bits.Done(), rows);
}

std::string EightBitPng(int colourType, const std::string& palette) {
    Bytes rows;
    for (int y = 0; y < kFaceSide; ++y) {
        rows.push_back(0);
        for (int x = 0; x < kFaceSide; ++x)
            rows.push_back(static_cast<unsigned char>(colourType == 3 ? BandOf(x, y) : 30 + 30 * BandOf(x, y)));
    }
    MakeCrcTable();
    std::string header;
    for (unsigned int value : {unsigned(kFaceSide), unsigned(kFaceSide)})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<char>(value >> shift & 0xFF));
    header.append({'\x08', static_cast<char>(colourType), '\0', '\0', '\0'});
    std::string file("\x89PNG\r\n\x1a\n", 8);
    crafted::AppendChunk(file, "IHDR", header);
    if (!palette.empty()) crafted::AppendChunk(file, "PLTE", palette);
    const Bytes stream = Stored(rows);
    crafted::AppendChunk(file, "IDAT", std::string(stream.begin(), stream.end()));
    crafted::AppendChunk(file, "IEND", "");
    return file;
}

const SDL_Color kColours[8] = {{200, 30, 40, 0},  {30, 180, 60, 0},  {40, 60, 210, 0},   {230, 210, 30, 0},
                               {20, 200, 200, 0}, {190, 40, 190, 0}, {250, 250, 250, 0}, {10, 10, 10, 0}};

std::string PalettePng() {
    std::string palette;
    for (const SDL_Color& c : kColours) palette += {char(c.r), char(c.g), char(c.b)};
    return EightBitPng(3, palette);
}

std::string GreyPng() { return EightBitPng(0, ""); }

std::string GreyJpeg() { return craftedjpeg::Baseline(kFaceSide, kFaceSide); }

std::string EightBitBmp() {
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, kFaceSide, kFaceSide, 8, 0, 0, 0, 0);
    if (!surface) return {};
    SDL_SetColors(surface, const_cast<SDL_Color*>(kColours), 0, 8);
    for (int y = 0; y < kFaceSide; ++y)
        for (int x = 0; x < kFaceSide; ++x)
            static_cast<Uint8*>(surface->pixels)[y * surface->pitch + x] = static_cast<Uint8>(BandOf(x, y));
    SDL_SaveBMP(surface, "face.bmp");
    SDL_FreeSurface(surface);
    return ReadFile("face.bmp");
}

// The same picture as SDL_image decodes it, converted by SDL to 24 bits
// and stored as an RGB PNG.
std::string AsRgbPng(const std::string& picture) {
    SDL_Surface* decoded = IMG_Load_RW(SDL_RWFromConstMem(picture.data(), int(picture.size())), 1);
    if (!decoded) return {};
    SDL_PixelFormat rgb = {};
    rgb.BitsPerPixel = 24;
    rgb.BytesPerPixel = 3;
    rgb.Rmask = 0x0000FF, rgb.Gmask = 0x00FF00, rgb.Bmask = 0xFF0000;
    rgb.Gshift = 8, rgb.Bshift = 16;
    rgb.alpha = 255;
    SDL_Surface* converted = SDL_ConvertSurface(decoded, &rgb, SDL_SWSURFACE);
    SDL_FreeSurface(decoded);
    if (!converted) return {};
    Bytes rows;
    for (int y = 0; y < converted->h; ++y) {
        rows.push_back(0);
        const Uint8* row = static_cast<const Uint8*>(converted->pixels) + y * converted->pitch;
        rows.insert(rows.end(), row, row + converted->w * 3);
    }
    const std::string file = crafted::Png(unsigned(converted->w), unsigned(converted->h), 2, Stored(rows));
    SDL_FreeSurface(converted);
    return file;
}

struct FaceKind {
    const char* name;
    std::string (*picture)();
};

void PrintTo(const FaceKind& kind, std::ostream* out) { *out << kind.name; }

const FaceKind kFaceKinds[] = {
    {"PalettePng", PalettePng},
    {"GreyPng", GreyPng},
    {"GreyJpeg", GreyJpeg},
    {"EightBitBmp", EightBitBmp},
};

// A pixel of the hand: where, and its colour.
struct HandPixel {
    int x, y, r, g, b;
};

class TileFacesOfFewBits : public GameToStart, public testing::WithParamInterface<FaceKind> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GameToStart::SetUp());
        WriteText("config.ini", "[Game]\nWidth=640\nHeight=480\n");
    }

    // Every tile face this picture (0-0.png the tile model's material too).
    static void WriteFaces(const std::string& picture) {
        for (int a = 0; a <= 6; ++a)
            for (int b = a; b <= 6; ++b)
                WriteText("data/gfx/3d/" + std::to_string(a) + "-" + std::to_string(b) + ".png", picture);
    }

    // The game started with the faces written, the same deal each time, a
    // round in play, and the pixels of the hand's tiles in its frame, which
    // is kept as <shot>.png in the case's folder.
    std::vector<HandPixel> StartAndReadHand(const char* shot) {
        std::vector<HandPixel> hand;
        if (InitGame(1) != 1) {
            ADD_FAILURE() << "the game did not start";
            return hand;
        }
        game.round.random.Seed(5);
        EnterRoundInPlay();
        if (HasFatalFailure()) return hand;
        EXPECT_TRUE(DrawGameFrame(game.view));
        D3DLOCKED_RECT locked = {};
        IDirect3DSurface9* back = game.engine.backBuffer;
        if (!back || FAILED(back->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            ADD_FAILURE() << "no frame to read";
            return hand;
        }
        const int width = game.engine.width, height = game.engine.height;
        std::vector<unsigned char> frame(size_t(width) * height * 4, 255);
        for (int y = 0; y < height; ++y) {
            const unsigned char* row = static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch;
            for (int x = 0; x < width; ++x) {
                unsigned char* kept = &frame[(size_t(y) * width + x) * 4];
                kept[0] = row[4 * x + 2], kept[1] = row[4 * x + 1], kept[2] = row[4 * x];
                if (HandTileAt(game.view, x, y) >= 0) hand.push_back({x, y, kept[0], kept[1], kept[2]});
            }
        }
        back->UnlockRect();
        PngImage image{frame.data(), width, height, 0, 0, 0};
        SavePng((std::string(shot) + ".png").c_str(), &image);
        return hand;
    }

    // From the first game to a second in the same process.
    static void Restart() {
        FreeGame();
        SDL_Quit();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        FreshSoundManager();
        game.showIntro = 0;
    }
};

TEST_P(TileFacesOfFewBits, StartTheGameAndDrawTheHandAsTheSamePictureIn24Bits) {
    const std::string picture = GetParam().picture();
    ASSERT_FALSE(picture.empty());
    const std::string reference = AsRgbPng(picture);
    ASSERT_FALSE(reference.empty()) << IMG_GetError();

    WriteFaces(reference);
    const std::vector<HandPixel> expected = StartAndReadHand("reference");
    ASSERT_GT(expected.size(), 1000u) << "no hand drawn";
    ASSERT_NO_FATAL_FAILURE(Restart());

    WriteFaces(picture);
    testing::internal::CaptureStderr();
    const std::vector<HandPixel> shown = StartAndReadHand(GetParam().name);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("3d/"), std::string::npos) << errors;
    ASSERT_EQ(shown.size(), expected.size());
    int differing = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const HandPixel& s = shown[i];
        const HandPixel& e = expected[i];
        if (std::abs(s.r - e.r) > 2 || std::abs(s.g - e.g) > 2 || std::abs(s.b - e.b) > 2) {
            if (differing++ < 5)
                ADD_FAILURE() << "(" << s.x << ", " << s.y << "): " << s.r << "," << s.g << "," << s.b << " instead of "
                              << e.r << "," << e.g << "," << e.b;
        }
    }
    EXPECT_EQ(differing, 0) << "of " << shown.size() << " pixels of the hand";
}

INSTANTIATE_TEST_SUITE_P(EveryKind, TileFacesOfFewBits, testing::ValuesIn(kFaceKinds),
                         [](const testing::TestParamInfo<FaceKind>& info) { return std::string(info.param.name); });

}  // namespace
