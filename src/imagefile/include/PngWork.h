// What a PNG asks of a reader beyond its picture, read from its chunk list
// (lengths and types, nothing decompressed) before any decoder sees the
// file: compressed text chunks, which a reader that keeps texts inflates
// each (libpng took up to 8 MB and 19 to 55 ms apiece, for a thousand of
// them), and a chunk before the image longer than the rest of the file,
// which a reader that buffers chunks takes a buffer of its declared length
// for. No encoder writes either; every road refuses both with one line.
#pragma once

#include <cstddef>
#include <cstdint>

// The most compressed text chunks (zTXt, and iTXt whose compression flag is
// set) a PNG may hold to be decoded. Encoders write a handful at most (one
// each for EXIF, IPTC and XMP profiles); 8 cost libpng under half a second,
// where 1,000 took 19 to 55 s.
constexpr int kMaxPngCompressedTexts = 8;

enum PngWorkFault {
    kPngWorkFits,
    kPngTooManyCompressedTexts,
    kPngChunkPastEnd,
};

struct PngWork {
    int compressedTexts;      // zTXt and compressed iTXt chunks before IEND
    uint64_t imageDataBytes;  // bytes of the IDAT chunks before IEND
};

// The samples a pixel of colourType holds (grey 1, RGB 3, palette index 1,
// grey and alpha 2, RGBA 4); 0 for a colour type PNG does not have.
int PngChannels(int colourType);

// Whether PNG allows bitDepth for colourType (1, 2 and 4 for grey and
// palette, 8 for all, 16 for all but palette).
bool PngDepthAllowed(int bitDepth, int colourType);

// The bytes of the rows (each with its filter byte, every Adam7 pass when
// interlaced) of a width x height PNG of bitDepth and colourType; 0 for a
// colour type or depth that PNG does not have.
uint64_t PngRowBytes(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced);

// The rows of every Adam7 pass that has pixels when interlaced, else height.
uint64_t PngRowCount(uint32_t width, uint32_t height, bool interlaced);

// The PNG's chunks walked by their lengths up to IEND, as libpng reads them:
// compressed text chunks counted and IDAT bytes summed. The walk stops at the
// first fault, and at anything libpng refuses on its own (no signature or
// IHDR, a chunk cut short, a length past 2^31 - 1), which then fits: libpng
// ends there. One chunk cut short is a fault all the same
// (kPngChunkPastEnd): any but IDAT before the image data, which libpng
// takes into a buffer of its declared length (up to 2 GB for a file of a
// few bytes) before it finds the bytes missing, and which no picture can
// follow. Chunks after IEND are never read by libpng and cost nothing.
// *work (when given) holds what was counted up to where the walk stopped.
// Every road gives the decoder (DecodePng) only files that fit.
PngWorkFault MeasurePngWork(const unsigned char* data, size_t size, PngWork* work);

// The line of a refused PNG on the error stream, "<name> : <w>x<h> PNG ...:
// not read", saying which fault (nothing for kPngWorkFits).
void ReportPngWork(const char* name, uint32_t width, uint32_t height, PngWorkFault fault);
