// Whole-file saves that never leave a file half written: the one place that
// writes a temporary file, flushes it to disk and renames it over the old.
#pragma once

#include <cstddef>

// Why a replacement failed: created is false when no temporary file could
// be made beside the file (the folder is missing or not writable); error is
// the errno of the step that failed, or 0 when none was set; refused is true
// when what the path names is not a file to replace (a device, a FIFO, a
// folder, a socket, a link loop), which one line has already named.
struct FileReplaceFailure {
    bool created;
    int error;
    bool refused = false;
};

// Writes size bytes of data as the whole new content of the file at path (a
// native path): they go into a temporary file beside it, every write and the
// flush to disk are checked, and only then is the temporary renamed over the
// file, in one step; the folder is then flushed too, so that the rename
// outlives a power cut. A path that is a symbolic link is followed to the
// file it names, and that file is replaced: the link stays a link. Only a
// regular file, or nothing yet, is replaced: a device, a FIFO, a folder or a
// socket there, or a chain of links that does not end, is refused with one
// line naming it (once a run, see ReportRefusedFile) and left alone. On any
// failure the temporary is removed and the old file, if there was one, is
// left as it was. A replaced file keeps its mode; a new one gets 0666 less
// the umask. 1 on success, 0 on failure (with *failure filled in when given).
int ReplaceFileContents(const char* path, const void* data, std::size_t size, FileReplaceFailure* failure = nullptr);
