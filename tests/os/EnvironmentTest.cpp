/*
 * Checks _putenv by writing variables through it and reading them back with std::getenv from the
 * one process environment, which nothing here resets between cases.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "(unset)" : value;
}

TEST(EnvironmentTest, PutenvSetsAndRemovesVariables) {
    struct Case {
        const char* assignment;
        int result;
        const char* name;
        const char* valueAfter;
    };
    // Order matters: the second row removes what the first set, and the windib and DirectX rows
    // expect the dummy left by the row before them.
    const Case cases[] = {
        {"KESTRANE_TEST_VARIABLE=a b=c", 0, "KESTRANE_TEST_VARIABLE", "a b=c"},
        {"KESTRANE_TEST_VARIABLE=", 0, "KESTRANE_TEST_VARIABLE", "(unset)"},
        {"KESTRANE_TEST_VARIABLE", -1, "KESTRANE_TEST_VARIABLE", "(unset)"},
        {"=value", -1, "KESTRANE_TEST_VARIABLE", "(unset)"},
        {nullptr, -1, "KESTRANE_TEST_VARIABLE", "(unset)"},
        {"SDL_VIDEODRIVER=dummy", 0, "SDL_VIDEODRIVER", "dummy"},
        // Windows-only drivers are not passed on: SDL keeps choosing here.
        {"SDL_VIDEODRIVER=windib", 0, "SDL_VIDEODRIVER", "dummy"},
        {"SDL_VIDEODRIVER=DirectX", 0, "SDL_VIDEODRIVER", "dummy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignment ? c.assignment : "(null)");
        EXPECT_EQ(c.result, _putenv(c.assignment));
        EXPECT_STREQ(c.valueAfter, Variable(c.name));
    }
}

TEST(EnvironmentTest, PutenvCopiesTheCallersText) {
    char assignment[] = "KESTRANE_TEST_COPY=one";
    ASSERT_EQ(0, _putenv(assignment));
    // The name takes 18 characters and '=' index 18, so index 19 is the 'o' of "one"; an
    // environment that kept the caller's pointer would now read "Xne".
    assignment[19] = 'X';
    EXPECT_STREQ("one", Variable("KESTRANE_TEST_COPY"));
}

}  // namespace
