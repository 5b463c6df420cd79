#pragma once

// The one PNG decoder every road reads pictures with: any colour type, bit
// depth and interlace PNG allows, each sample given in 8 bits. The image
// stream is inflated once, straight into the rows (from its chunk when it
// lies in one), and no further than the next symbol past them, so the work
// is linear in the file and in the picture. A picture in one pass of 8- or
// 16-bit samples is then reconstructed in the rows' own block, so that the
// decode holds one block the size of the rows at its peak.

#include <cstddef>
#include <cstdint>

enum PngDecodeFault {
    kPngDecoded,
    kPngNotPng,                // no PNG signature
    kPngNoHeader,              // no whole IHDR first, or its CRC is wrong
    kPngBadHeader,             // a size, depth, colour type or method PNG does not have
    kPngTooLarge,              // rows past what one inflate call can write
    kPngChunkCut,              // a chunk before the image data longer than the rest of the file
    kPngBadChunk,              // a chunk type of other than four letters, or a length past 2^31 - 1
    kPngCriticalChunkDamaged,  // a PLTE (or another critical chunk) whose CRC is wrong
    kPngRepeatedChunk,         // a second IHDR or PLTE
    kPngUnknownCriticalChunk,  // a critical chunk PNG does not define, before the image data
    kPngBadPalette,            // a PLTE of no entries, or not of whole entries in a palette picture
    kPngNoPalette,             // a palette picture without a PLTE chunk before its image data
    kPngNoImageData,           // no IDAT before IEND, or an image stream of no bytes
    kPngStreamTooShort,        // fewer compressed bytes than the rows can come from
    kPngZlibHeaderBad,         // a zlib header libpng refuses (method, window, check bits, dictionary)
    kPngStreamDamaged,         // the stream stops on a fault, or is cut short, before it ends
    kPngStreamEndsEarly,       // the stream ends before the rows do, or before its Adler-32
    kPngAdlerWrong,            // the rows' Adler-32 is not the stream's
    kPngBadFilter,             // a row of a filter type past Paeth (4)
    kPngOutOfMemory,
    kPngStopped,  // the caller's stop said so
};

// The pixels, top row first, `channels` bytes a pixel, no padding: grey (1),
// RGB (3), palette index (1), grey and alpha (2), RGBA (4), as colourType.
// 16-bit samples are cut to their high byte, grey samples of 1, 2 or 4 bits
// scaled to 0-255, palette indices of 1, 2 or 4 bits unpacked to a byte. A
// 16-bit grey or RGB picture with a tRNS key comes as grey and alpha or
// RGBA: its samples are compared with the key on all 16 bits, as libpng's
// tRNS expansion compares them, before the cut (no 8-bit key can tell
// 0x1234 from 0x12ff), alpha 0 where all of them match, 255 elsewhere.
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
    bool hasColourKey;                // tRNS of a grey or RGB picture of up to 8 bits
    uint16_t colourKey[3];            // its grey (in [0]) or RGB, as the file gives them
};

// The fault's words for the error line of every road that reads PNGs
// ("whose image data is damaged or cut short"), after "<w>x<h> PNG".
const char* PngDecodeFaultText(PngDecodeFault fault);

// Reads the IHDR of a PNG (signature, IHDR first with its CRC right) into
// *pixels' size, depth and colour type; kPngDecoded when it can be read.
PngDecodeFault ReadPngHeader(const unsigned char* data, size_t size, PngPixels* pixels);

// Decodes the PNG in data as libpng reads it when called as SDL_image 1.2
// calls it (png_read_info, png_read_image, no png_read_end): the chunks
// after IHDR up to the first IDAT, each with its CRC (a critical one whose
// CRC is wrong refuses the file, an ancillary one is skipped), PLTE and
// tRNS read as libpng takes them; then the image stream, from the IDAT
// chunks that follow one another from the first, whole and with their CRCs
// right, for as long as the stream needs them. Nothing after the stream is
// read: a chunk there, a cut file or a missing IEND does not matter. The
// stream's zlib header must declare deflate with a window of at most 32 KB
// (no match reaching further back than it says) and right check bits, and a
// stream that ends with the rows must end with their Adler-32. A
// stream that goes on past the rows (a literal or a match after them,
// however far back the match reaches, since none of it is written) is read
// (libpng warns); one that is damaged or cut before it ends, or ends before
// the rows, is refused, as is a row of an unknown filter type. On
// kPngDecoded *pixels holds a new pixel block; otherwise no block is left
// allocated. stop (when given) is asked during the inflate (each time it
// has gone through another 8 KB of the stream or 1 MB of rows), after it,
// and between rows as they are rebuilt, every 64 rows of the image data:
// once it says true the decode ends with kPngStopped.
PngDecodeFault DecodePng(const unsigned char* data, size_t size, PngPixels* pixels, bool (*stop)() = nullptr);
