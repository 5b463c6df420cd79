#include "GameTexts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <FileReport.h>

#include "Settings.h"
#include "UnicodeFile.h"

UnicodeText GameText[kGameTextLines];

const UnicodeText& GameTextLine(int line) {
    static const UnicodeText kNoText;
    if (line < 1 || line > kGameTextLines) return kNoText;
    return GameText[line - 1];
}

int LoadTexts() {
    char path[UnicodeFile::kPathSize];
    std::snprintf(path, sizeof path, "data/text_%s.txt", Lang);
    UnicodeFile file;
    if (!file.Open(path, UnicodeFile::kRead)) {
        // A file that is there but not UTF-16 is already named by the reader,
        // a FIFO, device or link loop by the regular-file check; a missing or
        // unreadable one is named here.
        const bool named = file.file || file.openError == EINVAL || file.openError == ELOOP;
        if (!named) ReportFileLinef("%s : %s", path, std::strerror(file.openError));
        std::fputs("Cannot read text file\n", stderr);
        file.Close();
        return 0;
    }
    for (int read = 0; read < kGameTextLines; ++read) {
        if (!file.ReadLine(GameText[read])) {
            ReportFileLinef("%s : %d of its %d lines are missing", path, kGameTextLines - read, kGameTextLines);
            file.Close();
            return 0;
        }
    }
    file.Close();
    return 1;
}
