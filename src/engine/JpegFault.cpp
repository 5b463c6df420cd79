#include "JpegFault.h"

#include <csetjmp>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace {

struct FaultManager {
    jpeg_error_mgr base;
    std::jmp_buf escape;
    char text[JMSG_LENGTH_MAX];
};

// libjpeg's error exit must not return: the message is kept and the read
// left by longjmp, after which nothing of libjpeg's but its destroy runs.
void KeepMessageAndLeave(j_common_ptr info) {
    FaultManager* manager = reinterpret_cast<FaultManager*>(info->err);
    manager->base.format_message(info, manager->text);
    std::longjmp(manager->escape, 1);
}

// Warnings (corrupt data that libjpeg reads on through) are not why a read
// failed.
void Quiet(j_common_ptr) {}

}  // namespace

std::string JpegFaultText(const unsigned char* bytes, size_t size, bool (*stop)()) {
    jpeg_decompress_struct info;
    FaultManager manager;
    manager.text[0] = '\0';
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = KeepMessageAndLeave;
    manager.base.output_message = Quiet;
    if (setjmp(manager.escape)) {
        jpeg_destroy_decompress(&info);
        return manager.text;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = info.num_components == 4 ? JCS_CMYK : JCS_RGB;
    info.quantize_colors = FALSE;
    jpeg_start_decompress(&info);
    // One row, from libjpeg's own pool: its destroy frees it, after a jump
    // too.
    JSAMPARRAY row = info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                            info.output_width * JDIMENSION(info.output_components), 1);
    while (info.output_scanline < info.output_height && !(stop && stop())) jpeg_read_scanlines(&info, row, 1);
    if (info.output_scanline == info.output_height) jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return std::string();
}
