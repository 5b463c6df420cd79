// How a surface the engine decoded parts from the one SDL_image made of the
// same file, as any caller would see it: size, bytes a pixel, masks, colour
// key, palette and pixels, row by row.
#pragma once

#include <SDL.h>

#include <cstring>
#include <string>

// Why two surfaces differ, or "" when they are the same to every caller.
inline std::string SurfaceDifference(SDL_Surface* ours, SDL_Surface* theirs) {
    const SDL_PixelFormat* a = ours->format;
    const SDL_PixelFormat* b = theirs->format;
    if (ours->w != theirs->w || ours->h != theirs->h) return "size";
    if (a->BytesPerPixel != b->BytesPerPixel) return "bytes a pixel " + std::to_string(a->BytesPerPixel);
    if (a->Rmask != b->Rmask || a->Gmask != b->Gmask || a->Bmask != b->Bmask || a->Amask != b->Amask) return "masks";
    if ((ours->flags & SDL_SRCCOLORKEY) != (theirs->flags & SDL_SRCCOLORKEY)) return "colour key flag";
    if ((ours->flags & SDL_SRCCOLORKEY) && a->colorkey != b->colorkey) return "colour key";
    if (!a->palette != !b->palette) return "palette or none";
    if (a->palette) {
        if (a->palette->ncolors != b->palette->ncolors) return "palette entries";
        for (int i = 0; i < a->palette->ncolors; ++i) {
            const SDL_Color x = a->palette->colors[i], y = b->palette->colors[i];
            if (x.r != y.r || x.g != y.g || x.b != y.b) return "palette entry " + std::to_string(i);
        }
    }
    for (int y = 0; y < ours->h; ++y)
        if (std::memcmp(static_cast<unsigned char*>(ours->pixels) + y * ours->pitch,
                        static_cast<unsigned char*>(theirs->pixels) + y * theirs->pitch,
                        size_t(ours->w) * a->BytesPerPixel) != 0)
            return "pixels of row " + std::to_string(y);
    return "";
}
