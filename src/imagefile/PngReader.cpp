#include "Crc.h"
#include "FileReport.h"
#include "Inflate.h"
#include "PngImage.h"
#include "PngWork.h"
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
// Deflate expands by at most 1,032 to 1 (a 258-byte match from two one-bit
// codes); data claiming more than that cannot be complete.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr size_t kZlibHeaderBytes = 2;
constexpr int kPaletteEntries = 256;

// The largest file read: an 8192 x 8192 RGBA picture (the largest texture
// the layer makes) needs at most 256 MiB of rows even with its image data
// stored uncompressed; 16 MiB more cover the stored blocks' and the chunks'
// framing and any ancillary chunks.
constexpr size_t kMaxFileBytes = size_t(272) << 20;

// A malloc'ed block released with free when it goes out of scope.
struct FreeBlock {
    void operator()(unsigned char* block) const { std::free(block); }
};
using Block = std::unique_ptr<unsigned char, FreeBlock>;
Block Allocate(size_t bytes) { return Block(static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1))); }

enum ColourType { kGrey = 0, kRgb = 2, kPalette = 3, kRgba = 6 };

// The rows one reconstruction works on, handed to each filter function: the
// raw rows (filter bytes left out, rawStride apart) and the reconstructed
// rows (rowBytes apart). Each read has its own, so reads on two threads
// share nothing.
struct RowState {
    const unsigned char* rawRows;
    size_t rawStride;
    unsigned char* reconstructedRows;
    size_t rowBytes;
};

unsigned int ReadBigEndian(const unsigned char* bytes) {
    return (unsigned(bytes[0]) << 24) | (unsigned(bytes[1]) << 16) | (unsigned(bytes[2]) << 8) | bytes[3];
}

// Row reconstruction of the PNG filter types Up, Average and Paeth; row 0
// takes the row above as zeros.
template <int Bpp> void UnfilterUp(const RowState& rows, unsigned int row) {
    const size_t rowBytes = rows.rowBytes;
    const unsigned char* raw = rows.rawRows + row * rows.rawStride;
    unsigned char* out = rows.reconstructedRows + row * rowBytes;
    if (row == 0) {
        std::memcpy(out, raw, rowBytes);
        return;
    }
    const unsigned char* up = out - rowBytes;
    // Eight bytes at a time: add the low seven bits of each byte, then put
    // back the top bits without letting a carry cross into the next byte.
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= rowBytes; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, raw + i, 8);
        std::memcpy(&b, up + i, 8);
        const uint64_t sum = ((a & kLow7) + (b & kLow7)) ^ ((a ^ b) & kHigh);
        std::memcpy(out + i, &sum, 8);
    }
    for (; i < rowBytes; ++i) out[i] = static_cast<unsigned char>(raw[i] + up[i]);
}

template <int Bpp> void UnfilterAverage(const RowState& rows, unsigned int row) {
    const size_t rowBytes = rows.rowBytes;
    const unsigned char* raw = rows.rawRows + row * rows.rawStride;
    unsigned char* out = rows.reconstructedRows + row * rowBytes;
    if (row == 0) {
        for (size_t i = 0; i < rowBytes; ++i)
            out[i] = static_cast<unsigned char>(raw[i] + (i < Bpp ? 0 : out[i - Bpp] >> 1));
        return;
    }
    const unsigned char* up = out - rowBytes;
    for (size_t i = 0; i < Bpp && i < rowBytes; ++i) out[i] = static_cast<unsigned char>(raw[i] + (up[i] >> 1));
    for (size_t i = Bpp; i < rowBytes; ++i) out[i] = static_cast<unsigned char>(raw[i] + ((out[i - Bpp] + up[i]) >> 1));
}

inline unsigned char PaethPredictor(int left, int up, int upperLeft) {
    int p = left + up - upperLeft;
    int toLeft = p > left ? p - left : left - p;
    int toUp = p > up ? p - up : up - p;
    int toUpperLeft = p > upperLeft ? p - upperLeft : upperLeft - p;
    if (toLeft <= toUp && toLeft <= toUpperLeft) return static_cast<unsigned char>(left);
    return static_cast<unsigned char>(toUp <= toUpperLeft ? up : upperLeft);
}

template <int Bpp> void UnfilterPaeth(const RowState& rows, unsigned int row) {
    const size_t rowBytes = rows.rowBytes;
    const unsigned char* raw = rows.rawRows + row * rows.rawStride;
    unsigned char* out = rows.reconstructedRows + row * rowBytes;
    if (row == 0) {
        // With the row above all zeros the predictor is the left byte.
        for (size_t i = 0; i < rowBytes; ++i)
            out[i] = static_cast<unsigned char>(raw[i] + (i < Bpp ? 0 : out[i - Bpp]));
        return;
    }
    const unsigned char* up = out - rowBytes;
    for (size_t i = 0; i < Bpp && i < rowBytes; ++i) out[i] = static_cast<unsigned char>(raw[i] + up[i]);
    for (size_t i = Bpp; i < rowBytes; ++i)
        out[i] = static_cast<unsigned char>(raw[i] + PaethPredictor(out[i - Bpp], up[i], up[i - Bpp]));
}

void UnfilterUp1(const RowState& rows, unsigned int row) { UnfilterUp<1>(rows, row); }
void UnfilterAverage1(const RowState& rows, unsigned int row) { UnfilterAverage<1>(rows, row); }
void UnfilterPaeth1(const RowState& rows, unsigned int row) { UnfilterPaeth<1>(rows, row); }
void UnfilterUp3(const RowState& rows, unsigned int row) { UnfilterUp<3>(rows, row); }
void UnfilterAverage3(const RowState& rows, unsigned int row) { UnfilterAverage<3>(rows, row); }
void UnfilterPaeth3(const RowState& rows, unsigned int row) { UnfilterPaeth<3>(rows, row); }
void UnfilterUp4(const RowState& rows, unsigned int row) { UnfilterUp<4>(rows, row); }
void UnfilterAverage4(const RowState& rows, unsigned int row) { UnfilterAverage<4>(rows, row); }
void UnfilterPaeth4(const RowState& rows, unsigned int row) { UnfilterPaeth<4>(rows, row); }

using Unfilter = void (*)(const RowState&, unsigned int);
struct UnfilterFamily {
    Unfilter up, average, paeth;
};

// Filters None and Sub are done here; a filter type above 4 is read as Paeth.
void ReconstructRows(const RowState& rows, const unsigned char* filterTypes, unsigned int height, int bpp) {
    const size_t rowBytes = rows.rowBytes;
    const UnfilterFamily family = bpp == 1   ? UnfilterFamily{UnfilterUp1, UnfilterAverage1, UnfilterPaeth1}
                                  : bpp == 3 ? UnfilterFamily{UnfilterUp3, UnfilterAverage3, UnfilterPaeth3}
                                             : UnfilterFamily{UnfilterUp4, UnfilterAverage4, UnfilterPaeth4};
    for (unsigned int row = 0; row < height; ++row) {
        const unsigned char* raw = rows.rawRows + row * rows.rawStride;
        unsigned char* out = rows.reconstructedRows + row * rowBytes;
        switch (filterTypes[row * rows.rawStride]) {
        case 0:
            std::memcpy(out, raw, rowBytes);
            break;
        case 1:
            for (size_t i = 0; i < rowBytes; ++i)
                out[i] = static_cast<unsigned char>(raw[i] + (i < size_t(bpp) ? 0 : out[i - bpp]));
            break;
        case 2:
            family.up(rows, row);
            break;
        case 3:
            family.average(rows, row);
            break;
        default:
            family.paeth(rows, row);
            break;
        }
    }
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

}  // namespace

void LoadPngFromMemory(const unsigned char* data, size_t size, const char* sourceName, PngImage* image,
                       PngAlphaMode alphaMode) {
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
    // The bound libpng's road keeps too: image data past what the rows can
    // need (megabytes of empty blocks behind a small picture kept the
    // inflater busy for minutes) and compressed texts past a handful.
    PngWork work;
    const PngWorkFault workFault = MeasurePngWork(data, size, &work);
    if (workFault != kPngWorkFits) return ReportPngWork(sourceName, width, height, workFault, work);

    // Chunks up to IEND: the palette, the image data joined in order; IDAT
    // chunks with a bad CRC are left out; anything else is skipped. A first
    // walk checks the chunk framing and sizes the joined data.
    const size_t firstChunk = sizeof kPngSignature + kChunkOverhead + kHeaderDataLength;
    size_t idatBytes = 0;
    for (size_t offset = firstChunk;;) {
        if (size - offset < kChunkOverhead) return Fail(sourceName, "file ends before the IEND chunk");
        const unsigned int length = ReadBigEndian(data + offset);
        const unsigned char* type = data + offset + 4;
        if (length > size - offset - kChunkOverhead) return Fail(sourceName, "chunk longer than the file");
        if (std::memcmp(type, "IEND", 4) == 0) break;
        if (std::memcmp(type, "IDAT", 4) == 0) idatBytes += length;
        offset += kChunkOverhead + length;
    }
    Block joinedBlock = Allocate(idatBytes);
    if (!joinedBlock) return Fail(sourceName, "out of memory");
    unsigned char* const joined = joinedBlock.get();
    size_t joinedSize = 0;
    unsigned char palette[kPaletteEntries * 3] = {};  // entries the file leaves out read as black
    for (size_t offset = firstChunk;;) {
        const unsigned int length = ReadBigEndian(data + offset);
        const unsigned char* type = data + offset + 4;
        const unsigned char* chunk = data + offset + 8;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        if (std::memcmp(type, "PLTE", 4) == 0) {
            std::memcpy(palette, chunk, length < sizeof palette ? length / 3 * 3 : sizeof palette);
        } else if (std::memcmp(type, "IDAT", 4) == 0 &&
                   ChunkCrc("IDAT", chunk, static_cast<int>(length)) == ReadBigEndian(chunk + length)) {
            std::memcpy(joined + joinedSize, chunk, length);
            joinedSize += length;
        }
        offset += kChunkOverhead + length;
    }
    if (joinedSize <= kZlibHeaderBytes) return Fail(sourceName, "no image data");

    const int bpp = colourType == kRgba ? 4 : colourType == kRgb ? 3 : 1;
    const size_t pixelCount = size_t(width) * height;
    const size_t rowBytes = size_t(bpp) * width;
    const size_t rawStride = rowBytes + 1;
    const uint64_t inflatedSize = uint64_t(rawStride) * height;
    const size_t compressedSize = joinedSize - kZlibHeaderBytes;
    if (inflatedSize > kMaxInflateRatio * compressedSize)
        return Fail(sourceName, "image data too short for the image size");

    Block inflatedBlock = Allocate(inflatedSize);
    if (!inflatedBlock) return Fail(sourceName, "out of memory");
    unsigned char* const inflated = inflatedBlock.get();
    InflateOutputLimit = static_cast<unsigned int>(inflatedSize);
    const unsigned int inflatedBytes =
        Inflate(joined + kZlibHeaderBytes, static_cast<unsigned int>(compressedSize), inflated);
    joinedBlock.reset();
    if (InflateCorrupt) return Fail(sourceName, "corrupt image data");
    if (inflatedBytes < inflatedSize) return Fail(sourceName, "image data ends early");

    // Grey and RGBA rows are the pixels themselves; RGB and palette rows are
    // expanded afterwards.
    const bool rowsArePixels = colourType == kGrey || colourType == kRgba;
    const size_t pixelBytes = (colourType == kGrey ? 1 : 4) * pixelCount;
    Block rowsBlock = Allocate(rowsArePixels ? 0 : rowBytes * height);
    unsigned char* pixels = static_cast<unsigned char*>(std::calloc(pixelBytes, 1));
    if (!pixels || !rowsBlock) {
        std::free(pixels);
        return Fail(sourceName, "out of memory");
    }
    const unsigned char* const rows = rowsBlock.get();
    const RowState rowState{inflated + 1, rawStride, rowsArePixels ? pixels : rowsBlock.get(), rowBytes};
    ReconstructRows(rowState, inflated, height, bpp);

    if (colourType == kRgb) {
        ExpandRgb(rows, pixelCount, pixels, alphaMode);
    } else if (colourType == kPalette && alphaMode == kPngAlphaPaletteIndices) {
        std::memcpy(pixels, rows, pixelCount);
    } else if (colourType == kPalette) {
        for (size_t i = 0; i < pixelCount; ++i) {
            std::memcpy(pixels + 4 * i, palette + 3 * rows[i], 3);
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
    // Read through the regular-file check, up to the size cap: a directory,
    // a device such as /dev/zero or a pipe is refused there with its line,
    // and the bytes come from the descriptor that was looked at.
    std::string contents;
    const int read = ReadRegularFile(fileName, kMaxFileBytes, &contents);
    if (read == -1) ReportFileLinef("(!) Tools::FileOpen(%s, rb) failed!", fileName ? fileName : "");
    if (read != 1) return;
    LoadPngFromMemory(reinterpret_cast<const unsigned char*>(contents.data()), contents.size(), fileName, image,
                      alphaMode);
}
