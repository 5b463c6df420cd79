#include "PictureSize.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "RegularFile.h"

namespace {

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t kPngSizeEnd = 24;         // signature, IHDR length and type, width, height
constexpr size_t kBmpCoreHeaderSize = 12;  // OS/2 1.x: 16-bit width and height
constexpr size_t kBmpInfoOffset = 14;      // after the file header
constexpr size_t kBmpInfoHeaderSize = 40;  // Windows: the fields SDL reads whatever the size says
constexpr uint32_t kBmpUncompressed = 0;
constexpr uint32_t kBmpBitFields = 3;
constexpr size_t kTgaHeader = 18;  // its width and height at 12 and 14
// TGA image types: colour-mapped, true-colour, grey; 8 more when run-length
// coded.
constexpr unsigned kTgaColourMapped = 1, kTgaGrey = 3, kTgaRunLength = 8;

uint32_t BigEndian16(const unsigned char* bytes) { return uint32_t(bytes[0]) << 8 | bytes[1]; }
uint32_t LittleEndian16(const unsigned char* bytes) { return uint32_t(bytes[1]) << 8 | bytes[0]; }
uint32_t BigEndian32(const unsigned char* bytes) { return BigEndian16(bytes) << 16 | BigEndian16(bytes + 2); }
uint32_t LittleEndian32(const unsigned char* bytes) { return LittleEndian16(bytes + 2) << 16 | LittleEndian16(bytes); }

int Damaged(const char** why, const char* reason) {
    if (why) *why = reason;
    return 0;
}

int ReadPng(const unsigned char* data, size_t size, PictureSize* picture, const char** why) {
    if (size < kPngSizeEnd || std::memcmp(data + 12, "IHDR", 4) != 0) return Damaged(why, "PNG header cut short");
    picture->width = BigEndian32(data + 16);
    picture->height = BigEndian32(data + 20);
    return 1;
}

// Walks the markers as libjpeg does up to its first frame header (SOF0 to
// SOF15 but DHT, JPG and DAC). Anything libjpeg would step over differently
// (bytes between segments) is refused rather than guessed at, so the frame
// header found here is the one the decoder sizes its buffers from.
int ReadJpeg(const unsigned char* data, size_t size, PictureSize* picture, const char** why) {
    size_t at = 2;
    for (;;) {
        if (at >= size || data[at] != 0xFF) return Damaged(why, "JPEG markers damaged before the frame header");
        while (at < size && data[at] == 0xFF) ++at;
        if (at >= size) return Damaged(why, "JPEG cut short before the frame header");
        const unsigned char marker = data[at++];
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // markers without a length
        if (marker == 0xD9 || marker == 0xDA) return Damaged(why, "JPEG without a frame header before its image data");
        if (size - at < 2) return Damaged(why, "JPEG cut short before the frame header");
        const size_t length = BigEndian16(data + at);
        if (length < 2) return Damaged(why, "JPEG segment length damaged");
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            if (length < 7 || size - at < 7) return Damaged(why, "JPEG frame header cut short");
            picture->height = BigEndian16(data + at + 3);
            picture->width = BigEndian16(data + at + 5);
            return 1;
        }
        at += length;
    }
}

// SDL reads a 12-byte info header as OS/2's 16-bit sizes and every other one
// as Windows' 40-byte header of signed 32-bit sizes, a negative height
// meaning rows from the top. It trusts the rest of the header: it reads
// fields past the end of a file cut short, makes its surface as deep as the
// bit count says, reads as many palette entries as the colour count says
// into a palette of 2^bits, and runs RLE decoders that do not keep to the
// rows. Only whole headers of a real bit count, a colour count the palette
// holds, and uncompressed or bit-field pixels go on.
int ReadBmp(const unsigned char* data, size_t size, PictureSize* picture, const char** why) {
    if (size < kBmpInfoOffset + 4) return Damaged(why, "BMP header cut short");
    const bool core = LittleEndian32(data + kBmpInfoOffset) == kBmpCoreHeaderSize;
    if (size < kBmpInfoOffset + (core ? kBmpCoreHeaderSize : kBmpInfoHeaderSize))
        return Damaged(why, "BMP header cut short");
    const uint32_t bits = LittleEndian16(data + (core ? 24 : 28));
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Damaged(why, "BMP of an unknown bit count");
    if (core) {
        picture->width = LittleEndian16(data + 18);
        picture->height = LittleEndian16(data + 20);
        return 1;
    }
    const uint32_t compression = LittleEndian32(data + 30), colours = LittleEndian32(data + 46);
    if (compression != kBmpUncompressed && compression != kBmpBitFields)
        return Damaged(why, "BMP compressed (only uncompressed and bit-field BMPs are read)");
    if (bits <= 8 && colours > (uint32_t(1) << bits)) return Damaged(why, "BMP of more colours than its palette holds");
    const int32_t width = static_cast<int32_t>(LittleEndian32(data + 18));
    const int32_t height = static_cast<int32_t>(LittleEndian32(data + 22));
    if (width < 0 || height == INT32_MIN) return Damaged(why, "BMP size damaged");
    picture->width = static_cast<uint32_t>(width);
    picture->height = height < 0 ? static_cast<uint32_t>(-height) : static_cast<uint32_t>(height);
    return 1;
}

// The bytes after start that the run-length packets of a picture of pixels
// take, walked packet by packet (time linear in the file: a packet is at
// least its header byte); more than size - start when the file ends first.
// A packet's header byte holds its pixel count less one; a run repeats its
// one pixel value, a raw packet holds each of its pixels.
uint64_t TgaRunLengthBytes(const unsigned char* data, size_t size, size_t start, uint64_t pixels, uint64_t pixelBytes) {
    uint64_t at = start, covered = 0;
    while (covered < pixels) {
        if (at >= size) return uint64_t(size) - start + 1;
        const unsigned header = data[at];
        const uint64_t count = (header & 0x7F) + 1;
        at += 1 + ((header & 0x80) ? pixelBytes : count * pixelBytes);
        covered += count;
    }
    return at > size ? uint64_t(size) - start + 1 : at - start;
}

// SDL_image reads a TGA's colour map and pixels as its header declares them
// and takes a file that ends early for a whole picture, of whatever the
// bytes it did not get left behind: an 18-byte header declaring 4096x4096
// made a 64 MB surface of garbage, a 512 KB file of raw packets declaring
// as much one blank past its first rows. The file must hold the ID field,
// the colour map and the pixels: all of them uncompressed, or every
// run-length packet up to the last pixel. Image types SDL_image does not
// read are left to it.
int ReadTga(const unsigned char* data, size_t size, PictureSize* picture, const char** why) {
    if (size < kTgaHeader) return Damaged(why, "TGA header cut short");
    picture->width = LittleEndian16(data + 12);
    picture->height = LittleEndian16(data + 14);
    const unsigned imageType = data[2];
    const unsigned rawType = imageType & ~kTgaRunLength;
    if (rawType < kTgaColourMapped || rawType > kTgaGrey) return 1;
    const uint64_t mapBytes = data[1] ? uint64_t(LittleEndian16(data + 5)) * ((data[7] + 7u) / 8) : 0;
    const uint64_t pixelBytes = (data[16] + 7u) / 8;
    const uint64_t pixels = uint64_t(picture->width) * picture->height;
    const uint64_t pixelStart = kTgaHeader + data[0] + mapBytes;
    const char* shorter = "TGA shorter than the colour map and pixels its header declares";
    if (size < pixelStart) return Damaged(why, shorter);
    const uint64_t imageBytes = imageType & kTgaRunLength
                                    ? TgaRunLengthBytes(data, size, static_cast<size_t>(pixelStart), pixels, pixelBytes)
                                    : pixels * pixelBytes;
    if (size - pixelStart < imageBytes) {
        return Damaged(why, imageType & kTgaRunLength
                                ? "TGA whose run-length packets end before the pixels its header declares"
                                : shorter);
    }
    return 1;
}

bool NamesTga(const char* name) {
    const size_t length = name ? std::strlen(name) : 0;
    if (length < 4 || name[length - 4] != '.') return false;
    const char* extension = name + length - 3;
    return std::tolower(static_cast<unsigned char>(extension[0])) == 't' &&
           std::tolower(static_cast<unsigned char>(extension[1])) == 'g' &&
           std::tolower(static_cast<unsigned char>(extension[2])) == 'a';
}

}  // namespace

int ReadPictureSize(const unsigned char* data, size_t size, const char* name, PictureSize* picture, const char** why) {
    *picture = PictureSize{kPictureUnknown, 0, 0};
    if (!data) size = 0;
    if (NamesTga(name)) {
        picture->format = kPictureTga;
        return ReadTga(data, size, picture, why);
    }
    if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0) {
        picture->format = kPicturePng;
        return ReadPng(data, size, picture, why);
    }
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        picture->format = kPictureJpeg;
        return ReadJpeg(data, size, picture, why);
    }
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        picture->format = kPictureBmp;
        return ReadBmp(data, size, picture, why);
    }
    // SDL_image's GIF decoder writes through null surfaces and never ends on
    // damaged image data, whatever the header says: GIFs are not decoded.
    if (size >= 3 && std::memcmp(data, "GIF", 3) == 0) return Damaged(why, "GIF pictures are not read");
    return Damaged(why, "not a PNG, JPEG, BMP or TGA picture");
}

const char* PictureSizeFault(uint64_t width, uint64_t height, uint64_t largestSide, uint64_t pixelBudget) {
    if (width == 0 || height == 0) return "without pixels";
    if (width > largestSide || height > largestSide) return "larger than the largest texture";
    if (width * height > pixelBudget) return "past the pixel budget";
    return nullptr;
}

int AdmitPictureSize(const PictureSize& picture, const char* name, uint64_t largestSide, PictureSquare square) {
    const char* fault = PictureSizeFault(picture.width, picture.height, largestSide, kPicturePixelBudget);
    uint32_t squareSide = 0;
    if (square == kPictureSquareOfWidth) squareSide = picture.width;
    if (square == kPictureSquareOfLongerSide)
        squareSide = picture.width > picture.height ? picture.width : picture.height;
    const char* squareFault =
        !fault && squareSide ? PictureSizeFault(squareSide, squareSide, largestSide, kPicturePixelBudget) : nullptr;
    if (!fault && !squareFault) return 1;
    ReportPictureSize(name, picture, squareFault ? squareSide : 0, fault ? fault : squareFault);
    return 0;
}

void ReportPictureSize(const char* name, const PictureSize& picture, uint32_t square, const char* fault) {
    char why[160];
    if (square) {
        std::snprintf(why, sizeof why, "%ux%u picture taken as a %ux%u square, %s: not read", unsigned(picture.width),
                      unsigned(picture.height), unsigned(square), unsigned(square), fault);
    } else {
        std::snprintf(why, sizeof why, "%ux%u picture, %s: not read", unsigned(picture.width), unsigned(picture.height),
                      fault);
    }
    ReportRefusedFile(name ? name : "", why);
}
