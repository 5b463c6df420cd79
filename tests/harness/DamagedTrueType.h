// TrueType fonts damaged so that they still open but yield no glyph, made
// from a sound font's bytes: its glyph locations or outlines rewritten in
// place, every other table as it was. FreeType reads such a face's header
// and metrics and then loads every glyph as empty or fails to load it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace damagedtruetype {

enum class Damage {
    LocaPastGlyf,           // every glyph location past the end of the glyph table
    LocaReversed,           // the glyph locations in reverse order, from the table's end back
    ContourEndsPastTable,   // each outline's last contour ending past its glyph's points
    ManyContours,           // each outline declaring 32,767 contours
    CompositeNamingItself,  // each glyph a composite whose one part is itself
    NoCharacterMap,         // no character map subtable and no glyph names to make one of
};

struct Table {
    size_t offset = 0, length = 0;
};

inline unsigned Read16(const std::string& f, size_t at) {
    return static_cast<unsigned>(static_cast<uint8_t>(f[at]) << 8 | static_cast<uint8_t>(f[at + 1]));
}

inline uint32_t Read32(const std::string& f, size_t at) {
    return static_cast<uint32_t>(Read16(f, at)) << 16 | Read16(f, at + 2);
}

inline void Write16(std::string& f, size_t at, unsigned value) {
    f[at] = static_cast<char>(value >> 8 & 0xFF);
    f[at + 1] = static_cast<char>(value & 0xFF);
}

inline void Write32(std::string& f, size_t at, uint32_t value) {
    Write16(f, at, value >> 16);
    Write16(f, at + 2, value & 0xFFFF);
}

// The table directory's record for tag (offset table of 12 bytes, then
// records of 16: tag, checksum, offset, length).
inline Table FindTable(const std::string& font, const char tag[4]) {
    const unsigned tables = Read16(font, 4);
    for (unsigned i = 0; i < tables; ++i) {
        const size_t record = 12 + 16 * size_t(i);
        if (font.compare(record, 4, tag, 4) == 0) return {Read32(font, record + 8), Read32(font, record + 12)};
    }
    return {};
}

// The glyph locations (numGlyphs + 1 of them, in bytes from the glyph
// table's start) and whether the font stores them in 32 bits.
struct Locations {
    Table loca, glyf;
    bool longOffsets = false;
    std::vector<uint32_t> offsets;
};

inline Locations ReadLocations(const std::string& font) {
    Locations l;
    l.loca = FindTable(font, "loca");
    l.glyf = FindTable(font, "glyf");
    const Table head = FindTable(font, "head"), maxp = FindTable(font, "maxp");
    l.longOffsets = Read16(font, head.offset + 50) == 1;    // head.indexToLocFormat
    const unsigned glyphs = Read16(font, maxp.offset + 4);  // maxp.numGlyphs
    for (unsigned i = 0; i <= glyphs; ++i)
        l.offsets.push_back(l.longOffsets ? Read32(font, l.loca.offset + 4 * size_t(i))
                                          : 2 * Read16(font, l.loca.offset + 2 * size_t(i)));
    return l;
}

inline void WriteLocations(std::string& font, const Locations& l) {
    for (size_t i = 0; i < l.offsets.size(); ++i) {
        if (l.longOffsets)
            Write32(font, l.loca.offset + 4 * i, l.offsets[i]);
        else
            Write16(font, l.loca.offset + 2 * i, (l.offsets[i] / 2) & 0xFFFF);
    }
}

// Rewrites the outline of glyph `index` in place, at `glyph` in the file,
// `length` bytes long.
inline void DamageOutline(std::string& font, size_t glyph, size_t length, unsigned index, Damage damage) {
    const int contours = static_cast<int16_t>(Read16(font, glyph));
    if (damage == Damage::ManyContours && contours > 0) Write16(font, glyph, 32767);
    if (damage == Damage::ContourEndsPastTable && contours > 0) Write16(font, glyph + 10 + 2 * (contours - 1), 0xFFFE);
    // numberOfContours -1, the box kept, then one part: flags (its
    // arguments are x and y offsets of a byte each), glyph index, x, y.
    constexpr size_t kCompositeBytes = 16;
    if (damage == Damage::CompositeNamingItself && length >= kCompositeBytes) {
        Write16(font, glyph, 0xFFFF);
        Write16(font, glyph + 10, 0x0002);
        Write16(font, glyph + 12, index);
        font[glyph + 14] = font[glyph + 15] = 0;
    }
}

// The font's bytes with the damage done to every glyph.
inline std::string Damaged(std::string font, Damage damage) {
    if (damage == Damage::NoCharacterMap) {
        Write16(font, FindTable(font, "cmap").offset + 2, 0);       // cmap.numTables
        Write32(font, FindTable(font, "post").offset, 0x00030000);  // post format 3: no glyph names
        return font;
    }
    Locations l = ReadLocations(font);
    const size_t glyphs = l.offsets.size() - 1;
    switch (damage) {
    case Damage::LocaPastGlyf:
        for (size_t i = 0; i <= glyphs; ++i) l.offsets[i] = static_cast<uint32_t>(l.glyf.length + 2 * (i + 1));
        WriteLocations(font, l);
        break;
    case Damage::LocaReversed:
        for (uint32_t& offset : l.offsets) offset = static_cast<uint32_t>(l.glyf.length) - offset;
        WriteLocations(font, l);
        break;
    default:
        for (size_t i = 0; i < glyphs; ++i) {
            if (l.offsets[i + 1] <= l.offsets[i]) continue;  // an empty glyph (a space)
            const size_t at = l.glyf.offset + l.offsets[i];
            DamageOutline(font, at, l.offsets[i + 1] - l.offsets[i], static_cast<unsigned>(i), damage);
        }
        break;
    }
    return font;
}

}  // namespace damagedtruetype
