#include "PngWork.h"

#include <cstring>

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kChunkFraming = 12;                  // length, type, CRC
constexpr size_t kChunkHeader = 8;                    // length, type
constexpr uint32_t kLargestChunkLength = 0x7FFFFFFF;  // libpng refuses longer
constexpr size_t kLargestKeyword = 79;

uint32_t ReadBig32(const unsigned char* at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

bool IsType(const unsigned char* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

int ChannelsOf(int colourType) {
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

bool DepthAllowed(int bitDepth, int colourType) {
    switch (bitDepth) {
    case 1:
    case 2:
    case 4:
        return colourType == 0 || colourType == 3;
    case 8:
        return true;
    case 16:
        return colourType != 3;
    default:
        return false;
    }
}

uint64_t PassRowBytes(uint64_t width, uint64_t height, uint64_t bitsPerPixel) {
    if (width == 0 || height == 0) return 0;
    return height * (1 + (width * bitsPerPixel + 7) / 8);
}

// An iTXt's compression flag follows its keyword's terminating zero; libpng
// inflates the text only when the flag is set, and refuses a keyword with
// no zero within its 79 bytes before reading the flag.
bool IsCompressedInternationalText(const unsigned char* data, uint32_t length) {
    const size_t searched = length < kLargestKeyword + 1 ? length : kLargestKeyword + 1;
    const void* end = std::memchr(data, 0, searched);
    if (!end) return false;
    const size_t flagAt = static_cast<size_t>(static_cast<const unsigned char*>(end) - data) + 1;
    return flagAt < length && data[flagAt] != 0;
}

}  // namespace

uint64_t PngRowBytes(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced) {
    const int channels = ChannelsOf(colourType);
    if (channels == 0 || !DepthAllowed(bitDepth, colourType)) return 0;
    const uint64_t bits = uint64_t(channels) * uint64_t(bitDepth);
    if (!interlaced) return PassRowBytes(width, height, bits);
    // Adam7: each pass's first column and row, and its steps across and down.
    static const int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    uint64_t total = 0;
    for (const auto& pass : kPass) {
        const uint64_t columns = width > uint32_t(pass[0]) ? (width - pass[0] + pass[2] - 1) / pass[2] : 0;
        const uint64_t rows = height > uint32_t(pass[1]) ? (height - pass[1] + pass[3] - 1) / pass[3] : 0;
        total += PassRowBytes(columns, rows, bits);
    }
    return total;
}

PngWorkFault MeasurePngWork(const unsigned char* data, size_t size, PngWork* work) {
    PngWork counted = {0, 0, 0};
    PngWorkFault fault = kPngWorkFits;
    bool bounded = false;
    if (data && size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0) {
        size_t at = sizeof kPngSignature;
        // libpng reads a chunk's length and type, then its body and CRC.
        while (size - at >= kChunkHeader) {
            const uint32_t length = ReadBig32(data + at);
            const unsigned char* type = data + at + 4;
            if (length > kLargestChunkLength) break;
            if (size - at < kChunkFraming || length > size - at - kChunkFraming) {
                if (bounded && counted.imageDataBytes == 0 && !IsType(type, "IDAT")) fault = kPngChunkPastEnd;
                break;
            }
            const unsigned char* body = data + at + 8;
            if (IsType(type, "IEND")) break;
            if (!bounded) {
                // libpng refuses a file whose first chunk is not a whole IHDR.
                if (!IsType(type, "IHDR") || length != 13) break;
                const uint64_t rows =
                    PngRowBytes(ReadBig32(body), ReadBig32(body + 4), body[8], body[9], body[12] != 0);
                if (rows == 0) break;
                counted.imageDataBound = rows + rows / 8 + kPngImageDataSlack;
                bounded = true;
            } else if (IsType(type, "IDAT")) {
                counted.imageDataBytes += length;
                if (counted.imageDataBytes > counted.imageDataBound) {
                    fault = kPngImageDataPastBound;
                    break;
                }
            } else if (IsType(type, "zTXt") || (IsType(type, "iTXt") && IsCompressedInternationalText(body, length))) {
                if (++counted.compressedTexts > kMaxPngCompressedTexts) {
                    fault = kPngTooManyCompressedTexts;
                    break;
                }
            }
            at += kChunkFraming + length;
        }
    }
    if (work) *work = counted;
    return fault;
}
