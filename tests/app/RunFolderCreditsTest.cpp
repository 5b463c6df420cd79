// The shipped credits files lie far below the credits reader's bounds: each
// is read whole, line for line as the UTF-16 reader gives them, without a
// word on the error stream.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RunFolderCopy.h"
#include "Pages.h"
#include "Settings.h"
#include "UnicodeFile.h"

TEST(RunFolderCredits, ShippedFilesAreReadWhole) {
    owntemp::EnterRunFolderCopy();
    for (const char* language : {"en", "fr"}) {
        std::strcpy(Lang, language);
        const std::string path = std::string("data/credit_") + language + ".txt";
        UnicodeFile file;
        ASSERT_EQ(file.Open(path.c_str(), UnicodeFile::kRead), 1) << path;
        std::size_t expected = 0;
        for (UnicodeText line; file.ReadLine(line);) ++expected;
        std::vector<UnicodeText> lines;
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadCreditsFile(lines), 1) << path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << path;
        EXPECT_EQ(lines.size(), expected) << path;
    }
    std::strcpy(Lang, "en");
}
