// Any byte sequence handed to the engine's picture loading is either refused
// by the size its header declares or decoded by SDL_image into a surface
// within the bound: no side past the largest texture, no more pixels than
// the budget, and, taken as a square of its width, the square within them
// too. Run with -malloc_limit_mb, an allocation past the bound shows as one,
// and with -max_len and -timeout (README), a slow decode as a timeout.
// The name follows the size, so that TGA (told by its name) and the square
// meet every input.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>

#include "PictureSize.h"
#include "TextureContainer.h"

namespace {

constexpr int kLargestSide = 16384;  // what Mesa's software renderer offers

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* name = size % 2 ? "fuzz.tga" : "fuzz.png";
    const bool squareOfWidth = size % 4 >= 2;
    SDL_Surface* surface = DecodePicture(data, size, name, kLargestSide, squareOfWidth);
    if (!surface) return 0;
    const uint64_t width = uint64_t(surface->w), height = uint64_t(surface->h);
    if (PictureSizeFault(width, height, kLargestSide, kPicturePixelBudget) ||
        (squareOfWidth && PictureSizeFault(width, width, kLargestSide, kPicturePixelBudget)))
        std::abort();
    SDL_FreeSurface(surface);
    return 0;
}
