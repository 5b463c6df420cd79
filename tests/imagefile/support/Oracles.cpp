#include "Oracles.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <random>

Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<unsigned char>(rng());
    return bytes;
}

Bytes TextBytes(size_t size, uint32_t seed) {
    static const char* const words[] = {"the",    "tile",   "double", "six",     "board", "open",     "end",   "player",
                                        "draws",  "passes", "a",      "round",   "of",    "dominoes", "is",    "won",
                                        "when",   "hand",   "empty",  "blocked", "pips",  "count",    "table", "camera",
                                        "orbits", "menu",   "button", "score",   "match", "spinner"};
    std::mt19937 rng(seed);
    std::string text;
    while (text.size() < size) {
        text += words[rng() % (sizeof words / sizeof *words)];
        text += rng() % 12 == 0 ? ".\n" : " ";
    }
    return Bytes(text.begin(), text.begin() + size);
}

Bytes RunBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes bytes;
    while (bytes.size() < size) bytes.insert(bytes.end(), 1 + rng() % 400, static_cast<unsigned char>(rng()));
    bytes.resize(size);
    return bytes;
}

Bytes MatchlessBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes bytes;
    while (bytes.size() < size) {
        unsigned char next = static_cast<unsigned char>(rng());
        size_t n = bytes.size();
        bool repeats = false;
        if (n >= 2)
            for (size_t c = n >= 258 ? n - 258 : 0; c + 2 < n && !repeats; ++c)
                repeats = bytes[c] == bytes[n - 2] && bytes[c + 1] == bytes[n - 1] && bytes[c + 2] == next;
        if (!repeats) bytes.push_back(next);
    }
    return bytes;
}

Bytes ZlibDeflateRaw(const Bytes& input, int level, int strategy) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
    Bytes out(deflateBound(&z, input.size()) + 16);
    z.next_in = const_cast<unsigned char*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

static bool ZlibInflate(const Bytes& stream, Bytes& output, int windowBits) {
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK) return false;
    output.clear();
    z.next_in = const_cast<unsigned char*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    unsigned char chunk[65536];
    int result;
    do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        output.insert(output.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (result == Z_OK);
    inflateEnd(&z);
    return result == Z_STREAM_END;
}

bool ZlibInflateRaw(const Bytes& stream, Bytes& output) { return ZlibInflate(stream, output, -15); }
bool ZlibUncompress(const Bytes& stream, Bytes& output) { return ZlibInflate(stream, output, 15); }

std::vector<size_t> ZlibBlockSizes(const Bytes& stream) {
    std::vector<size_t> sizes;
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<unsigned char*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    Bytes out(1 << 16);
    size_t blockStart = 0;
    for (;;) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        int result = inflate(&z, Z_BLOCK);
        if (result != Z_OK && result != Z_STREAM_END) break;
        // Bit 7 of data_type: stopped at a block boundary (or in a header).
        bool atBoundary = (z.data_type & 128) && !(z.data_type & 256);
        if ((atBoundary || result == Z_STREAM_END) && z.total_out != blockStart) {
            sizes.push_back(z.total_out - blockStart);
            blockStart = z.total_out;
        }
        if (result == Z_STREAM_END) break;
    }
    inflateEnd(&z);
    return sizes;
}

Token Lit(int byte) { return Token{byte, 0, 0}; }
Token Match(int length, int distance) { return Token{-1, length, distance}; }

namespace {

struct BitSource {
    const Bytes& bytes;
    size_t position = 0;
    bool overrun = false;
    unsigned Bit() {
        if (position >= bytes.size() * 8) {
            overrun = true;
            return 0;
        }
        unsigned bit = (bytes[position >> 3] >> (position & 7)) & 1;
        ++position;
        return bit;
    }
    unsigned Bits(int n)  // least significant first
    {
        unsigned value = 0;
        for (int i = 0; i < n; ++i) value |= Bit() << i;
        return value;
    }
    unsigned Code(int n)  // Huffman codes: most significant first
    {
        unsigned value = 0;
        for (int i = 0; i < n; ++i) value = (value << 1) | Bit();
        return value;
    }
};

// RFC 1951 3.2.5: the base and extra bits of each length symbol (257..285)
// and distance code (0..29).
constexpr int kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistanceBase[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                 33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                  6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

}  // namespace

int LengthSymbol(int length) {
    return 257 +
           static_cast<int>(std::upper_bound(std::begin(kLengthBase), std::end(kLengthBase), length) -
                            std::begin(kLengthBase)) -
           1;
}

namespace {

// A match's length from its symbol (257..285) and the extra bits after it.
int MatchLength(BitSource& in, int symbol) {
    const int i = symbol - 257;
    return kLengthBase[i] + static_cast<int>(in.Bits(kLengthExtra[i]));
}

// A match's distance from its code (0..29) and the extra bits after it.
int MatchDistance(BitSource& in, int code) {
    return kDistanceBase[code] + static_cast<int>(in.Bits(kDistanceExtra[code]));
}

// RFC 1951 3.2.6, read code by code.
int FixedLiteral(BitSource& in) {
    unsigned code = in.Code(7);
    if (code <= 0x17) return 256 + code;
    code = (code << 1) | in.Bit();
    if (code >= 0x30 && code <= 0xBF) return code - 0x30;
    if (code >= 0xC0 && code <= 0xC7) return 280 + (code - 0xC0);
    code = (code << 1) | in.Bit();
    return 144 + (code - 0x190);
}

}  // namespace

FixedStream ReadFixedStream(const Bytes& stream) {
    FixedStream result;
    BitSource in{stream};
    int finals = 0;
    for (;;) {
        bool final = in.Bit();
        if (in.Bits(2) != 1) return result;
        finals += final;
        std::vector<Token> tokens;
        for (;;) {
            int symbol = FixedLiteral(in);
            if (in.overrun || symbol > 285) return result;
            if (symbol < 256) {
                tokens.push_back(Lit(symbol));
            } else if (symbol == 256) {
                break;
            } else {
                int length = MatchLength(in, symbol);
                int d = static_cast<int>(in.Code(5));
                if (d > 29) return result;
                tokens.push_back(Match(length, MatchDistance(in, d)));
            }
        }
        result.blocks.push_back(std::move(tokens));
        if (final) {
            result.lastFinal = true;
            result.onlyLastFinal = finals == 1;
            result.bits = in.position;
            result.ok = !in.overrun;
            return result;
        }
    }
}

long KraftSum(const std::vector<int>& lengths) {
    long sum = 0;
    for (int length : lengths)
        if (length > 0 && length <= 15) sum += 1l << (15 - length);
    return sum;
}

namespace {

// Canonical decoding: codes of each length are consecutive and given to the
// symbols in order, so a code read bit by bit is found by counting.
struct CanonicalDecoder {
    std::vector<int> countOfLength = std::vector<int>(16, 0);
    std::vector<int> symbolsInOrder;
    explicit CanonicalDecoder(const std::vector<int>& lengths) {
        for (int length : lengths) ++countOfLength[length];
        countOfLength[0] = 0;
        for (int length = 1; length <= 15; ++length)
            for (size_t symbol = 0; symbol < lengths.size(); ++symbol)
                if (lengths[symbol] == length) symbolsInOrder.push_back(static_cast<int>(symbol));
    }
    int Decode(BitSource& in) const {
        int code = 0, first = 0, index = 0;
        for (int length = 1; length <= 15; ++length) {
            code |= static_cast<int>(in.Bit());
            const int count = countOfLength[length];
            if (code - first < count) return symbolsInOrder[index + code - first];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
            if (in.overrun) return -1;
        }
        return -1;
    }
};

}  // namespace

CodedStream ReadCodedStream(const Bytes& stream) {
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    CodedStream result;
    BitSource in{stream};
    int finals = 0;
    for (;;) {
        CodedBlock block;
        const bool final = in.Bit();
        finals += final;
        block.type = static_cast<int>(in.Bits(2));
        std::vector<int> literal(288, 0), distance(30, 5);
        if (block.type == 1) {
            for (int s = 0; s < 288; ++s) literal[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        } else if (block.type == 2) {
            const int hlit = static_cast<int>(in.Bits(5)) + 257;
            const int hdist = static_cast<int>(in.Bits(5)) + 1;
            const int hclen = static_cast<int>(in.Bits(4)) + 4;
            block.codeLengthLengths.assign(19, 0);
            for (int i = 0; i < hclen; ++i) block.codeLengthLengths[order[i]] = static_cast<int>(in.Bits(3));
            const CanonicalDecoder lengthDecoder(block.codeLengthLengths);
            std::vector<int> lengths;
            while (static_cast<int>(lengths.size()) < hlit + hdist) {
                const int symbol = lengthDecoder.Decode(in);
                if (symbol < 0 || in.overrun) return result;
                if (symbol < 16) {
                    lengths.push_back(symbol);
                } else if (symbol == 16) {
                    if (lengths.empty()) return result;
                    lengths.insert(lengths.end(), 3 + in.Bits(2), lengths.back());
                } else {
                    lengths.insert(lengths.end(), symbol == 17 ? 3 + in.Bits(3) : 11 + in.Bits(7), 0);
                }
            }
            if (static_cast<int>(lengths.size()) != hlit + hdist) return result;
            block.literalLengths.assign(lengths.begin(), lengths.begin() + hlit);
            block.distanceLengths.assign(lengths.begin() + hlit, lengths.end());
            literal = block.literalLengths;
            distance = block.distanceLengths;
        } else {
            return result;
        }
        const CanonicalDecoder literalDecoder(literal), distanceDecoder(distance);
        for (;;) {
            const int symbol = literalDecoder.Decode(in);
            if (in.overrun || symbol < 0 || symbol > 285) return result;
            if (symbol < 256) {
                block.tokens.push_back(Lit(symbol));
            } else if (symbol == 256) {
                break;
            } else {
                const int length = MatchLength(in, symbol);
                const int d = distanceDecoder.Decode(in);
                if (d < 0 || d > 29) return result;
                block.tokens.push_back(Match(length, MatchDistance(in, d)));
            }
        }
        result.blocks.push_back(std::move(block));
        if (final) {
            result.onlyLastFinal = finals == 1;
            result.bits = in.position;
            result.ok = !in.overrun;
            return result;
        }
    }
}

bool LibpngReadRgba(const std::string& file, RgbaImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    bool ok = png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

bool LibpngWrite(const std::string& file, int width, int height, int colourType, const Bytes& pixels, int filter,
                 size_t idatSize, const Bytes& palette) {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> entries;
    for (size_t i = 0; i + 2 < palette.size(); i += 3)
        entries.push_back(png_color{palette[i], palette[i + 1], palette[i + 2]});
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filter);
    if (idatSize) png_set_compression_buffer_size(png, idatSize);
    png_write_info(png, info);
    int channels = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    for (int y = 0; y < height; ++y) png_write_row(png, pixels.data() + static_cast<size_t>(y) * width * channels);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return true;
}

void AppendChunk(Bytes& file, const char* type, const Bytes& data) {
    uint32_t length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<unsigned char>(length >> shift));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    file.insert(file.end(), typed.begin(), typed.end());
    uint32_t crc = static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size())));
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<unsigned char>(crc >> shift));
}

Bytes PngSignature() { return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }

Bytes HeaderData(uint32_t width, uint32_t height, int bitDepth, int colourType, int interlace) {
    Bytes data;
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<unsigned char>(value >> shift));
    data.insert(data.end(), {static_cast<unsigned char>(bitDepth), static_cast<unsigned char>(colourType), 0, 0,
                             static_cast<unsigned char>(interlace)});
    return data;
}

Bytes ZlibCompress(const Bytes& raw) {
    uLongf size = compressBound(raw.size());
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), raw.size(), 6);
    out.resize(size);
    return out;
}

Bytes ReadFile(const std::string& name) {
    Bytes bytes;
    if (FILE* file = std::fopen(name.c_str(), "rb")) {
        unsigned char buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(file);
    }
    return bytes;
}

void WriteFile(const std::string& name, const Bytes& bytes) {
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}
