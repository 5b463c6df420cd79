// Each test case runs as its own process beside the others, and the game
// reads and writes relative paths (config.ini, data/text_en.txt): every case
// works in a fresh temporary folder of its own, made its working directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "OwnTempFolder.h"
#include "Utf16Files.h"

class AppTestFolder : public testing::Test {
protected:
    // The working directory returns and the folder goes when the test ends.
    void SetUp() override { folder = owntemp::EnterTestFolder(); }

    std::filesystem::path folder;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
