// A colour read back from a frame, and its comparison with a tolerance: the
// software renderer's rounding moves a channel by a step or two, so pixel
// checks allow a few steps per channel. Each suite says how many.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

struct Rgba {
    int r, g, b, a;
};

inline std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Every channel within tolerance of the expected one.
inline ::testing::AssertionResult Near(const Rgba& actual, const Rgba& expected, int tolerance) {
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " instead of " << expected;
}
