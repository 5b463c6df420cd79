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

// One pass's size in pixels: its columns and its rows.
struct PassSize {
    uint32_t columns;
    uint32_t rows;
};

// The passes the image data holds, in order: the whole picture, or each
// Adam7 pass that has columns and rows.
inline std::vector<PassSize> Passes(uint32_t width, uint32_t height, bool interlaced) {
    if (!interlaced) return {{width, height}};
    std::vector<PassSize> passes;
    for (const auto& pass : kAdam7) {
        const uint32_t columns = width > uint32_t(pass[0]) ? (width - pass[0] + pass[2] - 1) / pass[2] : 0;
        const uint32_t rows = height > uint32_t(pass[1]) ? (height - pass[1] + pass[3] - 1) / pass[3] : 0;
        if (columns && rows) passes.push_back({columns, rows});
    }
    return passes;
}

// The bytes of each row after its filter type byte, in the order the image
// data holds the rows.
inline std::vector<uint64_t> RowBytes(uint32_t width, uint32_t height, uint64_t bitsPerPixel, bool interlaced) {
    std::vector<uint64_t> rows;
    for (const PassSize& pass : Passes(width, height, interlaced))
        rows.insert(rows.end(), pass.rows, (pass.columns * bitsPerPixel + 7) / 8);
    return rows;
}

}  // namespace pngrows
