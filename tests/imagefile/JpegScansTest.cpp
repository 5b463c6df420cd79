// The scans of a JPEG counted from its markers: a progressive JPEG whose one
// scan header repeats 30,000 times kept libjpeg busy for a minute. The
// count must be the one libjpeg goes by, so that neither a scan hidden where
// libjpeg finds it nor one counted where libjpeg does not find it decides.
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
    EXPECT_EQ(CountJpegScans(data, c.bytes.size(), 1000000, &why), c.scans);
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

// The count stops once it passes the limit asked for, so a file of millions
// of scans is not walked to its end to be refused.
TEST(JpegScanLimit, CountingStopsJustPastTheLimit) {
    const std::string bytes = craftedjpeg::Progressive(64, 64, 30000);
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    EXPECT_EQ(CountJpegScans(data, bytes.size(), kMaxJpegScans, nullptr), kMaxJpegScans + 1);
    const std::string within = craftedjpeg::Progressive(64, 64, kMaxJpegScans - 1);
    EXPECT_EQ(
        CountJpegScans(reinterpret_cast<const unsigned char*>(within.data()), within.size(), kMaxJpegScans, nullptr),
        kMaxJpegScans);
    EXPECT_EQ(CountJpegScans(nullptr, 100, kMaxJpegScans, nullptr), -1);
}

}  // namespace
