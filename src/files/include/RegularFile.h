// Every file the game takes from outside is opened through these: the image
// code's own opens (Tools::FileOpen, LoadPng), the engine's, the settings,
// the texts, the names, the fonts, the models and the script. A FIFO in
// place of a file makes open() wait for a writer for ever, a device such as
// /dev/zero never ends, a folder has nothing to read: each path is opened
// without blocking, the descriptor it gave is looked at, and anything but a
// regular file is refused with one line naming it. The bytes then come from
// that same descriptor, so nothing can swap the file between the look and
// the read; libraries are handed those bytes, never the path.
//
// Why a file was not opened is told by errno, set by the check itself:
//   ENOENT (or ENOTDIR)  missing; no line, callers decide what that means;
//   EINVAL               refused: not a regular file, or too large, or a
//                        read that failed; one line has named it;
//   ELOOP                refused: a symbolic link that leads round in a
//                        circle; one line has named it;
//   anything else        it cannot be opened (EACCES, say); no line.
// A refusal's line is written once per file and reason for the whole run,
// however often the file is asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Opens the regular file at path (native spelling) for reading. Null when it
// is missing, refused or cannot be opened (errno as above).
std::FILE* OpenRegularFile(const char* path);

// Reads the whole regular file at path into *bytes. 1 on success; 0 when it
// is refused: not a regular file, a link loop, longer than limit bytes, or
// unreadable (one line naming it); -1 when it cannot be opened, missing for
// instance (errno says why, no line). *bytes is left empty on failure.
int ReadRegularFile(const char* path, std::size_t limit, std::string* bytes);

// Opens the file at path for writing, creating it (mode 0666 less the umask)
// when missing, emptied unless append is set. The open never blocks: a FIFO,
// a device, a folder or a link loop there is refused with one line naming
// it, so that nothing waits for a reader or dies of SIGPIPE when the reader
// goes.
std::FILE* OpenRegularFileForWriting(const char* path, bool append);

// What names one file whatever the spelling of its path ("a.png",
// "./a.png", a link to it): its device and inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

// The identity of the regular file at path, taken from the descriptor the
// same checked open gives. 1 with *identity set; 0 when it is refused (one
// line naming it); -1 when it cannot be opened (errno says why, no line).
int RegularFileIdentity(const char* path, FileIdentity* identity);

// Writes "<path> : <why>" as one line on the error stream, the first time
// this file is refused for this reason in the run; later refusals of it are
// silent (FileReport.h's reporter, which bounds the run's lines). Every
// refusal of the functions above goes through it.
void ReportRefusedFile(const char* path, const char* why);
