// Any byte sequence handed to the JPEG work estimate gets an estimate or a
// refusal, reads nothing outside the bytes (AddressSanitizer) and takes time
// linear in their number. A refusal always says why. What a file's first
// bytes (two at the least, its start-of-image marker) are estimated at, its
// whole is estimated at no less: a scan, a block or a byte of data further
// on never makes the work smaller, and damage seen in the first bytes is
// seen in the whole.
//
// And the estimate bounds libjpeg itself, which reads the same bytes as
// SDL_image has it read them (RGB out): libjpeg finds no more scans than
// the estimate counts (but a last one cut off), goes over no more blocks in
// them than the estimate pays for at a block's least cost, and takes no
// more of the thread's time than four times the estimate and 20 ms, the
// least of three tries (the estimate's terms hold with room to spare on a
// host loaded by other work; the margin is the noise of one such host).
// Only files estimated at 50 ms or less are decoded, so that an
// under-estimate shows at once and the fuzzer keeps its pace.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "JpegScans.h"

namespace {

constexpr uint64_t kDecodedUpToNs = 50 * 1000 * 1000;
constexpr uint64_t kNoiseNs = 20 * 1000 * 1000;
constexpr uint64_t kMargin = 4;

struct Escape {
    jpeg_error_mgr base;
    std::jmp_buf to;
};

// The blocks libjpeg's scans go over, by its own count: each scan's MCUs
// and the blocks of one, taken when libjpeg reports its progress inside
// the scan. A block of a scan costs libjpeg 32 ns at the least (an empty
// AC scan's), whatever its coding.
constexpr uint64_t kLeastBlockNs = 30;
struct ScanBlocks {
    jpeg_progress_mgr base;
    j_decompress_ptr info;
    int lastScan = 0;
    uint64_t blocks = 0;
};

void CountScanBlocks(j_common_ptr common) {
    ScanBlocks* counted = reinterpret_cast<ScanBlocks*>(common->progress);
    const j_decompress_ptr info = counted->info;
    if (info->input_scan_number == counted->lastScan || info->comps_in_scan == 0) return;
    counted->lastScan = info->input_scan_number;
    counted->blocks += uint64_t(info->MCUs_per_row) * info->MCU_rows_in_scan * uint64_t(info->blocks_in_MCU);
}

void Leave(j_common_ptr info) { std::longjmp(reinterpret_cast<Escape*>(info->err)->to, 1); }
void Quiet(j_common_ptr) {}

uint64_t ThreadNs() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// libjpeg's decode of data: the scans it read, their blocks in *blocks and
// its time in *ns.
int LibjpegScans(const uint8_t* data, size_t size, uint64_t* ns, uint64_t* blocks) {
    jpeg_decompress_struct info;
    Escape escape;
    info.err = jpeg_std_error(&escape.base);
    escape.base.error_exit = Leave;
    escape.base.output_message = Quiet;
    ScanBlocks counted;
    counted.base.progress_monitor = CountScanBlocks;
    counted.info = &info;
    const uint64_t start = ThreadNs();
    if (setjmp(escape.to)) {
        const int scans = info.input_scan_number;
        jpeg_destroy_decompress(&info);
        *ns = ThreadNs() - start;
        *blocks = counted.blocks;
        return scans;
    }
    jpeg_create_decompress(&info);
    info.progress = &counted.base;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = info.num_components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    JSAMPARRAY row = info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                            info.output_width * JDIMENSION(info.output_components), 1);
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
    jpeg_finish_decompress(&info);
    const int scans = info.input_scan_number;
    jpeg_destroy_decompress(&info);
    *ns = ThreadNs() - start;
    *blocks = counted.blocks;
    return scans;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* why = nullptr;
    JpegWork whole;
    const int walked = MeasureJpegWork(data, size, &whole, &why);
    if (walked != 1 && walked != -1) std::abort();
    if ((walked == -1) != (why != nullptr)) std::abort();
    if (walked == 1 && whole.nanoseconds < uint64_t(whole.scans) * kJpegScanNs) std::abort();
    if (walked == 1 && size / 2 >= 2) {
        JpegWork head;
        const int headWalked = MeasureJpegWork(data, size / 2, &head, nullptr);
        if (headWalked != 1 || head.scans > whole.scans || head.nanoseconds > whole.nanoseconds) std::abort();
    }
    if (walked == 1 && whole.nanoseconds <= kDecodedUpToNs) {
        // The least of three decodes, when the first passes the bound: a
        // thread's time takes in the sanitizer allocator's own work, which
        // now and then costs tens of milliseconds.
        const uint64_t bound = kMargin * whole.nanoseconds + kNoiseNs;
        uint64_t ns = 0, blocks = 0;
        const int scans = LibjpegScans(data, size, &ns, &blocks);
        if (whole.nanoseconds < blocks * kLeastBlockNs) std::abort();
        for (int again = 0; again < 2 && ns > bound; ++again) {
            uint64_t retried = 0, same = 0;
            LibjpegScans(data, size, &retried, &same);
            ns = retried < ns ? retried : ns;
        }
        // A scan header cut off by the end of the file counts for libjpeg,
        // which completes it with the end-of-image marker its source makes
        // up at the end (and stops on it at once): one scan more at most.
        if (scans > whole.scans + 1) std::abort();
        if (ns > bound) std::abort();
    }
    return 0;
}
