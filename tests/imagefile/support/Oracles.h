#pragma once

// Independent references for the codec's tests: zlib, libpng, and a reader of
// fixed-code deflate blocks written from RFC 1951.

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// Test inputs, reproducible from their seed.
Bytes RandomBytes(size_t size, uint32_t seed);
Bytes TextBytes(size_t size, uint32_t seed);  // words, spaces and line ends
Bytes RunBytes(size_t size, uint32_t seed);   // runs of one byte, 1 to 400 long
// Bytes in which no three-byte sequence occurs twice within 256 positions, so
// the compressor finds no match and every byte is one token.
Bytes MatchlessBytes(size_t size, uint32_t seed);

// zlib: raw deflate at a level (no header), and raw inflate. ZlibInflateRaw
// returns false unless the stream ends properly.
Bytes ZlibDeflateRaw(const Bytes& input, int level, int strategy = 0);
bool ZlibInflateRaw(const Bytes& stream, Bytes& output);
// zlib-wrapped inflate (header and Adler-32 checked).
bool ZlibUncompress(const Bytes& stream, Bytes& output);
// Number of blocks in a raw stream and the output bytes each one gave.
std::vector<size_t> ZlibBlockSizes(const Bytes& stream);

// One token of a fixed-code block: a literal byte, or a match.
struct Token {
    int literal;  // -1 for a match
    int length;
    int distance;
    bool operator==(const Token&) const = default;
};
Token Lit(int byte);
Token Match(int length, int distance);
// The length symbol (257..285) that codes a match of this length (3..258).
int LengthSymbol(int length);
struct FixedStream {
    std::vector<std::vector<Token>> blocks;  // tokens of each block
    bool lastFinal = false;                  // the last block carries the final bit
    bool onlyLastFinal = false;              // and no earlier block does
    size_t bits = 0;                         // bits up to the last end code
    bool ok = false;                         // every block fixed-code and well formed
};
FixedStream ReadFixedStream(const Bytes& stream);

// Any stream of fixed-code and dynamic-code blocks, read with canonical
// decoding tables built from each block's code lengths (RFC 1951 3.2.2).
struct CodedBlock {
    int type = 0;  // 1 fixed codes, 2 dynamic codes
    std::vector<Token> tokens;
    // Dynamic blocks: the code lengths the header gives.
    std::vector<int> literalLengths, distanceLengths, codeLengthLengths;
};
struct CodedStream {
    std::vector<CodedBlock> blocks;
    bool onlyLastFinal = false;
    size_t bits = 0;
    bool ok = false;  // every block well formed, the last one final
};
CodedStream ReadCodedStream(const Bytes& stream);
// 2^15 x the Kraft sum of the non-zero lengths: 32768 for a complete code.
long KraftSum(const std::vector<int>& lengths);

// libpng.
struct RgbaImage {
    int width = 0, height = 0;
    Bytes pixels;  // R, G, B, A
};
bool LibpngReadRgba(const std::string& file, RgbaImage& image);
// Writes pixels (bytesPerPixel of colourType) with libpng: filter one of
// PNG_FILTER_NONE ... PNG_FILTER_PAETH (or PNG_ALL_FILTERS); idatSize caps
// the image data chunks (0: libpng's default). palette: RGB triples.
bool LibpngWrite(const std::string& file, int width, int height, int colourType, const Bytes& pixels, int filter,
                 size_t idatSize = 0, const Bytes& palette = {});

// PNG files byte by byte, for files libpng would not write.
void AppendChunk(Bytes& file, const char* type, const Bytes& data);
Bytes PngSignature();
Bytes HeaderData(uint32_t width, uint32_t height, int bitDepth, int colourType, int interlace = 0);
Bytes ZlibCompress(const Bytes& raw);
Bytes ReadFile(const std::string& name);
void WriteFile(const std::string& name, const Bytes& bytes);
