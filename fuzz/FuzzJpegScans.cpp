// Any byte sequence handed to the JPEG scan counter gets a count within its
// limit or a refusal, reads nothing outside the bytes (AddressSanitizer) and
// takes time linear in their number. Counted with the limit and without, a
// file is refused by both or by neither, and a file both accept gets the
// same count. A count past the limit is a refusal: a file of more than 100
// scans whose markers go wrong further on is 101 with the limit, which stops
// there, and -1 without, which reads on to the damage.
#include <cstdint>
#include <cstdlib>

#include "JpegScans.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int limited = CountJpegScans(data, size, kMaxJpegScans, nullptr);
    if (limited < -1 || limited > kMaxJpegScans + 1) std::abort();
    const char* why = nullptr;
    const int whole = CountJpegScans(data, size, 1 << 30, &why);
    if ((whole < 0) != (why != nullptr)) std::abort();
    const bool limitedRefuses = limited < 0 || limited > kMaxJpegScans;
    const bool wholeRefuses = whole < 0 || whole > kMaxJpegScans;
    if (limitedRefuses != wholeRefuses) std::abort();
    if (!limitedRefuses && limited != whole) std::abort();
    // Damage seen before the limit is seen by both; past it, only the whole
    // count reads that far.
    if (limited < 0 && whole >= 0) std::abort();
    return 0;
}
