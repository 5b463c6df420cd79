#include "Crc.h"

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

}  // namespace

void MakeCrcTable() { Table(); }

unsigned int ChunkCrc(const char* type, const unsigned char* data, int length) {
    unsigned int crc = UpdateCrc(0xFFFFFFFFu, reinterpret_cast<const unsigned char*>(type), 4);
    if (length > 0) crc = UpdateCrc(crc, data, static_cast<size_t>(length));
    return crc ^ 0xFFFFFFFFu;
}

unsigned int Adler32(const unsigned char* data, size_t length) {
    unsigned int low = 1, high = 0;
    while (length > 0) {
        size_t run = length < kAdlerBlock ? length : kAdlerBlock;
        length -= run;
        for (size_t i = 0; i < run; ++i) {
            low += data[i];
            high += low;
        }
        data += run;
        low %= kAdlerModulus;
        high %= kAdlerModulus;
    }
    return (high << 16) | low;
}
