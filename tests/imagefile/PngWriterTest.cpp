/*
 * Saves small and large pictures with SavePng and checks the result from several sides: the raw
 * bytes of the file, zlib's view of the compressed rows, libpng's decoding, and what is left on
 * disk and on the error stream after a failure. Most cases go through a folder made for the test,
 * where helpers clear old output first so that stale files cannot pass for new ones. Failures that
 * need a full disk or scarce memory are staged in a forked child, because resource limits bind the
 * whole process. The parent then judges the exit status, the piped error text and the folder's
 * contents.
 */
#include "Crc.h"
#include "Oracles.h"
#include "OwnTempFolder.h"
#include "PngImage.h"
#include "Tools.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// PNG stores its integers high byte first, so 0, 0, 0, 13 reads as 13. Each byte is widened before
// its shift, as a byte of 0x80 or more moved up by 24 would not fit an int. Nothing checks the
// size: four bytes must exist from offset on.
uint32_t BigEndianAt(const Bytes& bytes, size_t offset) {
    return (uint32_t(bytes[offset]) << 24) | (uint32_t(bytes[offset + 1]) << 16) | (uint32_t(bytes[offset + 2]) << 8) |
           bytes[offset + 3];
}

// CTest runs the cases of a suite side by side: each case writes in a folder
// of its own.
std::string OutputFile(const std::string& name) { return (owntemp::TestFolder() / name).string(); }

// Removes any file of that name before saving, so a save that fails cannot be hidden by the output
// of an earlier case. SavePng's result is dropped here; callers notice a failure by the size of
// what they get back.
Bytes SaveAndRead(const std::string& name, int width, int height, const Bytes& rgba) {
    PngImage image{const_cast<unsigned char*>(rgba.data()), width, height, 0, 0, 0};
    std::string file = OutputFile(name);
    std::remove(file.c_str());
    SavePng(file.c_str(), &image);
    return ReadFile(file);
}

// The filtered rows are the IDAT's zlib stream inflated by zlib, which also
// checks the Adler-32 trailer.
Bytes FilteredRowsOf(const Bytes& png) {
    // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, CRC 4), so the
    // IDAT length stands at 33 and its data starts at 41. This holds only while IDAT directly
    // follows IHDR, and the caller must have checked the size first.
    uint32_t idatLength = BigEndianAt(png, 33);
    Bytes stream(png.begin() + 41, png.begin() + 41 + idatLength);
    Bytes rows;
    EXPECT_TRUE(ZlibUncompress(stream, rows));
    return rows;
}

// The expected rows each start with the filter type, 1 for Sub, followed by three bytes a pixel;
// alpha has no place in them.
struct FilterCase {
    const char* name;
    int width, height;
    Bytes rgba;
    Bytes filtered;
};

TEST(PngWriter, FiltersRowsWithSubOverMaskedColours) {
    // In the second case 0xFF, 0xFF, 0xFF is masked to F8, FC, F8, and 07, 03, 07 to zeros. Sub
    // stores the difference from the pixel on the left modulo 256: 0 - F8 gives 08 and 0 - FC
    // gives 04. In the third case both rows mask to 80, 80, 80, and the second stores them in full
    // because its first pixel has no left neighbour.
    const FilterCase cases[] = {
        {"one pixel keeps its masked colour, alpha ignored", 1, 1, {0x12, 0x34, 0x56, 0x78}, {0x01, 0x10, 0x34, 0x50}},
        {"green keeps six bits, differences wrap",
         2,
         1,
         {0xFF, 0xFF, 0xFF, 0x00, 0x07, 0x03, 0x07, 0xFF},
         {0x01, 0xF8, 0xFC, 0xF8, 0x08, 0x04, 0x08}},
        {"every row starts again from zero",
         1,
         2,
         {0x80, 0x80, 0x80, 0, 0x81, 0x83, 0x87, 0},
         {0x01, 0x80, 0x80, 0x80, 0x01, 0x80, 0x80, 0x80}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes png = SaveAndRead("filter.png", c.width, c.height, c.rgba);
        // 57 bytes are the file without any image data: 8 of signature, 25 of IHDR, and 12 each
        // for the framing of IDAT and for IEND. The assertion stops the case before the fixed
        // offsets would read past a short file.
        ASSERT_GT(png.size(), 57u);
        EXPECT_EQ(FilteredRowsOf(png), c.filtered);
    }
}

TEST(PngWriter, WritesTheChunkLayoutByteForByte) {
    Bytes rgba = RandomBytes(4 * 7 * 5, 11);
    Bytes png = SaveAndRead("layout.png", 7, 5, rgba);
    ASSERT_GE(png.size(), 57u);

    // After the signature come the data length 13, the type, width 7 and height 5, then 8 bits a
    // sample and colour type 2, which is RGB without alpha. The last three zeros are the
    // compression, filter and interlace methods.
    const Bytes signatureAndHeader = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D',
                                      'R',  0,   0,   0,   7,    0,    0,    0,    5, 8, 2, 0,  0,   0};
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 29), signatureAndHeader);
    // A chunk's CRC covers its type and data but not its length, hence the start at 12 and the 4 +
    // 13 = 17 bytes.
    EXPECT_EQ(BigEndianAt(png, 29), crc32(0, png.data() + 12, 17));

    uint32_t idatLength = BigEndianAt(png, 33);
    EXPECT_EQ(Bytes(png.begin() + 37, png.begin() + 41), Bytes({'I', 'D', 'A', 'T'}));
    ASSERT_EQ(png.size(), 57u + idatLength) << "one IDAT, then IEND, nothing else";
    // The zlib header: deflate with a 32 KiB window. Read as one number, 0x789C is 30876, a
    // multiple of 31 as the format demands.
    EXPECT_EQ(png[41], 0x78);
    EXPECT_EQ(png[42], 0x9C);
    EXPECT_EQ(BigEndianAt(png, 41 + idatLength), crc32(0, png.data() + 37, 4 + idatLength));

    // IDAT holds the two header bytes, the raw deflate stream and the Adler-32:
    // zlib reads the raw stream to its end exactly at idatLength - 6 bytes.
    Bytes raw(png.begin() + 43, png.begin() + 41 + idatLength - 4);
    Bytes rows;
    EXPECT_TRUE(ZlibInflateRaw(raw, rows));
    // Five rows of one filter byte and 21 colour bytes make 110.
    EXPECT_EQ(rows.size(), 5u * (1 + 3 * 7));

    // IEND carries no data, so its CRC is the same in every PNG.
    const Bytes iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(Bytes(png.end() - 12, png.end()), iend);
}

TEST(PngWriter, LibpngReadsBackTheMaskedColours) {
    struct Case {
        const char* name;
        int width, height;
        Bytes rgba;
    };
    Bytes gradient(4 * 640 * 480);
    // Red follows the column and wraps after 255, green follows the row, and blue and alpha climb
    // slowly across the whole buffer.
    for (size_t i = 0; i < gradient.size(); ++i)
        gradient[i] = static_cast<unsigned char>((i % 4 == 0) ? (i / 4) % 640 : (i % 4 == 1) ? (i / 4 / 640) : i / 7);
    const Case cases[] = {
        {"one pixel", 1, 1, {1, 2, 3, 4}},
        {"odd sizes of noise", 13, 7, RandomBytes(4 * 13 * 7, 3)},
        {"a tall thin column", 1, 300, RandomBytes(4 * 300, 4)},
        {"a screen of gradients", 640, 480, gradient},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = OutputFile("libpng.png");
        std::remove(file.c_str());
        PngImage image{const_cast<unsigned char*>(c.rgba.data()), c.width, c.height, 0, 0, 0};
        SavePng(file.c_str(), &image);
        RgbaImage decoded;
        ASSERT_TRUE(LibpngReadRgba(file, decoded));
        ASSERT_EQ(decoded.width, c.width);
        ASSERT_EQ(decoded.height, c.height);
        // Mismatches are counted and checked once, so a broken writer gives one failure instead of
        // one for each of up to 307200 pixels.
        size_t mismatches = 0;
        for (size_t i = 0; i < size_t(c.width) * c.height; ++i) {
            const unsigned char* in = &c.rgba[4 * i];
            const unsigned char* out = &decoded.pixels[4 * i];
            // The low 3, 2 and 3 bits of red, green and blue are lost on saving. The file has no
            // alpha, so the decoded picture must be opaque whatever alpha went in.
            mismatches +=
                out[0] != (in[0] & 0xF8) || out[1] != (in[1] & 0xFC) || out[2] != (in[2] & 0xF8) || out[3] != 255;
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST(PngWriter, FailedOpenWritesOneLineAndCreatesNothing) {
    const std::string file = (owntemp::TestFolder() / "no-such-folder" / "shot0000.png").string();
    Bytes rgba = {1, 2, 3, 4};
    PngImage image{rgba.data(), 1, 1, 0, 0, 0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(SavePng(file.c_str(), &image), 0);
    std::string errors = testing::internal::GetCapturedStderr();
    // The path as the player can find it, and the reason.
    EXPECT_EQ(errors, "(!) Tools::FileOpen(" + file + ", wb) failed: " + std::strerror(ENOENT) + "\n");
    EXPECT_EQ(std::fopen(file.c_str(), "rb"), nullptr);
}

TEST(ToolsFileOpen, OpensOrReportsTheNameAndMode) {
    const std::string file = OutputFile("fileopen.txt");
    FILE* written = Tools::FileOpen(file.c_str(), "wb");
    ASSERT_NE(written, nullptr);
    std::fclose(written);

    // Both opens share one capture, so the expected text also proves that the successful one
    // prints nothing.
    testing::internal::CaptureStderr();
    FILE* opened = Tools::FileOpen(file.c_str(), "rb");
    FILE* missing = Tools::FileOpen("missing/file.ini", "r");
    std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_NE(opened, nullptr);
    std::fclose(opened);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(errors, "(!) Tools::FileOpen(missing/file.ini, r) failed!\n");
}

TEST(Checksums, AgreeWithZlib) {
    EXPECT_EQ(ChunkCrc("IEND", nullptr, 0), 0xAE426082u);
    // 5552 is the most bytes zlib adds up for Adler-32 before it must reduce the sums to keep them
    // within 32 bits, so the sizes on both sides of it test that step.
    for (size_t size : {size_t(0), size_t(1), size_t(5551), size_t(5552), size_t(5553), size_t(100000)}) {
        SCOPED_TRACE(size);
        Bytes data = size ? RandomBytes(size, static_cast<uint32_t>(size)) : Bytes{};
        // ChunkCrc takes the type and the data apart, while zlib's crc32 is given them joined in
        // one buffer.
        Bytes typed(4 + size);
        std::memcpy(typed.data(), "IDAT", 4);
        std::copy(data.begin(), data.end(), typed.begin() + 4);
        EXPECT_EQ(ChunkCrc("IDAT", data.data(), static_cast<int>(size)), crc32(0, typed.data(), typed.size()));
        EXPECT_EQ(Adler32(data.data(), size), adler32(1, data.data(), static_cast<uInt>(size)));
    }
    Bytes ones(100000, 0xFF);  // the sums' worst case before each reduction
    EXPECT_EQ(Adler32(ones.data(), ones.size()), adler32(1, ones.data(), static_cast<uInt>(ones.size())));
}

// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, which EmptyFolder relies on when the
    // folder does not exist yet.
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, ".."))
                names.push_back(entry->d_name);
        closedir(dir);
    }
    // readdir promises no order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder of the test's own.
std::string EmptyFolder(const std::string& name) {
    const std::string folder = OutputFile(name);
    // Clears what an earlier case of the same test left. On such a later call mkdir fails because
    // the folder exists, which does no harm.
    for (const std::string& entry : FolderNames(folder)) std::remove((folder + "/" + entry).c_str());
    mkdir(folder.c_str(), 0755);
    return folder;
}

// SavePng in a child whose files may not grow past maxFileBytes (as on a
// full disk, the write fails); returns SavePng's result, or -1 when the child
// did not end normally. What it writes on its error stream (a pipe, which
// the limit does not cover) is left in errors.
int SaveInLimitedChild(const std::string& file, const Bytes& rgba, int width, int height, rlim_t maxFileBytes,
                       std::string& errors, size_t addressBudget = 0) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    // The limits are set after the fork because lowering a hard limit cannot be undone without
    // privilege; the test process keeps its own.
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        rlimit limit{maxFileBytes, maxFileBytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        if (addressBudget) {
            // Address space beyond what the child maps now.
            size_t pages = 0;
            // The first number in statm is the size of the process's address space in pages. The
            // budget is added to it, since a fixed limit could already be below what the child
            // maps.
            if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
                std::fclose(statm);
            }
            rlimit space{};
            space.rlim_cur = space.rlim_max = pages * size_t(sysconf(_SC_PAGESIZE)) + addressBudget;
            setrlimit(RLIMIT_AS, &space);
        }
        PngImage image{const_cast<unsigned char*>(rgba.data()), width, height, 0, 0, 0};
        // _exit leaves without flushing the stdio buffers copied from the parent or running its
        // exit handlers. The status is SavePng's own result, so here 1 means success and 0
        // failure.
        _exit(SavePng(file.c_str(), &image));
    }
    // The parent must give up its write end, or the read loop below would never see the end of the
    // pipe.
    close(pipeEnds[1]);
    errors.clear();
    char buffer[512];
    // The pipe is drained before waitpid, so a child that writes more than the pipe holds cannot
    // block while the parent waits for it.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        errors.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    // A failed fork is noticed only here. Until then it is harmless, as with no writer left the
    // loop above ends at once.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(PngWriter, AFailedWriteKeepsTheOldFileAndLeavesNoOther) {
    const int width = 300, height = 200;
    const Bytes noise = RandomBytes(size_t(width) * height * 4, 12);  // compresses to far more than the limit
    struct Case {
        const char* name;
        bool oldFile;
        rlim_t limit;  // bytes a file may hold
    };
    const Case cases[] = {
        {"over an old file, nothing can be written", true, 0},
        {"over an old file, the write fails in the image data", true, 4096},
        {"a new file, the write fails in the image data", false, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = EmptyFolder("folder");
        const std::string file = folder + "/shot0000.png";
        if (c.oldFile) WriteFile(file, Bytes{'o', 'l', 'd'});
        std::string errors;
        // 0 is SavePng reporting failure; a child that was killed would give -1 instead.
        EXPECT_EQ(SaveInLimitedChild(file, noise, width, height, c.limit, errors), 0);
        EXPECT_EQ(errors, "(!) SavePng(" + std::filesystem::absolute(file).string() +
                              ") failed: " + std::strerror(EFBIG) + "\n");
        if (c.oldFile) {
            EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"shot0000.png"}) << "no temporary file is left";
            EXPECT_TRUE(ReadFile(file) == (Bytes{'o', 'l', 'd'})) << "the old file is kept";
        } else {
            EXPECT_TRUE(FolderNames(folder).empty()) << "no file is left";
        }
    }
}

TEST(PngWriter, AnAllocationThatFailsKeepsTheOldFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#else
    // 2048 x 1024: 6 MiB of filtered rows, and the compressor's buffers
    // several times that.
    const int width = 2048, height = 1024;
    const Bytes rgba(size_t(width) * height * 4, 77);
    // 2 MiB cannot hold the filtered rows at all, while 12 and 24 MiB exceed the rows' 6 MiB but
    // are meant to fall short once the compressor's buffers are added.
    const size_t budgets[] = {size_t(2) << 20, size_t(12) << 20, size_t(24) << 20};
    for (size_t budget : budgets) {
        SCOPED_TRACE(budget >> 20);
        const std::string folder = EmptyFolder("folder");
        const std::string file = folder + "/shot0000.png";
        WriteFile(file, Bytes{'o', 'l', 'd'});
        std::string errors;
        EXPECT_EQ(SaveInLimitedChild(file, rgba, width, height, RLIM_INFINITY, errors, budget), 0);
        EXPECT_EQ(errors, "(!) SavePng(" + file + ") failed: out of memory\n");
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"shot0000.png"});
        EXPECT_TRUE(ReadFile(file) == (Bytes{'o', 'l', 'd'}));
    }
#endif
}

// A new file gets 0666 less the umask, which the kernel takes off as the
// file is made: the umask is never set to read it, not even for a moment.
TEST(PngWriter, ANewFileGetsTheModeTheUmaskLeaves) {
    const std::string folder = EmptyFolder("modes");
    const Bytes rgba = RandomBytes(4 * 4 * 4, 14);
    PngImage image{const_cast<unsigned char*>(rgba.data()), 4, 4, 0, 0, 0};
    // The umask belongs to the whole process, so the old one is kept and put back after the loop.
    const mode_t before = umask(022);
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077), mode_t(002)}) {
        umask(mask);
        // The mask goes into the name in decimal (022 gives shot18.png), so each round makes a new
        // file rather than replacing one whose mode might be kept.
        const std::string file = folder + "/shot" + std::to_string(mask) + ".png";
        EXPECT_EQ(SavePng(file.c_str(), &image), 1);
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        // For example 0666 less 027 leaves 0640, and less 077 leaves 0600.
        EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask) << "umask " << std::oct << mask;
        // umask can only be read by setting it: setting the same value again returns what SavePng
        // left behind.
        EXPECT_EQ(umask(mask), mask) << "the umask is as it was";
    }
    umask(before);
    EXPECT_EQ(FolderNames(folder).size(), 4u) << "no temporary file is left";
}

TEST(PngWriter, ASuccessfulWriteReplacesTheOldFileAndKeepsItsMode) {
    const std::string folder = EmptyFolder("folder");
    const std::string file = folder + "/shot0000.png";
    WriteFile(file, Bytes{'o', 'l', 'd'});
    // 0640 differs from the 0644 a new file gets under the common umask 022, so the check below
    // tells a kept mode from a fresh one.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    const Bytes rgba = RandomBytes(16 * 8 * 4, 13);
    PngImage image{const_cast<unsigned char*>(rgba.data()), 16, 8, 0, 0, 0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(SavePng(file.c_str(), &image), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"shot0000.png"});
    RgbaImage decoded;
    ASSERT_TRUE(LibpngReadRgba(file, decoded));
    EXPECT_EQ(decoded.width, 16);
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // Written under a generous limit, the same file is whole.
    const std::string limited = folder + "/shot0001.png";
    std::string errors;
    EXPECT_EQ(SaveInLimitedChild(limited, rgba, 16, 8, 1 << 20, errors), 1);
    EXPECT_EQ(errors, "");
    // Equal bytes also show that the output depends on the picture alone, not on the file's name
    // or on whether an old file was replaced.
    EXPECT_TRUE(ReadFile(limited) == ReadFile(file));
}

}  // namespace
