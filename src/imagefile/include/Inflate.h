#pragma once

// Inflate decoder (RFC 1951 stored, fixed-code and dynamic-code blocks).
// Codes are decoded by walking binary trees built from a static node pool, so
// decoding allocates nothing. Module state; not reentrant, and not to be run
// alongside Deflate, whose code tables it shares.

// Bytes the output may receive; set by the caller before each Inflate call.
extern unsigned int InflateOutputLimit;

// 1 when the last Inflate call stopped on a stream it could not decode
// (reserved block type, a code no tree holds, a bad code-length code, a
// repeat with nothing to repeat, a distance reaching before the output, or
// input that ends before the final block), else 0. What was decoded up to
// that point stays in the output.
extern int InflateCorrupt;

// Decodes the raw deflate stream in the inputLength bytes at input until the
// final block ends or the output holds InflateOutputLimit bytes. Reads no
// byte past the input and writes none past the limit. Returns the number of
// bytes written.
unsigned int Inflate(const unsigned char* input, unsigned int inputLength, unsigned char* output);
