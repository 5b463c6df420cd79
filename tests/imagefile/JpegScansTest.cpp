// The work of a JPEG estimated from its markers: a progressive JPEG whose one
// scan header repeats 30,000 times kept libjpeg busy for a minute. The scans
// must be the ones libjpeg goes by, so that neither a scan hidden where
// libjpeg finds it nor one counted where libjpeg does not find it decides,
// and each must cost the blocks it names at the price of its coding.
#include "JpegScans.h"

#include <gtest/gtest.h>

#include <string>

#include "CraftedJpeg.h"

namespace {

using craftedjpeg::AppendBytes;
using craftedjpeg::ScanHeader;

const std::string kHeader = craftedjpeg::Header(64, 64, true);
const std::string kScan = ScanHeader(1, 63);
const std::string kEnd = "\xFF\xD9";

std::string Scans(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += kScan;
    return out;
}

// A segment of the given marker holding body.
std::string Segment(unsigned marker, const std::string& body) {
    std::string out;
    AppendBytes(&out, {0xFF, marker});
    craftedjpeg::Append16(&out, static_cast<unsigned>(body.size() + 2));
    return out + body;
}

struct ScanCase {
    const char* what;
    std::string bytes;
    int scans;  // -1: refused as damaged
};

void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.what; }

class JpegScanCount : public testing::TestWithParam<ScanCase> {};

TEST_P(JpegScanCount, IsTheCountLibjpegGoesBy) {
    const ScanCase& c = GetParam();
    const unsigned char* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
    const char* why = nullptr;
    JpegWork work;
    const int walked = MeasureJpegWork(data, c.bytes.size(), &work, &why);
    EXPECT_EQ(walked == 1 ? work.scans : -1, c.scans);
    EXPECT_EQ(why != nullptr, c.scans < 0);
}

const ScanCase kScanCases[] = {
    {"baseline", craftedjpeg::Baseline(64, 64), 1},
    {"progressive with libjpeg's ten scans", kHeader + Scans(10) + kEnd, 10},
    {"progressive whose scan repeats 30000 times", craftedjpeg::Progressive(64, 64, 30000), 30001},
    {"without an end-of-image marker", kHeader + Scans(3), 3},
    {"cut inside a scan header", kHeader + Scans(2) + kScan.substr(0, 6), 2},
    {"cut inside the length of a scan header", kHeader + Scans(2) + kScan.substr(0, 3), 2},
    {"cut after the start of image", std::string("\xFF\xD8", 2), 0},
    {"nothing after the end of image counts", kHeader + Scans(2) + kEnd + Scans(5), 2},
    {"entropy-coded data with stuffed bytes, fill bytes and restart markers",
     kHeader + kScan + std::string("\x12\xFF\x00\x34\xFF\xD0\x56\xFF\xFF\xFF\xD7\x78", 12) + kScan + kEnd, 2},
    {"a reserved marker inside entropy-coded data", kHeader + kScan + std::string("\x11\xFF\x02\x22", 4) + kScan + kEnd,
     2},
    {"scan headers inside an APP1 segment and a comment",
     kHeader + Segment(0xE1, Scans(3)) + Segment(0xFE, Scans(2)) + kScan + kEnd, 1},
    {"stray bytes and 0xFF 0x00 between segments, as libjpeg skips them",
     kHeader + std::string("\x01\x02\xFF\x00\x03", 5) + kScan + kEnd, 1},
    {"fill bytes before a marker", kHeader + std::string("\xFF\xFF\xFF", 3) + kScan + kEnd, 1},
    {"a reserved marker between segments", kHeader + std::string("\xFF\x02\x00\x04\x00\x00", 6) + kScan + kEnd, -1},
    {"a second start-of-image marker", kHeader + std::string("\xFF\xD8", 2) + kScan + kEnd, -1},
    {"a segment length below 2", kHeader + std::string("\xFF\xE0\x00\x01", 4) + kScan + kEnd, -1},
    {"a segment length past the end", kHeader + std::string("\xFF\xE0\x7F\xFF\x00", 5), 0},
    {"no start-of-image marker", kScan + kEnd, -1},
    {"nothing at all", std::string(), -1},
};

INSTANTIATE_TEST_SUITE_P(Markers, JpegScanCount, testing::ValuesIn(kScanCases));

uint64_t WorkOf(const std::string& bytes) {
    JpegWork work;
    EXPECT_EQ(MeasureJpegWork(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &work, nullptr), 1);
    return work.nanoseconds;
}

// Every byte of a file, in nanoseconds, rounded up.
uint64_t FileNs(uint64_t bytes) { return (bytes * kJpegFileKilobyteNs + 1023) / 1024; }

// Every marker segment: its 0xFF read, its length and its dispatch.
constexpr uint64_t kMarkerNs = kJpegLooseByteNs + kJpegSegmentNs;

// A grey frame header of the given marker.
std::string GreyFrame(unsigned marker, unsigned width, unsigned height) {
    std::string out;
    AppendBytes(&out, {0xFF, 0xD8, 0xFF, marker, 0x00, 0x0B, 0x08});
    craftedjpeg::Append16(&out, height);
    craftedjpeg::Append16(&out, width);
    AppendBytes(&out, {0x01, 0x01, 0x11, 0x00});
    return out;
}

// Data bytes that are no marker and no stuffed byte.
std::string Data(size_t bytes) { return std::string(bytes, '\x11'); }

// What each term adds, pinned by two files a term apart: a modified
// constant, or a term left out (a table segment weighing nothing, an
// arithmetic byte at a tenth of its cost), fails its row. A 1024x1024
// grey picture has 128 x 128 blocks.
TEST(JpegWork, EachTermAddsItsMeasuredCost) {
    constexpr uint64_t kBlocks = 128 * 128;
    const std::string arithmetic = GreyFrame(0xC9, 1024, 1024) + ScanHeader(0, 63);
    const std::string huffman = craftedjpeg::Header(1024, 1024, false) + ScanHeader(0, 63);
    const std::string dht = Segment(0xC4, std::string("\x00\x01", 2) + std::string(15, '\0') + '\0');
    const std::string dqt = Segment(0xDB, '\0' + std::string(64, '\x01'));
    const std::string comment = Segment(0xFE, std::string(1020, 'x'));
    const std::string restarts = [] {
        std::string out;
        for (int i = 0; i < 512; ++i) out += "\x11\xFF\xD0";
        return out;
    }();
    const struct {
        const char* what;
        std::string fewer, more;
        uint64_t added;
    } rows[] = {
        {"a Huffman table segment of 22 bytes, 1,024 times", kHeader + kScan + kEnd,
         kHeader +
             [&] {
                 std::string out;
                 for (int i = 0; i < 1024; ++i) out += dht;
                 return out;
             }() +
             kScan + kEnd,
         1024 * (kMarkerNs + kJpegHuffmanTableNs + 20 * kJpegHuffmanTableByteNs)},
        {"a quantisation table segment of 69 bytes", kHeader + kScan + kEnd, kHeader + dqt + kScan + kEnd,
         kMarkerNs + 67 * kJpegQuantTableByteNs},
        {"a comment of 1,024 bytes", kHeader + kScan + kEnd, kHeader + comment + kScan + kEnd, kMarkerNs},
        {"1,024 fill bytes before a marker", kHeader + kScan + kEnd, kHeader + std::string(1024, '\xFF') + kScan + kEnd,
         1024 * kJpegLooseByteNs},
        {"1,024 stray bytes between segments", kHeader + kScan + kEnd, kHeader + Data(1024) + kScan + kEnd,
         1024 * kJpegLooseByteNs},
        {"an AC scan of no data over every block", kHeader + kScan + kEnd, kHeader + kScan + kScan + kEnd,
         kMarkerNs + kJpegScanNs + kJpegScanComponentNs + 64 * kJpegHuffmanBlockNs + 63 * kJpegHuffmanCodeNs},
        {"1,024 bytes of Huffman-coded data", huffman + kEnd, huffman + Data(1024) + kEnd,
         1024 * kJpegHuffmanByteNs + 8 * 1024 * kJpegHuffmanCodeNs},
        {"1,024 bytes of arithmetic-coded data", arithmetic + kEnd, arithmetic + Data(1024) + kEnd,
         1024 * kJpegArithmeticByteNs},
        {"512 restart markers among as many bytes of arithmetic-coded data", arithmetic + Data(1536) + kEnd,
         arithmetic + restarts + kEnd, 512 * kJpegArithmeticRestartNs},
        {"512 restart markers among as many bytes of Huffman-coded data", huffman + Data(1536) + kEnd,
         huffman + restarts + kEnd, 512 * kJpegHuffmanRestartNs},
        {"an arithmetic-coded refinement of the whole AC band", craftedjpeg::ArithmeticProgressive(1024, 1024, 1),
         craftedjpeg::ArithmeticProgressive(1024, 1024, 2),
         kMarkerNs + kJpegScanNs + kJpegScanComponentNs +
             kBlocks * (kJpegArithmeticBlockNs + 63 * kJpegArithmeticCoefficientNs)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(WorkOf(row.more) - WorkOf(row.fewer), row.added + FileNs(row.more.size()) - FileNs(row.fewer.size()));
    }
}

// Every term, or the sum of terms one shape pays, at or above the cost
// measured for it (JpegScans.h gives the measurements): a term cut below
// what libjpeg was seen to take (the arithmetic byte at 18 ns, say) fails
// its row, whichever way the estimate adds it up.
TEST(JpegWork, EveryTermBoundsWhatWasMeasured) {
    const struct {
        const char* what;
        uint64_t estimated, measured;  // ns
    } rows[] = {
        {"a byte of arithmetic-coded data", kJpegArithmeticByteNs, 340},
        {"an arithmetic-coded block of a refinement of the whole band",
         kJpegArithmeticBlockNs + 63 * kJpegArithmeticCoefficientNs, 175},
        {"an arithmetic-coded block of a DC scan of no data", kJpegArithmeticBlockNs + kJpegArithmeticCoefficientNs,
         100},
        {"a Huffman code of a picture of every coefficient set", kJpegHuffmanCodeNs, 14},
        {"a block of a Huffman-coded DC refinement", kJpegHuffmanBlockNs, 52},
        {"a block and scan of libjpeg's progressive script", kJpegHuffmanBlockNs, 88},
        {"a scan of one component on an 8x8 picture", kJpegScanNs + kJpegScanComponentNs, 1100},
        {"a scan of three components on an 8x8 picture", kJpegScanNs + 3 * kJpegScanComponentNs, 1500},
        {"a DHT segment of one table of one code (22 bytes)",
         kJpegSegmentNs + kJpegHuffmanTableNs + 20 * kJpegHuffmanTableByteNs, 175},
        {"a DHT segment of four such tables (76 bytes)",
         kJpegSegmentNs + 4 * kJpegHuffmanTableNs + 74 * kJpegHuffmanTableByteNs, 616},
        {"a DHT segment of 255 codes (276 bytes)", kJpegSegmentNs + kJpegHuffmanTableNs + 274 * kJpegHuffmanTableByteNs,
         884},
        {"a DQT segment of one 8-bit table (69 bytes)", kJpegSegmentNs + 67 * kJpegQuantTableByteNs, 230},
        {"a DQT segment of four 8-bit tables (264 bytes)", kJpegSegmentNs + 262 * kJpegQuantTableByteNs, 720},
        {"a JFIF APP0 segment", kJpegSegmentNs, 70},
        {"a fill or stray byte", kJpegLooseByteNs, 4},
        {"a restart marker in Huffman-coded data", kJpegHuffmanRestartNs, 170},
        {"a flat 4096x4096 picture at 4:4:4, its output",
         4096 * 4096 * kJpegOutputPixelNs + 3 * 512 * 512 * kJpegOutputBlockNs, 175000000},
        {"a flat 4096x4096 grey picture, its output", 4096 * 4096 * kJpegOutputPixelNs + 512 * 512 * kJpegOutputBlockNs,
         125000000},
    };
    for (const auto& row : rows) EXPECT_GE(row.estimated, row.measured) << row.what;
}

// The output of a frame: every pixel, and every block of every component
// (at twice the price in a progressive frame, which libjpeg smooths).
TEST(JpegWork, AFrameCostsItsPixelsAndBlocksOnce) {
    const uint64_t pixels = 1024 * 1024, blocks = 128 * 128;
    const uint64_t header = WorkOf(GreyFrame(0xC0, 1024, 1024)) - pixels * kJpegOutputPixelNs;
    EXPECT_EQ(header, kMarkerNs + blocks * kJpegOutputBlockNs + FileNs(15));
    EXPECT_EQ(WorkOf(GreyFrame(0xC2, 1024, 1024)) - WorkOf(GreyFrame(0xC0, 1024, 1024)),
              blocks * (kJpegProgressiveOutputBlockNs - kJpegOutputBlockNs));
}

// A colour frame of 2x2-sampled luminance: a scan of all three components
// covers whole MCUs (16 luminance blocks for a 17x17 picture, 2 x 2 MCUs),
// a scan of one component its own blocks (9).
TEST(JpegWork, AnInterleavedScanCoversWholeMcus) {
    std::string frame;
    AppendBytes(&frame, {0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x11, 0x08, 0x00, 17, 0x00, 17, 0x03});
    AppendBytes(&frame, {1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0});
    std::string interleaved = frame, alone = frame;
    AppendBytes(&interleaved, {0xFF, 0xDA, 0x00, 0x0C, 0x03, 1, 0, 2, 0, 3, 0, 0, 0, 0});
    AppendBytes(&alone, {0xFF, 0xDA, 0x00, 0x08, 0x01, 1, 0, 0, 0, 0});
    // A DC scan: one code a block at most, and the MCU libjpeg decodes from
    // zeros (4 + 1 + 1 blocks interleaved, 1 alone).
    const uint64_t interleavedScan = kMarkerNs + kJpegScanNs + 3 * kJpegScanComponentNs +
                                     (16 + 4 + 4) * kJpegHuffmanBlockNs + 6 * kJpegHuffmanCodeNs;
    const uint64_t aloneScan =
        kMarkerNs + kJpegScanNs + kJpegScanComponentNs + 9 * kJpegHuffmanBlockNs + kJpegHuffmanCodeNs;
    EXPECT_EQ(WorkOf(interleaved) - WorkOf(frame), interleavedScan + FileNs(interleaved.size()) - FileNs(frame.size()));
    EXPECT_EQ(WorkOf(alone) - WorkOf(frame), aloneScan + FileNs(alone.size()) - FileNs(frame.size()));
}

// What a prefix of a file is estimated at, the whole is estimated at no
// less: fill bytes cut off before their marker are fill, not data.
TEST(JpegWork, APrefixIsNeverEstimatedAboveTheWhole) {
    const std::string arithmetic = GreyFrame(0xC9, 64, 64) + ScanHeader(0, 63) + Data(100);
    const std::string whole = arithmetic + std::string(500, '\xFF') + kEnd;
    for (size_t cut = 2; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_LE(WorkOf(whole.substr(0, cut)), WorkOf(whole));
    }
    JpegWork work;
    EXPECT_EQ(MeasureJpegWork(nullptr, 100, &work, nullptr), -1);
}

}  // namespace
