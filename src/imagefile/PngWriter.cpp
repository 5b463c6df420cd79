#include "Crc.h"
#include "Deflate.h"
#include "PngImage.h"
#include "Tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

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

bool Write(FILE* file, const void* data, size_t length)
{
    return std::fwrite(data, 1, length, file) == length;
}

bool WriteNumber(FILE* file, unsigned int value)
{
    unsigned char bytes[4];
    PutBigEndian(bytes, value);
    return Write(file, bytes, 4);
}

bool WriteChunk(FILE* file, const char* type, const unsigned char* data, unsigned int length)
{
    return WriteNumber(file, length) && Write(file, type, 4) && (length == 0 || Write(file, data, length)) &&
           WriteNumber(file, ChunkCrc(type, data, static_cast<int>(length)));
}

void Fail(const char* fileName, const char* reason)
{
    std::cerr << "(!) SavePng(" << fileName << ") failed: " << reason << std::endl;
}

// A new file gets the mode of the file it replaces, or what the umask leaves
// of rw-rw-rw-.
mode_t ModeFor(const char* fileName)
{
    struct stat old;
    if (stat(fileName, &old) == 0)
        return old.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Writes the PNG file into a temporary file beside fileName and renames it
// over fileName once every write has succeeded, so a failure leaves the old
// file (or none) and no part of the new one.
bool WriteFile(const char* fileName, size_t width, size_t height, const unsigned char* zlibStream,
               unsigned int zlibSize)
{
    std::string temporary = std::string(fileName) + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        // The file cannot be created: reported as Tools::FileOpen reports it.
        std::cerr << "(!) Tools::FileOpen(" << fileName << ", wb) failed!" << std::endl;
        return false;
    }
    FILE* file = fchmod(fd, ModeFor(fileName)) == 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        const int error = errno;
        close(fd);
        unlink(temporary.c_str());
        Fail(fileName, std::strerror(error));
        return false;
    }

    unsigned char header[13];
    PutBigEndian(header, static_cast<unsigned int>(width));
    PutBigEndian(header + 4, static_cast<unsigned int>(height));
    header[8] = 8;  // bits per sample
    header[9] = kColourTypeRgb;
    header[10] = 0;  // compression method: deflate
    header[11] = 0;  // filter method: adaptive, five types
    header[12] = 0;  // no interlace
    bool ok = Write(file, kPngSignature, sizeof kPngSignature) && WriteChunk(file, "IHDR", header, sizeof header) &&
              WriteChunk(file, "IDAT", zlibStream, zlibSize) && WriteChunk(file, "IEND", nullptr, 0) &&
              std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    int error = ok ? 0 : errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temporary.c_str(), fileName) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        Fail(fileName, error ? std::strerror(error) : "write failed");
    }
    return ok;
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

int SavePng(const char* fileName, const PngImage* image)
{
    const size_t width = image->width > 0 ? image->width : 0;
    const size_t height = image->height > 0 ? image->height : 0;
    const size_t filteredSize = (1 + 3 * width) * height;
    if (filteredSize > 0xFFFFFFFFu - 64) {
        Fail(fileName, "image too large");
        return 0;
    }
    unsigned char* filtered = static_cast<unsigned char*>(std::malloc(filteredSize ? filteredSize : 1));
    unsigned char* deflated = nullptr;
    unsigned char* zlibStream = nullptr;
    unsigned int zlibSize = 0;
    if (filtered) {
        FilterRows(*image, filtered);
        deflated = Deflate(filtered, static_cast<unsigned int>(filteredSize));
    }
    if (deflated) {
        const unsigned int deflatedSize = DeflatedSize;
        zlibSize = deflatedSize + 6;
        zlibStream = static_cast<unsigned char*>(std::malloc(zlibSize));
        if (zlibStream) {
            std::memcpy(zlibStream, kZlibHeader, 2);
            std::memcpy(zlibStream + 2, deflated, deflatedSize);
            PutBigEndian(zlibStream + 2 + deflatedSize, Adler32(filtered, filteredSize));
        }
    }

    bool ok = false;
    if (zlibStream)
        ok = WriteFile(fileName, width, height, zlibStream, zlibSize);
    else
        Fail(fileName, "out of memory");

    std::free(zlibStream);
    std::free(deflated);
    std::free(filtered);
    return ok ? 1 : 0;
}
