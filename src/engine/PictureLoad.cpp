// Pictures for SDL_image: read, bounded by the size their header declares,
// then decoded by the decoder of the format the header was read for.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <string>

#include <PictureSize.h>
#include <RegularFile.h>

#include "TextureContainer.h"

SDL_Surface* DecodePicture(const unsigned char* bytes, size_t size, const char* name, int largestSide,
                           bool squareOfWidth) {
    // A header that cannot be read is a picture no decoder here reads (a
    // GIF among them, whose decoder is not safe on damaged data).
    PictureSize picture;
    const char* unread = nullptr;
    if (!ReadPictureSize(bytes, size, name, &picture, &unread)) {
        // Said before the caller's own line, which does not say why; once a
        // run, as every refusal of a file is.
        ReportRefusedFile(name, unread);
        return nullptr;
    }
    const uint64_t side = largestSide > 0 ? uint64_t(largestSide) : 0;
    const char* fault = PictureSizeFault(picture.width, picture.height, side, kPicturePixelBudget);
    const char* squareFault =
        !fault && squareOfWidth ? PictureSizeFault(picture.width, picture.width, side, kPicturePixelBudget) : nullptr;
    if (fault || squareFault) {
        ReportPictureSize(name, picture, squareFault ? picture.width : 0, fault ? fault : squareFault);
        return nullptr;
    }
    SDL_RWops* source = SDL_RWFromConstMem(bytes, static_cast<int>(size));
    if (!source) return nullptr;
    SDL_Surface* surface = nullptr;
    switch (picture.format) {
    case kPicturePng:
        surface = IMG_LoadPNG_RW(source);
        break;
    case kPictureJpeg:
        surface = IMG_LoadJPG_RW(source);
        break;
    case kPictureBmp:
        surface = IMG_LoadBMP_RW(source);
        break;
    case kPictureTga:
        surface = IMG_LoadTGA_RW(source);
        break;
    case kPictureUnknown:
        break;
    }
    SDL_RWclose(source);
    return surface;
}

SDL_Surface* LoadPicture(const char* path, int largestSide, bool squareOfWidth) {
    std::string bytes;
    if (ReadRegularFile(path, kMaxPictureFileBytes, &bytes) != 1) return nullptr;
    return DecodePicture(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), path, largestSide,
                         squareOfWidth);
}

bool TexturePixelsServed(const SDL_Surface* surface, const char* name) {
    const int bytesPerPixel = surface->format->BytesPerPixel;
    if (bytesPerPixel == 3 || bytesPerPixel == 4) return true;
    const std::string why = std::to_string(8 * bytesPerPixel) +
                            "-bit picture (palette or grey), a texture takes 24 or 32 bits a pixel: not read";
    ReportRefusedFile(name, why.c_str());
    return false;
}
