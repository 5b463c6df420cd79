#include "Crc.h"
#include "FileReport.h"
#include "PngDecode.h"
#include "PngImage.h"
#include "PictureSize.h"
#include "RegularFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t kChunkOverhead = 12;  // length, type and CRC
constexpr size_t kHeaderDataLength = 13;
constexpr unsigned int kMaxDimension = 0x7FFFFFFFu;  // PNG's limit for width and height
// A pixel block of at most 1 GiB: far past any texture, and it keeps every
// size computation inside 32 bits.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

// A malloc'ed block released with free when it goes out of scope.
struct FreeBlock {
    void operator()(unsigned char* block) const { std::free(block); }
};
using Block = std::unique_ptr<unsigned char, FreeBlock>;

enum ColourType { kGrey = 0, kRgb = 2, kPalette = 3, kRgba = 6 };

unsigned int ReadBigEndian(const unsigned char* bytes) {
    return (unsigned(bytes[0]) << 24) | (unsigned(bytes[1]) << 16) | (unsigned(bytes[2]) << 8) | bytes[3];
}

unsigned char AlphaOfRgb(unsigned char r, unsigned char g, unsigned char b, PngAlphaMode mode) {
    switch (mode) {
    case kPngAlphaOpaque:
    case kPngAlphaOpaqueToo:
        return 255;
    case kPngAlphaDarkClear:
        return r + g + b < 10 ? 0 : 255;
    case kPngAlphaBrightness: {
        // Single precision throughout, truncated: grey 60 gives 17, not 18.
        float brightness = (g / 255.0f) * 0.7f + (r / 255.0f) * 0.2f;
        brightness = brightness + (b / 255.0f) * 0.1f;
        if (brightness > 0.7f) return 255;
        if (brightness < 0.2f) return 0;
        float ramp = (brightness - 0.2f) * 255.0f;
        ramp = ramp * 2.0f;
        return ramp >= 255.0f ? 255 : static_cast<unsigned char>(static_cast<int>(ramp));
    }
    case kPngAlphaHalf:
        return 128;
    case kPngAlpha70:
        return 70;
    case kPngAlpha150:
        return 150;
    default:
        return 0;
    }
}

void ExpandRgb(const unsigned char* rows, size_t pixelCount, unsigned char* pixels, PngAlphaMode mode) {
    const bool knownMode = mode <= kPngAlphaMagentaKey;
    for (size_t i = 0; i < pixelCount; ++i, rows += 3, pixels += 4) {
        unsigned char r = rows[0], g = rows[1], b = rows[2];
        if (mode == kPngAlphaMagentaKey && r >= 253 && g <= 2 && b >= 253) {
            std::memset(pixels, 0, 4);
            continue;
        }
        pixels[0] = r, pixels[1] = g, pixels[2] = b;
        // Other modes leave alpha as allocated (cleared).
        if (knownMode) pixels[3] = mode == kPngAlphaMagentaKey ? 255 : AlphaOfRgb(r, g, b, mode);
    }
}

void Fail(const char* sourceName, const char* reason) {
    ReportFileLinef("(!) LoadPng(%s) failed: %s", sourceName ? sourceName : "", reason);
}

// A picture the decoder refused, in the words every road uses.
void FailDecode(const char* sourceName, unsigned width, unsigned height, PngDecodeFault fault) {
    ReportFileLinef("(!) LoadPng(%s) failed: %ux%u PNG %s", sourceName ? sourceName : "", width, height,
                    PngDecodeFaultText(fault));
}

}  // namespace

void LoadPngFromMemory(const unsigned char* data, size_t size, const char* sourceName, PngImage* image,
                       PngAlphaMode alphaMode, bool (*stop)()) {
    if (size < sizeof kPngSignature || std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0)
        return Fail(sourceName, "not a PNG file");
    const unsigned char* header = data + sizeof kPngSignature;
    if (size < sizeof kPngSignature + kChunkOverhead + kHeaderDataLength ||
        ReadBigEndian(header) != kHeaderDataLength || std::memcmp(header + 4, "IHDR", 4) != 0)
        return Fail(sourceName, "no image header");
    if (ChunkCrc("IHDR", header + 8, kHeaderDataLength) != ReadBigEndian(header + 8 + kHeaderDataLength))
        return Fail(sourceName, "bad image header CRC");
    const unsigned int width = ReadBigEndian(header + 8), height = ReadBigEndian(header + 12);
    const int bitDepth = header[16], colourType = header[17], interlace = header[20];
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension ||
        uint64_t(width) * height > kMaxPixels)
        return Fail(sourceName, "unsupported image size");
    if (bitDepth != 8) return Fail(sourceName, "unsupported bit depth (only 8 bits are read)");
    if (colourType != kGrey && colourType != kRgb && colourType != kPalette && colourType != kRgba)
        return Fail(sourceName, "unsupported colour type");
    if (interlace != 0) return Fail(sourceName, "interlaced images are not read");

    PngPixels png;
    const PngDecodeFault fault = DecodePng(data, size, &png, stop);
    if (fault == kPngStopped) return;
    if (fault != kPngDecoded) return FailDecode(sourceName, width, height, fault);
    Block rowsBlock(png.pixels);
    const unsigned char* const rows = png.pixels;
    const size_t pixelCount = size_t(width) * height;

    // Grey and RGBA pixels are the rows themselves; RGB and palette ones are
    // expanded.
    unsigned char* pixels = colourType == kGrey || colourType == kRgba
                                ? rowsBlock.release()
                                : static_cast<unsigned char*>(std::calloc(pixelCount * 4, 1));
    if (!pixels) return FailDecode(sourceName, width, height, kPngOutOfMemory);
    if (colourType == kRgb) {
        ExpandRgb(rows, pixelCount, pixels, alphaMode);
    } else if (colourType == kPalette && alphaMode == kPngAlphaPaletteIndices) {
        std::memcpy(pixels, rows, pixelCount);
    } else if (colourType == kPalette) {
        for (size_t i = 0; i < pixelCount; ++i) {
            std::memcpy(pixels + 4 * i, png.palette + 3 * rows[i], 3);
            pixels[4 * i + 3] = 255;
        }
    }

    image->pixels = pixels;
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->hasAlpha = colourType == kRgba ? 1 : 0;
    image->grey = colourType == kGrey ? 1 : 0;
}

void LoadPng(const char* fileName, PngImage* image, PngAlphaMode alphaMode) {
    // Read through the regular-file check, up to the picture file cap every
    // road keeps (the pixel budget stored uncompressed): a directory,
    // a device such as /dev/zero or a pipe is refused there with its line,
    // and the bytes come from the descriptor that was looked at.
    std::string contents;
    const int read = ReadRegularFile(fileName, kMaxPictureFileBytes, &contents);
    if (read == -1) ReportFileLinef("(!) Tools::FileOpen(%s, rb) failed!", fileName ? fileName : "");
    if (read != 1) return;
    LoadPngFromMemory(reinterpret_cast<const unsigned char*>(contents.data()), contents.size(), fileName, image,
                      alphaMode);
}
