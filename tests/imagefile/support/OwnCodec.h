#pragma once

// Our own deflate and inflate called as the tests call them, on byte
// vectors: the stream DeflateDynamic writes, and what Inflate makes of a
// stream expected to hold `expected` bytes (empty for a corrupt stream).
#include <cstdlib>
#include <vector>

#include "Deflate.h"
#include "Inflate.h"

inline std::vector<unsigned char> DeflateDynamicBytes(const std::vector<unsigned char>& input) {
    unsigned char* stream = DeflateDynamic(input.data(), static_cast<unsigned int>(input.size()));
    std::vector<unsigned char> bytes(stream, stream + DeflatedSize);
    std::free(stream);
    return bytes;
}

// One byte more than expected, so that a stream holding more shows.
inline std::vector<unsigned char> OurInflate(const std::vector<unsigned char>& stream, size_t expected) {
    std::vector<unsigned char> output(expected + 1);
    InflateOutputLimit = static_cast<unsigned int>(output.size());
    const unsigned int written = Inflate(stream.data(), static_cast<unsigned int>(stream.size()), output.data());
    if (InflateEarlyEnd) return {};
    output.resize(written);
    return output;
}
