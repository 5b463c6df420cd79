#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (run from this folder).

loadpng/: small PNG files of every colour type the reader handles, each row
with another filter type, some with their image data split or with ancillary
chunks; files named ok-* must decode.
inflate/: raw deflate streams (stored, fixed, dynamic, several blocks), each
behind the two bytes (little-endian) that set the output limit.
deflate/: inputs for the compressor behind one byte whose low bit asks for
each block's own codes (1) or the fixed codes (0).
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
