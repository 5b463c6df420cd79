#include "Crc.h"

namespace {

constexpr unsigned int kCrcPolynomial = 0xEDB88320u;  // PNG's CRC-32, reflected
constexpr unsigned int kAdlerModulus = 65521;         // largest prime below 2^16
// Largest n for which 255 n (n + 1) / 2 + (n + 1) (65521 - 1) fits in 32 bits,
// so the sums need reducing only once per n bytes (RFC 1950's reference code).
constexpr size_t kAdlerBlock = 5552;

struct CrcTable {
    unsigned int entries[256];
};

// Made once, at the first use: the screenshot writer's thread and the main
// thread's PNG reads may both be first, and a local static is made once.
const CrcTable& Table() {
    static const CrcTable table = [] {
        CrcTable made{};
        for (unsigned int n = 0; n < 256; ++n) {
            unsigned int c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kCrcPolynomial : c >> 1;
            made.entries[n] = c;
        }
        return made;
    }();
    return table;
}

unsigned int UpdateCrc(unsigned int crc, const unsigned char* data, size_t length) {
    const unsigned int* crcTable = Table().entries;
    for (size_t i = 0; i < length; ++i) crc = crcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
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
