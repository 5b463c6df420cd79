#pragma once

// Deflate compressor (RFC 1951): a byte-exact match finder that takes the
// nearest earlier occurrence of the next three bytes within 255 bytes, and
// blocks of 1,024 tokens written with the fixed Huffman codes (or, through
// DeflateDynamic, with codes built for each block).
// Each call keeps its buffers and codes to itself: calls on different threads
// share no state, and the size below is each thread's own.

// Size in bytes of the stream the last Deflate call on this thread produced.
extern thread_local unsigned int DeflatedSize;

// Compresses length bytes into one complete raw deflate stream (the last block
// carries the final bit). Returns a malloc'ed buffer the caller frees; its
// stream size is left in DeflatedSize. An empty input gives one final block
// holding only the end code. Returns null (DeflatedSize 0) when its buffers
// cannot be allocated.
unsigned char* Deflate(const unsigned char* input, unsigned int length);

// The same tokens as Deflate, but every block that holds a match and at most
// 71 distinct literal/length symbols is written with its own codes (block
// type 2: code lengths of at most 15 bits, code-length codes of at most 7,
// found by an exhaustive search over scaled symbol counts); other blocks keep
// the fixed codes.
unsigned char* DeflateDynamic(const unsigned char* input, unsigned int length);
