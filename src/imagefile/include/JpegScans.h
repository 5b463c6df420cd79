// What libjpeg's decode of a JPEG would cost, estimated from its markers
// before a decoder sees it. A progressive decoder goes over every block of
// the components a scan names once per scan, however few bytes the scan
// takes, and arithmetic-coded data costs libjpeg some twelve times what
// Huffman-coded data of the same bytes does: a file of a few megabytes can
// keep libjpeg busy for seconds, or for minutes when one scan repeats tens
// of thousands of times, whatever the picture's size.
#pragma once

#include <cstddef>
#include <cstdint>

// The estimate is in units of about a nanosecond of libjpeg 2.1 (as
// SDL_image drives it) on the machine the game was measured on. Each term
// bounds from above what was measured there:
//   every scan: its setup (tables, state), 0.6 us;
constexpr uint64_t kJpegScanWork = 600;
//   every block of every component a scan names: Huffman-coded, 9 ns;
//   arithmetic-coded, 50 ns for a DC scan and up to 67 ns for an AC
//   scan of the whole band; a refinement of AC coefficients visits each
//   coefficient of the band that earlier scans made non-zero, about 3 ns
//   each, with either coding;
constexpr uint64_t kJpegHuffmanBlockWork = 10;
constexpr uint64_t kJpegArithmeticDcBlockWork = 50;
constexpr uint64_t kJpegArithmeticAcBlockWork = 16;
constexpr uint64_t kJpegCoefficientWork = 3;
//   every byte of entropy-coded data: Huffman 15 ns, arithmetic 180 ns;
constexpr uint64_t kJpegHuffmanByteWork = 15;
constexpr uint64_t kJpegArithmeticByteWork = 180;
//   every block of the picture once more, for its inverse transform,
//   upsampling and colour conversion: 260 ns.
constexpr uint64_t kJpegOutputBlockWork = 260;

// A baseline JPEG of a photograph takes about 15 units a pixel (4096x4096
// at quality 90: 0.20 s here); libjpeg's own progressive script about 28,
// and the costliest Huffman-coded scan scripts (successive approximation of
// every bit) about 61. A picture may take five times a baseline picture's
// work, 75 units a pixel, and one of a megapixel or less what one of a
// megapixel may (79 ms here). Arithmetic coding takes about 100 units a
// pixel at quality 90, whatever its scans, and 77 scans of successive
// approximation about 130: 28 tile faces of 1448x1448 so coded took the
// start of the game from 5.5 s to 11.2 s.
constexpr uint64_t kJpegBaselineWorkPerPixel = 15;
constexpr uint64_t kMaxJpegWorkPerPixel = 5 * kJpegBaselineWorkPerPixel;
constexpr uint64_t kJpegWorkFloorPixels = uint64_t(1024) * 1024;

struct JpegWork {
    int scans = 0;
    bool arithmetic = false;   // its frame header is one of arithmetic coding
    bool progressive = false;  // its frame header is one of progressive coding
    uint64_t work = 0;         // the estimate, in the units above
};

// The work a picture of width x height pixels may cost.
uint64_t JpegWorkAllowed(uint64_t width, uint64_t height);

// Walks the markers of the JPEG in data as libjpeg walks them: segments
// stepped over by their lengths, entropy-coded data after each scan header
// up to the next marker that ends it (stuffed bytes, fill bytes, restart
// markers and the reserved markers libjpeg's restart resynchronisation
// steps over do not), stray bytes between segments skipped as libjpeg skips
// them, and the end at the end-of-image marker or the end of the data
// (libjpeg ends a file cut short there). The first frame header sizes the
// components' blocks, as it sizes libjpeg's; each scan costs the blocks of
// the components it names, by its coding and its spectral band, and the
// bytes of its entropy-coded data. Time linear in size.
// 1 with *work filled; -1 with *why (when given) set for markers that
// libjpeg refuses (a reserved marker between segments, a segment length
// below 2) or data that does not start with a JPEG's start-of-image marker.
int MeasureJpegWork(const unsigned char* data, size_t size, JpegWork* work, const char** why);
