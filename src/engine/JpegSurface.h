// JPEGs read by libjpeg once, into the surface SDL_image 1.2's JPEG reader
// made: four components as CMYK into 32 bits a pixel (the inverted CMYK
// Adobe writes, as libjpeg gives it), every other picture, a grey one
// among them, as RGB into 24 bits; its own libjpeg settings otherwise.
// SDL_image turned every error of libjpeg's into "JPEG loading error";
// read here, the error keeps libjpeg's own message ("Unsupported JPEG data
// precision 12"). libjpeg asks its progress monitor at every scan and
// every row of each of its passes; the monitor asks stop(), and the read
// ends there when it answers true.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>

enum JpegReadEnd {
    kJpegRead,
    kJpegRefused,  // *why holds libjpeg's message
    kJpegStopped,  // stop() said so
};

// The surface of the picture in bytes (kJpegRead), null otherwise. stop
// may be null.
SDL_Surface* ReadJpegSurface(const unsigned char* bytes, size_t size, bool (*stop)(), JpegReadEnd* end,
                             std::string* why);
