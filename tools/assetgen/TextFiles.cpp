/*
 * Rewrites a UTF-8 text file line by line as UTF-16 through UnicodeFile, dropping a leading byte
 * order mark and carriage returns at line ends.
 */
#include "TextFiles.h"

#include <fstream>
#include <iterator>

#include <UnicodeFile.h>
#include <WideFormat.h>

bool ConvertTextFile(const std::string& source, const std::string& target) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

    UnicodeFile out;
    if (!out.Open(target.c_str(), UnicodeFile::kWrite)) return false;
    bool ok = true;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts; a final newline adds no empty line.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ok = out.WriteLine(Utf8ToUtf16(line).c_str()) && ok;
        start = end + 1;
    }
    // Flushing before Close lets a failed buffered write reach the result.
    ok = std::fflush(out.file) == 0 && ok;
    out.Close();
    return ok;
}
