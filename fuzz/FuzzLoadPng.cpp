// Any byte sequence given to the PNG reader either decodes into a pixel block
// of the size the record reports or leaves the record as it was.
// Mutations rarely keep a chunk's CRC right, which would stop nearly every
// input at the CRC checks: inputs of even size get every CRC mended first.
#include "PngImage.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

uint32_t BigEndianAt(const unsigned char* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

void MendChunkCrcs(std::vector<unsigned char>& file)
{
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = BigEndianAt(&file[at]);
        if (length > file.size() - at - 12)
            return;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, &file[at + 4], length + 4));
        for (int i = 0; i < 4; ++i)
            file[at + 8 + length + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
        at += 12 + size_t(length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> file(data, data + size);
    if (size % 2 == 0)
        MendChunkCrcs(file);

    static unsigned char marker;
    PngImage image{&marker, -1, -1, 0, -1, -1};
    // The alpha mode follows the size, so that every mode meets every file.
    const PngAlphaMode mode = size % 9 == 8 ? kPngAlphaPaletteIndices : static_cast<PngAlphaMode>(size % 9);
    LoadPngFromMemory(file.data(), file.size(), "fuzz", &image, mode);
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
