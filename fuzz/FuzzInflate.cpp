// Any byte sequence given to the decoder stays inside its input and its output
// limit; whatever zlib decodes completely, ours decodes to the same bytes,
// unless it holds more blocks than ours reads for the bytes written: then the
// stream must be long enough to hold them, ten bits or more each.
// The first two bytes (little-endian) set the output limit.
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
    const int corrupt = InflateCorrupt;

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
        if (corrupt == kInflateTooManyBlocks) {
            if (uint64_t(streamSize) * 8 < 10 * (4 * uint64_t(written) + 64)) std::abort();
            if (std::memcmp(ours.get(), theirs.get(), written) != 0) std::abort();
        } else if (corrupt || written != decoded || std::memcmp(ours.get(), theirs.get(), decoded) != 0) {
            std::abort();
        }
    }
    return 0;
}
