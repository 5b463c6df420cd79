#pragma once

// Deflate streams written bit by bit, for tests and benchmarks that need
// streams no encoder makes: bits least significant first, Huffman codes
// most significant first (RFC 1951, 3.1.1).
#include <cstddef>
#include <vector>

class BitPacker {
public:
    BitPacker& Bits(unsigned int value, int count) {
        for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
        return *this;
    }
    BitPacker& Code(unsigned int code, int length) {
        for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
        return *this;
    }
    // Fixed codes of RFC 1951 3.2.6.
    BitPacker& Literal(int symbol) {
        if (symbol < 144) return Code(0x30 + symbol, 8);
        if (symbol < 256) return Code(0x190 + symbol - 144, 9);
        if (symbol < 280) return Code(symbol - 256, 7);
        return Code(0xC0 + symbol - 280, 8);
    }
    BitPacker& Header(bool final, int type) { return Bits(final, 1).Bits(type, 2); }
    // Zero bits up to the next byte boundary, as a stored block begins.
    BitPacker& ToByte() {
        while (count_ % 8) Bit(0);
        return *this;
    }
    std::vector<unsigned char> Done() const { return bytes_; }
    // The bits written so far.
    size_t BitCount() const { return count_; }

private:
    void Bit(unsigned int bit) {
        if (count_ % 8 == 0) bytes_.push_back(0);
        bytes_.back() |= static_cast<unsigned char>(bit << (count_ % 8));
        ++count_;
    }
    std::vector<unsigned char> bytes_;
    size_t count_ = 0;
};
