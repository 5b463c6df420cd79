// Whole-file saves that never leave a file half written.
#pragma once

#include <cstddef>

// Writes size bytes of data as the whole new content of the file at path
// (spelled the game's way, see NativePath): they go into a temporary file
// beside it, every write and the flush to disk are checked, and only then is
// the temporary renamed over the file, in one step. On any failure the
// temporary is removed and the old file, if there was one, is left as it
// was. A replaced file keeps its mode; a new one gets 0666 less the umask.
// A path that is a symbolic link has the file it names replaced, and stays
// a link; only a regular file or nothing yet is replaced, anything else
// (a device, a FIFO, a folder, a link loop) is refused with one line naming
// it, and *refused, when given, is then set. 1 on success, 0 on failure.
// (The writing is imagefile's ReplaceFileContents, which the PNG writer
// shares.)
int ReplaceFile(const char* path, const void* data, std::size_t size, bool* refused = nullptr);
