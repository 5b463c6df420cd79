#pragma once

#include <cstdio>

// File opening shared by the image code and the engine.
class Tools {
public:
    // fopen(name, mode), without blocking for a read-only mode ("r", "rb"):
    // a FIFO is then opened at once, for the caller to refuse. On failure
    // writes "(!) Tools::FileOpen(<name>, <mode>) failed!" as one line on
    // the error stream and returns null. The caller decides what the failure
    // means.
    static FILE* FileOpen(const char* name, const char* mode);
};
