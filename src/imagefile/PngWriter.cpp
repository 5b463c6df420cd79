#include "Crc.h"
#include "Deflate.h"
#include "FileReport.h"
#include "FileReplace.h"
#include "PngImage.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
const unsigned char kZlibHeader[2] = {0x78, 0x9C};  // deflate, 32K window, default level
constexpr unsigned char kFilterSub = 1;
constexpr unsigned char kColourTypeRgb = 2;
// Colours are kept to 5, 6 and 5 significant bits.
constexpr unsigned char kRedMask = 0xF8, kGreenMask = 0xFC, kBlueMask = 0xF8;

void PutBigEndian(unsigned char* to, unsigned int value) {
    to[0] = static_cast<unsigned char>(value >> 24);
    to[1] = static_cast<unsigned char>(value >> 16);
    to[2] = static_cast<unsigned char>(value >> 8);
    to[3] = static_cast<unsigned char>(value);
}

// Frames the length bytes already at to + 8 as one chunk: its length and
// type before them, the CRC of type and data after. Returns the chunk's end.
unsigned char* FrameChunk(unsigned char* to, const char* type, unsigned int length) {
    PutBigEndian(to, length);
    std::memcpy(to + 4, type, 4);
    PutBigEndian(to + 8 + length, ChunkCrc(type, to + 8, static_cast<int>(length)));
    return to + 12 + length;
}

void Fail(const char* fileName, const char* reason) { ReportFileLinef("(!) SavePng(%s) failed: %s", fileName, reason); }

// The text of an errno value, from strerror_r: strerror may hand both
// threads one buffer.
std::string ErrorText(int error) {
    char text[256];
    return strerror_r(error, text, sizeof text);
}

// Each row: the filter byte Sub, then the masked colours of the first pixel
// and the differences of every later pixel to its left neighbour.
void FilterRows(const PngImage& image, unsigned char* rows) {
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

int SavePng(const char* fileName, const PngImage* image) {
    const size_t width = image->width > 0 ? image->width : 0;
    const size_t height = image->height > 0 ? image->height : 0;
    const size_t filteredSize = (1 + 3 * width) * height;
    if (filteredSize > 0xFFFFFFFFu - 64) {
        Fail(fileName, "image too large");
        return 0;
    }
    unsigned char* filtered = static_cast<unsigned char*>(std::malloc(filteredSize ? filteredSize : 1));
    unsigned char* deflated = nullptr;
    if (filtered) {
        FilterRows(*image, filtered);
        deflated = Deflate(filtered, static_cast<unsigned int>(filteredSize));
    }
    // The whole file is built in memory, the image data chunk around the
    // zlib stream, then written in one replacement.
    constexpr size_t kChunkFrame = 12;  // length, type and CRC
    constexpr size_t kHeaderBytes = sizeof kPngSignature + kChunkFrame + 13 + kChunkFrame;
    unsigned char* png = nullptr;
    size_t pngSize = 0;
    if (deflated) {
        const unsigned int deflatedSize = DeflatedSize;
        const unsigned int zlibSize = deflatedSize + 6;
        pngSize = kHeaderBytes + zlibSize + kChunkFrame;
        png = static_cast<unsigned char*>(std::malloc(pngSize));
        if (png) {
            std::memcpy(png, kPngSignature, sizeof kPngSignature);
            unsigned char* header = png + sizeof kPngSignature + 8;
            PutBigEndian(header, static_cast<unsigned int>(width));
            PutBigEndian(header + 4, static_cast<unsigned int>(height));
            header[8] = 8;  // bits per sample
            header[9] = kColourTypeRgb;
            header[10] = 0;  // compression method: deflate
            header[11] = 0;  // filter method: adaptive, five types
            header[12] = 0;  // no interlace
            unsigned char* at = FrameChunk(png + sizeof kPngSignature, "IHDR", 13);
            unsigned char* zlibStream = at + 8;
            std::memcpy(zlibStream, kZlibHeader, 2);
            std::memcpy(zlibStream + 2, deflated, deflatedSize);
            PutBigEndian(zlibStream + 2 + deflatedSize, Adler32(filtered, filteredSize));
            at = FrameChunk(at, "IDAT", zlibSize);
            FrameChunk(at, "IEND", 0);
        }
    }

    bool ok = false;
    FileReplaceFailure failure{};
    if (!png) {
        Fail(fileName, "out of memory");
    } else if (ReplaceFileContents(fileName, png, pngSize, &failure)) {
        ok = true;
    } else if (!failure.created) {
        // The file cannot be created: reported as Tools::FileOpen reports
        // it, with the place and the reason a player needs to mend it.
        ReportFileLinef("(!) Tools::FileOpen(%s, wb) failed: %s", AbsoluteFilePath(fileName).c_str(),
                        ErrorText(failure.error).c_str());
    } else {
        Fail(AbsoluteFilePath(fileName).c_str(), failure.error ? ErrorText(failure.error).c_str() : "write failed");
    }

    std::free(png);
    std::free(deflated);
    std::free(filtered);
    return ok ? 1 : 0;
}
