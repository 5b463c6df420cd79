#pragma once

// The one PNG decoder every road reads pictures with: any colour type, bit
// depth and interlace PNG allows, each sample given in 8 bits. The image
// stream is inflated once, straight into the rows (from its chunk when it
// lies in one), and no further than one byte past them, so the work is
// linear in the file and in the picture. A picture in one pass of 8- or
// 16-bit samples is then reconstructed in the rows' own block, so that the
// decode holds one block the size of the rows at its peak.

#include <cstddef>
#include <cstdint>

enum PngDecodeFault {
    kPngDecoded,
    kPngNotPng,           // no PNG signature
    kPngNoHeader,         // no whole IHDR first, or its CRC is wrong
    kPngBadHeader,        // a size, depth, colour type or method PNG does not have
    kPngTooLarge,         // rows past what one inflate call can write
    kPngChunkCut,         // a chunk longer than the rest of the file, or no IEND
    kPngNoPalette,        // a palette picture without a PLTE chunk before its image data
    kPngNoImageData,      // no IDAT with a good CRC
    kPngStreamTooShort,   // fewer compressed bytes than the rows can come from
    kPngZlibHeaderBad,    // a zlib header libpng refuses (method, window, check bits, dictionary)
    kPngStreamDamaged,    // the stream stops on a fault, before the rows end or after
    kPngStreamEndsEarly,  // the stream ends before the rows do, or before its Adler-32
    kPngAdlerWrong,       // the rows' Adler-32 is not the stream's
    kPngStreamPastRows,   // the stream goes on past the rows
    kPngOutOfMemory,
    kPngStopped,  // the caller's stop said so
};

// The pixels, top row first, `channels` bytes a pixel, no padding: grey (1),
// RGB (3), palette index (1), grey and alpha (2), RGBA (4), as colourType.
// 16-bit samples are cut to their high byte, grey samples of 1, 2 or 4 bits
// scaled to 0-255, palette indices of 1, 2 or 4 bits unpacked to a byte.
struct PngPixels {
    unsigned char* pixels;  // malloc'ed; the caller frees it
    uint32_t width, height;
    int colourType;
    int bitDepth;
    int channels;
    unsigned char palette[256 * 3];  // entries the file leaves out are black
    int paletteEntries;
    unsigned char paletteAlpha[256];  // from tRNS; entries it leaves out are 255
    int paletteAlphaEntries;          // 0 without tRNS
    bool hasColourKey;                // tRNS of a grey or RGB picture
    uint16_t colourKey[3];            // its grey (in [0]) or RGB, as the file gives them
};

// The fault's words for an error line ("whose image data is damaged before
// its rows end").
const char* PngDecodeFaultText(PngDecodeFault fault);

// Reads the IHDR of a PNG (signature, IHDR first with its CRC right) into
// *pixels' size, depth and colour type; kPngDecoded when it can be read.
PngDecodeFault ReadPngHeader(const unsigned char* data, size_t size, PngPixels* pixels);

// Decodes the PNG in data. Chunks are walked by their lengths to IEND: IHDR
// (its CRC checked), then PLTE and tRNS before the image data, and IDAT
// chunks joined in order, those with a bad CRC left out; every other chunk,
// and a tRNS with a bad CRC, is skipped unread. The stream's zlib header
// must declare deflate with a window of at most 32 KB (no match reaching
// further back than it says) and right check bits, and a stream that ends
// with the rows must end with their Adler-32. A filter type above 4 is read
// as Paeth. On kPngDecoded *pixels holds a new pixel block; otherwise no
// block is left allocated. stop (when given) is asked after the inflate and
// between rows: once it says true the decode ends with kPngStopped.
PngDecodeFault DecodePng(const unsigned char* data, size_t size, PngPixels* pixels, bool (*stop)() = nullptr);
