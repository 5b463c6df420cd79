// Why libjpeg does not read a JPEG, in its own words. SDL_image 1.2 turns
// every error libjpeg raises into "JPEG loading error" and keeps libjpeg's
// message to itself; the same bytes are then read again here, as SDL_image
// reads them (RGB out, CMYK for four components), by libjpeg's own error
// manager, which formats the message ("Unsupported JPEG data precision
// 12"). The read stops at the error, which comes no later than it did for
// SDL_image, or when stop() answers true between rows.
#pragma once

#include <cstddef>
#include <string>

// libjpeg's message for the error that stops its read of bytes; empty when
// the read ends without one (or stop ended it).
std::string JpegFaultText(const unsigned char* bytes, size_t size, bool (*stop)());
