#pragma once

#include <cstddef>

// The image record the PNG writer and reader exchange with their callers.
// Plain data: the caller owns the record and the pixel block it points to.
struct PngImage {
    // Row after row from the top, no padding: four bytes a pixel R, G, B, A,
    // or one byte a pixel when grey is 1. Allocated by LoadPng, freed by the
    // caller with free.
    unsigned char* pixels;
    int width;
    int height;
    int reserved;  // neither written nor read by the codec
    int hasAlpha;  // 1 when the file carried an alpha channel (colour type 6)
    int grey;      // 1 when the pixels are one byte each
};

// How LoadPng makes the alpha of RGB (colour type 2) pixels.
using PngAlphaMode = unsigned char;
constexpr PngAlphaMode kPngAlphaOpaque = 0;            // 255
constexpr PngAlphaMode kPngAlphaDarkClear = 1;         // 0 when R + G + B < 10, else 255
constexpr PngAlphaMode kPngAlphaBrightness = 2;        // ramp over the pixel's brightness
constexpr PngAlphaMode kPngAlphaHalf = 3;              // 128
constexpr PngAlphaMode kPngAlpha70 = 4;                // 70
constexpr PngAlphaMode kPngAlpha150 = 5;               // 150
constexpr PngAlphaMode kPngAlphaOpaqueToo = 6;         // 255
constexpr PngAlphaMode kPngAlphaMagentaKey = 7;        // near (255, 0, 255) becomes (0, 0, 0, 0)
constexpr PngAlphaMode kPngAlphaPaletteIndices = 'X';  // palette files: raw indices, one byte each

// Writes the first three bytes of every pixel as an 8-bit RGB PNG file with
// one image data chunk, every row Sub-filtered, colours reduced to 5, 6 and 5
// bits. The file is written beside fileName under a temporary name, every
// write checked, and renamed over fileName at the end. Returns 1 on success;
// on failure 0 after one line on the error stream ("(!) Tools::FileOpen(...)
// failed!" when the file cannot be created), with no new file and any old
// one kept.
int SavePng(const char* fileName, const PngImage* image);

// Reads an 8-bit, non-interlaced PNG file (grey, RGB, palette or RGBA) into
// image. On success image holds a new pixel block and its width, height,
// hasAlpha and grey; reserved is never touched. Only regular files within
// the picture file cap (kMaxPictureFileBytes) are read, decoded by DecodePng
// as every road decodes them (libpng's verdict on damage). A file that
// cannot be opened, read or decoded completely, or whose buffers cannot be
// allocated, leaves image as the caller initialised it, after one error
// line on the error stream.
void LoadPng(const char* fileName, PngImage* image, PngAlphaMode alphaMode);

// LoadPng on a file already in memory; sourceName names it in error lines.
// stop, when given, is asked by the decoder between its rows and inflate
// blocks; a decode it stops leaves image as it was with no line, for the
// caller to say why.
void LoadPngFromMemory(const unsigned char* data, size_t size, const char* sourceName, PngImage* image,
                       PngAlphaMode alphaMode, bool (*stop)() = nullptr);
