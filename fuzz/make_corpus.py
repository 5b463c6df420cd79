#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (run from this folder).

loadpng/: small PNG files of every colour type the reader handles, each row
with another filter type, some with their image data split or with ancillary
chunks; files named ok-* must decode.
inflate/: raw deflate streams (stored, fixed, dynamic, several blocks), each
behind the two bytes (little-endian) that set the output limit.
deflate/: inputs for the compressor behind one byte whose low bit asks for
each block's own codes (1) or the fixed codes (0).
picture/: pictures of each format SDL_image is handed (PNG, BMP, TGA, JPEG
headers), small ones and ones whose headers declare large or lopsided sizes,
and GIFs, which must never reach SDL_image's decoder; progressive JPEGs of
few and many scans, and arithmetic-coded refinements past the work bound.
picture/jpeg-walk-*: JPEG marker sequences for libjpeg's walk: baseline,
progressive, a scan repeated hundreds and thousands of times, files cut
short, entropy-coded data with stuffed bytes and restart markers, scan
headers hidden in segments, damaged markers, damage after many scans,
arithmetic-coded refinements, a colour frame scanned interleaved and alone.
"""
import os
import random
import struct
import zlib

rng = random.Random(1)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(width, height, colour_type, extra=(), split=0, palette=None):
    channels = {0: 1, 2: 3, 3: 1, 6: 4}[colour_type]
    raw = bytearray()
    for y in range(height):
        raw.append(y % 5)
        raw += bytes(rng.randrange(256) if colour_type != 3 else rng.randrange(4)
                     for _ in range(width * channels))
    data = zlib.compress(bytes(raw), 9)
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    for kind, body in extra:
        out += chunk(kind, body)
    if palette:
        out += chunk(b"PLTE", palette)
    if split:
        for i in range(0, len(data), split):
            out += chunk(b"IDAT", data[i:i + split])
    else:
        out += chunk(b"IDAT", data)
    return out + chunk(b"IEND", b"")


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


palette = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 250, 250, 250])
write("corpus/loadpng", "ok-grey.png", png(5, 6, 0))
write("corpus/loadpng", "ok-rgb.png", png(4, 5, 2))
write("corpus/loadpng", "ok-palette.png", png(6, 5, 3, palette=palette))
write("corpus/loadpng", "ok-rgba.png", png(3, 5, 6))
write("corpus/loadpng", "ok-rgba-split.png", png(7, 5, 6, split=9))
write("corpus/loadpng", "ok-rgb-ancillary.png",
      png(4, 5, 2, extra=[(b"bKGD", b"\x00\x01\x00\x02\x00\x03"), (b"tEXt", b"Title\x00Kestrane")]))
write("corpus/loadpng", "bad-truncated.png", png(4, 5, 2)[:45])
write("corpus/loadpng", "bad-no-idat.png", png(1, 1, 0)[:33] + chunk(b"IEND", b""))


def png_of_zeros(width, height, colour_type, data_bytes=None):
    """A picture of zero rows compressed whole, or its header with only the
    first data_bytes of its image data: a few hundred bytes can declare any
    size."""
    channels = {0: 1, 2: 3, 3: 1, 6: 4}[colour_type]
    if data_bytes is None:
        c = zlib.compressobj(9)
        row = bytes(1 + width * channels)
        data = b"".join(c.compress(row) for _ in range(height)) + c.flush()
    else:
        data = zlib.compress(bytes(1 << 20), 9)[:data_bytes]
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    return out + chunk(b"IDAT", data) + chunk(b"IEND", b"")


# Lopsided and large declared sizes: the reader must bound what it allocates
# by them before it allocates.
write("corpus/loadpng", "ok-lopsided-tall.png", png_of_zeros(1, 65535, 6))
write("corpus/loadpng", "ok-lopsided-wide.png", png_of_zeros(16000, 1, 6))
write("corpus/loadpng", "ok-grey-4096-of-zeros.png", png_of_zeros(4096, 4096, 0))
write("corpus/loadpng", "bad-bomb-header.png", png_of_zeros(16384, 16384, 2, 600))
write("corpus/loadpng", "bad-largest-header.png", png_of_zeros(0x7FFFFFFF, 0x7FFFFFFF, 6, 40))


def raw_deflate(data, level, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    return c.compress(data) + c.flush()


text = b" ".join(rng.choice([b"double", b"six", b"tile", b"board", b"pips", b"open", b"end"])
                 for _ in range(300))
noise = bytes(rng.randrange(256) for _ in range(200))
limit = struct.pack("<H", 4096)
write("corpus/inflate", "stored", limit + raw_deflate(text, 0))
write("corpus/inflate", "fixed", limit + raw_deflate(text, 6, zlib.Z_FIXED))
write("corpus/inflate", "dynamic-fast", limit + raw_deflate(text, 1))
write("corpus/inflate", "dynamic-best", limit + raw_deflate(text + noise + text, 9))
write("corpus/inflate", "runs", limit + raw_deflate(b"a" * 1000 + b"b" * 700, 9, zlib.Z_RLE))
c = zlib.compressobj(9, zlib.DEFLATED, -15)
blocks = c.compress(text[:700]) + c.flush(zlib.Z_FULL_FLUSH)
blocks += c.compress(noise) + c.flush(zlib.Z_FULL_FLUSH)
blocks += c.compress(text[700:]) + c.flush()
write("corpus/inflate", "several-blocks", limit + blocks)
write("corpus/inflate", "cut-at-limit", struct.pack("<H", 48) + raw_deflate(text, 9))


own = random.Random(5)
os.makedirs("corpus/deflate", exist_ok=True)
words = [b"the", b"cat", b"sat", b"on", b"mat", b"domino", b"tile", b"double", b"six", b"pass", b"draw"]
prose = b" ".join(own.choice(words) for _ in range(600))
write("corpus/deflate", "text-own-codes", b"\x01" + prose)
write("corpus/deflate", "text-fixed", b"\x00" + prose[:1500])
write("corpus/deflate", "zeros-own-codes", b"\x01" + bytes(3000))
write("corpus/deflate", "runs-own-codes",
      b"\x01" + b"".join(bytes([own.randrange(4)]) * own.randrange(1, 40) for _ in range(200)))
write("corpus/deflate", "units-own-codes",
      b"\x01" + b"".join(own.choice([b"akt", b"blu", b"cmv", b"dnw"]) for _ in range(1200)))
write("corpus/deflate", "random-own-codes", b"\x01" + bytes(own.randrange(256) for _ in range(2000)))
# Letters of falling frequency: long codes for the rare ones.
write("corpus/deflate", "skewed-own-codes",
      b"\x01" + bytes(65 + min(25, int(own.expovariate(0.5))) for _ in range(3000)))


def bmp(width, height, info_size=40):
    """A 24-bit BMP whose pixels stop after the first row."""
    row = bytes(((3 * abs(width) + 3) // 4) * 4)
    if info_size == 12:
        info = struct.pack("<IHHHH", 12, width, abs(height), 1, 24)
    else:
        info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, 0, 0, 0, 0, 0)
    offset = 14 + len(info)
    pixels = row if abs(width) <= 1000 else b""
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + pixels


def gif(screen, image, code_size=2):
    """A GIF of one image, two colours, one code: the image may outgrow the screen."""
    out = b"GIF89a" + struct.pack("<HHBBB", screen[0], screen[1], 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    out += b"!\xfe\x03abc\x00"
    out += b"," + struct.pack("<HHHHB", 0, 0, image[0], image[1], 0)
    return out + bytes([code_size]) + b"\x02\x44\x01\x00;"


def tga(width, height, pixels=b""):
    return struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8) + pixels


def jpeg_header(width, height, marker=0xC0):
    app0 = b"\xff\xe0" + struct.pack(">H", 16) + b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
    frame = bytes([0xFF, marker]) + struct.pack(">HBHHB", 11, 8, height, width, 1) + b"\x01\x11\x00"
    return b"\xff\xd8" + app0 + frame + b"\xff\xd9"


# The fuzz target takes odd-sized inputs as named .tga and even-sized ones as
# .png (SDL_image tells TGA by its name alone); a byte of padding puts each
# seed on the side it is meant for.
def even(data):
    return data if len(data) % 2 == 0 else data + b"\x00"


def odd(data):
    return data if len(data) % 2 == 1 else data + b"\x00"


os.makedirs("corpus/picture", exist_ok=True)
write("corpus/picture", "png-small", even(png(4, 5, 6)))
write("corpus/picture", "png-lopsided-wide", even(png_of_zeros(16000, 1, 6)))
write("corpus/picture", "png-lopsided-tall", even(png_of_zeros(1, 65535, 6)))
write("corpus/picture", "png-bomb-header", even(png_of_zeros(16384, 16384, 2, 600)))
write("corpus/picture", "bmp-small", even(bmp(3, 1)))
write("corpus/picture", "bmp-top-down-wide", even(bmp(60000, -1)))
write("corpus/picture", "bmp-os2-largest", even(bmp(65535, 65535, 12)))
# SDL_image made a surface of the bit count it read past the end.
write("corpus/picture", "bmp-os2-cut-before-bit-count", even(bmp(255, 12056, 12)[:22]))
write("corpus/picture", "gif-small", even(gif((2, 2), (2, 2))))
write("corpus/picture", "gif-image-past-screen", even(gif((2, 2), (65535, 65535))))
# SDL_image wrote through a null surface for the first, never ended on the
# second and read through a null pointer for the third.
write("corpus/picture", "gif-image-without-rows", even(gif((2, 2), (2, 0))))
write("corpus/picture", "gif-code-size-past-eight", even(gif((2, 2), (2, 2), 68)))
write("corpus/picture", "gif-image-wider-than-screen-without-data", even(gif((2, 2), (16384, 96))[:-6] + b"\x02;"))
write("corpus/picture", "tga-small", odd(tga(2, 2, bytes(16))))
write("corpus/picture", "tga-largest", odd(tga(65535, 65535)))
write("corpus/picture", "jpeg-header-small", even(jpeg_header(8, 8)))
write("corpus/picture", "jpeg-header-progressive-large", even(jpeg_header(65500, 65500, 0xC2)))


def progressive_jpeg(width, height, ac_scans, baseline=False):
    """A grey JPEG of one quantisation table and two one-code Huffman tables,
    whose scans have no entropy-coded data: libjpeg reads the missing data as
    zero bits, and goes over every block once per scan."""
    out = b"\xff\xd8" + b"\xff\xdb\x00\x43\x00" + b"\x01" * 64
    out += bytes([0xFF, 0xC0 if baseline else 0xC2]) + struct.pack(">HBHHB", 11, 8, height, width, 1) + b"\x01\x11\x00"
    out += b"\xff\xc4\x00\x14\x00\x01" + bytes(15) + b"\x00"
    out += b"\xff\xc4\x00\x14\x10\x01" + bytes(15) + (b"\x00" if baseline else b"\xe0")
    if baseline:
        return out + b"\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00" + bytes((width // 8) * (height // 8) // 4 + 1) + b"\xff\xd9"
    out += b"\xff\xda\x00\x08\x01\x01\x00\x00\x00\x00"
    return out + b"\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00" * ac_scans + b"\xff\xd9"


write("corpus/picture", "jpeg-progressive-ten-scans", even(progressive_jpeg(64, 64, 9)))
write("corpus/picture", "jpeg-progressive-past-the-scan-limit", even(progressive_jpeg(64, 64, 200)))

SCAN = b"\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00"
write("corpus/picture", "jpeg-walk-baseline", progressive_jpeg(64, 64, 0, baseline=True))
write("corpus/picture", "jpeg-walk-progressive-ten-scans", progressive_jpeg(64, 64, 9))
write("corpus/picture", "jpeg-walk-progressive-past-the-limit", progressive_jpeg(64, 64, 300))
write("corpus/picture", "jpeg-walk-cut-in-a-scan-header", progressive_jpeg(64, 64, 3)[:-7])
write("corpus/picture", "jpeg-walk-entropy-data-stuffed-and-restarts",
      progressive_jpeg(64, 64, 1)[:-2] + b"\x12\xff\x00\x34\xff\xd0\x56\xff\xff\xd7\x78" + SCAN + b"\xff\xd9")
write("corpus/picture", "jpeg-walk-scans-inside-a-comment",
      progressive_jpeg(64, 64, 0)[:-2] + b"\xff\xfe" + struct.pack(">H", 2 + 3 * len(SCAN)) + SCAN * 3 + b"\xff\xd9")
write("corpus/picture", "jpeg-walk-reserved-marker", progressive_jpeg(64, 64, 0)[:-2] + b"\xff\x02\x00\x04\x00\x00" + SCAN)
write("corpus/picture", "jpeg-walk-short-segment-length", progressive_jpeg(64, 64, 0)[:-2] + b"\xff\xe0\x00\x01" + SCAN)
write("corpus/picture", "jpeg-walk-past-the-limit-then-a-second-start", progressive_jpeg(64, 64, 150)[:-2] + b"\xff\xd8")


def arithmetic_jpeg(width, height, refinement_scans):
    """A grey arithmetic-coded progressive JPEG (SOF10, default conditioning)
    of a DC scan and refinements of the whole AC band without data."""
    out = b"\xff\xd8" + b"\xff\xdb\x00\x43\x00" + b"\x01" * 64
    out += b"\xff\xca" + struct.pack(">HBHHB", 11, 8, height, width, 1) + b"\x01\x11\x00"
    out += b"\xff\xda\x00\x08\x01\x01\x00\x00\x00\x00"
    return out + b"\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x10" * refinement_scans + b"\xff\xd9"


write("corpus/picture", "jpeg-walk-arithmetic-refinements", arithmetic_jpeg(2048, 2048, 98))
write("corpus/picture", "jpeg-walk-colour-interleaved-and-alone",
      b"\xff\xd8\xff\xc2\x00\x11\x08\x00\x11\x00\x11\x03\x01\x22\x00\x02\x11\x00\x03\x11\x00"
      + b"\xff\xda\x00\x0c\x03\x01\x00\x02\x00\x03\x00\x00\x00\x00"
      + b"\xff\xda\x00\x08\x01\x01\x00\x00\x00\x00\xff\xd9")
write("corpus/picture", "jpeg-walk-many-scans-at-the-pixel-budget", progressive_jpeg(4096, 4096, 3000))
write("corpus/picture", "jpeg-arithmetic-refinements", even(arithmetic_jpeg(2048, 2048, 98)))


# PNGs that kept libpng inflating past the picture, shaped at limits the
# picture loader once kept: compressed text chunks (each inflating to 1 MB),
# 8 and 9 of them, and a 64 x 64 picture whose image stream of zeros goes on
# past its rows, within the bound its rows set on its bytes (12,352 bytes of
# rows, at most 14,920 of data) and just past it. Far past these, libpng took
# a minute for a file of a few megabytes; the decoder skips the texts and
# stops at the first symbol past the rows.
def zeros_stream(stream_bytes):
    """A zlib stream of zeros a little shorter than stream_bytes: zlib packs
    some 1,027 zeros into a byte."""
    count = stream_bytes * 1027
    while len(zlib.compress(bytes(count), 9)) > stream_bytes:
        count -= 10000
    return zlib.compress(bytes(count), 9)


def png_of_texts(texts):
    body = b"k\x00\x00" + zlib.compress(bytes(1 << 20), 9)
    return png(1, 1, 2, extra=[(b"zTXt", body)] * texts)


def png_of_long_stream(width, height, stream_bytes):
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    return out + chunk(b"IDAT", zeros_stream(stream_bytes)) + chunk(b"IEND", b"")


write("corpus/picture", "png-compressed-texts-at-the-limit", even(png_of_texts(8)))
write("corpus/picture", "png-compressed-texts-past-the-limit", even(png_of_texts(9)))
write("corpus/picture", "png-stream-past-the-rows-within-the-bound", even(png_of_long_stream(64, 64, 14900)))
write("corpus/picture", "png-stream-past-the-rows-past-the-bound", even(png_of_long_stream(64, 64, 15200)))
# Cut inside its second text chunk: libpng, given a short read by SDL_image,
# read the same stale chunk header for ever.
texts = png_of_texts(2)
write("corpus/picture", "png-cut-inside-a-text-chunk", even(texts[:texts.index(b"zTXt", 40) + 500]))

# A TGA of any image type whose file holds fewer bytes than its header
# declares: SDL_image took each for a whole picture of garbage.
def tga_of(image_type, width, height, bits, body, map_entries=0, map_bits=0):
    head = struct.pack("<BBBHHBHHHHBB", 0, 1 if map_entries else 0, image_type, 0, map_entries, map_bits,
                       0, 0, width, height, bits, 8)
    return head + body


write("corpus/picture", "tga-run-length-cut-short", odd(tga_of(10, 4096, 4096, 32, bytes(100))))
write("corpus/picture", "tga-colour-map-cut-short", odd(tga_of(1, 16, 16, 8, bytes(300), 256, 24)))
write("corpus/picture", "tga-run-length-at-its-least", odd(tga_of(10, 256, 2, 24, b"\xff\x10\x20\x30" * 4)))


# Empty fixed-code blocks (four in 5 bytes) before a small picture's rows:
# legal whatever their number, and read at the cost of their bytes.
def png_behind_empty_blocks(width, height, empty_bytes):
    raw = b"".join(b"\x00" + bytes(width * 3) for _ in range(height))
    stream = b"\x78\x01" + b"\x02\x08\x20\x80\x00" * (empty_bytes // 5)
    stream += b"\x01" + struct.pack("<HH", len(raw), len(raw) ^ 0xFFFF) + raw + struct.pack(">I", zlib.adler32(raw))
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    return out + chunk(b"IDAT", stream) + chunk(b"IEND", b"")


write("corpus/loadpng", "ok-empty-blocks-within-the-bound.png", png_behind_empty_blocks(16, 16, 50))
write("corpus/loadpng", "ok-empty-blocks-by-the-thousand.png", png_behind_empty_blocks(16, 16, 40000))
write("corpus/picture", "png-empty-blocks-by-the-thousand", even(png_behind_empty_blocks(16, 16, 40000)))


# Last, so that the random choices above stay as they were: a text chunk
# declaring 700 MB in a file of a few bytes, before the image:
# libpng would take a buffer of that length before finding the bytes missing.
write("corpus/picture", "png-text-chunk-past-the-end",
      even(png(1, 1, 0)[:33] + struct.pack(">I", 700 << 20) + b"zTXt" + b"k\0\0x" * 4))


# Streams the format allows and no common encoder writes, which our inflater
# refused: empty blocks of every kind wherever they stand, literals in codes
# of up to 15 bits; and streams zlib refuses, which ours must refuse too.
class Bits:
    def __init__(self):
        self.value, self.count = 0, 0

    def put(self, value, count):  # least significant bit first
        self.value |= value << self.count
        self.count += count
        return self

    def code(self, code, length):  # Huffman codes go most significant bit first
        return self.put(int(format(code, "0%db" % length)[::-1], 2) if length else 0, length)

    def to_byte(self):
        self.count += -self.count % 8
        return self

    def done(self):
        return self.value.to_bytes((self.count + 7) // 8, "little")


def canonical(lengths):
    codes, code, nxt = [0] * len(lengths), 0, [0] * 16
    count = [0] * 16
    for n in lengths:
        count[n] += 1
    count[0] = 0
    for n in range(1, 16):
        code = (code + count[n - 1]) << 1
        nxt[n] = code
    for s, n in enumerate(lengths):
        if n:
            codes[s], nxt[n] = nxt[n], nxt[n] + 1
    return codes


def long_literal_lengths(bits):
    lengths = [bits] * 257 + [0] * 29
    left, symbol = (1 << 15) - (257 << (15 - bits)), 257
    for n in range(1, 16):
        if left >= 1 << (15 - n):
            lengths[symbol], symbol, left = n, symbol + 1, left - (1 << (15 - n))
    return lengths


def dynamic_literals(bits, final, lengths, data):
    order = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]
    bits.put(final, 1).put(2, 2).put(len(lengths) - 257, 5).put(0, 5).put(15, 4)
    for s in order:
        bits.put(4 if s < 16 else 0, 3)
    for n in lengths + [1]:
        bits.code(n, 4)
    codes = canonical(lengths)
    for byte in data:
        bits.code(codes[byte], lengths[byte])
    return bits.code(codes[256], lengths[256])


def empty_stored(bits):
    return bits.put(0, 3).to_byte().put(0, 16).put(0xFFFF, 16)


def empty_fixed(bits):
    return bits.put(0, 1).put(1, 2).code(0, 7)


def empty_dynamic(bits):
    bits.put(0, 1).put(2, 2).put(0, 5).put(0, 5).put(14, 4)
    for s in [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1]:
        bits.put(1 if s in (18, 1) else 0, 3)
    return bits.code(1, 1).put(127, 7).code(1, 1).put(107, 7).code(0, 1).code(0, 1).code(0, 1)


def stored_final(bits, data):
    bits.put(1, 1).put(0, 2).to_byte().put(len(data), 16).put(len(data) ^ 0xFFFF, 16)
    for byte in data:
        bits.put(byte, 8)
    return bits


def behind_empty_blocks(data):
    bits = Bits()
    for make, count in ((empty_fixed, 68), (empty_stored, 64), (empty_dynamic, 100)):
        for _ in range(count):
            make(bits)
    return stored_final(bits, data).done()


inflate_limit = struct.pack("<H", 4096)
eleven = dynamic_literals(Bits(), 1, long_literal_lengths(11), text[:600]).done()
write("corpus/inflate", "empty-blocks-of-each-kind", inflate_limit + behind_empty_blocks(b"after"))
write("corpus/inflate", "fifteen-bit-literals",
      inflate_limit + dynamic_literals(Bits(), 1, long_literal_lengths(15), text[:300]).done())
write("corpus/inflate", "eleven-bit-literals", inflate_limit + eleven)
write("corpus/inflate", "stored-length-complement-wrong", inflate_limit + b"\x01\x01\x00\xff\xffx")
incomplete = long_literal_lengths(11)
incomplete[257] = 0
write("corpus/inflate", "incomplete-literal-code", inflate_limit + dynamic_literals(Bits(), 1, incomplete, b"ab").done())
write("corpus/inflate", "no-end-code",
      inflate_limit + dynamic_literals(Bits(), 1, [8] * 256 + [0] * 30, b"ab").done())


def png_of_stream(width, height, colour_type, raw, rows, extra=()):
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    for kind, data in extra:
        out += data if kind is None else chunk(kind, data)
    data = b"\x78\x01" + raw + struct.pack(">I", zlib.adler32(rows))
    return out + chunk(b"IDAT", data) + chunk(b"IEND", b"")


# 64 x 64: the smallest picture whose 11-bit stream passed the image-data
# bound the roads once kept.
rows64 = b"".join(b"\x00" + bytes(rng.randrange(256) for _ in range(192)) for _ in range(64))
rows1 = b"\x00\x10\x20\x30"
eleven_png = png_of_stream(64, 64, 2, dynamic_literals(Bits(), 1, long_literal_lengths(11), rows64).done(), rows64)
empty_png = png_of_stream(1, 1, 2, behind_empty_blocks(rows1), rows1)
# Damaged ancillary chunks by the hundred: zero-length chunks with bad CRCs
# (libpng warned of each), and iCCP chunks too short to hold a profile.
bad_crcs = [(None, struct.pack(">I", 0) + b"teSt" + b"\xde\xad\xbe\xef")] * 300
short_profiles = [(b"iCCP", b"p\x00\x00")] * 200
write("corpus/picture", "png-eleven-bit-literals", even(eleven_png))
write("corpus/picture", "png-behind-empty-blocks-of-each-kind", even(empty_png))
write("corpus/picture", "png-ancillary-chunks-with-bad-crcs", even(png_of_stream(1, 1, 2, stored_final(Bits(), rows1).done(), rows1, bad_crcs)))
write("corpus/picture", "png-short-colour-profiles", even(png_of_stream(1, 1, 2, stored_final(Bits(), rows1).done(), rows1, short_profiles)))
write("corpus/loadpng", "ok-eleven-bit-literals.png", eleven_png)
write("corpus/loadpng", "ok-behind-empty-blocks-of-each-kind.png", empty_png)
write("corpus/loadpng", "ok-ancillary-chunks-with-bad-crcs.png", png_of_stream(1, 1, 2, stored_final(Bits(), rows1).done(), rows1, bad_crcs))

# Damaged PNGs given libpng's verdict, as SDL_image called it: a palette
# whose CRC is wrong, a second IHDR, a row of filter type 5 and image data
# split by a text chunk before the stream's end are refused; a file without
# IEND, a stream past its rows and nine compressed texts are read, and a
# 16-bit grey picture with a key compared on all 16 bits.
def plain_png(colour_type, raw, before=b"", after=chunk(b"IEND", b""), depth=8, width=4, height=3):
    head = chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
    return b"\x89PNG\r\n\x1a\n" + head + before + chunk(b"IDAT", zlib.compress(raw, 9)) + after


rgb_rows = b"".join(bytes([y % 5]) + bytes((x * 37 + y * 11) & 0xFF for x in range(12)) for y in range(3))
index_rows = b"".join(b"\x00" + bytes((x + y) % 4 for x in range(4)) for y in range(3))
palette_chunk = chunk(b"PLTE", bytes(range(12)))
bad_palette = palette_chunk[:-1] + bytes([palette_chunk[-1] ^ 1])
filter_five = bytearray(rgb_rows)
filter_five[13] = 5
stream = zlib.compress(rgb_rows, 9)
split = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 3, 8, 2, 0, 0, 0))
         + chunk(b"IDAT", stream[:10]) + chunk(b"tEXt", b"k\x00v") + chunk(b"IDAT", stream[10:]) + chunk(b"IEND", b""))
nine_texts = chunk(b"zTXt", b"k\x00\x00" + zlib.compress(b"text")) * 9
grey16_rows = b"".join(b"\x00" + b"\x12\x34\x12\xff" * 2 for _ in range(3))
damaged = {
    "bad-palette-crc": plain_png(3, index_rows, bad_palette),
    "bad-second-header": plain_png(2, rgb_rows, chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 3, 8, 2, 0, 0, 0))),
    "bad-filter-type-five": plain_png(2, bytes(filter_five)),
    "bad-image-data-split-by-text": split,
    "ok-no-iend": plain_png(2, rgb_rows, after=b""),
    "ok-stream-past-the-rows": plain_png(2, rgb_rows + bytes(3000)),
    "ok-nine-compressed-texts": plain_png(2, rgb_rows, nine_texts),
}
for name, data in damaged.items():
    write("corpus/loadpng", name + ".png", data)
    write("corpus/picture", "png-" + name.split("-", 1)[1], even(data))
write("corpus/picture", "png-sixteen-bit-grey-key",
      even(plain_png(0, grey16_rows, chunk(b"tRNS", b"\x12\x34"), depth=16)))


# A 1x1 grey picture (its row 00 80) whose first symbol after the row is a
# match of three bytes at distance 100, before the output's start: zlib, with
# no room left to copy it, never looks at its reach, and libpng reads the
# file. The same match starting inside the row is refused. Fixed-code blocks.
def fixed(bits, symbol):
    if symbol < 144:
        return bits.code(0x30 + symbol, 8)
    if symbol < 256:
        return bits.code(0x190 + symbol - 144, 9)
    if symbol < 280:
        return bits.code(symbol - 256, 7)
    return bits.code(0xC0 + symbol - 280, 8)


def far_match(bits):
    return fixed(bits, 257).code(13, 5).put(3, 5)


grey_row = b"\x00\x80"
far_after = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
             + chunk(b"IDAT", bytes.fromhex("789c636800da0100") + struct.pack(">I", zlib.adler32(grey_row)))
             + chunk(b"IEND", b""))
far_across = png_of_stream(1, 1, 0, fixed(far_match(fixed(Bits().put(1, 1).put(1, 2), 0)), 256).done(), grey_row)
write("corpus/loadpng", "ok-far-match-after-the-rows.png", far_after)
write("corpus/loadpng", "bad-far-match-across-the-rows-end.png", far_across)
write("corpus/picture", "png-far-match-after-the-rows", even(far_after))
write("corpus/picture", "png-far-match-across-the-rows-end", even(far_across))
