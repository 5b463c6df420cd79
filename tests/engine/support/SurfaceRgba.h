// A surface's pixels as a caller draws them, R, G, B, A a pixel: each
// pixel's colour through the surface's format or palette, alpha 0 where the
// colour key matches.
#pragma once

#include <SDL.h>

#include <cstring>
#include <vector>

inline std::vector<unsigned char> SurfaceRgba(SDL_Surface* surface) {
    std::vector<unsigned char> rgba;
    const SDL_PixelFormat* format = surface->format;
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            const unsigned char* at =
                static_cast<unsigned char*>(surface->pixels) + y * surface->pitch + x * format->BytesPerPixel;
            Uint32 value = 0;
            std::memcpy(&value, at, format->BytesPerPixel);
            Uint8 r, g, b, a;
            SDL_GetRGBA(value, surface->format, &r, &g, &b, &a);
            if ((surface->flags & SDL_SRCCOLORKEY) && value == format->colorkey) a = 0;
            rgba.insert(rgba.end(), {r, g, b, a});
        }
    }
    return rgba;
}
