// Any byte sequence given to the PNG reader either decodes into a pixel block
// of the size the record reports or leaves the record as it was.
// Mutations rarely keep a chunk's CRC right, which would stop nearly every
// input at the CRC checks: inputs of even size get every CRC mended first.
// Every eighth input is also written to a file in a folder of the target's
// own and read through LoadPng, which must give the same record and pixels.
#include "PngImage.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t BigEndianAt(const unsigned char* bytes) {
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

void MendChunkCrcs(std::vector<unsigned char>& file) {
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = BigEndianAt(&file[at]);
        if (length > file.size() - at - 12) return;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, &file[at + 4], length + 4));
        for (int i = 0; i < 4; ++i) file[at + 8 + length + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
        at += 12 + size_t(length);
    }
}

// The file the path inputs go to, in a temporary folder made on first use
// and removed when the process ends.
std::string folder;
std::string pathInput;

void RemoveFolder() {
    std::remove(pathInput.c_str());
    rmdir(folder.c_str());
}

const std::string& PathInput() {
    if (folder.empty()) {
        char name[] = "/tmp/fuzz_loadpng.XXXXXX";
        if (!mkdtemp(name)) std::abort();
        folder = name;
        pathInput = folder + "/input.png";
        std::atexit(RemoveFolder);
    }
    return pathInput;
}

// The file path must read what the memory path reads.
void CheckFilePath(const std::vector<unsigned char>& bytes, const PngImage& fromMemory, const unsigned char* marker,
                   PngAlphaMode mode) {
    const std::string& path = PathInput();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0)
        std::abort();
    PngImage image{const_cast<unsigned char*>(marker), -1, -1, 0, -1, -1};
    LoadPng(path.c_str(), &image, mode);
    std::remove(path.c_str());
    if (image.width != fromMemory.width || image.height != fromMemory.height || image.grey != fromMemory.grey ||
        image.hasAlpha != fromMemory.hasAlpha || (image.pixels == marker) != (fromMemory.pixels == marker))
        std::abort();
    if (image.pixels == marker) return;
    const size_t bytesOfPixels = size_t(image.width) * image.height * (image.grey ? 1 : 4);
    if (std::memcmp(image.pixels, fromMemory.pixels, bytesOfPixels) != 0) std::abort();
    std::free(image.pixels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> file(data, data + size);
    if (size % 2 == 0) MendChunkCrcs(file);

    static unsigned char marker;
    static unsigned long inputs = 0;
    PngImage image{&marker, -1, -1, 0, -1, -1};
    // The alpha mode follows the size, so that every mode meets every file.
    const PngAlphaMode mode = size % 9 == 8 ? kPngAlphaPaletteIndices : static_cast<PngAlphaMode>(size % 9);
    LoadPngFromMemory(file.data(), file.size(), "fuzz", &image, mode);
    if (inputs++ % 8 == 0) CheckFilePath(file, image, &marker, mode);
    if (image.pixels == &marker) {
        if (image.width != -1 || image.height != -1 || image.hasAlpha != -1 || image.grey != -1) std::abort();
        return 0;
    }
    if (image.width <= 0 || image.height <= 0) std::abort();
    const size_t bytes = size_t(image.width) * image.height * (image.grey ? 1 : 4);
    volatile unsigned int sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum = sum + image.pixels[i];
    std::free(image.pixels);
    return 0;
}
