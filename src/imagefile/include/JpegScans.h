// What libjpeg's decode of a JPEG would cost, estimated from its markers
// before a decoder sees it, in nanoseconds of libjpeg-turbo 2.1 as SDL_image
// drives it here. A progressive decoder goes over every block of the
// components a scan names once per scan, however few bytes the scan takes;
// arithmetic-coded data costs libjpeg some twenty times what Huffman-coded
// data of the same bytes does; and every table segment is parsed and
// copied, so a file of a few megabytes can keep libjpeg busy for seconds,
// or for minutes when one scan repeats tens of thousands of times, whatever
// the picture's size.
#pragma once

#include <cstddef>
#include <cstdint>

// Each term bounds from above what was measured: the thread's CPU time of
// IMG_LoadJPG_RW on files made for the term (a 64x64 picture carrying
// 200,000 segments of one kind, scans repeated on 8x8 to 4096x4096
// pictures, libjpeg writing every coefficient of a 1024x1024 picture),
// on a 15-core host running other builds (load 50-60), which slows
// libjpeg down next to an idle host: the terms err high.
//
// Every byte of the file: SDL_image's source copies it, the walk reads it
// (0.19-0.27 ns a byte skipping 64 KB comments), in nanoseconds a kilobyte.
constexpr uint64_t kJpegFileKilobyteNs = 512;
// Every byte between segments that is not a marker: fill bytes 0xFF
// (2.3-3.1 ns), stray bytes (2.8-3.5 ns) and 0xFF 0x00 pairs (4.0 ns a
// byte), read one by one.
constexpr uint64_t kJpegLooseByteNs = 6;
// Every marker segment: a comment of no bytes 31 ns, a JFIF APP0 70 ns, a
// restart interval 26 ns.
constexpr uint64_t kJpegSegmentNs = 100;
// Every Huffman table of a DHT segment, and every byte of the segment: a
// segment of one table of one code 175 ns, of four such tables 616 ns, of
// one table of 255 codes 700 ns.
constexpr uint64_t kJpegHuffmanTableNs = 100;
constexpr uint64_t kJpegHuffmanTableByteNs = 4;
// Every byte of a DQT segment: one table of 8 bits 230 ns, of 16 bits
// 290 ns, four tables of 8 bits 720 ns.
constexpr uint64_t kJpegQuantTableByteNs = 3;
// Every scan: its setup (the tables of each component it names derived
// again): 20,000 scans of one component on an 8x8 picture 0.6-1.1 us
// each, of three components 1.5 us.
constexpr uint64_t kJpegScanNs = 1000;
constexpr uint64_t kJpegScanComponentNs = 600;
// Huffman coding. Every block a scan names: DC scans 46-52 ns a block
// first or refining, AC scans of an end-of-band run 32 ns, libjpeg's own
// progressive script 74-88 ns a block and scan.
constexpr uint64_t kJpegHuffmanBlockNs = 90;
// Every code a scan decodes, and every correction bit a refinement reads:
// a picture of every coefficient 1 or -1 decodes one in 14 ns. A code or a
// bit takes at least one bit of data and at most one per coefficient of
// the band, and libjpeg decodes one MCU of zeros once the data is spent,
// so a scan decodes at most min(blocks x band, 8 x bytes + MCU x band).
constexpr uint64_t kJpegHuffmanCodeNs = 15;
// Every byte of Huffman-coded data, read by the bit reader: about 4 ns.
constexpr uint64_t kJpegHuffmanByteNs = 6;
// Arithmetic coding. Every block a scan names, and every coefficient of
// its band in it, with no data behind it (libjpeg's arithmetic decoder goes
// on with zeros): DC scans 100 ns a block, AC scans of the whole band 61 ns,
// refinements of the whole band 175 ns; and every byte of data: 297-340 ns
// a byte over pictures of every coefficient set, 280 ns over a photograph.
constexpr uint64_t kJpegArithmeticBlockNs = 150;
constexpr uint64_t kJpegArithmeticCoefficientNs = 3;
constexpr uint64_t kJpegArithmeticByteNs = 400;
// Every restart marker inside entropy-coded data: the decoder's state set
// back, about 170 ns with Huffman coding, more with arithmetic coding
// (its statistics cleared).
constexpr uint64_t kJpegHuffmanRestartNs = 300;
constexpr uint64_t kJpegArithmeticRestartNs = 600;
// The output: every pixel colour-converted and copied into the surface,
// every block of every component through its inverse transform (and, for a
// progressive frame, block smoothing over the whole-image coefficients): a
// flat 4096x4096 picture 117 ms at 4:2:0, 175 ms at 4:4:4, 125 ms grey;
// libjpeg's progressive script over it 272 ms at 4:2:0, 498 ms at 4:4:4.
constexpr uint64_t kJpegOutputPixelNs = 6;
constexpr uint64_t kJpegOutputBlockNs = 150;
constexpr uint64_t kJpegProgressiveOutputBlockNs = 300;

struct JpegWork {
    int scans = 0;
    bool arithmetic = false;   // its frame header is one of arithmetic coding
    bool progressive = false;  // its frame header is one of progressive coding
    uint64_t nanoseconds = 0;  // the estimate, by the terms above
};

// Walks the markers of the JPEG in data as libjpeg walks them: segments
// stepped over by their lengths, entropy-coded data after each scan header
// up to the next marker that ends it (stuffed bytes, restart markers and
// the reserved markers libjpeg's restart resynchronisation steps over do
// not; fill bytes before that marker are fill, not data), stray bytes
// between segments skipped as libjpeg skips them, and the end at the
// end-of-image marker or the end of the data (libjpeg ends a file cut short
// there). The first frame header sizes the components' blocks, as it sizes
// libjpeg's; each scan costs the blocks of the components it names, by its
// coding and its spectral band, and the bytes of its entropy-coded data;
// every table segment costs its tables and bytes. A file's first bytes are
// never estimated above the whole. Time linear in size.
// 1 with *work filled; -1 with *why (when given) set for markers that
// libjpeg refuses (a reserved marker between segments, a segment length
// below 2) or data that does not start with a JPEG's start-of-image marker.
int MeasureJpegWork(const unsigned char* data, size_t size, JpegWork* work, const char** why);
