#include "PngDecode.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "Crc.h"
#include "Inflate.h"
#include "PngWork.h"

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kChunkFraming = 12;  // length, type, CRC
constexpr size_t kHeaderDataLength = 13;
constexpr size_t kFirstChunk = sizeof kPngSignature + kChunkFraming + kHeaderDataLength;
constexpr uint32_t kLargestDimension = 0x7FFFFFFFu;  // PNG's limit for width and height
constexpr size_t kZlibHeaderBytes = 2;
constexpr size_t kAdlerBytes = 4;
// Deflate expands by at most 1,032 to 1 (a 258-byte match from two one-bit
// codes): fewer bytes than that cannot hold the rows.
constexpr uint64_t kMaxInflateRatio = 1032;
// The inflater's output limit is 32 bits.
constexpr uint64_t kLargestRows = 0xFFFFFFFFu;

// Adam7: each pass's first column and row, and its steps across and down;
// a picture that is not interlaced is one pass of steps 1.
constexpr int kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr int kWhole[1][4] = {{0, 0, 1, 1}};

struct FreeBlock {
    void operator()(unsigned char* block) const { std::free(block); }
};
using Block = std::unique_ptr<unsigned char, FreeBlock>;

uint32_t ReadBig32(const unsigned char* at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

bool IsType(const unsigned char* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

bool CrcRight(const unsigned char* chunk, uint32_t length) {
    return ChunkCrc(reinterpret_cast<const char*>(chunk + 4), chunk + 8, static_cast<int>(length)) ==
           ReadBig32(chunk + 8 + length);
}

// Row reconstruction (PNG filter types), in place: row holds the filtered
// bytes and becomes the reconstructed ones; up is the row above,
// reconstructed, or null for a pass's first row, which takes it as zeros.
// Bpp is the bytes of a whole pixel, at least 1.
template <int Bpp> void UnfilterSub(unsigned char* row, size_t length) {
    for (size_t i = Bpp; i < length; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - Bpp]);
}

void UnfilterUp(unsigned char* row, const unsigned char* up, size_t length) {
    if (!up) return;
    // Eight bytes at a time: add the low seven bits of each byte, then put
    // back the top bits without letting a carry cross into the next byte.
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, row + i, 8);
        std::memcpy(&b, up + i, 8);
        const uint64_t sum = ((a & kLow7) + (b & kLow7)) ^ ((a ^ b) & kHigh);
        std::memcpy(row + i, &sum, 8);
    }
    for (; i < length; ++i) row[i] = static_cast<unsigned char>(row[i] + up[i]);
}

template <int Bpp> void UnfilterAverage(unsigned char* row, const unsigned char* up, size_t length) {
    if (!up) {
        for (size_t i = Bpp; i < length; ++i) row[i] = static_cast<unsigned char>(row[i] + (row[i - Bpp] >> 1));
        return;
    }
    for (size_t i = 0; i < Bpp && i < length; ++i) row[i] = static_cast<unsigned char>(row[i] + (up[i] >> 1));
    for (size_t i = Bpp; i < length; ++i) row[i] = static_cast<unsigned char>(row[i] + ((row[i - Bpp] + up[i]) >> 1));
}

inline unsigned char PaethPredictor(int left, int up, int upperLeft) {
    const int p = left + up - upperLeft;
    const int toLeft = p > left ? p - left : left - p;
    const int toUp = p > up ? p - up : up - p;
    const int toUpperLeft = p > upperLeft ? p - upperLeft : upperLeft - p;
    if (toLeft <= toUp && toLeft <= toUpperLeft) return static_cast<unsigned char>(left);
    return static_cast<unsigned char>(toUp <= toUpperLeft ? up : upperLeft);
}

#ifdef __SSE2__
// A whole pixel of Bpp bytes (3 to 8) at a time, its bytes as 16-bit lanes:
// the predictor chosen lane by lane without a branch, as PaethPredictor
// chooses it (the left byte on a tie, then the one above).
template <int Bpp> void UnfilterPaethPixels(unsigned char* row, const unsigned char* up, size_t length) {
    const __m128i zero = _mm_setzero_si128();
    const auto load = [&](const unsigned char* at) {
        uint64_t word = 0;
        std::memcpy(&word, at, Bpp);
        return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(word)), zero);
    };
    const auto absolute = [&](__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(zero, x)); };
    __m128i left = zero, upperLeft = zero;
    for (size_t i = 0; i + Bpp <= length; i += Bpp) {
        const __m128i above = load(up + i);
        const __m128i toLeft = absolute(_mm_sub_epi16(above, upperLeft));  // |p - left|
        const __m128i toUp = absolute(_mm_sub_epi16(left, upperLeft));     // |p - up|
        const __m128i toUpperLeft =
            absolute(_mm_sub_epi16(_mm_add_epi16(left, above), _mm_add_epi16(upperLeft, upperLeft)));
        const __m128i leftWins = _mm_and_si128(_mm_cmpgt_epi16(toUp, _mm_sub_epi16(toLeft, _mm_set1_epi16(1))),
                                               _mm_cmpgt_epi16(toUpperLeft, _mm_sub_epi16(toLeft, _mm_set1_epi16(1))));
        const __m128i upWins = _mm_cmpgt_epi16(toUpperLeft, _mm_sub_epi16(toUp, _mm_set1_epi16(1)));
        const __m128i upOrCorner = _mm_or_si128(_mm_and_si128(upWins, above), _mm_andnot_si128(upWins, upperLeft));
        const __m128i predicted = _mm_or_si128(_mm_and_si128(leftWins, left), _mm_andnot_si128(leftWins, upOrCorner));
        const __m128i value = _mm_and_si128(_mm_add_epi16(load(row + i), predicted), _mm_set1_epi16(0xFF));
        const uint64_t bytes = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(value, zero)));
        std::memcpy(row + i, &bytes, Bpp);
        left = value;
        upperLeft = above;
    }
}
#endif

template <int Bpp> void UnfilterPaeth(unsigned char* row, const unsigned char* up, size_t length) {
    if (!up) return UnfilterSub<Bpp>(row, length);  // with zeros above, the predictor is the left byte
#ifdef __SSE2__
    if constexpr (Bpp >= 3) {
        if (length % Bpp == 0) return UnfilterPaethPixels<Bpp>(row, up, length);
    }
#endif
    for (size_t i = 0; i < Bpp && i < length; ++i) row[i] = static_cast<unsigned char>(row[i] + up[i]);
    for (size_t i = Bpp; i < length; ++i)
        row[i] = static_cast<unsigned char>(row[i] + PaethPredictor(row[i - Bpp], up[i], up[i - Bpp]));
}

template <int Bpp> void UnfilterRow(int type, unsigned char* row, const unsigned char* up, size_t length) {
    switch (type) {
    case 0:
        return;
    case 1:
        return UnfilterSub<Bpp>(row, length);
    case 2:
        return UnfilterUp(row, up, length);
    case 3:
        return UnfilterAverage<Bpp>(row, up, length);
    default:
        return UnfilterPaeth<Bpp>(row, up, length);
    }
}

using RowUnfilter = void (*)(int, unsigned char*, const unsigned char*, size_t);

RowUnfilter UnfilterFor(int bytesPerPixel) {
    switch (bytesPerPixel) {
    case 1:
        return UnfilterRow<1>;
    case 2:
        return UnfilterRow<2>;
    case 3:
        return UnfilterRow<3>;
    case 4:
        return UnfilterRow<4>;
    case 6:
        return UnfilterRow<6>;
    default:
        return UnfilterRow<8>;
    }
}

// Each value of a byte of packed samples unpacked: its 8 / Depth samples in
// the byte's order, each times Scale (255 over the largest value for grey,
// a whole number: 255, 85 or 17; 1 for palette indices). One lookup gives a
// byte's samples, not a shift and mask per sample.
template <int Depth, unsigned int Scale> struct UnpackTable {
    static constexpr unsigned int kPerByte = 8 / Depth;
    unsigned char samples[256][kPerByte];
    constexpr UnpackTable() : samples{} {
        for (unsigned int value = 0; value < 256; ++value)
            for (unsigned int i = 0; i < kPerByte; ++i)
                samples[value][i] =
                    static_cast<unsigned char>((value >> (8 - Depth * (i + 1)) & ((1u << Depth) - 1)) * Scale);
    }
};

template <int Depth, unsigned int Scale> constexpr UnpackTable<Depth, Scale> kUnpack{};

// The samples of a reconstructed row of 1, 2 or 4 bits in 8 bits, one
// pixel every `step` bytes of out. Rows placed side by side (step 1) take
// each whole byte's samples in one copy.
template <int Depth, unsigned int Scale>
void ExpandPackedRow(const unsigned char* row, uint32_t columns, unsigned char* out, size_t step) {
    constexpr unsigned int kPerByte = UnpackTable<Depth, Scale>::kPerByte;
    const auto& table = kUnpack<Depth, Scale>.samples;
    uint32_t x = 0;
    if (step == 1)
        for (; columns - x >= kPerByte; x += kPerByte, out += kPerByte) std::memcpy(out, table[*row++], kPerByte);
    for (; x < columns; ++row) {
        const unsigned char* samples = table[*row];
        for (unsigned int i = 0; i < kPerByte && x < columns; ++i, ++x, out += step) *out = samples[i];
    }
}

template <int Channels, int BytesPerSample>
void ExpandWholeRow(const unsigned char* row, uint32_t columns, unsigned char* out, size_t step) {
    for (uint32_t x = 0; x < columns; ++x, out += step, row += Channels * BytesPerSample)
        for (int c = 0; c < Channels; ++c) out[c] = row[c * BytesPerSample];
}

template <int BytesPerSample>
void ExpandSamples(const unsigned char* row, uint32_t columns, int channels, unsigned char* out, size_t step) {
    switch (channels) {
    case 1:
        return ExpandWholeRow<1, BytesPerSample>(row, columns, out, step);
    case 2:
        return ExpandWholeRow<2, BytesPerSample>(row, columns, out, step);
    case 3:
        return ExpandWholeRow<3, BytesPerSample>(row, columns, out, step);
    default:
        return ExpandWholeRow<4, BytesPerSample>(row, columns, out, step);
    }
}

// The samples of a reconstructed row in 8 bits, one pixel every `step`
// bytes of out: 16-bit samples by their high byte, grey ones of fewer bits
// scaled to 0-255, palette indices of fewer bits unpacked.
void ExpandRow(const PngPixels& png, const unsigned char* row, uint32_t columns, unsigned char* out, size_t step) {
    const bool grey = png.colourType == 0;
    switch (png.bitDepth) {
    case 1:
        return grey ? ExpandPackedRow<1, 255>(row, columns, out, step) : ExpandPackedRow<1, 1>(row, columns, out, step);
    case 2:
        return grey ? ExpandPackedRow<2, 85>(row, columns, out, step) : ExpandPackedRow<2, 1>(row, columns, out, step);
    case 4:
        return grey ? ExpandPackedRow<4, 17>(row, columns, out, step) : ExpandPackedRow<4, 1>(row, columns, out, step);
    case 8:
        return ExpandSamples<1>(row, columns, png.channels, out, step);
    default:
        return ExpandSamples<2>(row, columns, png.channels, out, step);
    }
}

// The rows of one pass, reconstructed in place, then put in 8 bits at their
// places in the picture.
struct PassLayout {
    uint32_t columns, rows;
    size_t rowBytes;  // without the filter byte
};

PassLayout LayoutOf(const PngPixels& png, const int* pass) {
    PassLayout layout{0, 0, 0};
    if (png.width > uint32_t(pass[0])) layout.columns = (png.width - pass[0] + pass[2] - 1) / pass[2];
    if (png.height > uint32_t(pass[1])) layout.rows = (png.height - pass[1] + pass[3] - 1) / pass[3];
    if (!layout.columns || !layout.rows) layout.columns = layout.rows = 0;
    const uint64_t bits = uint64_t(PngChannels(png.colourType)) * uint64_t(png.bitDepth);
    layout.rowBytes = static_cast<size_t>((layout.columns * bits + 7) / 8);
    return layout;
}

// Rows reconstructed between two questions to the caller's stop: a few
// milliseconds of the costliest rows.
constexpr uint32_t kRowsBetweenStops = 64;

// Reconstructs and places one pass whose rows start at data; returns where
// the next pass's rows start, or null when stop said to end.
unsigned char* PlacePass(PngPixels& png, const int* pass, unsigned char* data, bool (*stop)()) {
    const PassLayout layout = LayoutOf(png, pass);
    const size_t stride = layout.rowBytes + 1;
    const int channels = png.channels;
    const int bytesPerPixel = PngChannels(png.colourType) * png.bitDepth >= 8 ? channels * png.bitDepth / 8 : 1;
    const RowUnfilter unfilter = UnfilterFor(bytesPerPixel);
    const size_t pictureRow = size_t(png.width) * size_t(channels);
    const bool whole = pass[2] == 1 && png.bitDepth == 8;
    for (uint32_t y = 0; y < layout.rows; ++y) {
        if (stop && y % kRowsBetweenStops == 0 && stop()) return nullptr;
        unsigned char* row = data + y * stride + 1;
        unfilter(row[-1], row, y ? row - stride : nullptr, layout.rowBytes);
        unsigned char* out = png.pixels + (size_t(pass[1]) + size_t(y) * size_t(pass[3])) * pictureRow;
        if (whole) {
            std::memcpy(out, row, pictureRow);
            continue;
        }
        ExpandRow(png, row, layout.columns, out + size_t(pass[0]) * size_t(channels),
                  size_t(pass[2]) * size_t(channels));
    }
    return data + layout.rows * stride;
}

// What libpng takes of a PLTE: none in a grey picture; in a picture of
// colours, a length that is not whole entries, or past 256 of them, is
// skipped, and refuses a palette picture; no entries at all refuse any
// picture. A palette picture keeps the entries its depth can index.
PngDecodeFault ReadPalette(PngPixels& png, const unsigned char* body, uint32_t length) {
    if (png.colourType == 0 || png.colourType == 4) return kPngDecoded;
    if (length > 256 * 3 || length % 3 != 0) return png.colourType == 3 ? kPngBadPalette : kPngDecoded;
    if (length == 0) return kPngBadPalette;
    const int entries = static_cast<int>(length / 3);
    const int indexable = png.colourType == 3 ? 1 << png.bitDepth : 256;
    png.paletteEntries = entries < indexable ? entries : indexable;
    std::memcpy(png.palette, body, size_t(png.paletteEntries) * 3);
    return kPngDecoded;
}

// What libpng takes of a tRNS (the first it finds valid; it skips the
// others with a warning): in a palette picture, after PLTE, one to as many
// alphas as the palette has entries; a grey key of 2 bytes; an RGB one of
// 6. Whether it was taken.
bool ReadTransparency(PngPixels& png, const unsigned char* body, uint32_t length, bool seenPalette) {
    if (png.colourType == 3) {
        if (!seenPalette || length == 0 || length > uint32_t(png.paletteEntries)) return false;
        png.paletteAlphaEntries = static_cast<int>(length);
        std::memcpy(png.paletteAlpha, body, length);
    } else if (png.colourType == 0 && length == 2) {
        png.hasColourKey = true;
        png.colourKey[0] = static_cast<uint16_t>(body[0] << 8 | body[1]);
    } else if (png.colourType == 2 && length == 6) {
        png.hasColourKey = true;
        for (int c = 0; c < 3; ++c) png.colourKey[c] = static_cast<uint16_t>(body[2 * c] << 8 | body[2 * c + 1]);
    } else {
        return false;
    }
    return true;
}

constexpr size_t kChunkHeader = 8;                    // length, type
constexpr uint32_t kLargestChunkLength = 0x7FFFFFFF;  // PNG's limit, which libpng enforces

// libpng refuses a chunk whose type is not four ASCII letters.
bool IsLetters(const unsigned char* type) {
    for (int i = 0; i < 4; ++i)
        if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'))) return false;
    return true;
}

// Bit 5 of a type's first letter clear (upper case): a reader must know the
// chunk to read the picture.
bool IsCritical(const unsigned char* type) { return (type[0] & 0x20) == 0; }

// The chunks after IHDR up to the first IDAT, as png_read_info reads them:
// PLTE and tRNS taken, other ancillary chunks skipped. Sets *imageData to
// where the first IDAT's header starts.
PngDecodeFault WalkChunksBeforeImage(const unsigned char* data, size_t size, PngPixels& png, size_t* imageData) {
    bool seenPalette = false, seenTransparency = false;
    for (size_t at = kFirstChunk;;) {
        if (size - at < kChunkHeader) return kPngChunkCut;
        const uint32_t length = ReadBig32(data + at);
        const unsigned char* type = data + at + 4;
        if (length > kLargestChunkLength || !IsLetters(type)) return kPngBadChunk;
        if (IsType(type, "IDAT")) {
            *imageData = at;
            return png.colourType == 3 && !seenPalette ? kPngNoPalette : kPngDecoded;
        }
        // libpng reads the whole chunk and its CRC before it looks at them.
        if (size - at < kChunkFraming || length > size - at - kChunkFraming) return kPngChunkCut;
        const unsigned char* body = data + at + 8;
        const bool crcRight = CrcRight(data + at, length);
        at += kChunkFraming + length;
        if (IsType(type, "IHDR") || (IsType(type, "PLTE") && seenPalette)) return kPngRepeatedChunk;
        if (IsType(type, "IEND")) return kPngNoImageData;
        if (IsCritical(type) && !crcRight) return kPngCriticalChunkDamaged;
        if (IsType(type, "PLTE")) {
            seenPalette = true;
            const PngDecodeFault fault = ReadPalette(png, body, length);
            if (fault != kPngDecoded) return fault;
        } else if (IsCritical(type)) {
            return kPngUnknownCriticalChunk;
        } else if (IsType(type, "tRNS") && crcRight && !seenTransparency) {
            seenTransparency = ReadTransparency(png, body, length, seenPalette);
        }
    }
}

// The image data: the IDAT chunks from the first, as libpng reads them
// while its stream needs bytes. Whatever cannot go on with it (another
// chunk, an IDAT cut short or whose CRC is wrong, the end of the file) ends
// it: libpng refuses the file there only if the stream needs more, which the
// inflate then tells. The bytes are summed, then (when joined is given)
// joined; *onlyChunk is the body of the one IDAT that holds any when the
// stream lies in one, else null.
PngDecodeFault WalkImageData(const unsigned char* data, size_t size, size_t at, size_t* streamBytes,
                             unsigned char* joined, const unsigned char** onlyChunk) {
    size_t total = 0;
    int chunks = 0;
    const unsigned char* first = nullptr;
    while (size - at >= kChunkFraming) {
        const uint32_t length = ReadBig32(data + at);
        if (!IsType(data + at + 4, "IDAT") || length > size - at - kChunkFraming || !CrcRight(data + at, length)) break;
        const unsigned char* body = data + at + 8;
        if (joined) std::memcpy(joined + total, body, length);
        if (length && chunks++ == 0) first = body;
        total += length;
        at += kChunkFraming + length;
    }
    *streamBytes = total;
    if (onlyChunk) *onlyChunk = chunks == 1 ? first : nullptr;
    return total > kZlibHeaderBytes ? kPngDecoded : kPngNoImageData;
}

// The window a zlib header (RFC 1950) declares, as libpng reads it: 0 for a
// method other than deflate, a window past 32 KB, check bits that leave
// the header's value no multiple of 31, or a preset dictionary, which a PNG
// cannot give.
unsigned int ZlibWindow(const unsigned char* header) {
    const unsigned int method = header[0] & 15, windowBits = (header[0] >> 4) + 8;
    constexpr unsigned int kDeflate = 8, kLargestWindowBits = 15, kPresetDictionary = 0x20;
    if (method != kDeflate || windowBits > kLargestWindowBits || (header[0] << 8 | header[1]) % 31 != 0 ||
        (header[1] & kPresetDictionary))
        return 0;
    return 1u << windowBits;
}

// Inflates the joined stream into the rows. libpng asks zlib for the rows
// and no more: zlib, once they are whole, reads on to the next symbol that
// would write, checking block headers and codes but not the reach of a
// match it has no room for, and libpng reads a stream that goes on there,
// with a warning, leaving the rest unchecked. So does the inflater with
// the rows as its limit. A stream that stops on a fault (or runs out of
// bytes) before that is refused even when the rows are whole, and one that
// ends with the rows must end as zlib streams do, its final block then its
// Adler-32 of the rows. The stop is asked as the inflate goes.
PngDecodeFault InflateRows(const unsigned char* stream, size_t streamBytes, unsigned char* rows, uint64_t rowBytes,
                           bool (*stop)()) {
    const unsigned int window = ZlibWindow(stream);
    if (!window) return kPngZlibHeaderBad;
    InflateOutputLimit = static_cast<unsigned int>(rowBytes);
    const unsigned char* deflate = stream + kZlibHeaderBytes;
    const size_t deflateBytes = streamBytes - kZlibHeaderBytes;
    const unsigned int written = Inflate(deflate, static_cast<unsigned int>(deflateBytes), rows, window, stop);
    if (InflateEarlyEnd == kInflateStopped) return kPngStopped;
    if (InflateEarlyEnd) return kPngStreamDamaged;
    if (written < rowBytes) return kPngStreamEndsEarly;
    if (!InflateStreamBytes) return kPngDecoded;  // the stream goes on past the rows
    if (deflateBytes - InflateStreamBytes < kAdlerBytes) return kPngStreamEndsEarly;
    if (ReadBig32(deflate + InflateStreamBytes) != InflateAdler32) return kPngAdlerWrong;
    return kPngDecoded;
}

// libpng refuses a row whose filter byte names no filter type (past Paeth,
// 4); every row's filter byte is looked at before any is reconstructed.
bool FilterTypesKnown(const PngPixels& png, const unsigned char* rows, bool interlaced) {
    for (const auto& pass : kAdam7) {
        const PassLayout layout = LayoutOf(png, interlaced ? pass : kWhole[0]);
        for (uint32_t y = 0; y < layout.rows; ++y, rows += layout.rowBytes + 1)
            if (*rows > 4) return false;
        if (!interlaced) break;
    }
    return true;
}

// A 16-bit grey or RGB picture with a tRNS key: each pixel of one pass whose
// rows start at data compared with the key on all 16 bits, then cut to its
// high bytes, with an alpha byte after them, at its place in pixels. Rows are
// reconstructed in place, the row above kept whole in above, so that pixels
// may be the rows' own block when the picture is in one pass: a pixel takes
// no more bytes than its samples did, and is read whole before it is
// written. Returns where the next pass's rows start, or null when stop said
// to end.
unsigned char* PlaceKeyedPass(PngPixels& png, const int* pass, unsigned char* data, unsigned char* pixels,
                              unsigned char* above, bool (*stop)()) {
    const PassLayout layout = LayoutOf(png, pass);
    const size_t stride = layout.rowBytes + 1;
    const int samples = png.channels;
    const size_t pixelBytes = size_t(samples) + 1;
    const size_t pictureRow = size_t(png.width) * pixelBytes;
    const RowUnfilter unfilter = UnfilterFor(2 * samples);
    for (uint32_t y = 0; y < layout.rows; ++y) {
        if (stop && y % kRowsBetweenStops == 0 && stop()) return nullptr;
        unsigned char* row = data + size_t(y) * stride + 1;
        unfilter(row[-1], row, y ? above : nullptr, layout.rowBytes);
        std::memcpy(above, row, layout.rowBytes);
        unsigned char* out = pixels + (size_t(pass[1]) + size_t(y) * size_t(pass[3])) * pictureRow;
        for (uint32_t x = 0; x < layout.columns; ++x) {
            const unsigned char* sample = row + size_t(x) * size_t(2 * samples);
            unsigned char high[3];
            bool keyed = true;
            for (int c = 0; c < samples; ++c) {
                keyed = keyed && (sample[2 * c] << 8 | sample[2 * c + 1]) == png.colourKey[c];
                high[c] = sample[2 * c];
            }
            unsigned char* pixel = out + (size_t(pass[0]) + size_t(x) * size_t(pass[2])) * pixelBytes;
            std::memcpy(pixel, high, size_t(samples));
            pixel[samples] = keyed ? 0 : 255;
        }
    }
    return data + layout.rows * stride;
}

// The pixels of a 16-bit keyed picture, grey and alpha or RGBA: in the rows'
// own block when the picture is in one pass, else in a block of their own.
PngDecodeFault PlaceKeyed(PngPixels& png, Block& rows, bool interlaced, bool (*stop)()) {
    const uint64_t pixelBytes = uint64_t(png.width) * png.height * uint64_t(png.channels + 1);
    Block own(interlaced ? static_cast<unsigned char*>(std::malloc(pixelBytes)) : nullptr);
    if (interlaced && !own) return kPngOutOfMemory;
    Block above(static_cast<unsigned char*>(std::malloc(LayoutOf(png, kWhole[0]).rowBytes)));
    if (!above) return kPngOutOfMemory;
    unsigned char* pixels = interlaced ? own.get() : rows.get();
    unsigned char* next = rows.get();
    for (const auto& pass : kAdam7) {
        next = PlaceKeyedPass(png, interlaced ? pass : kWhole[0], next, pixels, above.get(), stop);
        if (!next) return kPngStopped;
        if (!interlaced) break;
    }
    png.colourType = png.channels == 1 ? 4 : 6;
    png.channels += 1;
    png.hasColourKey = false;
    png.pixels = interlaced ? own.release() : rows.release();
    return kPngDecoded;
}

// Whether the pixels can take the place of the rows in their own block: a
// picture in one pass whose samples are bytes or pairs of bytes makes pixel
// rows no longer than its rows, so each pixel row ends before the next row's
// filtered bytes begin.
bool PlacedInTheRows(const PngPixels& png, bool interlaced) {
    return !interlaced && (png.bitDepth == 8 || png.bitDepth == 16);
}

// Reconstructs the rows of a picture in one pass of 8-bit samples, each
// moved down over the filter bytes before it to its place in the picture,
// where the row above already stands reconstructed. Returns false when stop
// said to end.
bool PlaceEightBitRows(PngPixels& png, unsigned char* rows, bool (*stop)()) {
    const PassLayout layout = LayoutOf(png, kWhole[0]);
    const size_t stride = layout.rowBytes + 1;
    const RowUnfilter unfilter = UnfilterFor(png.channels);
    for (uint32_t y = 0; y < layout.rows; ++y) {
        if (stop && y % kRowsBetweenStops == 0 && stop()) return false;
        const unsigned char* filtered = rows + size_t(y) * stride;
        unsigned char* out = rows + size_t(y) * layout.rowBytes;
        const int type = filtered[0];
        std::memmove(out, filtered + 1, layout.rowBytes);
        unfilter(type, out, y ? out - layout.rowBytes : nullptr, layout.rowBytes);
    }
    return true;
}

// The same for 16-bit samples, each cut to its high byte: the row above is
// kept whole in above, since its place in the picture holds half of it.
bool PlaceSixteenBitRows(PngPixels& png, unsigned char* rows, unsigned char* above, bool (*stop)()) {
    const PassLayout layout = LayoutOf(png, kWhole[0]);
    const size_t stride = layout.rowBytes + 1;
    const size_t pictureRow = size_t(png.width) * size_t(png.channels);
    const RowUnfilter unfilter = UnfilterFor(2 * png.channels);
    for (uint32_t y = 0; y < layout.rows; ++y) {
        if (stop && y % kRowsBetweenStops == 0 && stop()) return false;
        unsigned char* row = rows + size_t(y) * stride + 1;
        unfilter(row[-1], row, y ? above : nullptr, layout.rowBytes);
        std::memcpy(above, row, layout.rowBytes);
        // Copied forwards, each write lands before every byte still to be
        // read: the pixel row starts no later than the row, and moves by one
        // byte where the row moves by two.
        unsigned char* out = rows + size_t(y) * pictureRow;
        for (size_t i = 0; i < pictureRow; ++i) out[i] = row[2 * i];
    }
    return true;
}

// The pixels made in the rows' own block. The block keeps its size, the
// pixels' and a byte a row more: cutting it with realloc moved glibc's
// blocks of 16 MB into the heap, which then held 60 MB more at the peak
// of a run folder of 2048x2048 faces.
PngDecodeFault PlaceInTheRows(PngPixels& png, Block& rows, bool (*stop)()) {
    bool placed = false;
    if (png.bitDepth == 8) {
        placed = PlaceEightBitRows(png, rows.get(), stop);
    } else {
        Block above(static_cast<unsigned char*>(std::malloc(LayoutOf(png, kWhole[0]).rowBytes)));
        if (!above) return kPngOutOfMemory;
        placed = PlaceSixteenBitRows(png, rows.get(), above.get(), stop);
    }
    if (!placed) return kPngStopped;
    png.pixels = rows.release();
    return kPngDecoded;
}

// The pixels made in a block of their own, pass by pass.
PngDecodeFault PlaceInANewBlock(PngPixels& png, const Block& rows, uint64_t pixelBytes, bool interlaced,
                                bool (*stop)()) {
    Block pixels(static_cast<unsigned char*>(std::malloc(pixelBytes ? pixelBytes : 1)));
    if (!pixels) return kPngOutOfMemory;
    png.pixels = pixels.get();
    unsigned char* next = rows.get();
    for (const auto& pass : kAdam7) {
        next = PlacePass(png, interlaced ? pass : kWhole[0], next, stop);
        if (!next) {
            png.pixels = nullptr;
            return kPngStopped;
        }
        if (!interlaced) break;
    }
    pixels.release();
    return kPngDecoded;
}

// Inflates the image data into rows: from its chunk when it lies in one,
// else from a copy of its chunks joined, freed before the rows are placed.
PngDecodeFault InflateImageData(const unsigned char* data, size_t size, size_t imageData, size_t streamBytes,
                                const unsigned char* onlyChunk, unsigned char* rows, uint64_t rowBytes,
                                bool (*stop)()) {
    if (onlyChunk) return InflateRows(onlyChunk, streamBytes, rows, rowBytes, stop);
    Block joined(static_cast<unsigned char*>(std::malloc(streamBytes)));
    if (!joined) return kPngOutOfMemory;
    WalkImageData(data, size, imageData, &streamBytes, joined.get(), nullptr);
    return InflateRows(joined.get(), streamBytes, rows, rowBytes, stop);
}

PngDecodeFault DecodeChecked(const unsigned char* data, size_t size, PngPixels& png, bool (*stop)()) {
    size_t imageData = 0, streamBytes = 0;
    const unsigned char* onlyChunk = nullptr;
    PngDecodeFault fault = WalkChunksBeforeImage(data, size, png, &imageData);
    if (fault == kPngDecoded) fault = WalkImageData(data, size, imageData, &streamBytes, nullptr, &onlyChunk);
    if (fault != kPngDecoded) return fault;
    const bool interlaced = data[sizeof kPngSignature + 8 + 12] == 1;
    const uint64_t rowBytes = PngRowBytes(png.width, png.height, png.bitDepth, png.colourType, interlaced);
    const uint64_t pixelBytes = uint64_t(png.width) * png.height * uint64_t(png.channels);
    if (rowBytes > kLargestRows || pixelBytes > SIZE_MAX / 2) return kPngTooLarge;
    if (rowBytes > kMaxInflateRatio * (streamBytes - kZlibHeaderBytes)) return kPngStreamTooShort;

    Block rows(static_cast<unsigned char*>(std::malloc(rowBytes)));
    if (!rows) return kPngOutOfMemory;
    fault = InflateImageData(data, size, imageData, streamBytes, onlyChunk, rows.get(), rowBytes, stop);
    if (fault != kPngDecoded) return fault;
    if (!FilterTypesKnown(png, rows.get(), interlaced)) return kPngBadFilter;
    if (stop && stop()) return kPngStopped;
    if (png.hasColourKey && png.bitDepth == 16) return PlaceKeyed(png, rows, interlaced, stop);
    if (PlacedInTheRows(png, interlaced)) return PlaceInTheRows(png, rows, stop);
    return PlaceInANewBlock(png, rows, pixelBytes, interlaced, stop);
}

}  // namespace

const char* PngDecodeFaultText(PngDecodeFault fault) {
    switch (fault) {
    case kPngDecoded:
        return "read";
    case kPngNotPng:
        return "without the PNG signature";
    case kPngNoHeader:
        return "without a whole image header";
    case kPngBadHeader:
        return "whose image header declares what PNG does not have";
    case kPngTooLarge:
        return "too large to hold";
    case kPngChunkCut:
        return "with a chunk longer than the rest of the file before its image data";
    case kPngBadChunk:
        return "with a chunk of no PNG type or length before its image data";
    case kPngCriticalChunkDamaged:
        return "with a damaged critical chunk (its CRC is wrong)";
    case kPngRepeatedChunk:
        return "with a second image header or palette";
    case kPngUnknownCriticalChunk:
        return "with a critical chunk PNG does not define";
    case kPngBadPalette:
        return "whose palette is empty or not of whole entries";
    case kPngNoPalette:
        return "of palette colours without a palette";
    case kPngNoImageData:
        return "without image data";
    case kPngStreamTooShort:
        return "whose image data is far too short for its rows";
    case kPngZlibHeaderBad:
        return "whose image data's zlib header is not deflate with a window of at most 32 KB";
    case kPngStreamDamaged:
        return "whose image data is damaged or cut short";
    case kPngStreamEndsEarly:
        return "whose image data ends before its rows or its checksum";
    case kPngAdlerWrong:
        return "whose image data fails its Adler-32 check";
    case kPngBadFilter:
        return "with a row of a filter type PNG does not have";
    case kPngOutOfMemory:
        return "too large for the memory left";
    case kPngStopped:
        return "stopped";
    }
    return "";
}

PngDecodeFault ReadPngHeader(const unsigned char* data, size_t size, PngPixels* pixels) {
    PngPixels& png = *pixels;
    std::memset(&png, 0, sizeof png);
    std::memset(png.paletteAlpha, 255, sizeof png.paletteAlpha);
    if (!data || size < sizeof kPngSignature || std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0)
        return kPngNotPng;
    const unsigned char* header = data + sizeof kPngSignature;
    if (size < kFirstChunk || ReadBig32(header) != kHeaderDataLength || !IsType(header + 4, "IHDR") ||
        !CrcRight(header, kHeaderDataLength))
        return kPngNoHeader;
    const unsigned char* body = header + 8;
    png.width = ReadBig32(body);
    png.height = ReadBig32(body + 4);
    png.bitDepth = body[8];
    png.colourType = body[9];
    png.channels = PngChannels(png.colourType);
    if (png.width == 0 || png.height == 0 || png.width > kLargestDimension || png.height > kLargestDimension ||
        png.channels == 0 || !PngDepthAllowed(png.bitDepth, png.colourType) || body[10] != 0 || body[11] != 0 ||
        body[12] > 1)
        return kPngBadHeader;
    return kPngDecoded;
}

PngDecodeFault DecodePng(const unsigned char* data, size_t size, PngPixels* pixels, bool (*stop)()) {
    PngDecodeFault fault = ReadPngHeader(data, size, pixels);
    if (fault == kPngDecoded) fault = DecodeChecked(data, size, *pixels, stop);
    if (fault != kPngDecoded) pixels->pixels = nullptr;
    return fault;
}
