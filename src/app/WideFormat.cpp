/*
 * Formats UTF-16 text into fixed buffers and converts strings between UTF-8 and UTF-16. FormatWide
 * hands its arguments to FormatWideV, which sends each unit through WideWriter, so text beyond the
 * capacity is cut off and the terminator still fits. The two converters decode one code point at a
 * time and put U+FFFD in place of malformed input instead of failing.
 */
#include "WideFormat.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Appends to out while room is left for the terminator.
struct WideWriter {
    char16_t* out;
    std::size_t capacity;
    std::size_t written = 0;

    void Put(char16_t unit) {
        if (written + 1 < capacity) out[written++] = unit;
    }
};

void PutDecimal(WideWriter& writer, int value) {
    // Work on the magnitude as unsigned so that INT_MIN has one.
    unsigned int magnitude = value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
    // Ten digits hold the largest magnitude, 2147483648.
    char16_t digits[10];
    int count = 0;
    // Digits come out lowest first and are written back in reverse: -42 stores 2, 4 and puts
    // "-42". The body runs once even for 0, which gives "0".
    do {
        digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) writer.Put(u'-');
    while (count) writer.Put(digits[--count]);
}

void AppendCodePoint(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        // A surrogate pair carries 20 bits, ten in each half: U+1F600 becomes 0xF600 here, then
        // D83D DE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::size_t FormatWideV(char16_t* out, std::size_t capacity, const char16_t* format, va_list arguments) {
    if (!out || capacity == 0) return 0;
    WideWriter writer{out, capacity};
    for (const char16_t* at = format ? format : u""; *at; ++at) {
        if (*at != u'%') {
            writer.Put(*at);
            continue;
        }
        const char16_t conversion = at[1];
        // A lone % at the end of the format is written as it is; stepping past it would carry the
        // loop over the terminator.
        if (conversion == 0) {
            writer.Put(u'%');
            break;
        }
        ++at;
        switch (conversion) {
        case u'd':
            PutDecimal(writer, va_arg(arguments, int));
            break;
        case u's':
            for (const char16_t* s = va_arg(arguments, const char16_t*); s && *s; ++s) writer.Put(*s);
            break;
        case u'c':
            // A character passed through the variable arguments arrives promoted to int, so it is
            // fetched as one.
            writer.Put(static_cast<char16_t>(va_arg(arguments, int)));
            break;
        case u'%':
            writer.Put(u'%');
            break;
        default:
            // An unknown conversion is echoed and takes no argument, so the ones after it still
            // line up.
            writer.Put(u'%');
            writer.Put(conversion);
            break;
        }
    }
    out[writer.written] = 0;
    return writer.written;
}

std::size_t FormatWide(char16_t* out, std::size_t capacity, const char16_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::size_t written = FormatWideV(out, capacity, format, arguments);
    va_end(arguments);
    return written;
}

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        int extra;
        char32_t c;
        // The lowest code point that needs this sequence length; a smaller result is an overlong
        // form, as C0 80 is for 0, and is refused.
        char32_t smallest;
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, c = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, c = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, c = lead & 0x07, smallest = 0x10000;
        } else {
            out += static_cast<char16_t>(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int taken = 0;
        // Stops at the first byte that is not a continuation, which is then decoded on its own: E2
        // 82 41 gives one U+FFFD followed by "A".
        while (taken < extra && j < size && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) {
            c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
            ++j, ++taken;
        }
        const bool valid = taken == extra && c >= smallest && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        AppendCodePoint(out, valid ? c : kReplacement);
        i = j;
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Rejoins the two halves: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
            // extra step of i skips the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form.
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}
