/*
 * Checks UTF-16 reading and writing and the creation of folders against real files. Byte strings
 * are written to disk and opened through UnicodeFile, and the lines ReadLine hands back are
 * compared unit by unit; writing is compared byte by byte, then read back. Several cases open one
 * UnicodeFile more than once, so state left over from an earlier file would show. The MakePath
 * cases look at the folders on disk as well as at the return value.
 */
#include "UnicodeFile.h"

#include <filesystem>
#include <vector>

#include "AppTestFolder.h"

namespace {

// Takes exactly length units, so a wrong length fails the comparison even when the characters
// themselves are right.
std::u16string Text(const UnicodeText& text) { return std::u16string(text.Text(), text.length); }

// Reads until ReadLine returns 0. A refused file gives one marker line, which keeps it apart from
// a file that opens but holds no lines, such as the empty one.
std::vector<std::u16string> ReadAll(const std::string& path) {
    std::vector<std::u16string> lines;
    UnicodeFile file;
    if (!file.Open(path.c_str(), UnicodeFile::kRead)) return {u"<not opened>"};
    UnicodeText line;
    while (file.ReadLine(line)) lines.push_back(Text(line));
    return lines;
}

struct ReadCase {
    const char* what;
    std::string bytes;
    std::vector<std::u16string> lines;
};

class UnicodeFileRead : public AppTestFolder {};

// Each file is read in the byte order of its mark; a big-endian file read
// as little-endian would give byte-swapped units.
TEST_F(UnicodeFileRead, CutsEachLineAtItsFirstControlUnit) {
    // 1500 units come back as 1023 and then 477 (1500 - 1023), and the second piece ends at the CR
    // LF, so "next" is a line of its own. What follows a control unit is dropped instead: "ab",
    // 0001, "cd" gives "ab" alone.
    const std::u16string longLine(1500, u'x');
    const ReadCase cases[] = {
        {"five letters and CR LF", Utf16File(u"Hello\r\n"), {u"Hello"}},
        {"a line starting with a tab", Utf16File(u"\tindent\r\n"), {u""}},
        {"an empty line between two", Utf16File(u"one\r\n\r\ntwo\r\n"), {u"one", u"", u"two"}},
        {"LF alone and a last line without one", Utf16File(u"a\nb"), {u"a", u"b"}},
        {"a control unit inside a line",
         Utf16File(u"ab\x01"
                   u"cd\r\n"),
         {u"ab"}},
        {"accented and non-Latin units", Utf16File(u"Élan été ÿ \u4e2d\r\n"), {u"Élan été ÿ \u4e2d"}},
        {"an empty file", "", {}},
        {"the mark alone", "\xFF\xFE", {}},
        {"a lone last byte", Utf16File(u"AB") + "C", {u"AB"}},
        {"one byte only", "\xFF", {}},
        {"a big-endian mark and CR LF lines", Utf16BigEndianFile(u"Zoé\r\n\u4e2d\r\n"), {u"Zoé", u"\u4e2d"}},
        {"a big-endian mark and a lone last byte", Utf16BigEndianFile(u"Hi") + "\x00", {u"Hi"}},
        {"a big-endian file cut inside its last line", Utf16BigEndianFile(u"Ann\r\nBo"), {u"Ann", u"Bo"}},
        {"a big-endian mark alone", "\xFE\xFF", {}},
        {"no mark", Utf16Bytes(u"Hi\r\n"), {u"<not opened>"}},
        {"a line longer than the buffer",
         Utf16File(longLine + u"\r\nnext\r\n"),
         {longLine.substr(0, 1023), longLine.substr(0, 477), u"next"}},
    };
    // The file without a mark makes Open print a message, which is captured here and dropped.
    testing::internal::CaptureStderr();
    for (const ReadCase& c : cases) {
        WriteBytes("case.txt", c.bytes);
        EXPECT_EQ(ReadAll("case.txt"), c.lines) << c.what;
    }
    testing::internal::GetCapturedStderr();
}

// One object opens both files with no Close between them. If the byte order were kept, the 'l' of
// "little" (006C) would come back as 6C00.
TEST_F(UnicodeFileRead, ABigEndianFileDoesNotTurnTheNextFileBigEndian) {
    WriteBytes("big.txt", Utf16BigEndianFile(u"big\r\n"));
    WriteBytes("little.txt", Utf16File(u"little\r\n"));
    UnicodeFile file;
    UnicodeText line;
    ASSERT_EQ(file.Open("big.txt", UnicodeFile::kRead), 1);
    ASSERT_EQ(file.Open("little.txt", UnicodeFile::kRead), 1);
    ASSERT_EQ(file.ReadLine(line), 1);
    EXPECT_EQ(Text(line), u"little");
}

TEST_F(UnicodeFileRead, RefusesAFileWithoutAUtf16MarkAndSaysSo) {
    WriteBytes("plain.txt", "Hello\r\n");
    UnicodeFile file;
    testing::internal::CaptureStderr();
    EXPECT_EQ(file.Open("plain.txt", UnicodeFile::kRead), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "plain.txt : Not a Unicode UTF16 File\n");
    // The file stays open for its owner to close.
    EXPECT_NE(file.file, nullptr);
    file.Close();
    EXPECT_EQ(file.file, nullptr);

    // EF BB BF marks UTF-8, so it is refused like a file with no mark.
    WriteBytes("utf8.txt", "\xEF\xBB\xBFHello");
    testing::internal::CaptureStderr();
    EXPECT_EQ(file.Open("utf8.txt", UnicodeFile::kRead), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

TEST_F(UnicodeFileRead, FailsQuietlyWithoutAFileAndLeavesTheLineAlone) {
    UnicodeFile file;
    UnicodeText line;
    // Text set beforehand shows that a failed ReadLine, with no file opened yet or after a failed
    // Open, does not clear the caller's line.
    line.Set(u"kept");
    EXPECT_EQ(file.ReadLine(line), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(file.Open("missing.txt", UnicodeFile::kRead), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(file.ReadLine(line), 0);
    EXPECT_EQ(Text(line), u"kept");

    // The path has kPathSize characters without its terminator; it and a null path must both give
    // 0.
    const std::string tooLong(UnicodeFile::kPathSize, 'a');
    EXPECT_EQ(file.Open(tooLong.c_str(), UnicodeFile::kRead), 0);
    EXPECT_EQ(file.Open(nullptr, UnicodeFile::kRead), 0);
}

// "second" is still unread when the other file is opened, so a leftover position or buffer would
// return it in place of "other".
TEST_F(UnicodeFileRead, ReadsBackFromTheEndOfTheLastLine) {
    WriteBytes("two.txt", Utf16File(u"first\r\nsecond\r\n"));
    WriteBytes("other.txt", Utf16File(u"other\r\n"));
    UnicodeFile file;
    UnicodeText line;
    ASSERT_EQ(file.Open("two.txt", UnicodeFile::kRead), 1);
    ASSERT_EQ(file.ReadLine(line), 1);
    // Opening again closes the first file and starts on the new one.
    ASSERT_EQ(file.Open("other.txt", UnicodeFile::kRead), 1);
    ASSERT_EQ(file.ReadLine(line), 1);
    EXPECT_EQ(Text(line), u"other");
    EXPECT_STREQ(file.path, "other.txt");
    EXPECT_EQ(file.ReadLine(line), 0);
}

TEST_F(UnicodeFileRead, WritesTheMarkAndLittleEndianLines) {
    UnicodeFile file;
    ASSERT_EQ(file.Open("out.txt", UnicodeFile::kWrite), 1);
    EXPECT_EQ(file.WriteLine(u"Aé"), 1);
    EXPECT_EQ(file.WriteLine(u""), 1);
    file.Close();
    // The length is given because the bytes hold zeros, where a C string would end: 2 for the
    // mark, 4 for the two letters and 4 for each CR LF make 14.
    EXPECT_EQ(ReadBytes("out.txt"), std::string("\xFF\xFE"
                                                "A\x00\xE9\x00\r\x00\n\x00\r\x00\n\x00",
                                                14));
    EXPECT_EQ(ReadAll("out.txt"), (std::vector<std::u16string>{u"Aé", u""}));

    // After a failed Open there is nothing to write to, and Write reports 0.
    EXPECT_EQ(file.Open("no/such/folder/out.txt", UnicodeFile::kWrite), 0);
    EXPECT_EQ(file.Write(u"x", 1), 0);
}

class MakePathTest : public AppTestFolder {};

TEST_F(MakePathTest, CreatesEveryFolderAfterTheFirstSeparator) {
    // MakePath does not create the first part, so "top" has to exist before the folders below it
    // can be made.
    std::filesystem::create_directory("top");
    EXPECT_EQ(MakePath("top\\middle/bottom\\"), 1);
    EXPECT_TRUE(std::filesystem::is_directory("top/middle"));
    EXPECT_TRUE(std::filesystem::is_directory("top/middle/bottom"));

    // The first part is never created, and a last part without a separator
    // after it is a file name.
    EXPECT_EQ(MakePath("first/second/file.txt"), 1);
    EXPECT_FALSE(std::filesystem::exists("first"));
    // The doubled separator leaves an empty part between "." and "save", which must not stop the
    // folder after it.
    EXPECT_EQ(MakePath(".\\\\save\\"), 1);
    EXPECT_TRUE(std::filesystem::is_directory("save"));
    EXPECT_EQ(MakePath("top/middle/"), 1);  // existing folders are fine
}

TEST_F(MakePathTest, NeedsASeparator) {
    EXPECT_EQ(MakePath(nullptr), 0);
    EXPECT_EQ(MakePath("lonely"), 0);
    EXPECT_EQ(MakePath(""), 0);
    EXPECT_FALSE(std::filesystem::exists("lonely"));
}

}  // namespace
