#pragma once

#include <cstddef>

// Checksums of the PNG and zlib formats.

// Builds the CRC-32 table (reflected polynomial 0xEDB88320) once.
void MakeCrcTable();

// PNG chunk CRC over the four type bytes followed by length data bytes.
unsigned int ChunkCrc(const char* type, const unsigned char* data, int length);

// Adler-32 of RFC 1950: two sums modulo 65521, the second in the high 16 bits.
unsigned int Adler32(const unsigned char* data, size_t length);

// The Adler-32 of the bytes whose Adler-32 is adler followed by length more
// bytes at data (the Adler-32 of no bytes is 1).
unsigned int UpdateAdler32(unsigned int adler, const unsigned char* data, size_t length);
