// Any byte sequence handed to the JPEG work estimate gets an estimate or a
// refusal, reads nothing outside the bytes (AddressSanitizer) and takes time
// linear in their number. A refusal always says why. What a file's first
// bytes are estimated at, its whole is estimated at no less: a scan, a
// block or a byte of data further on never makes the work smaller, and
// damage seen in the first bytes is seen in the whole.
#include <cstdint>
#include <cstdlib>

#include "JpegScans.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* why = nullptr;
    JpegWork whole;
    const int walked = MeasureJpegWork(data, size, &whole, &why);
    if (walked != 1 && walked != -1) std::abort();
    if ((walked == -1) != (why != nullptr)) std::abort();
    if (walked == 1 && whole.work < uint64_t(whole.scans) * kJpegScanWork) std::abort();
    JpegWork head;
    const int headWalked = MeasureJpegWork(data, size / 2, &head, nullptr);
    if (walked == 1 && (headWalked != 1 || head.scans > whole.scans || head.work > whole.work)) std::abort();
    return 0;
}
