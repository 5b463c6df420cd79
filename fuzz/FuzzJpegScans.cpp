// Any byte sequence handed to the JPEG scan counter gets a count within its
// limit or a refusal, reads nothing outside the bytes (AddressSanitizer) and
// takes time linear in their number. The count stops just past the limit:
// counted with the limit and without, a file gives the same answer up to it.
#include <cstdint>
#include <cstdlib>

#include "JpegScans.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int limited = CountJpegScans(data, size, kMaxJpegScans, nullptr);
    if (limited < -1 || limited > kMaxJpegScans + 1) std::abort();
    const char* why = nullptr;
    const int whole = CountJpegScans(data, size, 1 << 30, &why);
    if ((whole < 0) != (why != nullptr)) std::abort();
    if (whole <= kMaxJpegScans ? limited != whole : limited != kMaxJpegScans + 1 && limited != -1) std::abort();
    return 0;
}
