/*
 * Splits effect description text into words, statements and bracket contents, classifies operands,
 * and reads and prints floats without consulting the locale. The Next functions share one cursor
 * scheme: the caller owns the position, starts it at 0 and calls until false comes back. Bracket
 * extraction rests on a single depth-counting search, and ResolveIndexedOperand builds on it, on
 * the digit test and on ParseInt. No state is kept between calls.
 */
#include "TextScan.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace fx {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsWordSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Position of the bracket that closes the one at `open`, or npos.
size_t MatchingClose(std::string_view text, size_t open, char openCh, char closeCh) {
    // Only the given pair is counted, so in "(a[)" the round bracket closes at index 3 whatever
    // the '[' does.
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == openCh) {
            ++depth;
        } else if (text[i] == closeCh) {
            if (--depth == 0) return i;
        }
    }
    return std::string_view::npos;
}

bool BracketedContent(std::string_view text, char openCh, char closeCh, std::string* content) {
    size_t open = text.find(openCh);
    if (open == std::string_view::npos) return false;
    size_t close = MatchingClose(text, open, openCh, closeCh);
    if (close == std::string_view::npos) return false;
    content->assign(text.substr(open + 1, close - open - 1));
    return true;
}

}  // namespace

bool NextWord(const char* text, int* pos, std::string* token) {
    if (text[*pos] == '\0') return false;
    // Separators need not lead to a word: with "a  " the second call returns true with an empty
    // token, and only the third returns false.
    int p = *pos;
    while (IsWordSeparator(text[p])) ++p;
    int start = p;
    while (text[p] != '\0' && !IsWordSeparator(text[p])) ++p;
    token->assign(text + start, p - start);
    *pos = text[p] == '\0' ? p : p + 1;
    return true;
}

bool NextUntilChar(const char* text, int* pos, char ch, std::string* token) {
    if (text[*pos] == '\0') return false;
    int p = *pos;
    while (text[p] != '\0' && text[p] != ch) ++p;
    // "a,,b" gives "a", "" and "b", while "a," gives only "a": the position is then on the
    // terminator and the next call returns false.
    token->assign(text + *pos, p - *pos);
    *pos = text[p] == '\0' ? p : p + 1;
    return true;
}

bool NextStatement(const char* text, int* pos, std::string* token) { return NextUntilChar(text, pos, ';', token); }

void StripBlanks(std::string* text) {
    size_t out = 0;
    for (char c : *text) {
        if (!IsBlank(c)) (*text)[out++] = c;
    }
    text->resize(out);
}

std::string Stripped(std::string_view text) {
    std::string copy(text);
    StripBlanks(&copy);
    return copy;
}

void UpperCase(std::string* text) {
    for (char& c : *text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

bool IsAllDigits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Differs from ContainsBounded only when both texts are empty: false here, true there.
bool Contains(std::string_view text, std::string_view part) {
    if (text.empty()) return false;
    return text.find(part) != std::string_view::npos;
}

bool ContainsBounded(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    return text.find(part) != std::string_view::npos;
}

bool BracketsBalanced(std::string_view text) {
    int square = 0, round = 0;
    for (char c : text) {
        if (c == '[') ++square;
        if (c == ']') --square;
        if (c == '(') ++round;
        if (c == ')') --round;
    }
    return square == 0 && round == 0;
}

bool IsParenthesized(std::string_view text) {
    if (text.empty() || text[0] != '(') return false;
    size_t close = MatchingClose(text, 0, '(', ')');
    // The first bracket must pair with the last character: "(a+b)" passes, "(a)+(b)" fails because
    // its first bracket closes at index 2. An unclosed one passes too.
    return close == std::string_view::npos || close == text.size() - 1;
}

bool ParenContent(std::string_view text, std::string* content) { return BracketedContent(text, '(', ')', content); }

bool BracketContent(std::string_view text, std::string* content) { return BracketedContent(text, '[', ']', content); }

bool IsSimpleOperand(std::string_view text) {
    // One leading "1-" or "-" belongs to the operand, as OperandText writes it, so "1-r0" is
    // simple and "r0-r1" is not. Commas are not operators, so a whole argument list can pass.
    if (StartsWith(text, "1-")) {
        text.remove_prefix(2);
    } else if (StartsWith(text, "-")) {
        text.remove_prefix(1);
    }
    return text.find_first_of("+-*/|(^") == std::string_view::npos;
}

bool ParseFloat(std::string_view text, float* value) {
    size_t p = 0;
    while (p < text.size() && IsBlank(text[p])) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    // from_chars takes no sign of its own beyond '-', and never reads the locale.
    float parsed = 0;
    auto result = std::from_chars(text.data() + p, text.data() + text.size(), parsed);
    if (result.ec == std::errc::invalid_argument) return false;
    if (result.ec == std::errc::result_out_of_range) {
        // sscanf gives the nearest representable value (infinity or 0); so do we.
        double wide = 0;
        std::from_chars(text.data() + p, text.data() + text.size(), wide);
        parsed = static_cast<float>(wide);
    }
    *value = negative ? -parsed : parsed;
    return true;
}

bool ParseInt(std::string_view text, int* value) {
    size_t p = 0;
    while (p < text.size() && IsBlank(text[p])) ++p;
    if (p < text.size() && text[p] == '+') ++p;
    long long parsed = 0;
    auto result = std::from_chars(text.data() + p, text.data() + text.size(), parsed);
    if (result.ec == std::errc::invalid_argument) return false;
    if (result.ec == std::errc::result_out_of_range || parsed > 2147483647LL || parsed < -2147483647LL - 1) {
        // The side to clamp to is read from the text, because parsed is still 0 when the digits
        // overflow long long. "3000000000" gives 2147483647.
        parsed = (text.size() > p && text[p] == '-') ? -2147483647LL - 1 : 2147483647LL;
    }
    *value = static_cast<int>(parsed);
    return true;
}

Vec4 ParseVec4(const char* text) {
    float fields[4] = {0, 0, 0, 0};
    int pos = 0;
    std::string field;
    for (int i = 0; i < 4 && NextUntilChar(text, &pos, ',', &field); ++i) {
        // The result can be ignored because a failed read leaves the preset 0: "1,,3" gives {1, 0,
        // 3, 0}.
        ParseFloat(field, &fields[i]);
    }
    return Vec4{fields[0], fields[1], fields[2], fields[3]};
}

std::string FormatFixed4(float value) {
    char buffer[64];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 4);
    if (result.ec != std::errc()) return "0.0000";
    return std::string(buffer, result.ptr);
}

std::string OperandText(std::string_view text, int form) {
    if (form == kFormNegate) return "-" + std::string(text);
    if (form == kFormComplement) return "1-" + std::string(text);
    return std::string(text);
}

void ResolveIndexedOperand(std::string_view text, std::string* out, int* index) {
    *index = 0;
    size_t open = text.find('[');
    if (open == std::string_view::npos) {
        *out = std::string(text) + "[";
        return;
    }
    std::string name(text.substr(0, open));
    std::string content;
    // Empty brackets pass the digit test and keep index 0. A '[' that is never closed takes the
    // A0.x form, since BracketContent fails; whatever follows the ']' is dropped.
    if (BracketContent(text, &content) && IsAllDigits(content)) {
        *out = name + "[";
        if (!content.empty()) ParseInt(content, index);
    } else {
        *out = name + "[A0.x+";
    }
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up an argument list, so the first pass runs on a copy and the second on the
    // original.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The extra byte is the string's own terminator slot, where vsnprintf writes its '\0'.
    if (length > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
    va_end(args);
    return out;
}

}  // namespace fx
