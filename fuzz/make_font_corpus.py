#!/usr/bin/env python3
"""Writes the seed corpus of the font target (run from this folder).

Each seed is a small TrueType font made here, glyph by glyph, then two bytes
the target reads from the end of its input: the style, then the index of the
point size (FreeType ignores bytes after the tables). The fonts hold a
.notdef box, a space, an 'A' and a combining acute drawn left of its origin
with no advance, the glyph the whole-string renderer wrote outside its
surface for. Variants: a line far taller than its size, an outline far past
its em, and copies cut short.
"""
import os
import struct


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def simple_glyph(contours):
    """A glyph of closed contours of on-curve points (x, y)."""
    points = [p for contour in contours for p in contour]
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    data = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for contour in contours:
        end += len(contour)
        data += struct.pack(">H", end)
    data += struct.pack(">H", 0)  # no instructions
    data += bytes([0x01] * len(points))  # on curve, 16-bit deltas
    previous = 0
    for x in xs:
        data += struct.pack(">h", x - previous)
        previous = x
    previous = 0
    for y in ys:
        data += struct.pack(">h", y - previous)
        previous = y
    return data


def damaged_glyphs(glyf, loca, damage):
    """The glyph table and locations (in words) with every glyph damaged."""
    if damage == "loca-past-glyf":
        return glyf, [len(glyf) // 2 + 1 + i for i in range(len(loca))]
    if damage == "loca-reversed":
        return glyf, [len(glyf) // 2 - offset for offset in loca]
    data = bytearray(glyf)
    for index, (start, end) in enumerate(zip(loca, loca[1:])):
        at, length = 2 * start, 2 * (end - start)
        contours = struct.unpack_from(">h", data, at)[0] if length else 0
        if damage == "many-contours" and contours > 0:
            struct.pack_into(">h", data, at, 32767)
        if damage == "contour-ends-past" and contours > 0:
            struct.pack_into(">H", data, at + 10 + 2 * (contours - 1), 0xFFFE)
        if damage == "composite-self" and length >= 16:
            # numberOfContours -1, then one part: flags (byte x and y
            # offsets), the glyph's own index, 0, 0.
            struct.pack_into(">h", data, at, -1)
            struct.pack_into(">HHbb", data, at + 10, 0x0002, index, 0, 0)
    return bytes(data), loca


def font(ascender=800, wide=1, damage=None):
    # (code point, advance, contours); glyph 0 is .notdef.
    glyphs = [
        (None, 500, [[(100, 0), (100, 700), (400, 700), (400, 0)]]),
        (0x20, 300, []),
        (0x41, 600, [[(0, 0), (300 * wide, 700), (600 * wide, 0)]]),
        (0x301, 0, [[(-300, 750), (-200, 900), (-100, 750)]]),
    ]
    glyf = b""
    loca = []
    hmtx = b""
    for _, advance, contours in glyphs:
        loca.append(len(glyf) // 2)
        if contours:
            glyf += simple_glyph(contours)
            glyf += b"\0" * (len(glyf) % 2)
        lsb = min((p[0] for c in contours for p in c), default=0)
        hmtx += struct.pack(">Hh", advance, lsb)
    loca.append(len(glyf) // 2)
    if damage:
        glyf, loca = damaged_glyphs(glyf, loca, damage)
    count = len(glyphs)
    points = max(sum(len(c) for c in contours) for _, _, contours in glyphs)

    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, 1000, 0, 0,
                       -300, -200, 600 * wide, 900, 0, 8, 2, 0, 0)
    hhea = struct.pack(">IhhhHhhhhhh8xhH", 0x00010000, ascender, -200, 0, 600, -300, 0, 600 * wide, 1, 0, 0, 0,
                       count)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, count, points, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    # A format 4 map: one segment per character, then the closing 0xFFFF.
    mapped = [(code, index) for index, (code, _, _) in enumerate(glyphs) if code is not None]
    segments = [(code, code, index - code) for code, index in mapped] + [(0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    selector = n.bit_length() - 1
    subtable = struct.pack(">HHHHHHH", 4, 16 + 8 * n, 0, 2 * n, 2 << selector, selector, 2 * n - (2 << selector))
    subtable += b"".join(struct.pack(">H", end) for _, end, _ in segments) + b"\0\0"
    subtable += b"".join(struct.pack(">H", start) for start, _, _ in segments)
    subtable += b"".join(struct.pack(">H", delta & 0xFFFF) for _, _, delta in segments)
    subtable += b"\0\0" * n
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + subtable
    if damage == "no-character-map":
        cmap = struct.pack(">HH", 0, 0)  # no subtable; post format 3 names no glyph either
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    tables = {
        b"cmap": cmap,
        b"glyf": glyf,
        b"head": head,
        b"hhea": hhea,
        b"hmtx": hmtx,
        b"loca": b"".join(struct.pack(">H", offset) for offset in loca),
        b"maxp": maxp,
        b"post": post,
    }
    data = struct.pack(">IHHHH", 0x00010000, len(tables), 128, 3, len(tables) * 16 - 128)
    offset = 12 + 16 * len(tables)
    body = b""
    for tag in sorted(tables):
        table = tables[tag]
        data += tag + struct.pack(">III", checksum(table), offset + len(body), len(table))
        body += table + b"\0" * (-len(table) % 4)
    return data + body


def write(name, data):
    os.makedirs("corpus/font", exist_ok=True)
    with open(os.path.join("corpus/font", name), "wb") as f:
        f.write(data)


# The target's sizes, by index: 16, 22, 300 and 8000 points.
sizes = {"16": 2, "22": 5, "300": 9, "8000": 10}
plain = font()
for name, index in sizes.items():
    write("plain-" + name, plain + bytes([0, index]))
write("underlined-22", plain + bytes([4, 5]))
write("tall-line-22", font(ascender=30000) + bytes([0, 5]))
write("wide-outline-300", font(wide=50) + bytes([0, 9]))
write("cut-header", plain[:40])
write("cut-glyphs", plain[: len(plain) * 2 // 3])
# Fonts that open but yield no glyph: each glyph located past the glyph
# table, the locations running back from its end, each outline damaged, or
# no character mapped to any glyph.
for damage in ["loca-past-glyf", "loca-reversed", "many-contours", "contour-ends-past", "composite-self",
               "no-character-map"]:
    write(damage + "-22", font(damage=damage) + bytes([0, 5]))
