// Any byte sequence compressed with the fixed codes or with each block's own
// codes is a stream that zlib and our Inflate both decode to those bytes.
// The first byte chooses the mode; the rest is the input.
#include "Deflate.h"
#include "Inflate.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void CheckZlib(const unsigned char* stream, unsigned int streamSize, const uint8_t* input, size_t size) {
    std::unique_ptr<unsigned char[]> output(new unsigned char[size + 1]);
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<unsigned char*>(stream);
    z.avail_in = streamSize;
    z.next_out = output.get();
    z.avail_out = static_cast<uInt>(size + 1);
    const int result = inflate(&z, Z_FINISH);
    const size_t decoded = z.total_out;
    const size_t left = z.avail_in;
    inflateEnd(&z);
    if (result != Z_STREAM_END || decoded != size || left != 0 || std::memcmp(output.get(), input, size) != 0)
        std::abort();
}

void CheckInflate(const unsigned char* stream, unsigned int streamSize, const uint8_t* input, size_t size) {
    std::unique_ptr<unsigned char[]> output(new unsigned char[size + 1]);
    InflateOutputLimit = static_cast<unsigned int>(size + 1);
    const unsigned int written = Inflate(stream, streamSize, output.get());
    if (InflateEarlyEnd || written != size || std::memcmp(output.get(), input, size) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool ownCodes = data[0] & 1;
    const uint8_t* input = data + 1;
    const unsigned int length = static_cast<unsigned int>(size - 1);
    unsigned char* stream = ownCodes ? DeflateDynamic(input, length) : Deflate(input, length);
    if (!stream) std::abort();
    const unsigned int streamSize = DeflatedSize;
    CheckZlib(stream, streamSize, input, length);
    CheckInflate(stream, streamSize, input, length);
    std::free(stream);
    return 0;
}
