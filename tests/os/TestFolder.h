// A fresh folder for each test under the tests' output folder, since the
// test cases run as separate processes side by side.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// The folder relative to the working directory (the output folder), spelt
// with forward slashes; Windows spellings are made from it where a test
// wants them.
inline std::string FreshTestFolder() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    const std::string folder = "os/" + name;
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
