// What a PNG makes libpng do beyond its picture, read from its chunk list
// (lengths and types, nothing decompressed) before libpng sees the file.
// libpng inflates every compressed text chunk (up to 8 MB each, 19 to 55 ms
// here) until its cache of a thousand text chunks fills, and goes on
// inflating an image stream that holds more than the picture's rows: a
// kilobyte-sized stream of zeros stands for megabytes, about 6 s per MB of
// file here. A run folder of such pictures would keep the game busy for
// minutes, whatever each picture's size.
#pragma once

#include <cstddef>
#include <cstdint>

// The most compressed text chunks (zTXt, and iTXt whose compression flag is
// set) a PNG may hold to be decoded. Encoders write a handful at most (one
// each for EXIF, IPTC and XMP profiles); 8 cost libpng under half a second,
// where 1,000 took 19 to 55 s.
constexpr int kMaxPngCompressedTexts = 8;

// The slack the image data may take beyond its rows stored uncompressed: an
// eighth, what literals coded with deflate's fixed codes (9 bits for bytes
// 144 to 255; our own writer and small encoders use no other codes) add at
// worst, the stored blocks of zlib's level 0 adding far less; 12 bytes a
// row for a flush after each row (libpng's png_set_flush); and a kilobyte
// for the zlib framing and block headers of a small picture. A stream of
// zeros in that kilobyte inflates for a few milliseconds.
constexpr uint64_t kPngImageDataSlack = 1024;

// How far an image stream may inflate past its rows before libpng is not
// given the file: libpng inflates all of it, however long, at some 40 ms a
// megabyte of output, where a good file's stream ends with its last row.
constexpr uint64_t kPngStreamSlack = 64 << 10;

enum PngWorkFault {
    kPngWorkFits,
    kPngTooManyCompressedTexts,
    kPngImageDataPastBound,
    kPngImageStreamPastRows,
    kPngImageDataDamaged,
    kPngChunkPastEnd,
};

struct PngWork {
    int compressedTexts;      // zTXt and compressed iTXt chunks before IEND
    uint64_t imageDataBytes;  // bytes of the IDAT chunks before IEND
    uint64_t imageDataBound;  // what the rows IHDR declares can need at worst
};

// The bytes of the rows (each with its filter byte, every Adam7 pass when
// interlaced) of a width x height PNG of bitDepth and colourType; 0 for a
// colour type or depth that PNG does not have.
uint64_t PngRowBytes(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced);

// The rows of every Adam7 pass that has pixels when interlaced, else height.
uint64_t PngRowCount(uint32_t width, uint32_t height, bool interlaced);

// The most image data (IDAT bytes) rows of rowBytes in rowCount rows can
// need from any encoder: rowBytes with an eighth, 12 bytes a row and
// kPngImageDataSlack more.
uint64_t PngImageDataBound(uint64_t rowBytes, uint64_t rowCount);

// The PNG's chunks walked by their lengths up to IEND, as libpng reads them:
// compressed text chunks counted and IDAT bytes summed against the bound of
// the rows its IHDR declares (PngImageDataBound). The walk stops at the
// first fault, and at anything libpng refuses on its own (no signature or
// IHDR, a chunk cut short, a length past 2^31 - 1), which then fits: libpng
// ends there. One chunk cut short is a fault all the same
// (kPngChunkPastEnd): any but IDAT before the image data, which libpng
// takes into a buffer of its declared length (up to 2 GB for a file of a
// few bytes) before it finds the bytes missing, and which no picture can
// follow. Chunks after IEND are never read by libpng and cost nothing.
// *work (when given) holds what was counted up to where the walk stopped.
// Both PNG decoders, libpng's and our own, are given only files that fit.
PngWorkFault MeasurePngWork(const unsigned char* data, size_t size, PngWork* work);

// For libpng, which inflates an image stream to its end: the PNG's image
// data, within its bound, inflated (by our own inflater, whose output stops
// at its limit) up to its rows and kPngStreamSlack bytes more; a stream that
// fills them goes on past its rows (kPngImageStreamPastRows). One the
// inflater stops on as damaged before the rows are whole is refused too
// (kPngImageDataDamaged): libpng would fail on it as well, after working
// through what came before the damage. One that ends early, or is damaged
// only after its rows, is left to libpng. Costs one inflate of the rows at
// most. *rowBytes (when given) holds the rows' bytes.
PngWorkFault MeasurePngStream(const unsigned char* data, size_t size, uint64_t* rowBytes);

// The line of a refused PNG on the error stream, "<name> : <w>x<h> PNG ...:
// not read", saying which fault (nothing for kPngWorkFits); work is what
// MeasurePngWork counted.
void ReportPngWork(const char* name, uint32_t width, uint32_t height, PngWorkFault fault, const PngWork& work);
