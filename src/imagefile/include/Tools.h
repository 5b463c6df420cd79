#pragma once

#include <cstdio>

// File opening shared by the image code and the engine.
class Tools {
public:
    // The file opened in mode ("r", "rb", "w", "wb", "a" or "ab") through the
    // regular-file check of RegularFile.h: never blocking, and only ever a
    // regular file, created when written and missing. On failure writes
    // "(!) Tools::FileOpen(<name>, <mode>) failed!" as one line on the error
    // stream, once per name and mode for the run (FileReport.h; after the
    // check's own line for a refused file) and returns null. The caller decides what the failure means.
    static FILE* FileOpen(const char* name, const char* mode);
};
