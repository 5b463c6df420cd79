#include "ProgressLog.h"

#include <cstdio>

namespace {

constexpr char kProgressLog[] = "game.log";

} // namespace

void LogProgress(const char* line)
{
    std::FILE* file = std::fopen(kProgressLog, "a");
    if (!file) return;
    std::fprintf(file, "%s\n", line ? line : "");
    std::fclose(file);
}

void ResetProgressLog()
{
    std::FILE* file = std::fopen(kProgressLog, "w");
    if (file) std::fclose(file);
}
