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
// eighth, what stored blocks of 40 bytes or literals coded with deflate's
// fixed codes (9 bits for a byte) add at worst, and a kilobyte for the zlib
// framing and block headers of a small picture. A stream of zeros in that
// kilobyte inflates for a few milliseconds.
constexpr uint64_t kPngImageDataSlack = 1024;

enum PngWorkFault { kPngWorkFits, kPngTooManyCompressedTexts, kPngImageDataPastBound, kPngChunkPastEnd };

struct PngWork {
    int compressedTexts;      // zTXt and compressed iTXt chunks before IEND
    uint64_t imageDataBytes;  // bytes of the IDAT chunks before IEND
    uint64_t imageDataBound;  // what the rows IHDR declares can need at worst
};

// The bytes of the rows (each with its filter byte, every Adam7 pass when
// interlaced) of a width x height PNG of bitDepth and colourType; 0 for a
// colour type or depth that PNG does not have.
uint64_t PngRowBytes(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced);

// The PNG's chunks walked by their lengths up to IEND, as libpng reads them:
// compressed text chunks counted and IDAT bytes summed against the bound of
// the rows its IHDR declares (stored uncompressed, with an eighth and
// kPngImageDataSlack more). The walk stops at the first fault, and at
// anything libpng refuses on its own (no signature or IHDR, a chunk cut
// short, a length past 2^31 - 1), which then fits: libpng ends there. One
// chunk cut short is a fault all the same: any but IDAT before the image
// data, which libpng takes into a buffer of its declared length (up to
// 2 GB for a file of a few bytes) before it finds the bytes missing, and
// which no picture can follow. An IDAT is read in pieces, and what follows
// the image data is left unread. Chunks after IEND are never read by
// libpng and cost nothing. *work (when given) holds what was counted up to
// where the walk stopped.
PngWorkFault MeasurePngWork(const unsigned char* data, size_t size, PngWork* work);
