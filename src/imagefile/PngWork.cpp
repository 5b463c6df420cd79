#include "PngWork.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FileReport.h"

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

// Adam7: each pass's first column and row, and its steps across and down.
constexpr int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

uint64_t PassColumns(uint32_t width, const int* pass) {
    return width > uint32_t(pass[0]) ? (width - pass[0] + pass[2] - 1) / pass[2] : 0;
}

uint64_t PassRows(uint32_t height, const int* pass) {
    return height > uint32_t(pass[1]) ? (height - pass[1] + pass[3] - 1) / pass[3] : 0;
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
    for (const auto& pass : kPass) total += PassRowBytes(PassColumns(width, pass), PassRows(height, pass), bits);
    return total;
}

// The rows of every pass that has pixels: each begins with a filter byte.
uint64_t PngRowCount(uint32_t width, uint32_t height, bool interlaced) {
    if (!interlaced) return width ? height : 0;
    uint64_t total = 0;
    for (const auto& pass : kPass) total += PassColumns(width, pass) ? PassRows(height, pass) : 0;
    return total;
}

namespace {

// The chunks up to IEND, walked by their lengths as libpng reads them: IHDR
// gives *header, then visit(type, body, length) sees every later chunk
// until it returns false. Stops at anything libpng refuses on its own (no
// signature or IHDR, a chunk cut short, a length past 2^31 - 1); a chunk
// after IHDR cut short has its type in *cutShort (when given), which is
// null otherwise. Whether IHDR was read.
struct PngRows {
    uint64_t bytes;  // of every row, filter bytes included
    uint64_t count;  // of rows, every pass's
};

template <class Visit>
bool WalkPngChunks(const unsigned char* data, size_t size, PngRows* header, Visit visit,
                   const unsigned char** cutShort = nullptr) {
    *header = PngRows{0, 0};
    if (cutShort) *cutShort = nullptr;
    if (!data || size < sizeof kPngSignature || std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0)
        return false;
    // libpng reads a chunk's length and type, then its body and CRC.
    for (size_t at = sizeof kPngSignature; size - at >= kChunkHeader;) {
        const uint32_t length = ReadBig32(data + at);
        const unsigned char* type = data + at + 4;
        if (length > kLargestChunkLength) break;
        if (size - at < kChunkFraming || length > size - at - kChunkFraming) {
            if (cutShort && header->bytes) *cutShort = type;
            break;
        }
        const unsigned char* body = data + at + 8;
        if (IsType(type, "IEND")) break;
        if (!header->bytes) {
            // libpng refuses a file whose first chunk is not a whole IHDR.
            if (!IsType(type, "IHDR") || length != 13) break;
            const uint32_t width = ReadBig32(body), height = ReadBig32(body + 4);
            const bool interlaced = body[12] != 0;
            header->bytes = PngRowBytes(width, height, body[8], body[9], interlaced);
            if (header->bytes == 0) break;
            header->count = PngRowCount(width, height, interlaced);
        } else if (!visit(type, body, length)) {
            break;
        }
        at += kChunkFraming + length;
    }
    return header->bytes != 0;
}

}  // namespace

PngWorkFault MeasurePngWork(const unsigned char* data, size_t size, PngWork* work) {
    PngWork counted = {0, 0};
    PngWorkFault fault = kPngWorkFits;
    PngRows rows;
    const unsigned char* cutShort = nullptr;
    WalkPngChunks(
        data, size, &rows,
        [&](const unsigned char* type, const unsigned char* body, uint32_t length) {
            if (IsType(type, "IDAT")) {
                counted.imageDataBytes += length;
            } else if (IsType(type, "zTXt") || (IsType(type, "iTXt") && IsCompressedInternationalText(body, length))) {
                if (++counted.compressedTexts > kMaxPngCompressedTexts) fault = kPngTooManyCompressedTexts;
            }
            return fault == kPngWorkFits;
        },
        &cutShort);
    // libpng takes a chunk before the image data into a buffer of the length
    // it declares (up to 2 GB for a file of a few bytes) before it finds the
    // bytes missing; no picture can follow such a chunk.
    if (fault == kPngWorkFits && cutShort && counted.imageDataBytes == 0 && !IsType(cutShort, "IDAT"))
        fault = kPngChunkPastEnd;
    if (work) *work = counted;
    return fault;
}

void ReportPngWork(const char* name, uint32_t width, uint32_t height, PngWorkFault fault) {
    if (!name) name = "";
    switch (fault) {
    case kPngWorkFits:
        return;
    case kPngTooManyCompressedTexts:
        ReportFileLinef("%s : %ux%u PNG with more than %d compressed text chunks (zTXt, iTXt): not read", name,
                        unsigned(width), unsigned(height), kMaxPngCompressedTexts);
        return;
    case kPngChunkPastEnd:
        ReportFileLinef("%s : %ux%u PNG with a chunk longer than the rest of the file before its image: not read", name,
                        unsigned(width), unsigned(height));
        return;
    }
}
