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
    return work.work;
}

// What each scan adds: its setup and every block of its component at the
// price of its coding, whatever few bytes it takes. A 4096x4096 grey
// picture has 512 x 512 blocks; an arithmetic-coded refinement of the
// whole AC band visits its 63 coefficients in each.
TEST(JpegWork, EachScanCostsTheBlocksItNamesByItsCoding) {
    constexpr uint64_t kBlocks = 512 * 512;
    const struct {
        const char* what;
        std::string fewer, more;  // the same picture, ten scans apart
        uint64_t perScan;
    } cases[] = {
        {"Huffman-coded AC scans", craftedjpeg::Progressive(4096, 4096, 10), craftedjpeg::Progressive(4096, 4096, 20),
         kJpegScanWork + kBlocks * kJpegHuffmanBlockWork},
        {"arithmetic-coded AC refinements", craftedjpeg::ArithmeticProgressive(4096, 4096, 10),
         craftedjpeg::ArithmeticProgressive(4096, 4096, 20),
         kJpegScanWork + kBlocks * (kJpegArithmeticAcBlockWork + 63 * kJpegCoefficientWork)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WorkOf(c.more) - WorkOf(c.fewer), 10 * c.perScan);
    }
    // The blocks are the frame's, not the file's: a tiny picture's scans
    // cost little however many there are.
    EXPECT_LT(WorkOf(craftedjpeg::Progressive(64, 64, 30000)), JpegWorkAllowed(64, 64));
    EXPECT_GT(WorkOf(craftedjpeg::Progressive(4096, 4096, 30000)), JpegWorkAllowed(4096, 4096));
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
    const uint64_t output = kJpegOutputBlockWork * (9 + 4 + 4);
    EXPECT_EQ(WorkOf(interleaved), output + kJpegScanWork + kJpegHuffmanBlockWork * (16 + 4 + 4));
    EXPECT_EQ(WorkOf(alone), output + kJpegScanWork + kJpegHuffmanBlockWork * 9);
}

// A picture may take five baseline pictures' work, and one of a megapixel
// or less what one of a megapixel may.
TEST(JpegWork, TheAllowanceFollowsThePixelsAboveAMegapixel) {
    EXPECT_EQ(JpegWorkAllowed(4096, 4096), 5 * kJpegBaselineWorkPerPixel * 4096 * 4096);
    EXPECT_EQ(JpegWorkAllowed(1, 1), JpegWorkAllowed(1024, 1024));
    JpegWork work;
    EXPECT_EQ(MeasureJpegWork(nullptr, 100, &work, nullptr), -1);
}

}  // namespace
