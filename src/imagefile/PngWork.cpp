/*
 * Computes how many bytes a PNG's filtered rows take before compression. PngRowBytes turns away
 * unusable formats through PngChannels and PngDepthAllowed, then measures the image as one block
 * or as the sum of its Adam7 passes.
 */
#include "PngWork.h"

namespace {

// Adam7: each pass's first column and row, and its steps across and down.
constexpr int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// The guard stops the unsigned subtraction from wrapping: in the second pass width 4 gives 0,
// width 5 gives (5 - 4 + 7) / 8 = 1.
uint64_t PassColumns(uint32_t width, const int* pass) {
    return width > uint32_t(pass[0]) ? (width - pass[0] + pass[2] - 1) / pass[2] : 0;
}

uint64_t PassRows(uint32_t height, const int* pass) {
    return height > uint32_t(pass[1]) ? (height - pass[1] + pass[3] - 1) / pass[3] : 0;
}

uint64_t PassRowBytes(uint64_t width, uint64_t height, uint64_t bitsPerPixel) {
    // An empty pass has no rows, so no filter bytes either.
    if (width == 0 || height == 0) return 0;
    // One filter byte, then the bits rounded up: 5 one-bit pixels make a 2-byte row.
    return height * (1 + (width * bitsPerPixel + 7) / 8);
}

}  // namespace

int PngChannels(int colourType) {
    switch (colourType) {
    case 0:
        return 1;  // grey
    case 2:
        return 3;  // RGB
    case 3:
        return 1;  // palette index
    case 4:
        return 2;  // grey and alpha
    case 6:
        return 4;  // RGBA
    default:
        return 0;
    }
}

bool PngDepthAllowed(int bitDepth, int colourType) {
    switch (bitDepth) {
    case 1:
    case 2:
    case 4:
        return colourType == 0 || colourType == 3;
    // True even for unknown colour types; PngChannels must rule those out.
    case 8:
        return true;
    case 16:
        return colourType != 3;
    default:
        return false;
    }
}

uint64_t PngRowBytes(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced) {
    const int channels = PngChannels(colourType);
    if (channels == 0 || !PngDepthAllowed(bitDepth, colourType)) return 0;
    const uint64_t bits = uint64_t(channels) * uint64_t(bitDepth);
    if (!interlaced) return PassRowBytes(width, height, bits);
    uint64_t total = 0;
    // A 5x5 8-bit grey image takes 36 bytes here, against 30 without interlacing.
    for (const auto& pass : kPass) total += PassRowBytes(PassColumns(width, pass), PassRows(height, pass), bits);
    return total;
}
