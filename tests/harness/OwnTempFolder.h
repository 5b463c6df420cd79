// Folders that tests write in: each one fresh, under the system's temporary
// folder ($TMPDIR, else /tmp), never under the working directory, so that a
// suite run by hand from the source tree leaves that tree as it found it, and
// cases running side by side never share a folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace owntemp {

// A new empty folder "kestrane-<name>-XXXXXX" made by mkdtemp; the caller
// removes it. Fails the running test (and returns an empty path) when no
// folder can be made.
inline std::filesystem::path MakeTempFolder(std::string name) {
    for (char& c : name)
        if (c == '/') c = '_';
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrane-" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
        return {};
    }
    return std::filesystem::path(pattern);
}

// Puts the working directory back and removes the folder when the test that
// made it ends; a failed test keeps its folder, and its path is printed, for
// a look at what it left.
class FolderCleaner : public testing::EmptyTestEventListener {
public:
    void Hold(const std::filesystem::path& folder, const std::filesystem::path& previous) {
        folder_ = folder;
        previous_ = previous;
    }
    const std::filesystem::path& Held() const { return folder_; }
    // The case's home folder (see EnterOwnHome), removed or kept with the
    // case's folder.
    void HoldHome(const std::filesystem::path& home) { home_ = home; }
    const std::filesystem::path& HeldHome() const { return home_; }

    void OnTestEnd(const testing::TestInfo& info) override {
        const bool failed = info.result() && info.result()->Failed();
        std::error_code error;
        if (!home_.empty()) {
            if (failed)
                std::fprintf(stderr, "The failed test's home folder is kept: %s\n", home_.c_str());
            else
                std::filesystem::remove_all(home_, error);
            home_.clear();
        }
        if (folder_.empty()) return;
        std::filesystem::current_path(previous_, error);
        if (failed)
            std::fprintf(stderr, "The failed test's folder is kept: %s\n", folder_.c_str());
        else
            std::filesystem::remove_all(folder_, error);
        folder_.clear();
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path previous_;
    std::filesystem::path home_;
};

inline FolderCleaner& Cleaner() {
    // Owned by GoogleTest once appended; made on the first use, during a test.
    static FolderCleaner* cleaner = [] {
        auto* made = new FolderCleaner;
        testing::UnitTest::GetInstance()->listeners().Append(made);
        return made;
    }();
    return *cleaner;
}

// The running test's own folder, named after the test: made on the first call
// in a test, the same folder on later calls. When the test ends the working
// directory returns to where it was at the first call and the folder goes.
inline std::filesystem::path TestFolder() {
    if (const std::filesystem::path held = Cleaner().Held(); !held.empty()) return held;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder = MakeTempFolder(std::string(info->test_suite_name()) + "." + info->name());
    if (!folder.empty()) Cleaner().Hold(folder, std::filesystem::current_path());
    return folder;
}

// The test's folder made the working directory, so that relative names land
// in it.
inline std::filesystem::path EnterTestFolder() {
    const std::filesystem::path folder = TestFolder();
    if (!folder.empty()) std::filesystem::current_path(folder);
    return folder;
}

// The variables that name where a program keeps a user's files: the home
// folder, the XDG Base Directory folders, and Mesa's shader cache (which
// would go to ~/.cache otherwise).
constexpr const char* kPlayerFolderVariables[][2] = {
    {"XDG_CONFIG_HOME", ".config"}, {"XDG_DATA_HOME", ".local/share"},   {"XDG_STATE_HOME", ".local/state"},
    {"XDG_CACHE_HOME", ".cache"},   {"MESA_SHADER_CACHE_DIR", ".cache"},  // Mesa's own folder goes in it
};

// Gives the running test a home folder of its own, "kestrane-<name>-home-
// XXXXXX" beside its folder (not inside, so that a case that lists its own
// folder finds only what it wrote), and points HOME and every variable above
// into it, for the test and every program it starts: whatever writes a
// user's files (the game installed, Mesa's cache, a library's settings)
// writes there, never into the home of whoever runs the suite. The folder
// goes, or is kept, with the test's folder. The same folder on later calls.
inline std::filesystem::path EnterOwnHome() {
    if (const std::filesystem::path held = Cleaner().HeldHome(); !held.empty()) return held;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path home =
        MakeTempFolder(std::string(info->test_suite_name()) + "." + info->name() + "-home");
    if (home.empty()) return home;
    Cleaner().HoldHome(home);
    setenv("HOME", home.c_str(), 1);
    for (const auto& variable : kPlayerFolderVariables) setenv(variable[0], (home / variable[1]).c_str(), 1);
    return home;
}

// Where a case keeps what it wrote for a person to look at (the frames it
// read back, say): <test folder>/<name>/, made on the call. It goes with the
// test's folder when the case passes; when it fails, the folder is kept and
// its path printed with the failure.
inline std::string KeptFolder(const std::string& name) {
    const std::filesystem::path kept = TestFolder() / name;
    std::error_code error;
    std::filesystem::create_directories(kept, error);
    if (error) ADD_FAILURE() << "cannot make " << kept << ": " << error.message();
    return kept.string() + "/";
}

}  // namespace owntemp
