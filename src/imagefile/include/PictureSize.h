// The size a picture file declares, read from its header before any decoder
// sees the file: decoders allocate what the header says, so a few hundred
// bytes can ask for gigabytes. Only the formats whose header is read here
// are decoded at all.
#pragma once

#include <cstddef>
#include <cstdint>

enum PictureFormat { kPictureUnknown, kPicturePng, kPictureJpeg, kPictureBmp, kPictureTga };

struct PictureSize {
    PictureFormat format;
    uint32_t width;
    uint32_t height;
};

// The format and the width and height the file declares: a PNG's IHDR, a
// JPEG's first frame header before its first scan, a BMP's info header
// (either row order; only whole and uncompressed), a TGA's header, when
// the file holds at least what that header declares (below). GIFs are
// refused: SDL_image's decoder of them crashes and hangs on damaged data.
// The format is told as SDL_image tells it:
// a name ending in ".tga" (any case; name may be null) makes a TGA file,
// which has no signature, whatever it holds; otherwise the signature does.
// 1 when the size is read; 0 for another format or a header cut short or
// damaged, with *why (when given) saying which.
int ReadPictureSize(const unsigned char* data, size_t size, const char* name, PictureSize* picture, const char** why);

// The bound every picture meets before anything is allocated for it:
// neither side past largestSide (the largest texture the device makes), and
// at most pixelBudget pixels. Null when width x height fits, else why not.
const char* PictureSizeFault(uint64_t width, uint64_t height, uint64_t largestSide, uint64_t pixelBudget);

// The square a caller makes of a picture, which must meet the bound too: a
// texture taken as a square of the picture's width, or a square of its
// longer side (the menus resample a picture to its height, then make a
// texture as wide as it).
enum PictureSquare { kPictureAsItIs, kPictureSquareOfWidth, kPictureSquareOfLongerSide };

// The admission of a picture's declared size, on every road to a decoder:
// the picture and the square the caller makes of it within largestSide and
// kPicturePixelBudget. 1 when admitted; else 0 after its line
// (ReportPictureSize) naming the file.
int AdmitPictureSize(const PictureSize& picture, const char* name, uint64_t largestSide, PictureSquare square);

// The line of a refused picture on the error stream: "<name> : <w>x<h>
// picture, <fault>: not read", with "taken as a <n>x<n> square" after
// "picture" when square (n) is not 0. Said once a run for a file, as every
// refusal is (ReportRefusedFile).
void ReportPictureSize(const char* name, const PictureSize& picture, uint32_t square, const char* fault);

// The pixel budget of a picture and of what it is resampled to: 4096 x 4096,
// 64 MiB as RGBA, some thirty times the largest picture the game ships
// (800 x 600).
constexpr uint64_t kPicturePixelBudget = uint64_t(4096) * 4096;

// The largest picture file read: the pixel budget stored as uncompressed
// RGBA, with 16 MiB more for headers and chunks.
constexpr size_t kMaxPictureFileBytes = kPicturePixelBudget * 4 + (size_t(16) << 20);
