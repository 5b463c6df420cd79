// Pictures for SDL_image: read, bounded by the size their header declares
// (and a JPEG by its number of scans), then decoded by the decoder of the
// format the header was read for.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <string>

#include <JpegScans.h>
#include <PictureSize.h>
#include <RegularFile.h>

#include "TextureContainer.h"

SDL_Surface* DecodePicture(const unsigned char* bytes, size_t size, const char* name, int largestSide,
                           bool squareOfWidth) {
    // A header that cannot be read is a picture no decoder here reads: the
    // caller's own line reports it, as it reports any picture not decoded.
    PictureSize picture;
    if (!ReadPictureSize(bytes, size, name, &picture, nullptr)) return nullptr;
    const uint64_t side = largestSide > 0 ? uint64_t(largestSide) : 0;
    const char* fault = PictureSizeFault(picture.width, picture.height, side, kPicturePixelBudget);
    const char* squareFault =
        !fault && squareOfWidth ? PictureSizeFault(picture.width, picture.width, side, kPicturePixelBudget) : nullptr;
    if (fault || squareFault) {
        ReportPictureSize(name, picture, squareFault ? picture.width : 0, fault ? fault : squareFault);
        return nullptr;
    }
    // libjpeg goes over the whole picture once per scan, however few bytes
    // a scan takes: the scans are counted before it sees the file.
    if (picture.format == kPictureJpeg && CountJpegScans(bytes, size, kMaxJpegScans, nullptr) > kMaxJpegScans) {
        std::fprintf(stderr, "%s : %ux%u JPEG of more than %d scans (a picture needs about 10): not read\n", name,
                     unsigned(picture.width), unsigned(picture.height), kMaxJpegScans);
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
