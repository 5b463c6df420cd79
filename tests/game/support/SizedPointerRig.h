// What the round suites share that drive the X server's own pointer over a
// window at each size the options offer: the window at the screen's origin,
// where the X server's pointer coordinates are the window's, and the round
// opened at the case's size.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "RoundGlRig.h"

struct ScreenSize {
    int width, height;
};

inline void PrintTo(const ScreenSize& c, std::ostream* out) { *out << c.width << "x" << c.height; }

// The sizes the options page offers.
inline const ScreenSize kOptionSizes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};

// The name a case gets in the suite's test names.
inline std::string SizeName(const testing::TestParamInfo<ScreenSize>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

class SizedPointerRig : public RoundGlRig, public testing::WithParamInterface<ScreenSize> {
protected:
    static void SetUpTestSuite() { StartVideoAt("0,0"); }

    // The X server's pointer ready, and the round opened at the case's size
    // in the private folder `name`, its frames kept in <shotsFolder> of the
    // case's own folder.
    void OpenSized(const char* name, const char* shotsFolder) {
        ASSERT_TRUE(pointer.Ready());
        ASSERT_NO_FATAL_FAILURE(OpenRound(name, shotsFolder, GetParam().width, GetParam().height));
    }

    // The case's size, for the frames' names and the messages.
    std::string Tag() const { return std::to_string(width) + "x" + std::to_string(height); }
};
