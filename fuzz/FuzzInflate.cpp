// Any byte sequence given to the decoder stays inside its input and its output
// limit, and reads as zlib reads it: whatever zlib decodes completely within
// the limit, ours decodes to the same bytes; whatever zlib refuses, or
// cannot finish for want of input, ours refuses too, unless ours stopped at
// the limit first. The first two bytes (little-endian) set the output limit.
#include "Inflate.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const unsigned int limit = data[0] | (unsigned(data[1]) << 8);
    const uint8_t* stream = data + 2;
    const unsigned int streamSize = static_cast<unsigned int>(size - 2);

    std::unique_ptr<unsigned char[]> ours(new unsigned char[limit ? limit : 1]);
    InflateOutputLimit = limit;
    const unsigned int written = Inflate(stream, streamSize, ours.get());
    if (written > limit) std::abort();
    const int corrupt = InflateEarlyEnd;

    std::unique_ptr<unsigned char[]> theirs(new unsigned char[limit + 1]);
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<uint8_t*>(stream);
    z.avail_in = streamSize;
    z.next_out = theirs.get();
    z.avail_out = limit + 1;
    const int result = inflate(&z, Z_FINISH);
    const unsigned int decoded = static_cast<unsigned int>(z.total_out);
    inflateEnd(&z);
    if (result == Z_STREAM_END && decoded <= limit) {
        if (corrupt || written != decoded || std::memcmp(ours.get(), theirs.get(), decoded) != 0) std::abort();
    } else if (result != Z_STREAM_END && decoded <= limit && written < limit) {
        if (!corrupt || std::memcmp(ours.get(), theirs.get(), written < decoded ? written : decoded) != 0) std::abort();
    }
    return 0;
}
