#include "GameTexts.h"

#include <cstdio>

#include "Settings.h"
#include "UnicodeFile.h"

UnicodeText GameText[kGameTextLines];

const UnicodeText& GameTextLine(int line)
{
    static const UnicodeText kNoText;
    if (line < 1 || line > kGameTextLines)
        return kNoText;
    return GameText[line - 1];
}

int LoadTexts()
{
    char path[UnicodeFile::kPathSize];
    std::snprintf(path, sizeof path, "data/text_%s.txt", Lang);
    UnicodeFile file;
    if (!file.Open(path, UnicodeFile::kRead)) {
        std::fputs("Cannot read text file\n", stderr);
        file.Close();
        return 0;
    }
    for (UnicodeText& line : GameText) {
        if (!file.ReadLine(line)) {
            file.Close();
            return 0;
        }
    }
    file.Close();
    return 1;
}
