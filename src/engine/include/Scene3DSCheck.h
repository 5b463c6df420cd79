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

// The start's clock and the end request (CheckStartWork), asked at each
// step of a model's check, read and build: an object or a keyframer node,
// and within one a run of kModelStepElements of its points, faces, keys or
// chunks, so that what a step costs is bounded whatever the file holds.
// Once it says stop it keeps saying so, and the work in hand stops there.
constexpr uint32_t kModelStepElements = 4096;

class ModelWork {
public:
    // Whether the work is to stop before its next step.
    bool Stops() {
        if (verdict_ == kStartWorkGoesOn) verdict_ = CheckStartWork();
        return verdict_ != kStartWorkGoesOn;
    }
    StartWorkVerdict verdict() const { return verdict_; }

private:
    StartWorkVerdict verdict_ = kStartWorkGoesOn;
};

// The largest 3DS file read; the system's models are a few kilobytes.
constexpr size_t kMax3dsFileBytes = 16u << 20;

// 1 when lib3ds 1.3 reads the bytes within every bound; 0 otherwise, with
// what is wrong (and where) in *reason when reason is given.
int Check3dsChunks(const unsigned char* bytes, size_t size, std::string* reason = nullptr);

// lib3ds's reading of the bytes once they pass the check; null when they
// do not, with why in *reason when reason is given. The record is freed
// with lib3ds_file_free. The check and the read ask CheckStartWork() at
// each of their steps (ModelWork): on a stop the read fails, and *stopped
// (when given) says why; else it is kStartWorkGoesOn.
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
