#pragma once

// Inflate decoder (RFC 1951 stored, fixed-code and dynamic-code blocks).
// Codes are decoded through canonical decoding tables, one look-up for the
// short codes and a second in a sub-table for the long ones: those of the
// fixed codes are built once and shared, read only; those of a dynamic block
// live on the stack of the call that reads it. The stream is read through a
// 64-bit window refilled a word at a time while the input and output are far
// from their ends; near them, one symbol at a time with every bound checked.
// Matches are copied eight bytes at a time wherever the output has room for
// the last word's overrun.
// Calls on different threads share no state: the limit and the result below
// are each thread's own.

// Bytes the output may receive; set by the caller before each Inflate call.
extern thread_local unsigned int InflateOutputLimit;

// Why the last Inflate call on this thread ended before its final block
// did, or 0 when it did not (the final block ended, or the output reached
// its limit): kInflateCorruptStream on a stream it could not decode, where
// zlib stops too (reserved block type, a stored block whose length and its
// complement differ, a code no tree holds, an over-subscribed or incomplete
// code, a block without an end code, a repeat with nothing to repeat, a
// distance reaching before the output or past the window, or input that
// ends before the final block); kInflateStopped when the call's stop said
// to end. What was decoded up to that point stays in the output.
constexpr int kInflateCorruptStream = 1;
constexpr int kInflateStopped = 2;
extern thread_local int InflateEarlyEnd;

// After a call whose final block ended, the bytes of input up to the byte
// boundary after it (where a zlib stream's Adler-32 stands); 0 when the call
// stopped before (on output past the limit, on a fault, or asked to).
extern thread_local unsigned int InflateStreamBytes;

// The Adler-32 (RFC 1950) of every byte the last call on this thread wrote,
// taken as the output was made.
extern thread_local unsigned int InflateAdler32;

// The window deflate allows: a match reaches at most 32 KB back.
constexpr unsigned int kInflateLargestWindow = 32768;

// Decodes the raw deflate stream in the inputLength bytes at input until the
// final block ends or the stream goes on past InflateOutputLimit bytes of
// output. Once the output holds the limit, the stream is read on as zlib
// reads it with no room left: block ends and headers, and the next
// symbol's codes, are read and checked, up to the final block's end or to
// a symbol that would write (a literal, or a match, whose reach is then not
// looked at) or a match or stored block the limit cut. A match reaching
// further back than window bytes (a zlib stream's header may declare a
// window smaller than 32 KB) is a corrupt stream. Reads no byte past the
// input and writes none past the limit. Returns the number of bytes
// written. The work is linear in the bytes read and written, whatever the
// code lengths (up to 15 bits) and however many blocks the stream holds: a
// block costs its header, its tables (in time proportional to the header;
// none for a dynamic header the same as the block's before) and its
// symbols. A stop, when given, is asked each time the input read passes a
// multiple of 8 KB or the output written a multiple of 1 MB, at the next
// block or, inside a block, between runs of symbols (of at most 32 KB of
// output, each ending at the input's next mark) or pieces of a stored
// block (each ending there too), so that well under a millisecond of work
// stands between two asks whatever the stream; when it answers true, the
// call ends with kInflateStopped.
unsigned int Inflate(const unsigned char* input, unsigned int inputLength, unsigned char* output,
                     unsigned int window = kInflateLargestWindow, bool (*stop)() = nullptr);
