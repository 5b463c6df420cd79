#include "Splash.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <NativePath.h>
#include <RegularFile.h>

#include "FrameTimer.h"
#include "Game.h"
#include "Settings.h"
#include "StateLoop.h"
#include "TextureContainer.h"

const char* const kSplashFile = "data/gfx/2d/logo1.png";

// The words on the splash are the player's language, as the texts are: the
// language's own picture is named as its text files are. A run folder
// without one (made for an earlier game, or a modder's) keeps the picture
// every language shares.
std::string SplashFile() {
    const std::string own = "data/gfx/2d/logo1_" + std::string(Lang) + ".png";
    std::FILE* file = OpenRegularFile(NativePath(own.c_str()).c_str());
    if (file != nullptr) {
        std::fclose(file);
        return own;
    }
    return errno == ENOENT || errno == ENOTDIR ? kSplashFile : own;
}

int TiledImage::LoadLogo() { return Load(SplashFile().c_str()); }

int TiledImage::Load(const char* path) {
    Engine3D* owner = engine;
    Free();
    engine = owner;
    if (engine == nullptr) return 0;
    // The picture is cut into tiles of 256 pixels, so no side is too long for
    // the device: the pixel budget alone bounds it.
    surface = LoadPicture(NativePath(path).c_str(), INT_MAX, false);
    if (surface == nullptr) return 0;
    if (!TexturePixelsServed(surface, NativePath(path).c_str())) {
        SDL_FreeSurface(surface);
        surface = nullptr;
        return 0;
    }
    width = surface->w;
    height = surface->h;
    across = static_cast<int>(std::ceil(width * 0.00390625));
    down = static_cast<int>(std::ceil(height * 0.00390625));
    tileSize = kTileSize;
    tiles = new TextureId[static_cast<size_t>(across) * static_cast<size_t>(down)];
    std::fill(tiles, tiles + static_cast<size_t>(across) * static_cast<size_t>(down), -1);

    // Palette, grey and 16-bit pictures are converted tile row by tile row
    // on their way, as TextureRows reads them: no converted copy of the
    // whole picture is held beside it.
    const TextureRows rows(surface);
    const int flags = rows.Alpha() ? 1 : 0;
    std::vector<unsigned char> buffer(static_cast<size_t>(kTileSize) * kTileSize * 4);
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    for (int row = 0; row < down; ++row) {
        for (int column = 0; column < across; ++column) {
            const int left = column * kTileSize;
            const int columns = std::min(kTileSize, width - left);
            for (int ty = 0; ty < kTileSize; ++ty) {
                unsigned char* out = buffer.data() + static_cast<size_t>(ty) * kTileSize * 4;
                const int y = row * kTileSize + ty;
                int tx = 0;
                if (y < height) {
                    rows.Read(y, left, columns, out);
                    tx = columns;
                }
                for (; tx < kTileSize; ++tx) {
                    out[4 * tx] = out[4 * tx + 1] = out[4 * tx + 2] = 0;
                    out[4 * tx + 3] = 0xFF;
                }
            }
            const TextureId id = engine->CreateTexture(kTileSize, buffer.data(), kTileSize, flags, path);
            tiles[row * across + column] = id;
            // A tile past the texture budget: the picture is refused whole,
            // as a missing one is, after the one line that names it.
            if (id == -1) {
                if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
                Free();
                engine = owner;
                return 0;
            }
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return 1;
}

void TiledImage::Draw(int screenWidth, int screenHeight) {
    if (tiles == nullptr || width <= 0 || height <= 0) return;
    const float scaleX = static_cast<float>(screenWidth) / static_cast<float>(width);
    const float scaleY = static_cast<float>(screenHeight) / static_cast<float>(height);
    engine->SetState(EngineState::TextureBlend, StateValue::On);
    for (int row = 0; row < down; ++row) {
        for (int column = 0; column < across; ++column) {
            const int tileWidth = column == across - 1 ? width - kTileSize * column : kTileSize;
            const int tileHeight = row == down - 1 ? height - kTileSize * row : kTileSize;
            engine->BindTexture(tiles[row * across + column]);
            engine->DrawSprite(kTileSize * column * scaleX, kTileSize * row * scaleY, tileWidth * scaleX,
                               tileHeight * scaleY, 0.0f, 0.0f, tileWidth / 256.0f, tileHeight / 256.0f, 1.0f, 1.0f,
                               1.0f);
        }
    }
}

void TiledImage::Free() {
    if (tiles != nullptr) {
        if (engine != nullptr && engine->textures != nullptr)
            for (int i = 0; i < across * down; ++i) engine->textures->Free(tiles[i]);
        delete[] tiles;
        tiles = nullptr;
    }
    if (surface != nullptr) {
        SDL_FreeSurface(surface);
        surface = nullptr;
    }
    engine = nullptr;
}

void LogoLoop(TiledImage& image, float duration) {
    Engine3D& engine = game.engine;
    FrameTimer::Init();
    float elapsed = 0.0f;
    bool done = false;
    while (!done) {
        FrameTimer::Update();
        elapsed += FrameTimer::step;
        if (elapsed >= duration) {
            elapsed = duration;
            done = true;
        }
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_KEYUP) done = true;
        if (TerminationRequested()) done = true;
        if (engine.BeginFrame()) {
            engine.SetupProjection();
            engine.Clear();
            image.Draw(engine.width, engine.height);
            engine.EndFrame();
            if (engine.Device() != nullptr) engine.Device()->Present(nullptr, nullptr, nullptr, nullptr);
        }
    }
}

int ShowLogo() {
    std::FILE* file = OpenRegularFile(NativePath(SplashFile().c_str()).c_str());
    if (file == nullptr) return 1;
    std::fclose(file);
    TiledImage image;
    image.engine = &game.engine;
    game.engine.SetState(EngineState::TextureOptions, TextureOptionsValue::ClampOn);
    if (!image.LoadLogo()) {
        std::fprintf(stderr, "cannot load bitmap logo\n");
        return 1;
    }
    LogoLoop(image, 100.0f);
    image.engine = &game.engine;
    image.Free();
    return 1;
}
