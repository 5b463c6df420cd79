// The one reporter of lines about files: a file asked for in a loop used to
// write its line on every request, 14 MB a second of the same line; the
// lines of a run are now said once each and bounded in all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "FileReport.h"
#include "FilesTesting.h"

namespace {

std::size_t Count(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

// Each row: what is reported, in order, and what the stream then holds.
struct Reports {
    const char* what;
    std::vector<std::pair<std::string, std::string>> lines;  // text, identity
    std::string expected;
};

TEST(FileReport, EachLineIsSaidOncePerFileAndReason) {
    const Reports cases[] = {
        {"one missing file asked for three times",
         {{"(!) Tools::FileOpen(a.png, rb) failed!", ""},
          {"(!) Tools::FileOpen(a.png, rb) failed!", ""},
          {"(!) Tools::FileOpen(a.png, rb) failed!", ""}},
         "(!) Tools::FileOpen(a.png, rb) failed!\n"},
        {"one file, two reasons",
         {{"m.3ds : not a regular file, not read", ""},
          {"Can't open 3DS file m.3ds ", ""},
          {"m.3ds : not a regular file, not read", ""},
          {"Can't open 3DS file m.3ds ", ""}},
         "m.3ds : not a regular file, not read\nCan't open 3DS file m.3ds \n"},
        {"one path, a folder then a FIFO in its place",
         {{"p : not a regular file, not read", "d:1:7"},
          {"p : not a regular file, not read", "d:1:7"},
          {"p : not a regular file, not read", "p:1:9"}},
         "p : not a regular file, not read\np : not a regular file, not read\n"},
    };
    for (const Reports& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetFileReports();
        testing::internal::CaptureStderr();
        for (const auto& [text, identity] : c.lines) ReportFileLine(text, identity);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
}

TEST(FileReport, FormattedLinesAreKeptWholeHoweverLong) {
    ForgetFileReports();
    const std::string path = "data/" + std::string(5000, 'x') + ".png";
    testing::internal::CaptureStderr();
    ReportFileLinef("(!) Tools::FileOpen(%s, %s) failed!", path.c_str(), "rb");
    ReportFileLinef("(!) Tools::FileOpen(%s, %s) failed!", path.c_str(), "rb");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "(!) Tools::FileOpen(" + path + ", rb) failed!\n");
}

// A script naming a new missing file at every call (a counter in the name)
// makes every line a new one: past the bound they are counted, not written.
// Every line up to the bound is written: as many as the line count allows
// for short names, as many as fit in the byte count for long ones.
TEST(FileReport, ARunsLinesStopAtTheBoundWithOneLineSayingSo) {
    const struct {
        const char* what;
        std::size_t pathLength;
    } cases[] = {{"short names: the line count binds", 8}, {"long names: the byte count binds", 2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetFileReports();
        const std::size_t asked = 20000;
        testing::internal::CaptureStderr();
        for (std::size_t i = 0; i < asked; ++i)
            ReportFileLinef("(!) Tools::FileOpen(%0*zu.png, rb) failed!", static_cast<int>(c.pathLength), i);
        const std::string errors = testing::internal::GetCapturedStderr();
        const std::string bound = "(!) Too many lines about files: the rest of this run's are not shown\n";
        EXPECT_EQ(Count(errors, bound), 1u);
        const std::size_t lineBytes = std::string("(!) Tools::FileOpen(.png, rb) failed!\n").size() + c.pathLength;
        const std::size_t shown = Count(errors, "failed!\n");
        EXPECT_EQ(shown, std::min(kMaxFileReportLines, kMaxFileReportBytes / lineBytes));
        EXPECT_EQ(errors.size(), shown * lineBytes + bound.size());
        EXPECT_EQ(shown + FileReportLinesHeldBack(), asked);
        // A line said before the bound stays silent after it.
        testing::internal::CaptureStderr();
        ReportFileLinef("(!) Tools::FileOpen(%0*zu.png, rb) failed!", static_cast<int>(c.pathLength), std::size_t(0));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// The count of lines held back closes the run's stream.
TEST(FileReport, TheRunEndsWithTheCountOfLinesNotShown) {
    EXPECT_EXIT(
        {
            ForgetFileReports();
            for (std::size_t i = 0; i < kMaxFileReportLines + 25; ++i) ReportFileLinef("%zu : missing", i);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "\\(!\\) 25 more lines about files were not shown\n$");
}

// The screenshot writer reports from its own thread: two threads reporting
// the same lines at once still say each exactly once, whole, and the
// ThreadSanitizer build sees no race.
TEST(FileReport, TwoThreadsReportingTheSameLinesSayEachOnce) {
    ForgetFileReports();
    const int lines = 500;
    auto report = [] {
        for (int i = 0; i < lines; ++i) ReportFileLinef("shot%04d.png : not a regular file, not written", i);
    };
    testing::internal::CaptureStderr();
    std::thread other(report);
    report();
    other.join();
    const std::string errors = testing::internal::GetCapturedStderr();
    for (int i = 0; i < lines; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "shot%04d.png : not a regular file, not written\n", i);
        EXPECT_EQ(Count(errors, line), 1u) << line;
    }
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), lines);
}

}  // namespace
