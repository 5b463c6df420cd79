// Presents paced as the device was asked: presentation interval one (or
// two) presents at most once per display refresh (every second one), by the
// driver's swaps where they wait for the display and by the layer's own
// clock where they do not; IMMEDIATE is not paced by the layer.
#include "GlDeviceFixture.h"

#include <chrono>
#include <string>

namespace {

class PresentPacingTest : public GlDeviceFixture {
protected:
    // The other window tests present unpaced; this one paces as the game does.
    void SetUp() override {
        D3D9PacePresentsForTesting(1);
        GlDeviceFixture::SetUp();
    }
    void TearDown() override {
        GlDeviceFixture::TearDown();
        D3D9PacePresentsForTesting(0);
    }
};

struct PacingCase {
    DWORD interval;
    int refreshesApart;  // the least a present may follow another by; 0: not paced by the layer
};

TEST_F(PresentPacingTest, PresentsComeNoCloserThanTheIntervalAskedFor) {
    const PacingCase cases[] = {
        {D3DPRESENT_INTERVAL_IMMEDIATE, 0},
        {D3DPRESENT_INTERVAL_ONE, 1},
        {D3DPRESENT_INTERVAL_DEFAULT, 1},
        {D3DPRESENT_INTERVAL_TWO, 2},
    };
    for (const PacingCase& c : cases) {
        const std::string name = "interval " + std::to_string(c.interval);
        D3DPRESENT_PARAMETERS params = WindowedParameters(kWidth, kHeight);
        params.PresentationInterval = c.interval;
        ASSERT_EQ(device->Reset(&params), D3D_OK) << name;
        const double rate = D3D9DisplayRefreshRate();
        EXPECT_GE(rate, 20.0) << name;
        RecordProperty("refresh rate", std::to_string(rate));
        const double spacing = D3D9PresentSpacing(device);
        if (c.refreshesApart == 0) {
            EXPECT_EQ(spacing, 0.0) << name;
        } else {
            // Paced by the layer, or left to swaps that wait by themselves.
            if (spacing != 0.0) {
                EXPECT_NEAR(spacing, c.refreshesApart / rate, 1e-6) << name;
            }
            constexpr int kPresents = 8;
            ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kPresents; ++i) {
                device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
                ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            }
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            // A little slack for a clock that sleeps a hair short.
            EXPECT_GE(elapsed.count(), 0.95 * kPresents * c.refreshesApart / rate) << name;
        }
    }
}

}  // namespace
