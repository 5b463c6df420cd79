#pragma once

#include <cstddef>
#include <cstdio>

#include "UnicodeText.h"

// One UTF-16 text file with a byte-order mark: the interface texts, the
// credits and the players' names are read through it. It is read in the
// order its mark gives (FE FF big-endian, else little-endian) and always
// written little-endian.
class UnicodeFile {
public:
    static constexpr int kRead = 0;
    static constexpr int kWrite = 1;
    static constexpr std::size_t kPathSize = 1024;
    // A line holds at most this many units; a longer one comes back in pieces.
    static constexpr std::size_t kLineUnits = 1023;

    UnicodeFile() = default;
    UnicodeFile(const UnicodeFile&) = delete;
    UnicodeFile& operator=(const UnicodeFile&) = delete;
    ~UnicodeFile() { Close(); }

    // Closes a file still open here, then opens path: kRead checks the
    // byte-order mark, kWrite creates the file and writes the mark FF FE.
    // 1 on success, 0 on failure. A file read without a UTF-16 mark is
    // reported on the error stream and stays open until Close. A path of
    // kPathSize characters or more is refused. Files are opened through the
    // regular-file check (RegularFile.h); when it refuses or the open fails,
    // openError keeps the errno the check gave.
    int Open(const char* path, int mode);

    // The next line, cut at its first unit below 32 (so CR LF is not part of
    // it), into out; 0 when no file is open or nothing is left (out unchanged).
    int ReadLine(UnicodeText& out);

    // Writes count units little-endian; 1 when all were written.
    int Write(const char16_t* units, std::size_t count);
    // Writes the text and CR LF.
    int WriteLine(const char16_t* text);

    void Close();

    char path[kPathSize] = {};
    unsigned char bom[2] = {};
    std::FILE* file = nullptr;
    bool bigEndian = false;  // the file being read starts with FE FF
    // Why the last Open found no file to open, as RegularFile.h tells it:
    // ENOENT missing, EINVAL or ELOOP refused (and named on the error stream
    // by the check), another errno for a file that cannot be opened; 0 when
    // a file was opened.
    int openError = 0;

private:
    // One unit, or -1 at the end of the file (a lone last byte included).
    int ReadUnit();
};

// Creates every folder along path after its first separator (a slash or a
// backslash): at each further separator, the folder named by everything
// before it. The part before the first separator is never created, and the
// last component only when the path ends with a separator. 0 for a null path
// or one without a separator, else 1 (folders that fail are not reported).
int MakePath(const char* path);
