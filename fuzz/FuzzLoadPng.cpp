// Any byte sequence given to the PNG reader either decodes into a pixel block
// of the size the record reports or leaves the record as it was.
#include "PngImage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static unsigned char marker;
    PngImage image{&marker, -1, -1, 0, -1, -1};
    // The alpha mode follows the size, so that every mode meets every file.
    const PngAlphaMode mode = size % 9 == 8 ? kPngAlphaPaletteIndices : static_cast<PngAlphaMode>(size % 9);
    LoadPngFromMemory(data, size, "fuzz", &image, mode);
    if (image.pixels == &marker) {
        if (image.width != -1 || image.height != -1 || image.hasAlpha != -1 || image.grey != -1)
            std::abort();
        return 0;
    }
    if (image.width <= 0 || image.height <= 0)
        std::abort();
    const size_t bytes = size_t(image.width) * image.height * (image.grey ? 1 : 4);
    volatile unsigned int sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum = sum + image.pixels[i];
    std::free(image.pixels);
    return 0;
}
