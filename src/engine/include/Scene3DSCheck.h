// 3DS files reach lib3ds 1.3 only through this check. lib3ds trusts every
// length and count it reads: a chunk that overruns its parent, a point or
// face count larger than its chunk, a material-group face index past the
// face list or a face naming a point the mesh lacks makes it write or read
// outside the lists it allocated. The check walks the same chunk tree lib3ds
// walks, with the same meaning for every chunk it reads, and refuses a file
// on which lib3ds would go wrong or fail half-way (lib3ds leaks what it had
// built when it fails). A sound file is then read by lib3ds from the very
// bytes that were checked.
#pragma once

#include <cstddef>
#include <string>

#include "StartWork.h"

struct Lib3dsFile;

// The clock asked at a model's objects, at a pace set by their size: one
// read of the thread's CPU clock costs about a microsecond here, as much
// as a small object's whole step of a read or a build, so it is asked
// before the first step and then once the steps since the last ask have
// counted kStartWorkAskElements (an object's points and faces, and
// kStartWorkObjectElements for the object itself): about every 16th
// one-triangle object, and at every object of a thousand points or more.
// Once it says stop it keeps saying so.
constexpr long kStartWorkAskElements = 1024;
constexpr long kStartWorkObjectElements = 64;

class StartWorkPace {
public:
    // The verdict before a step of `elements` points and faces.
    StartWorkVerdict Check(long elements) {
        if (verdict_ != kStartWorkGoesOn) return verdict_;
        if (counted_ >= kStartWorkAskElements || !asked_) {
            asked_ = true;
            counted_ = 0;
            verdict_ = CheckStartWork();
        }
        counted_ += elements + kStartWorkObjectElements;
        return verdict_;
    }
    StartWorkVerdict verdict() const { return verdict_; }

private:
    StartWorkVerdict verdict_ = kStartWorkGoesOn;
    bool asked_ = false;
    long counted_ = 0;
};

// The largest 3DS file read; the system's models are a few kilobytes.
constexpr size_t kMax3dsFileBytes = 16u << 20;

// 1 when lib3ds 1.3 reads the bytes within every bound; 0 otherwise, with
// what is wrong (and where) in *reason when reason is given.
int Check3dsChunks(const unsigned char* bytes, size_t size, std::string* reason = nullptr);

// lib3ds's reading of the bytes once they pass the check; null when they
// do not, with why in *reason when reason is given. The record is freed
// with lib3ds_file_free. The check and the read ask CheckStartWork() at
// every object and node and every few hundred of lib3ds's reads: on a stop
// the read fails, and *stopped (when given) says why; else it is
// kStartWorkGoesOn.
Lib3dsFile* Read3dsFromMemory(const unsigned char* bytes, size_t size, std::string* reason = nullptr,
                              StartWorkVerdict* stopped = nullptr);

// Reads a regular file of at most kMax3dsFileBytes whole (ReadRegularFile)
// and hands it to Read3dsFromMemory; null when the file is missing,
// unreadable, too large or damaged, or its read stopped. Writes nothing but
// the line of a refused file: ReadRegularFile's, "<path> : <reason>: not
// read" for bytes the check or lib3ds refuses, or Report3dsStopped's for a
// read stopped (said in *stopped when given). The callers then report a
// refusal in their words, and a stop in none: its one line is written.
Lib3dsFile* Load3dsFile(const char* path, StartWorkVerdict* stopped = nullptr);

// The one line for a model's read or build that `verdict` stopped: the
// start's budget spent (ReportStartWorkSpent), or "<path> : not read, the
// game was asked to end". Nothing for kStartWorkGoesOn.
void Report3dsStopped(const char* path, StartWorkVerdict verdict);
