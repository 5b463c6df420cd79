// Pictures for the engine: read, bounded by the size their header declares
// and by the texture budget, and only then decoded by the decoder of the
// format the header was read for: our own for PNG (DecodePng, one inflate,
// no line of its own, libpng's verdict on damage), libjpeg for JPEG,
// SDL_image's for the others. Each read is one of the start's readings
// (StartWorkReading): its decode asks CheckStartWork as it goes and stops
// where the start's budget is spent or the game is asked to end.
#include <SDL.h>
#include <SDL_image.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <FileReport.h>
#include <PictureSize.h>
#include <PngDecode.h>
#include <RegularFile.h>
#include <StartWork.h>

#include "JpegSurface.h"
#include "TextureContainer.h"

namespace {

// The reads of SDL_RWFromConstMem, and whether the decode was cut off.
int (*memoryRead)(SDL_RWops*, void*, int, int) = nullptr;
bool readCut = false;

// SDL_image's BMP and TGA readers read through this, a row or a run of
// pixels at a time: once the start's budget is spent or the game is asked
// to end, the picture has no more bytes, and its decoder ends at its next
// read.
int ReadUnlessStopped(SDL_RWops* source, void* to, int size, int count) {
    if (!readCut && CheckStartWork() != kStartWorkGoesOn) readCut = true;
    return readCut ? 0 : memoryRead(source, to, size, count);
}

const char* const kFormatNames[] = {"picture", "PNG", "JPEG", "BMP", "TGA"};

// SDL 1.2's SDL_CreateRGBSurface makes no surface 16,384 or more pixels
// wide or 65,536 or more tall, whichever decoder asks for it.
constexpr uint32_t kMaxSurfaceWidth = 16383;
constexpr uint32_t kMaxSurfaceHeight = 65535;

// The pixels into a surface of bytes a pixel: copied, grey and alpha and
// palette entries expanded to RGBA.
void CopyPixels(const PngPixels& png, int bytes, SDL_Surface* surface) {
    const size_t width = png.width;
    for (uint32_t y = 0; y < png.height; ++y) {
        const unsigned char* from = png.pixels + y * width * size_t(png.channels);
        unsigned char* to = static_cast<unsigned char*>(surface->pixels) + size_t(y) * size_t(surface->pitch);
        if (png.channels == bytes) {
            std::memcpy(to, from, width * size_t(bytes));
        } else if (png.colourType == 4) {
            for (size_t x = 0; x < width; ++x, from += 2, to += 4) to[0] = to[1] = to[2] = from[0], to[3] = from[1];
        } else {
            for (size_t x = 0; x < width; ++x, ++from, to += 4) {
                std::memcpy(to, png.palette + 3 * size_t(*from), 3);
                to[3] = png.paletteAlpha[*from];
            }
        }
    }
}

// SDL 1.2 frees the pixels of a surface it allocated with SDL_free, which
// is the C library's free where SDL_config.h says the platform has one.
#ifdef HAVE_FREE
constexpr bool kSurfacePixelsFreedByFree = true;
#else
constexpr bool kSurfacePixelsFreedByFree = false;
#endif

// A surface over the decoder's own pixel block, which it then owns and frees
// as it frees pixels it allocated, when the block is laid out as SDL would
// lay out the surface: as many bytes a pixel and rows of a whole number of
// four bytes (SDL's pitch). The picture is then held once, not twice, while
// the surface is made; otherwise null, and png.pixels are left as they are.
SDL_Surface* AdoptPixels(PngPixels& png, int bytes, Uint32 red, Uint32 green, Uint32 blue, Uint32 alpha) {
    const size_t pitch = size_t(png.width) * size_t(bytes);
    if (!kSurfacePixelsFreedByFree || png.channels != bytes || pitch % 4 != 0) return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(png.pixels, int(png.width), int(png.height), 8 * bytes, int(pitch),
                                                    red, green, blue, alpha);
    if (!surface) return nullptr;
    surface->flags &= ~Uint32(SDL_PREALLOC);
    png.pixels = nullptr;
    return surface;
}

// The surface SDL_image 1.2's PNG reader made of each kind of PNG, so that
// every caller sees what it saw: a palette picture as 8 bits with its
// palette and, when one entry alone is transparent and the others opaque,
// that entry as the colour key; with other transparency, RGBA. A grey
// picture as 8 bits over a grey ramp, grey with alpha as RGBA, RGB as 24
// bits (its tRNS colour as the key), RGBA as 32 bits. Three departures,
// where SDL_image's surface did not show the picture:
//   - a grey picture of 1, 2, 4 or 8 bits with a tRNS grey is 8 bits over
//     the grey ramp, that grey its colour key, where SDL_image made a
//     16-bit surface of grey and alpha whose masks read them as red and
//     green, opaque;
//   - a 16-bit grey picture with a tRNS grey comes from the decoder with
//     alpha and is RGBA, where SDL_image made that same 16-bit surface;
//   - a 16-bit RGB picture with a tRNS colour comes with alpha too and is
//     RGBA, clear where all 16 bits of each sample match, where SDL_image
//     keyed its 24 bits with the key's low bytes against the samples' high
//     ones (a key of 0x1234 matched 0x34ff, not 0x1234).
SDL_Surface* SurfaceOfPng(PngPixels& png) {
    int key = -1;
    bool expand = false;
    if (png.colourType == 3 && png.paletteAlphaEntries > 0) {
        int i = 0;
        for (; i < png.paletteAlphaEntries; ++i) {
            if (png.paletteAlpha[i] == 0 && key < 0) {
                key = i;
            } else if (png.paletteAlpha[i] != 255) {
                break;
            }
        }
        if (i < png.paletteAlphaEntries) {
            expand = true;
            key = -1;
        }
    }
    const bool eightBits = (png.colourType == 3 && !expand) || png.colourType == 0;
    const int bytes = eightBits ? 1 : png.colourType == 2 ? 3 : 4;
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    const Uint32 red = 0x000000FF, green = 0x0000FF00, blue = 0x00FF0000, alpha = bytes == 4 ? 0xFF000000 : 0;
#else
    const int shift = bytes == 4 ? 0 : 8;
    const Uint32 red = 0xFF000000 >> shift, green = 0x00FF0000 >> shift, blue = 0x0000FF00 >> shift,
                 alpha = bytes == 4 ? 0x000000FF : 0;
#endif
    // SDL_image gave every picture but a palette one the colour masks, an
    // 8-bit grey one too.
    const bool masked = png.colourType != 3 || expand;
    SDL_Surface* surface = AdoptPixels(png, bytes, masked ? red : 0, masked ? green : 0, masked ? blue : 0, alpha);
    if (!surface)
        surface = SDL_AllocSurface(SDL_SWSURFACE, int(png.width), int(png.height), 8 * bytes, masked ? red : 0,
                                   masked ? green : 0, masked ? blue : 0, alpha);
    if (!surface) return nullptr;
    if (png.pixels) CopyPixels(png, bytes, surface);
    SDL_Palette* palette = surface->format->palette;
    if (palette && png.colourType == 0) {
        palette->ncolors = 256;
        for (int i = 0; i < 256; ++i) palette->colors[i] = SDL_Color{Uint8(i), Uint8(i), Uint8(i), 0};
        // The key (of at most 8 bits: a 16-bit one came as alpha) as the
        // grey samples are made, fewer bits scaled to 0-255; libpng too
        // takes only the key's bits of the picture's depth.
        const unsigned int top = (1u << png.bitDepth) - 1;
        if (png.hasColourKey) key = static_cast<int>((png.colourKey[0] & top) * 255 / top);
    } else if (palette) {
        palette->ncolors = png.paletteEntries;
        for (int i = 0; i < png.paletteEntries; ++i)
            palette->colors[i] = SDL_Color{png.palette[3 * i], png.palette[3 * i + 1], png.palette[3 * i + 2], 0};
    } else if (png.colourType == 2 && png.hasColourKey) {
        // An 8-bit picture's key, each value cut to its low byte as SDL_image
        // and libpng cut it.
        key = static_cast<int>(
            SDL_MapRGB(surface->format, Uint8(png.colourKey[0]), Uint8(png.colourKey[1]), Uint8(png.colourKey[2])));
    }
    if (key >= 0) SDL_SetColorKey(surface, SDL_SRCCOLORKEY, Uint32(key));
    return surface;
}

// A PNG through our own decoder, its refusal said with a line naming why.
SDL_Surface* DecodePngPicture(const unsigned char* bytes, size_t size, const char* name) {
    PngPixels png;
    const PngDecodeFault fault = DecodePng(bytes, size, &png, StartWorkStops);
    if (fault == kPngStopped) {
        ReportStartWorkStopped(name);
        return nullptr;
    }
    if (fault != kPngDecoded) {
        ReportFileLinef("%s : %ux%u PNG %s: not read", name, unsigned(png.width), unsigned(png.height),
                        PngDecodeFaultText(fault));
        return nullptr;
    }
    SDL_Surface* surface = SurfaceOfPng(png);
    std::free(png.pixels);  // null once the surface holds them
    if (!surface)
        ReportFileLinef("%s : %ux%u PNG too large for the memory left: not read", name, unsigned(png.width),
                        unsigned(png.height));
    return surface;
}

// The line for a picture its decoder refused, in the decoder's words.
void ReportUndecoded(const char* name, const PictureSize& picture, const char* why) {
    ReportFileLinef("%s : %ux%u %s that its decoder did not read (%s): not read", name, unsigned(picture.width),
                    unsigned(picture.height), kFormatNames[picture.format], why && *why ? why : "damaged");
}

SDL_Surface* DecodeJpegPicture(const unsigned char* bytes, size_t size, const char* name, const PictureSize& picture) {
    JpegReadEnd end = kJpegRead;
    std::string why;
    SDL_Surface* surface = ReadJpegSurface(bytes, size, StartWorkStops, &end, &why);
    if (end == kJpegStopped) ReportStartWorkStopped(name);
    if (end == kJpegRefused) ReportUndecoded(name, picture, why.c_str());
    return surface;
}

}  // namespace

SDL_Surface* DecodePicture(const unsigned char* bytes, size_t size, const char* name, int largestSide,
                           bool squareOfWidth, const PictureAdmission& admits) {
    const StartWorkReading reading(name);
    // Asked again by every decoder as it goes.
    if (CheckStartWork() != kStartWorkGoesOn) {
        ReportStartWorkStopped(name);
        return nullptr;
    }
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
    if (!AdmitPictureSize(picture, name, side, squareOfWidth ? kPictureSquareOfWidth : kPictureAsItIs)) return nullptr;
    if (picture.width > kMaxSurfaceWidth || picture.height > kMaxSurfaceHeight) {
        ReportPictureSize(name, picture, 0, "past the largest surface SDL makes (16383x65535)");
        return nullptr;
    }
    // The texture budget, say: asked of the declared size before the
    // decode, not of the decoded picture after it.
    if (admits && !admits(picture)) return nullptr;
    if (picture.format == kPicturePng) return DecodePngPicture(bytes, size, name);
    if (picture.format == kPictureJpeg) return DecodeJpegPicture(bytes, size, name, picture);
    SDL_RWops* source = SDL_RWFromConstMem(bytes, static_cast<int>(size));
    if (!source) return nullptr;
    memoryRead = source->read;
    source->read = ReadUnlessStopped;
    readCut = false;
    SDL_Surface* surface = nullptr;
    SDL_ClearError();
    switch (picture.format) {
    case kPictureBmp:
        surface = IMG_LoadBMP_RW(source);
        break;
    case kPictureTga:
        surface = IMG_LoadTGA_RW(source);
        break;
    case kPicturePng:
    case kPictureJpeg:
    case kPictureUnknown:
        break;
    }
    SDL_RWclose(source);
    if (readCut) {
        if (surface) SDL_FreeSurface(surface);
        ReportStartWorkStopped(name);
        return nullptr;
    }
    if (!surface) ReportUndecoded(name, picture, SDL_GetError());
    return surface;
}

SDL_Surface* LoadPicture(const char* path, int largestSide, bool squareOfWidth, const PictureAdmission& admits,
                         bool* missing) {
    const StartWorkReading reading(path);
    if (missing) *missing = false;
    // Once the start's budget is spent or the game asked to end, a picture
    // is refused without its bytes being read; a missing one is still
    // missing.
    if (StartWorkSpent() || CheckStartWork() == kStartWorkEnding) {
        if (std::FILE* there = OpenRegularFile(path)) {
            std::fclose(there);
            ReportStartWorkStopped(path);
            return nullptr;
        }
    }
    std::string bytes;
    const int read = ReadRegularFile(path, kMaxPictureFileBytes, &bytes);
    if (read == -1 && (errno == ENOENT || errno == ENOTDIR)) {
        if (missing) *missing = true;
        return nullptr;
    }
    // A file that is there but cannot be opened (no permission, say) is
    // named with the system's reason; a refusal has named it already.
    if (read == -1) ReportRefusedFile(path, (std::string("cannot be opened: ") + std::strerror(errno)).c_str());
    if (read != 1) return nullptr;
    return DecodePicture(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), path, largestSide,
                         squareOfWidth, admits);
}
