// A temporary folder a fuzz target owns for its whole run: the readers it
// drives take paths, so each input is written there as a file. The folder is
// made under $TMPDIR (else /tmp) and removed when the process ends.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& FuzzFolder()
{
    // Never destroyed: the removal at exit runs after static destructors
    // registered later, and must still find the name.
    static const std::string* folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrane-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FuzzFolder(), ignored);
        });
        return new std::string(pattern);
    }();
    return *folder;
}

// Writes size bytes as the whole file at path; aborts when it cannot, as the
// target would otherwise test nothing.
inline void WriteFuzzFile(const std::string& path, const unsigned char* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    if (std::fclose(file) != 0)
        std::abort();
}
