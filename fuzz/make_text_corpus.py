#!/usr/bin/env python3
"""Writes the seed corpora of the settings and text readers' fuzz targets
(run from this folder).

unicodelines/: UTF-16 files of every shape the line reader meets: either
mark, no mark, odd length, cut inside a line, empty, long and control-laden
lines.
interfacetexts/: the interface texts of ../data/text/ as the game holds them
(UTF-16 little-endian with a mark, CR LF), one big-endian, and some too short.
profile/: three length bytes (section, key, value) with their characters,
then a settings file.
saveslot/: save-slot headers whole, short and with extra bytes.
"""
import os
import struct


def utf16(text, big=False):
    if big:
        return b"\xfe\xff" + text.encode("utf-16-be")
    return b"\xff\xfe" + text.encode("utf-16-le")


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def texts(language):
    with open(os.path.join("..", "data", "text", "text_%s.txt" % language), encoding="utf-8") as f:
        lines = f.read().splitlines()
    return "".join(line + "\r\n" for line in lines)


lines = {
    "le-names": utf16("Alice\r\nBob\r\n"),
    "be-names": utf16("Alice\r\nZo\u00e9\r\n", big=True),
    "no-mark": "Alice\r\nBob\r\n".encode("utf-16-le"),
    "odd-length": utf16("Ann\r\nBob\r\n") + b"x",
    "cut-in-line": utf16("Ann\r\nBo"),
    "empty": b"",
    "mark-only": b"\xff\xfe",
    "long-line": utf16("x" * 1030 + "\r\nnext\n"),
    "controls": utf16("a\tb\r\n\x01c\nd\u4e2d\r\n"),
    "utf8-mark": "\ufeffHello\n".encode("utf-8"),
}
for name, data in lines.items():
    write("corpus/unicodelines", name, data)

for language in ("en", "fr"):
    write("corpus/interfacetexts", "text-" + language, utf16(texts(language)))
write("corpus/interfacetexts", "text-fr-big-endian", utf16(texts("fr"), big=True))
write("corpus/interfacetexts", "forty-lines", utf16("line\r\n" * 40))
write("corpus/interfacetexts", "no-mark", texts("en").encode("utf-16-le"))


def profile(section, key, value, content):
    return bytes([len(section) - 1, len(key) - 1, len(value)]) + (section + key + value).encode() + content


settings = b"[Path]\r\nGamePath=.\\\r\n[Game]\r\nLang=fr\r\nWidth=1024\r\nHeight=768\r\nShadow=1\r\n"
write("corpus/profile", "game-width", profile("Game", "Width", "1280", settings))
write("corpus/profile", "new-section", profile("Audio", "Volume", "7", settings))
write("corpus/profile", "empty-file", profile("Game", "Lang", "en", b""))
write("corpus/profile", "comments", profile("game", "sound", "0",
                                           b"; settings\n\n[ Game ]\n  Sound = 1 ; on\nMusic=\"1\"\n[Other]\nx=y"))
# Found by fuzzing: a last line cut after its CR, in a section header.
write("corpus/profile", "cut-section-header-cr", bytes.fromhex("0c050141570d0a205b570a75730a5b20610d"))
# Found by fuzzing: a value holding a NUL byte.
write("corpus/profile", "value-with-nul", bytes.fromhex(
    "0c0008000000000000feffffffffffffff0000000000000000000501415769034e20730a0a5b600a5b20610d00000000"
    "000501415769035720730a0a5b600a5b20610d0a3838aa3530205d613d353535dad82cd9d3d827d867d8d801000ac175"
    "476505005d613d000d0a6d205d0a613d1e00000003be3535353535353535e42a04016735352d753004d8d8dad82cc9"))
write("corpus/profile", "no-section-end", profile("Game", "Music", "1", b"[Game\nMusic=0\n\x00\xff[\n"))
write("corpus/profile", "utf16-with-mark", profile("Game", "Width", "1280", settings.decode().encode("utf-16")))
write("corpus/profile", "utf32-big-endian", profile("Game", "Width", "1280", settings.decode().encode("utf-32-be")))
write("corpus/profile", "utf8-with-mark", profile("Game", "Width", "1280", b"\xef\xbb\xbf" + settings))


def header(mode, date, time):
    return struct.pack("<ii8s3i2i", mode, 0, b"\0" * 8, *date, *time)


write("corpus/saveslot", "one-player", header(4, (18, 12, 2026), (14, 5)))
write("corpus/saveslot", "two-players", header(2, (1, 1, 2000), (0, 0)))
write("corpus/saveslot", "extremes", header(-2147483648, (2147483647, -1, -2147483648), (99999, -7)))
write("corpus/saveslot", "short", header(4, (1, 2, 3), (4, 5))[:22])
write("corpus/saveslot", "longer", header(4, (5, 6, 7), (8, 9)) + b"game data follows")
write("corpus/saveslot", "empty", b"")
