// A temporary folder a fuzz target owns for its whole run: the readers it
// drives take paths, so each input is written there as a file. The folder is
// made under $TMPDIR (else /tmp) and removed when the process ends.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

inline const std::string& FuzzFolder() {
    // Never destroyed: the removal at exit runs after static destructors
    // registered later, and must still find the name.
    static const std::string* folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrane-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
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
inline void WriteFuzzFile(const std::string& path, const unsigned char* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
}

// For the rest of a scope the working directory is the target's folder, for
// readers that name their files from it ("data/..."); when the scope ends it
// is the folder the target was started in again. libFuzzer names the corpus
// folders, the new inputs it saves and its artifacts from that folder
// between inputs: a target that stayed in its own folder lost the corpus of
// `fuzz_<name> fuzz/corpus/<name>/` after its first input.
class InsideFuzzFolder {
public:
    InsideFuzzFolder() : back(open(".", O_RDONLY | O_DIRECTORY)) {
        if (back < 0 || chdir(FuzzFolder().c_str()) != 0) std::abort();
    }
    ~InsideFuzzFolder() {
        if (fchdir(back) != 0) std::abort();
        close(back);
    }
    InsideFuzzFolder(const InsideFuzzFolder&) = delete;
    InsideFuzzFolder& operator=(const InsideFuzzFolder&) = delete;

private:
    int back;
};

// For LLVMFuzzerInitialize: an input that crashes inside InsideFuzzFolder
// would have its artifact written into the target's folder, so unless the
// command line names a prefix, artifacts go to the folder the target was
// started in, by its absolute path.
inline void KeepArtifactsInTheStartingFolder(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-artifact_prefix=", 17) == 0) return;
    static std::string prefix = "-artifact_prefix=" + std::filesystem::current_path().string() + "/";
    static std::vector<char*> arguments;
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, prefix.data());
    arguments.push_back(nullptr);
    *argc += 1;
    *argv = arguments.data();
}
