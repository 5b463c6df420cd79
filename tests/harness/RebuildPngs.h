// PNGs of every way the decoder rebuilds its rows, for the cases that stop
// it there: pictures of zero samples whose rows take the five filter types
// in turn (row i of the image data type i % 5), in a zlib stream of a few
// hundred bytes, so that nearly all of a decode's work is in its rows.
// Needs zlib (PkgConfig::ZLIB) and the codec's CRC (kestrane_imagefile).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PngRows.h"
#include "SlowPng.h"

namespace rebuildpngs {

struct Kind {
    const char* what;
    int colourType, depth;
    bool interlaced;
    bool keyed;  // with a tRNS colour key
};

// Every road through the rows: 8-bit samples in one pass moved into their
// places, 16-bit ones cut there, packed samples expanded into a block of
// their own, the passes of an interlaced picture, and 16-bit samples
// compared with a key in one pass and in seven.
inline std::vector<Kind> EveryRebuild() {
    return {
        {"8-bit grey", 0, 8, false, false},
        {"8-bit RGB", 2, 8, false, false},
        {"8-bit palette", 3, 8, false, false},
        {"8-bit RGBA", 6, 8, false, false},
        {"16-bit RGB", 2, 16, false, false},
        {"16-bit grey and alpha", 4, 16, false, false},
        {"4-bit grey", 0, 4, false, false},
        {"2-bit palette, interlaced", 3, 2, true, false},
        {"8-bit RGBA, interlaced", 6, 8, true, false},
        {"16-bit RGBA, interlaced", 6, 16, true, false},
        {"16-bit RGB with a key", 2, 16, false, true},
        {"16-bit grey with a key, interlaced", 0, 16, true, true},
    };
}

struct Png {
    std::string file;
    size_t streamBytes;  // the zlib stream's
    size_t rowBytes;     // what it inflates to
    size_t rows;         // of the image data, over every pass
};

inline Png ZeroPng(uint32_t width, uint32_t height, const Kind& kind) {
    const int channels = kind.colourType == 2 ? 3 : kind.colourType == 4 ? 2 : kind.colourType == 6 ? 4 : 1;
    const std::vector<uint64_t> rowBytes =
        pngrows::RowBytes(width, height, uint64_t(channels) * uint64_t(kind.depth), kind.interlaced);
    std::vector<unsigned char> rows;
    for (size_t i = 0; i < rowBytes.size(); ++i) {
        rows.push_back(static_cast<unsigned char>(i % 5));
        rows.insert(rows.end(), rowBytes[i], 0);
    }
    uLongf streamBytes = compressBound(rows.size());
    std::string stream(streamBytes, '\0');
    compress2(reinterpret_cast<Bytef*>(stream.data()), &streamBytes, rows.data(), rows.size(), 9);
    stream.resize(streamBytes);

    MakeCrcTable();
    std::string header;
    slowpng::AppendBig32(&header, width);
    slowpng::AppendBig32(&header, height);
    header.append({char(kind.depth), char(kind.colourType), 0, 0, char(kind.interlaced ? 1 : 0)});
    std::string file("\x89PNG\r\n\x1a\n", 8);
    slowpng::AppendChunk(&file, "IHDR", header);
    if (kind.colourType == 3) slowpng::AppendChunk(&file, "PLTE", std::string(size_t(3) << kind.depth, '\x40'));
    if (kind.keyed) slowpng::AppendChunk(&file, "tRNS", std::string(kind.colourType == 2 ? 6 : 2, '\x01'));
    slowpng::AppendChunk(&file, "IDAT", stream);
    slowpng::AppendChunk(&file, "IEND", "");
    return {file, stream.size(), rows.size(), rowBytes.size()};
}

}  // namespace rebuildpngs
