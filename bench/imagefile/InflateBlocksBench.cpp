// What Inflate costs on streams of many blocks behind a small picture: the
// 64x64 RGBA rows a menu picture holds (16,448 bytes) behind megabytes of
// empty fixed-code blocks, and the costliest stream Inflate still reads for
// those rows: 63 spare blocks, then each byte in a block of its own followed
// by three empty ones, every block with a dynamic header of all 316 code
// lengths. zlib reads the same streams for comparison.
#include "BitPacker.h"
#include "Inflate.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned int kRowBytes = 64 * (1 + 64 * 4);

// emptyBytes of empty fixed blocks (four in five bytes), then the rows (all
// zero) in one final stored block.
Bytes RowsBehindEmptyBlocks(size_t emptyBytes) {
    const unsigned char kFourEmptyFixedBlocks[5] = {0x02, 0x08, 0x20, 0x80, 0x00};
    Bytes stream;
    for (size_t i = 0; i < emptyBytes / 5; ++i)
        stream.insert(stream.end(), kFourEmptyFixedBlocks, kFourEmptyFixedBlocks + 5);
    stream.insert(stream.end(),
                  {0x01, static_cast<unsigned char>(kRowBytes), static_cast<unsigned char>(kRowBytes >> 8),
                   static_cast<unsigned char>(~kRowBytes), static_cast<unsigned char>(~kRowBytes >> 8)});
    stream.resize(stream.size() + kRowBytes, 0);
    return stream;
}

// One dynamic block of complete codes over all 286 literal/length and 30
// distance symbols: literals 0-225 of 8 bits and 226-285 of 9, distances 0-1
// of 4 bits and 2-29 of 5, the lengths sent as code-length symbols 4, 5, 8
// and 9 of two bits each. It holds one zero byte, or nothing.
void DynamicBlock(BitPacker& bits, bool final, bool withByte) {
    bits.Bits(final, 1);
    bits.Bits(2, 2);
    bits.Bits(286 - 257, 5);
    bits.Bits(30 - 1, 5);
    // Code-length code lengths in their order 16, 17, 18, 0, 8, 7, 9, 6, 10,
    // 5, 11, 4: twelve of them.
    const int order[12] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4};
    bits.Bits(12 - 4, 4);
    for (int symbol : order) bits.Bits(symbol == 4 || symbol == 5 || symbol == 8 || symbol == 9 ? 2 : 0, 3);
    // Canonical two-bit codes: 4 is 00, 5 is 01, 8 is 10, 9 is 11.
    auto sendLength = [&](int length) { bits.Code(length == 4 ? 0 : length == 5 ? 1 : length == 8 ? 2 : 3, 2); };
    for (int symbol = 0; symbol < 286; ++symbol) sendLength(symbol < 226 ? 8 : 9);
    for (int symbol = 0; symbol < 30; ++symbol) sendLength(symbol < 2 ? 4 : 5);
    if (withByte) bits.Code(0, 8);    // literal 0: the first 8-bit code
    bits.Code(452 + (256 - 226), 9);  // the end of block
}

Bytes CostliestAcceptedStream() {
    BitPacker bits;
    for (int i = 0; i < 63; ++i) DynamicBlock(bits, false, false);
    for (unsigned int byte = 0; byte < kRowBytes; ++byte) {
        const bool last = byte + 1 == kRowBytes;
        DynamicBlock(bits, last, true);
        for (int i = 0; !last && i < 3; ++i) DynamicBlock(bits, false, false);
    }
    return bits.Done();
}

const Bytes& Stream(long which) {
    static const Bytes streams[] = {RowsBehindEmptyBlocks(size_t(4) << 20), RowsBehindEmptyBlocks(size_t(16) << 20),
                                    CostliestAcceptedStream()};
    return streams[which];
}

const char* const kStreamNames[] = {"rows behind 4 MB of empty blocks", "rows behind 16 MB of empty blocks",
                                    "costliest accepted stream"};

void BM_InflateManyBlocks(benchmark::State& state) {
    const Bytes& stream = Stream(state.range(0));
    Bytes output(kRowBytes);
    unsigned int written = 0;
    for (auto _ : state) {
        InflateOutputLimit = kRowBytes;
        written = Inflate(stream.data(), static_cast<unsigned int>(stream.size()), output.data());
        benchmark::DoNotOptimize(output.data());
    }
    state.SetLabel(std::string(kStreamNames[state.range(0)]) + " (" + std::to_string(stream.size() >> 10) +
                   " kB): " + (InflateEarlyEnd ? "refused" : "read") + " after " + std::to_string(written) + " bytes");
}

void BM_ZlibInflateManyBlocks(benchmark::State& state) {
    const Bytes& stream = Stream(state.range(0));
    Bytes output(kRowBytes + 1);
    int result = 0;
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<unsigned char*>(stream.data());
        z.avail_in = static_cast<uInt>(stream.size());
        z.next_out = output.data();
        z.avail_out = static_cast<uInt>(output.size());
        result = inflate(&z, Z_FINISH);
        inflateEnd(&z);
    }
    state.SetLabel(std::string(kStreamNames[state.range(0)]) + (result == Z_STREAM_END ? ": read" : ": refused"));
}

}  // namespace

BENCHMARK(BM_InflateManyBlocks)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflateManyBlocks)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
