#pragma once

// Deflate compressor (RFC 1951): a byte-exact match finder that takes the
// nearest earlier occurrence of the next three bytes within 255 bytes, and
// blocks of 1,024 tokens written with the fixed Huffman codes.
// Module state; not reentrant, and not to be run alongside Inflate.

// Size in bytes of the stream the last Deflate call produced.
extern unsigned int DeflatedSize;

// Compresses length bytes into one complete raw deflate stream (the last block
// carries the final bit). Returns a malloc'ed buffer the caller frees; its
// stream size is left in DeflatedSize. An empty input gives one final block
// holding only the end code.
unsigned char* Deflate(const unsigned char* input, unsigned int length);
