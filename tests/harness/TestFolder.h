// A fresh folder for each test, relative to the working directory, which is
// the test's own temporary folder until the test ends (the test cases run as
// separate processes side by side, or one after another in one process).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "OwnTempFolder.h"

// The folder's relative name, spelt with forward slashes; Windows spellings
// are made from it where a test wants them.
inline std::string FreshTestFolder() {
    owntemp::EnterTestFolder();
    const std::string folder = "files";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline std::string WindowsSpelling(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return ".\\" + path;
}

inline void WriteTextFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadTextFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
