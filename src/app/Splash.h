// The splash picture shown after the intro: a picture cut into 256 x 256
// tiles, one engine texture each, stretched over the screen.
#pragma once

#include <SDL/SDL.h>

#include <string>

#include "Engine3D.h"

class TiledImage {
public:
    static constexpr int kTileSize = 256;

    TiledImage() = default;
    ~TiledImage() { Free(); }
    TiledImage(const TiledImage&) = delete;
    TiledImage& operator=(const TiledImage&) = delete;

    // Loads the splash of the player's language (SplashFile) into tiles; 0
    // when it does not load.
    int LoadLogo();
    // Loads any picture the same way.
    int Load(const char* path);
    // The picture stretched over (0, 0) to (width, height).
    void Draw(int width, int height);
    void Free();

    Engine3D* engine = nullptr;
    TextureId* tiles = nullptr;
    SDL_Surface* surface = nullptr;
    int width = 0;
    int height = 0;
    int tileSize = kTileSize;
    int across = 0;
    int down = 0;
};

// Shows the splash picture for two seconds or until a key is released;
// skipped silently when the file is missing. Always 1.
int ShowLogo();

// Shows the picture until duration frame units have passed or a key is released.
void LogoLoop(TiledImage& image, float duration);

// The picture every language shares, "data/gfx/2d/logo1.png".
extern const char* const kSplashFile;

// The splash picture for the language of the settings (Lang):
// "data/gfx/2d/logo1_<Lang>.png", or kSplashFile when the run folder has no
// picture of that language.
std::string SplashFile();
