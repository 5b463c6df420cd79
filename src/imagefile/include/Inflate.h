#pragma once

// Inflate decoder (RFC 1951 stored, fixed-code and dynamic-code blocks).
// Codes are decoded through canonical decoding tables, the short codes by one
// look-up: those of the fixed codes are built once and shared, read only;
// those of a dynamic block live on the stack of the call that reads it.
// Calls on different threads share no state: the limit and the result below
// are each thread's own.

// Bytes the output may receive; set by the caller before each Inflate call.
extern thread_local unsigned int InflateOutputLimit;

// What InflateCorrupt says after a call that stopped early.
constexpr int kInflateCorruptStream = 1;
// The stream holds more blocks than the bytes written can need: more than
// four blocks a byte, past 64 spare ones. Empty blocks add nothing, and
// millions of them would keep the decoder busy for minutes.
constexpr int kInflateTooManyBlocks = 2;

// kInflateCorruptStream when the last Inflate call on this thread stopped on
// a stream it could not decode (reserved block type, a code no tree holds, a
// bad code-length code, a repeat with nothing to repeat, a distance reaching
// before the output, or input that ends before the final block),
// kInflateTooManyBlocks when it refused the stream's number of blocks, else
// 0. What was decoded up to that point stays in the output.
extern thread_local int InflateCorrupt;

// Decodes the raw deflate stream in the inputLength bytes at input until the
// final block ends or the output holds InflateOutputLimit bytes. Reads no
// byte past the input and writes none past the limit. Returns the number of
// bytes written. The work is linear in the bytes written: every block costs
// at most one header and its tables, and the blocks are bounded as above.
unsigned int Inflate(const unsigned char* input, unsigned int inputLength, unsigned char* output);
