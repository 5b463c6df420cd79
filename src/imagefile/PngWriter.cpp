#include "Crc.h"
#include "Deflate.h"
#include "PngImage.h"
#include "Tools.h"

#include <cstdlib>
#include <cstring>

namespace {

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
const unsigned char kZlibHeader[2] = {0x78, 0x9C};  // deflate, 32K window, default level
constexpr unsigned char kFilterSub = 1;
constexpr unsigned char kColourTypeRgb = 2;
// Colours are kept to 5, 6 and 5 significant bits.
constexpr unsigned char kRedMask = 0xF8, kGreenMask = 0xFC, kBlueMask = 0xF8;

void PutBigEndian(unsigned char* to, unsigned int value)
{
    to[0] = static_cast<unsigned char>(value >> 24);
    to[1] = static_cast<unsigned char>(value >> 16);
    to[2] = static_cast<unsigned char>(value >> 8);
    to[3] = static_cast<unsigned char>(value);
}

void WriteNumber(FILE* file, unsigned int value)
{
    unsigned char bytes[4];
    PutBigEndian(bytes, value);
    std::fwrite(bytes, 1, 4, file);
}

void WriteChunk(FILE* file, const char* type, const unsigned char* data, unsigned int length)
{
    WriteNumber(file, length);
    std::fwrite(type, 1, 4, file);
    if (length)
        std::fwrite(data, 1, length, file);
    WriteNumber(file, ChunkCrc(type, data, static_cast<int>(length)));
}

// Each row: the filter byte Sub, then the masked colours of the first pixel
// and the differences of every later pixel to its left neighbour.
void FilterRows(const PngImage& image, unsigned char* rows)
{
    const size_t width = image.width > 0 ? image.width : 0;
    const size_t height = image.height > 0 ? image.height : 0;
    unsigned char* out = rows;
    for (size_t y = 0; y < height; ++y) {
        const unsigned char* pixel = image.pixels + 4 * y * width;
        *out++ = kFilterSub;
        unsigned char left[3] = {0, 0, 0};
        for (size_t x = 0; x < width; ++x, pixel += 4) {
            unsigned char r = pixel[0] & kRedMask, g = pixel[1] & kGreenMask, b = pixel[2] & kBlueMask;
            out[0] = static_cast<unsigned char>(r - left[0]);
            out[1] = static_cast<unsigned char>(g - left[1]);
            out[2] = static_cast<unsigned char>(b - left[2]);
            out += 3;
            left[0] = r, left[1] = g, left[2] = b;
        }
    }
}

}  // namespace

void SavePng(const char* fileName, const PngImage* image)
{
    const size_t width = image->width > 0 ? image->width : 0;
    const size_t height = image->height > 0 ? image->height : 0;
    const size_t filteredSize = (1 + 3 * width) * height;
    unsigned char* filtered = static_cast<unsigned char*>(std::malloc(filteredSize ? filteredSize : 1));
    FilterRows(*image, filtered);

    unsigned char* deflated = Deflate(filtered, static_cast<unsigned int>(filteredSize));
    const unsigned int deflatedSize = DeflatedSize;

    const unsigned int zlibSize = deflatedSize + 6;
    unsigned char* zlibStream = static_cast<unsigned char*>(std::malloc(zlibSize));
    std::memcpy(zlibStream, kZlibHeader, 2);
    std::memcpy(zlibStream + 2, deflated, deflatedSize);
    PutBigEndian(zlibStream + 2 + deflatedSize, Adler32(filtered, filteredSize));

    if (FILE* file = Tools::FileOpen(fileName, "wb")) {
        unsigned char header[13];
        PutBigEndian(header, static_cast<unsigned int>(width));
        PutBigEndian(header + 4, static_cast<unsigned int>(height));
        header[8] = 8;  // bits per sample
        header[9] = kColourTypeRgb;
        header[10] = 0;  // compression method: deflate
        header[11] = 0;  // filter method: adaptive, five types
        header[12] = 0;  // no interlace
        std::fwrite(kPngSignature, 1, sizeof kPngSignature, file);
        WriteChunk(file, "IHDR", header, sizeof header);
        WriteChunk(file, "IDAT", zlibStream, zlibSize);
        WriteChunk(file, "IEND", nullptr, 0);
        std::fclose(file);
    }

    std::free(zlibStream);
    std::free(deflated);
    std::free(filtered);
}
