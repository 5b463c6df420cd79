/*
 * Converts UTF-8 text to UTF-16 units and quotes such units back as UTF-8. The two functions share
 * no state: one reads up to the terminator, the other stops after a bounded number of units.
 */
#include "FontUtf8.h"

namespace {

// A string named in a line keeps this many units.
const size_t kSaidUnits = 40;

}  // namespace

std::u16string Utf8ToUnits(const char* text) {
    std::u16string units;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char lead = *p++;
        int follow = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
        char32_t code = follow == 0 ? lead : follow == 1 ? lead & 0x1F : follow == 2 ? lead & 0x0F : lead & 0x07;
        bool broken = follow < 0;
        for (int i = 0; i < follow; ++i) {
            // The byte that fails this test is not consumed, so it starts the next character. The
            // terminator fails it as well, which keeps a sequence cut short from reading past the
            // end.
            if ((*p & 0xC0) != 0x80) {
                broken = true;
                break;
            }
            // For the bytes E2 82 AC the lead leaves 2, the second byte makes it 0x82 and the
            // third 0x20AC.
            code = code << 6 | (*p++ & 0x3F);
        }
        units += broken || code > 0xFFFF ? u'\uFFFD' : static_cast<char16_t>(code);
    }
    return units;
}

std::string SaidText(const char16_t* text) {
    std::string said;
    size_t i = 0;
    for (; text[i] && i < kSaidUnits; ++i) {
        char32_t c = text[i];
        if (c < 0x20 || c == 0x7F) c = u'?';
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        if (c < 0x80) {
            said += static_cast<char>(c);
        } else if (c < 0x800) {
            said += static_cast<char>(0xC0 | c >> 6);
            said += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            said += static_cast<char>(0xE0 | c >> 12);
            said += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            said += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    if (text[i]) said += "...";
    return said;
}
