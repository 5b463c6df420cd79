#include "Crc.h"

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned int kCrcPolynomial = 0xEDB88320u;  // PNG's CRC-32, reflected
constexpr unsigned int kAdlerModulus = 65521;         // largest prime below 2^16
// Largest n for which 255 n (n + 1) / 2 + (n + 1) (65521 - 1) fits in 32 bits,
// so the sums need reducing only once per n bytes (RFC 1950's reference code).
constexpr size_t kAdlerBlock = 5552;

// Slicing by eight: entries[k][n] is the CRC of byte n followed by k zero
// bytes, so that eight bytes are folded in with eight look-ups at once
// instead of one after another.
struct CrcTable {
    unsigned int entries[8][256];
};

// Made once, at the first use: the screenshot writer's thread and the main
// thread's PNG reads may both be first, and a local static is made once.
const CrcTable& Table() {
    static const CrcTable table = [] {
        CrcTable made{};
        for (unsigned int n = 0; n < 256; ++n) {
            unsigned int c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kCrcPolynomial : c >> 1;
            made.entries[0][n] = c;
        }
        for (unsigned int n = 0; n < 256; ++n)
            for (int k = 1; k < 8; ++k)
                made.entries[k][n] = made.entries[0][made.entries[k - 1][n] & 0xFF] ^ (made.entries[k - 1][n] >> 8);
        return made;
    }();
    return table;
}

unsigned int UpdateCrc(unsigned int crc, const unsigned char* data, size_t length) {
    const auto& t = Table().entries;
    for (; length >= 8; data += 8, length -= 8) {
        // The first four bytes meet the CRC so far; little-endian order.
        const unsigned int low =
            crc ^ (unsigned(data[0]) | unsigned(data[1]) << 8 | unsigned(data[2]) << 16 | unsigned(data[3]) << 24);
        crc = t[7][low & 0xFF] ^ t[6][low >> 8 & 0xFF] ^ t[5][low >> 16 & 0xFF] ^ t[4][low >> 24] ^ t[3][data[4]] ^
              t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
    }
    for (size_t i = 0; i < length; ++i) crc = t[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Adler-32 over n bytes (a multiple of kAdlerWidth, at most kAdlerBlock) at
// once: over n bytes the low sum gains their sum and the high sum n times the
// low sum it had, plus each byte weighted by the number of bytes from it to
// the end. Sixteen bytes at a time: their sum, the sum of the sums of the
// blocks before each (which weighs each block's bytes by sixteen for every
// block after it) and each byte weighted 16 down to 1 within its block.
constexpr size_t kAdlerWidth = 16;

#ifdef __SSE2__
void AddAdlerBlocks(const unsigned char* data, size_t n, uint64_t& low, uint64_t& high) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i firstWeights = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
    const __m128i lastWeights = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
    __m128i sums = zero, sumsBefore = zero, weighted = zero;
    for (size_t at = 0; at < n; at += kAdlerWidth) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        sumsBefore = _mm_add_epi32(sumsBefore, sums);
        sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), firstWeights));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), lastWeights));
    }
    alignas(16) uint32_t lanes[3][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), sums);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), sumsBefore);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), weighted);
    const uint64_t sum = uint64_t(lanes[0][0]) + lanes[0][2];
    const uint64_t before = uint64_t(lanes[1][0]) + lanes[1][2];
    const uint64_t weights = uint64_t(lanes[2][0]) + lanes[2][1] + lanes[2][2] + lanes[2][3];
    high += n * low + kAdlerWidth * before + weights;
    low += sum;
}
#else
void AddAdlerBlocks(const unsigned char* data, size_t n, uint64_t& low, uint64_t& high) {
    for (size_t i = 0; i < n; ++i) {
        low += data[i];
        high += low;
    }
}
#endif

}  // namespace

void MakeCrcTable() { Table(); }

unsigned int ChunkCrc(const char* type, const unsigned char* data, int length) {
    unsigned int crc = UpdateCrc(0xFFFFFFFFu, reinterpret_cast<const unsigned char*>(type), 4);
    if (length > 0) crc = UpdateCrc(crc, data, static_cast<size_t>(length));
    return crc ^ 0xFFFFFFFFu;
}

unsigned int Adler32(const unsigned char* data, size_t length) { return UpdateAdler32(1, data, length); }

unsigned int UpdateAdler32(unsigned int adler, const unsigned char* data, size_t length) {
    uint64_t low = adler & 0xFFFF, high = adler >> 16;
    while (length > 0) {
        const size_t run = length < kAdlerBlock ? length : kAdlerBlock;
        const size_t wide = run & ~size_t(kAdlerWidth - 1);
        if (wide) AddAdlerBlocks(data, wide, low, high);
        for (size_t i = wide; i < run; ++i) {
            low += data[i];
            high += low;
        }
        data += run;
        length -= run;
        low %= kAdlerModulus;
        high %= kAdlerModulus;
    }
    return static_cast<unsigned int>(high << 16 | low);
}
