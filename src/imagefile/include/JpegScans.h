// The scans of a JPEG file, counted from its markers before a decoder sees
// it. A progressive decoder goes over the whole picture once per scan, and a
// scan can be a dozen bytes: a file of a few megabytes repeating one scan
// tens of thousands of times keeps libjpeg busy for minutes, whatever the
// picture's size.
#pragma once

#include <cstddef>

// The most scans a JPEG may have to be decoded. libjpeg's own progressive
// script writes 10 scans for a colour picture (6 for a grey one), and
// encoders with scan scripts of their own stay within a few tens. At the
// pixel budget (4096 x 4096) 100 scans take libjpeg about 0.3 s here, where
// 30,000 took 53 s.
constexpr int kMaxJpegScans = 100;

// The start-of-scan markers of the JPEG in data, walked as libjpeg walks
// them: segments stepped over by their lengths, entropy-coded data after
// each scan header up to the next marker that ends it (stuffed bytes, fill
// bytes, restart markers and the reserved markers libjpeg's restart
// resynchronisation steps over do not), stray bytes between segments
// skipped as libjpeg skips them, and the end at the end-of-image marker or
// the end of the data (libjpeg ends a file cut short there).
// Counting stops once it passes stopAfter. The count (at most stopAfter + 1);
// -1 with *why (when given) set for markers that libjpeg refuses (a
// reserved marker between segments, a segment length below 2) or data that
// does not start with a JPEG's start-of-image marker.
int CountJpegScans(const unsigned char* data, size_t size, int stopAfter, const char** why);
