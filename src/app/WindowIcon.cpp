#include "WindowIcon.h"

#include <SDL/SDL.h>

#include <NativePath.h>

#include "TextureContainer.h"

const char* const kWindowIconFile = "data/gfx/icon/kestrane48.png";

void SetWindowIcon() {
    // No icon is larger than the theme's largest: a larger picture in its
    // place is refused, with its line, before it is decoded.
    constexpr int kLargestSide = 256;
    SDL_Surface* icon = LoadPicture(NativePath(kWindowIconFile).c_str(), kLargestSide, false);
    if (icon == nullptr) return;
    // Without a mask SDL makes one from the picture's alpha (clear pixels
    // are not part of the icon); it copies the pixels, so the surface goes.
    SDL_WM_SetIcon(icon, nullptr);
    SDL_FreeSurface(icon);
}
