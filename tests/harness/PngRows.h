// The rows of a PNG's image data, as an encoder lays them out: one row a row
// of the picture, or, when the picture is interlaced, the rows of each Adam7
// pass in turn (a pass without columns has no rows). Each row is a filter
// type byte followed by the row's bytes, its pixels packed to whole bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace pngrows {

// Adam7's passes: first column, first row, column step, row step.
constexpr int kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// The bytes of each row after its filter type byte, in the order the image
// data holds the rows.
inline std::vector<uint64_t> RowBytes(uint32_t width, uint32_t height, uint64_t bitsPerPixel, bool interlaced) {
    std::vector<uint64_t> rows;
    for (int p = 0; p < (interlaced ? 7 : 1); ++p) {
        const int* pass = interlaced ? kAdam7[p] : nullptr;
        const uint32_t columns =
            pass ? (width > uint32_t(pass[0]) ? (width - pass[0] + pass[2] - 1) / pass[2] : 0) : width;
        const uint32_t passRows =
            pass ? (height > uint32_t(pass[1]) ? (height - pass[1] + pass[3] - 1) / pass[3] : 0) : height;
        if (!columns) continue;
        rows.insert(rows.end(), passRows, (columns * bitsPerPixel + 7) / 8);
    }
    return rows;
}

}  // namespace pngrows
