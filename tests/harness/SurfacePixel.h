// One pixel of an SDL surface as red, green and blue, whatever the
// surface's pixel format: how the screenshot tests read the PNG files the
// engine wrote, loaded through SDL_image.
#pragma once

#include <SDL/SDL.h>

// Rgb is the suite's own colour type, built from {r, g, b}.
template <class Rgb> Rgb SurfacePixel(SDL_Surface* surface, int x, int y) {
    SDL_LockSurface(surface);
    const int bytesPerPixel = surface->format->BytesPerPixel;
    const Uint8* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * bytesPerPixel;
    Uint32 value = 0;
    for (int i = 0; i < bytesPerPixel; ++i) value |= static_cast<Uint32>(p[i]) << (8 * i);
    SDL_UnlockSurface(surface);
    Uint8 r, g, b;
    SDL_GetRGB(value, surface->format, &r, &g, &b);
    return {r, g, b};
}
