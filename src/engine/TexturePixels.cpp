// A decoded picture's pixels as the texture roads take them: four bytes a
// texel, row by row. A surface of 3 or 4 bytes a pixel gives its bytes in
// the order it stores them, as the roads have always read them; one of 1 or
// 2 bytes (a palette or grey PNG, an 8-bit BMP or TGA, a 16-bit BMP) is
// converted through its palette or its masks, as SDL converts it, one row
// at a time into the caller's block, so that no converted copy of the whole
// picture is held beside it.
#include <SDL.h>

#include <cstring>
#include <string>

#include <RegularFile.h>

#include "TextureContainer.h"

TextureRows::TextureRows(const SDL_Surface* surface)
    : surface_(surface), bytes_(surface->format->BytesPerPixel), keyed_((surface->flags & SDL_SRCCOLORKEY) != 0),
      key_(surface->format->colorkey) {
    const SDL_PixelFormat* format = surface->format;
    alpha_ = bytes_ == 4 || (bytes_ < 3 && (keyed_ || format->Amask != 0));
    if (bytes_ != 1 || !format->palette) return;
    // Entries past the palette's colours read as black, as SDL's own
    // conversion table leaves them.
    std::memset(palette_, 0, sizeof palette_);
    const SDL_Palette* palette = format->palette;
    for (int i = 0; i < 256; ++i) {
        if (i < palette->ncolors) {
            palette_[i][0] = palette->colors[i].r;
            palette_[i][1] = palette->colors[i].g;
            palette_[i][2] = palette->colors[i].b;
        }
        palette_[i][3] = 255;
    }
    // The colour key is transparency: SDL leaves a keyed pixel out of a
    // conversion to RGBA, and the new surface's zeros show there.
    if (keyed_ && key_ < 256) std::memset(palette_[key_], 0, 4);
}

void TextureRows::Read(int y, int firstColumn, int columns, uint8_t* rgba) const {
    const uint8_t* from =
        static_cast<const uint8_t*>(surface_->pixels) + size_t(y) * surface_->pitch + size_t(firstColumn) * bytes_;
    if (bytes_ == 4) {
        std::memcpy(rgba, from, size_t(columns) * 4);
        return;
    }
    if (bytes_ == 3) {
        for (int x = 0; x < columns; ++x, from += 3, rgba += 4) {
            std::memcpy(rgba, from, 3);
            rgba[3] = 255;
        }
        return;
    }
    if (bytes_ == 1 && surface_->format->palette) {
        for (int x = 0; x < columns; ++x, ++from, rgba += 4) std::memcpy(rgba, palette_[*from], 4);
        return;
    }
    // Packed pixels of 8 or 16 bits: each through its masks, each channel's
    // bits shifted to the top of its byte, as SDL's blits convert them
    // (SDL_GetRGBA fills the low bits too, which its blits do not).
    const SDL_PixelFormat* format = surface_->format;
    for (int x = 0; x < columns; ++x, from += bytes_, rgba += 4) {
        Uint32 pixel = *from;
        if (bytes_ == 2) {
            Uint16 packed;
            std::memcpy(&packed, from, 2);
            pixel = packed;
        }
        if (keyed_ && pixel == key_) {
            std::memset(rgba, 0, 4);
            continue;
        }
        rgba[0] = uint8_t(((pixel & format->Rmask) >> format->Rshift) << format->Rloss);
        rgba[1] = uint8_t(((pixel & format->Gmask) >> format->Gshift) << format->Gloss);
        rgba[2] = uint8_t(((pixel & format->Bmask) >> format->Bshift) << format->Bloss);
        rgba[3] = format->Amask ? uint8_t(((pixel & format->Amask) >> format->Ashift) << format->Aloss) : 255;
    }
}

bool TexturePixelsServed(const SDL_Surface* surface, const char* name) {
    const SDL_PixelFormat* format = surface->format;
    // SDL keeps pictures of 1, 2 or 4 bits a pixel several to a byte; the
    // decoders here give every such picture a byte a pixel.
    if (format->BitsPerPixel >= 8) return true;
    const std::string why = std::to_string(format->BitsPerPixel) +
                            "-bit picture of several pixels a byte, a texture takes a byte or more a pixel: not read";
    ReportRefusedFile(name, why.c_str());
    return false;
}
