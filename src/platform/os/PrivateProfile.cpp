// Private-profile (ini) files: sections of key=value lines. The file is read
// whole (up to a size cap) on every call and, for a write, saved whole with
// only the touched line changed, so comments, blank lines, unknown lines and
// line ends survive.
#include "NativePath.h"
#include "FileReplace.h"
#include "RegularFile.h"
#include "windows.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// A profile file longer than this is neither read nor written: its reads
// give their defaults and a write leaves it as it is. A write that would
// make the file longer is refused too, the file kept: saved, it would be
// unreadable from then on, the player's settings with it. The game's
// config.ini is some 100 bytes; the cap is far above any settings file
// written by hand, and bounds what each of the several reads at start costs.
constexpr size_t kMaxProfileFileBytes = size_t(64) << 10;

struct Line {
    std::string text;    // without its line end
    std::string ending;  // "\n", "\r\n", or for a last line "" or a lone "\r"
};

enum class LineKind { Blank, Comment, Section, Key };

struct ParsedLine {
    LineKind kind;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
    std::string::size_type begin = 0;
    std::string::size_type end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const char* b) {
    const std::string::size_type length = std::strlen(b);
    if (a.size() != length) return false;
    for (std::string::size_type i = 0; i < length; ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// A line without "=" that is no section, comment or blank is a key with an
// empty value.
ParsedLine Parse(const std::string& text) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty()) return {LineKind::Blank, {}, {}};
    if (trimmed[0] == ';') return {LineKind::Comment, {}, {}};
    if (trimmed[0] == '[') {
        const std::string::size_type close = trimmed.find(']');
        const std::string::size_type length = close == std::string::npos ? std::string::npos : close - 1;
        return {LineKind::Section, Trim(trimmed.substr(1, length)), {}};
    }
    const std::string::size_type equals = trimmed.find('=');
    if (equals == std::string::npos) return {LineKind::Key, trimmed, {}};
    return {LineKind::Key, Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1))};
}

// A value wrapped in a matching pair of quotes is read without them.
std::string Unquote(const std::string& value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

class Profile {
public:
    // A missing file loads as an empty profile; false when it exists but
    // cannot be read, or is not 8-bit text (errno is then EILSEQ).
    bool Load(const std::string& path);
    // False, the file left as it is, when the save fails or the content
    // would pass the cap (errno is then EFBIG).
    bool Save(const std::string& path) const;

    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(const char* section) const;
    std::optional<std::string> Value(const char* section, const char* key) const;

    // False when the key already holds the value, as a read would give it:
    // the file then needs no save.
    bool Set(const char* section, const char* key, const char* value);
    bool RemoveKey(const char* section, const char* key);
    bool RemoveSection(const char* section);

private:
    // Index of the first header of section, or lines.size().
    size_t FindSection(const char* section) const;
    // One past the last line of the section whose header is at header.
    size_t SectionEnd(size_t header) const;
    // Index of key in the section whose header is at header, or lines.size().
    size_t FindKey(size_t header, const char* key) const;
    const std::string& NewLineEnding() const;
    void EndLastLine(size_t index);

    std::vector<Line> lines;
    std::string mark;  // the UTF-8 byte-order mark the file starts with, or ""
};

// Said once per file for the whole run, however many writes meet it.
void ReportTooLargeToSave(const std::string& path, size_t size) {
    static std::vector<std::string> reported;
    if (std::find(reported.begin(), reported.end(), path) != reported.end()) return;
    reported.push_back(path);
    std::fprintf(stderr, "%s : would grow to %zu bytes, past %zu KB, not written: the file is left as it is\n",
                 path.c_str(), size, kMaxProfileFileBytes >> 10);
}

// A file in UTF-16 or UTF-32, with a byte-order mark or without one (its
// ASCII characters then come with NUL bytes), is no text of 8-bit lines:
// read as such, its keys are never found, and a save would append 8-bit
// lines after its own, making a file of two encodings. What it is, or null
// for 8-bit text. A UTF-8 byte-order mark is 8-bit text.
const char kUtf8Mark[] = "\xEF\xBB\xBF";

const char* OtherEncoding(const std::string& content) {
    if (content.compare(0, 4, std::string("\0\0\xFE\xFF", 4)) == 0 ||
        content.compare(0, 4, std::string("\xFF\xFE\0\0", 4)) == 0)
        return "a UTF-32 byte-order mark";
    if (content.compare(0, 2, "\xFF\xFE") == 0 || content.compare(0, 2, "\xFE\xFF") == 0)
        return "a UTF-16 byte-order mark";
    if (content.find('\0') != std::string::npos) return "NUL bytes";
    return nullptr;
}

// The identity of the open file, so that each file is named once.
bool IdentityOf(std::FILE* file, FileIdentity* identity) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0) return false;
    *identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return true;
}

// Said once per file for the whole run, however many reads and writes meet it.
void ReportNotUnderstood(const std::string& path, std::FILE* file, const char* encoding) {
    static std::vector<FileIdentity> reported;
    FileIdentity identity;
    if (!IdentityOf(file, &identity)) return;
    if (std::find(reported.begin(), reported.end(), identity) != reported.end()) return;
    reported.push_back(identity);
    std::fprintf(stderr, "%s : not 8-bit text (%s), not read: the defaults are used and the file is left as it is\n",
                 path.c_str(), encoding);
}

// Said once per file for the whole run, however many reads and writes meet it.
void ReportOversized(const std::string& path, int fd) {
    static std::vector<FileIdentity> reported;
    struct stat info;
    if (fstat(fd, &info) != 0) return;
    const FileIdentity file{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    if (std::find(reported.begin(), reported.end(), file) != reported.end()) return;
    reported.push_back(file);
    std::fprintf(stderr, "%s : larger than %zu KB, not read: the defaults are used and the file is left as it is\n",
                 path.c_str(), kMaxProfileFileBytes >> 10);
}

bool Profile::Load(const std::string& path) {
    lines.clear();
    FILE* file = OpenRegularFile(path.c_str());
    if (file == nullptr) return errno == ENOENT;
    // One byte past the cap tells a file too large from one exactly at it.
    std::string content;
    char chunk[4096];
    size_t got;
    while (content.size() <= kMaxProfileFileBytes && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        content.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    const bool oversized = content.size() > kMaxProfileFileBytes;
    if (oversized) ReportOversized(path, fileno(file));
    if (failed || oversized) {
        std::fclose(file);
        return false;
    }
    if (const char* encoding = OtherEncoding(content)) {
        ReportNotUnderstood(path, file, encoding);
        std::fclose(file);
        errno = EILSEQ;
        return false;
    }
    std::fclose(file);
    // A UTF-8 byte-order mark leaves 8-bit text behind it: the mark is kept
    // apart, so that the first line reads as the section it is, and written
    // back in front of the file.
    mark.clear();
    if (content.compare(0, sizeof kUtf8Mark - 1, kUtf8Mark) == 0) {
        mark = kUtf8Mark;
        content.erase(0, mark.size());
    }

    std::string::size_type start = 0;
    while (start < content.size()) {
        std::string::size_type newline = content.find('\n', start);
        if (newline == std::string::npos) {
            // A file cut inside its last CR LF keeps the CR as that line's
            // ending: it is no part of the value, and a line added after it
            // completes it rather than joining the two lines.
            std::string text = content.substr(start);
            const bool cutLineEnd = !text.empty() && text.back() == '\r';
            if (cutLineEnd) text.pop_back();
            lines.push_back({text, cutLineEnd ? "\r" : ""});
            break;
        }
        std::string::size_type textEnd = newline;
        if (textEnd > start && content[textEnd - 1] == '\r') --textEnd;
        lines.push_back({content.substr(start, textEnd - start), content.substr(textEnd, newline + 1 - textEnd)});
        start = newline + 1;
    }
    return true;
}

// Saved through ReplaceFileContents: readers see the old or the new content, never
// a part of it, and a failed save leaves the old file.
bool Profile::Save(const std::string& path) const {
    std::string content = mark;
    for (const Line& line : lines) content += line.text + line.ending;
    if (content.size() > kMaxProfileFileBytes) {
        ReportTooLargeToSave(path, content.size());
        errno = EFBIG;
        return false;
    }
    return ReplaceFileContents(path.c_str(), content.data(), content.size()) == 1;
}

std::vector<std::string> Profile::SectionNames() const {
    std::vector<std::string> names;
    for (const Line& line : lines) {
        ParsedLine parsed = Parse(line.text);
        if (parsed.kind == LineKind::Section) names.push_back(parsed.name);
    }
    return names;
}

std::vector<std::string> Profile::KeyNames(const char* section) const {
    std::vector<std::string> names;
    const size_t header = FindSection(section);
    if (header == lines.size()) return names;
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        ParsedLine parsed = Parse(lines[i].text);
        if (parsed.kind == LineKind::Key) names.push_back(parsed.name);
    }
    return names;
}

std::optional<std::string> Profile::Value(const char* section, const char* key) const {
    const size_t header = FindSection(section);
    if (header == lines.size()) return std::nullopt;
    const size_t index = FindKey(header, key);
    if (index == lines.size()) return std::nullopt;
    return Unquote(Parse(lines[index].text).value);
}

bool Profile::Set(const char* section, const char* key, const char* value) {
    const std::string ending = NewLineEnding();
    const size_t header = FindSection(section);
    if (header == lines.size()) {
        if (!lines.empty()) EndLastLine(lines.size() - 1);
        lines.push_back({std::string("[") + section + "]", ending});
        lines.push_back({std::string(key) + "=" + value, ending});
        return true;
    }
    const size_t index = FindKey(header, key);
    if (index != lines.size()) {
        // The line as the player wrote it (spaces, quotes) stays when it
        // already says the same.
        const ParsedLine parsed = Parse(lines[index].text);
        if (Unquote(parsed.value) == value) return false;
        lines[index].text = parsed.name + "=" + value;
        return true;
    }
    // After the section's last key, so blank lines and comments that lead
    // into the next section stay in front of it.
    size_t last = header;
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        if (Parse(lines[i].text).kind == LineKind::Key) last = i;
    }
    const Line added{std::string(key) + "=" + value, ending};
    EndLastLine(last);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last + 1), added);
    return true;
}

bool Profile::RemoveKey(const char* section, const char* key) {
    const size_t header = FindSection(section);
    if (header == lines.size()) return false;
    const size_t index = FindKey(header, key);
    if (index == lines.size()) return false;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool Profile::RemoveSection(const char* section) {
    const size_t header = FindSection(section);
    if (header == lines.size()) return false;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header),
                lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
    return true;
}

size_t Profile::FindSection(const char* section) const {
    for (size_t i = 0; i < lines.size(); ++i) {
        ParsedLine parsed = Parse(lines[i].text);
        if (parsed.kind == LineKind::Section && SameName(parsed.name, section)) return i;
    }
    return lines.size();
}

size_t Profile::SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines.size() && Parse(lines[i].text).kind != LineKind::Section) ++i;
    return i;
}

size_t Profile::FindKey(size_t header, const char* key) const {
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        ParsedLine parsed = Parse(lines[i].text);
        if (parsed.kind == LineKind::Key && SameName(parsed.name, key)) return i;
    }
    return lines.size();
}

// New lines end the way the file's lines already do ("\r\n" in a file
// written on Windows, also when only a last line cut after its CR shows
// it), else with "\n".
const std::string& Profile::NewLineEnding() const {
    static const std::string kNewLine = "\n", kWindowsNewLine = "\r\n";
    for (const Line& line : lines) {
        if (line.ending == "\r") return kWindowsNewLine;
        if (!line.ending.empty()) return line.ending;
    }
    return kNewLine;
}

void Profile::EndLastLine(size_t index) {
    std::string& ending = lines[index].ending;
    if (ending == "\r")
        ending = "\r\n";
    else if (ending.empty())
        ending = NewLineEnding();
}

DWORD CopyString(const std::string& text, LPSTR buffer, DWORD size) {
    const DWORD length = text.size() < size ? static_cast<DWORD>(text.size()) : size - 1;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return length;
}

// Each name followed by a NUL, then one more NUL. A list that does not fit
// ends with the names that do, the last one cut, and two NULs.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    DWORD used = 0;
    for (const std::string& name : names) {
        const DWORD room = size - 2 - used;
        if (name.size() + 1 > room) {
            std::memcpy(buffer + used, name.data(), room);
            buffer[size - 2] = '\0';
            buffer[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buffer + used, name.data(), name.size());
        used += static_cast<DWORD>(name.size());
        buffer[used++] = '\0';
    }
    buffer[used] = '\0';
    if (used == 0) buffer[1] = '\0';
    return used;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
    if (buffer == nullptr || size == 0) return 0;
    Profile profile;
    profile.Load(NativePath(fileName));
    if (section == nullptr) return CopyList(profile.SectionNames(), buffer, size);
    if (key == nullptr) return CopyList(profile.KeyNames(section), buffer, size);
    const std::optional<std::string> value = profile.Value(section, key);
    if (value) return CopyString(*value, buffer, size);
    std::string fallback = defaultValue == nullptr ? "" : defaultValue;
    while (!fallback.empty() && IsBlank(fallback.back())) fallback.pop_back();
    return CopyString(fallback, buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (section == nullptr || key == nullptr) return static_cast<UINT>(defaultValue);
    Profile profile;
    profile.Load(NativePath(fileName));
    const std::optional<std::string> value = profile.Value(section, key);
    if (!value || value->empty()) return static_cast<UINT>(defaultValue);

    const std::string& text = *value;
    size_t i = 0;
    const bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+') ++i;
    long long number = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        number = number * 10 + (text[i] - '0');
        if (number > static_cast<long long>(INT_MAX) + 1) number = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) number = -number;
    if (number > INT_MAX) number = INT_MAX;
    return static_cast<UINT>(static_cast<int>(number));
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (section == nullptr || fileName == nullptr) return FALSE;
    const std::string path = NativePath(fileName);
    Profile profile;
    if (!profile.Load(path)) return FALSE;
    bool changed = true;
    if (key == nullptr)
        changed = profile.RemoveSection(section);
    else if (value == nullptr)
        changed = profile.RemoveKey(section, key);
    else
        changed = profile.Set(section, key, value);
    if (!changed) return TRUE;
    return profile.Save(path) ? TRUE : FALSE;
}
