// The per-language menu texts file: UTF-16 with a byte-order mark (written
// little-endian; a big-endian mark is read big-endian, as an editor may save
// it), one NAME="text" line (CR LF) per object text. Each line's text is
// rendered into its object's font and attached to the object.
#include <cstdio>
#include <vector>

#include <FileReport.h>
#include <NativePath.h>
#include <RegularFile.h>

#include "MenuManager3D.h"

namespace {

const char16_t kEquals = 0x003D;
const char16_t kQuote = 0x0022;
const char16_t kLineFeed = 0x000A;
const size_t kFieldSize = 128;  // 127 units and the NUL
// Every line names an object and renders a string into its font's pages,
// so the file is read up to a bound far above the shipped ones (about
// 1 KB in 37 lines); what lies beyond is cut with one line saying so.
const size_t kMaxMenuTextsBytes = 256 * 1024;
const size_t kMaxMenuTextLines = 1024;

}  // namespace

// One pass, unit by unit: skip one unit (the byte-order mark, later the LF
// ending the previous line), the name up to '=', skip the opening quote, the
// text up to the closing quote, skip the CR. Names and texts keep their
// first 127 units. A line feed met inside a name or a text marks a broken
// line: it is dropped and reading goes on at the next line, so one bad line
// cannot swallow the ones after it.
std::vector<MenuTextLine> ParseMenuTexts(const char16_t* units, size_t count) {
    std::vector<MenuTextLine> lines;
    size_t pos = 0;
    bool skipUnit = true;
    while (pos < count) {
        if (skipUnit) ++pos;
        skipUnit = true;
        MenuTextLine line{};
        size_t length = 0;
        bool ended = false;
        bool broken = false;
        for (; pos < count; ++pos) {
            const char16_t unit = units[pos];
            if (unit == kEquals) break;
            if (unit == kLineFeed) {
                broken = true;
                break;
            }
            if (!ended && unit == 0) ended = true;
            if (!ended && length + 1 < kFieldSize) line.name[length++] = static_cast<char>(unit & 0xFF);
        }
        if (broken) {
            skipUnit = true;  // the loop's skip takes the line feed
            continue;
        }
        if (pos >= count) break;  // no '=': the stream ended inside a name
        ++pos;                    // '='
        ++pos;                    // opening quote
        length = 0;
        ended = false;
        for (; pos < count; ++pos) {
            const char16_t unit = units[pos];
            if (unit == kQuote) break;
            if (unit == kLineFeed) {
                broken = true;
                break;
            }
            if (!ended && unit == 0) ended = true;
            if (!ended && length + 1 < kFieldSize) line.text[length++] = unit;
        }
        if (broken) continue;
        if (pos >= count) break;  // no closing quote: the text is not set
        ++pos;                    // closing quote
        ++pos;                    // CR
        lines.push_back(line);
    }
    return lines;
}

void MenuManager3D::LoadTexts(const char* textPath) {
    if (!textPath) return;
    FILE* file = OpenRegularFile(NativePath(textPath).c_str());
    // The menus then show their meshes and textures only: one line says why
    // the buttons carry no words.
    if (!file) {
        ReportFileLinef("%s : menu texts not read, the menus show no words", textPath);
        return;
    }
    std::vector<char16_t> units;
    unsigned char pair[2];
    bool bigEndian = false;
    while (units.size() < kMaxMenuTextsBytes / 2 && std::fread(pair, 1, 2, file) == 2) {
        if (units.empty()) bigEndian = pair[0] == 0xFE && pair[1] == 0xFF;
        units.push_back(bigEndian ? static_cast<char16_t>(pair[0] << 8 | pair[1])
                                  : static_cast<char16_t>(pair[0] | pair[1] << 8));
    }
    const bool bytesCut = units.size() == kMaxMenuTextsBytes / 2 && std::fgetc(file) != EOF;
    std::fclose(file);
    if (units.empty()) {
        ReportFileLinef("%s : menu texts not read, the menus show no words", textPath);
        return;
    }

    std::vector<MenuTextLine> lines = ParseMenuTexts(units.data(), units.size());
    const bool linesCut = lines.size() > kMaxMenuTextLines;
    if (linesCut) lines.resize(kMaxMenuTextLines);
    if (bytesCut || linesCut) {
        ReportFileLinef("%s : menu texts cut after %zu %s", textPath, bytesCut ? kMaxMenuTextsBytes : kMaxMenuTextLines,
                        bytesCut ? "bytes" : "lines");
    }
    for (const MenuTextLine& line : lines) {
        Object* object = FindObjectByName(line.name);
        if (!object) continue;
        // An object that already shows a string (any id from 0 up: the
        // first string of the program is number 0) gets a new one; -1 and
        // -2 are used as they stand. The string it replaces gives its room
        // back first, so a file setting one text again and again keeps
        // taking the same room; an option keeps each text as a choice.
        const TextId replaced = object->textId;
        TextId id = replaced >= 0 ? kNoText : replaced;
        if (replaced >= 0 && !object->KeepsEveryText()) FreeObjectText(replaced, object->fontIndex);
        SetObjectText(line.text, &id, object->fontIndex, object->GetNbChar());
        object->SetText(line.text, id);
    }
}
