// The play state's frame held on screen while nothing in the round changes,
// read back from the X server as the player sees it: where only the open
// ends' markers pulse, the box they cover is drawn and shown alone, and the
// screen then equals, pixel for pixel, the frame drawn whole at the same
// pulse; where nothing moves nothing is drawn; and a hover, a camera key or
// the computer's move shows in the very next frame, as a whole redraw
// shows it. The frames are kept in the case's folder (held_frame) when it
// fails.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PngImage.h"
#include "RoundGlRig.h"
#include "RoundRules.h"
#include "ShownFrames.h"

namespace {

int Different(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return static_cast<int>(a.size() + b.size());
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i] ? 1 : 0;
    return count;
}

// The mark ShownFrames paints covers the screen's top-left corner: the
// frames compared leave it out.
constexpr int kMarkCorner = 4;

class HeldFrame : public RoundGlRig {
protected:
    static void SetUpTestSuite() { StartVideoAt("0,0"); }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenRound("HeldFrame", "held_frame"));
        ASSERT_TRUE(screen.Ready());
        // Every pass of the frame: the reflection and the shadows too.
        shown.reflect = 1;
        shown.shadow = 1;
        // A line of four tiles from the board's middle: open ends on both
        // sides, the human to play, holding three tiles.
        ResetToBoneyard(round);
        const int line[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}};
        for (int i = 0; i < 4; ++i) LayOnBoard(round, line[i][0], line[i][1], 16, 17.0f - 2 * i, 270);
        GiveHand(round, 0, {{0, 6}, {4, 6}, {1, 1}});
        GiveHand(round, 1, {{0, 0}, {1, 3}});
        round.firstMove = 0;
        round.currentPlayer = 0;
        BeginRoundPass(round, 1.0f);
        ASSERT_FALSE(round.board.openEnds.empty());
        ASSERT_TRUE(MovePointer(width - 20, 20));
        DrainEvents();
    }

    // The window as the X server shows it, the mark's corner left out.
    std::vector<std::uint32_t> Shown(const std::string& shot) {
        std::vector<std::uint32_t> all;
        EXPECT_TRUE(screen.ReadScreen(&all));
        std::vector<std::uint32_t> window(static_cast<size_t>(width) * height, 0);
        if (all.size() < static_cast<size_t>(screen.Width()) * screen.Height()) return window;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (x >= kMarkCorner || y >= kMarkCorner) window[y * width + x] = all[y * screen.Width() + x];
        std::vector<unsigned char> rgba(window.size() * 4);
        for (size_t i = 0; i < window.size(); ++i) {
            rgba[4 * i] = static_cast<unsigned char>(window[i] >> 16);
            rgba[4 * i + 1] = static_cast<unsigned char>(window[i] >> 8);
            rgba[4 * i + 2] = static_cast<unsigned char>(window[i]);
            rgba[4 * i + 3] = 255;
        }
        const PngImage image{rgba.data(), width, height, 0, 0, 0};
        SavePng((shots + shot + ".png").c_str(), &image);
        return window;
    }

    // The frame drawn and presented whole at the round as it stands.
    std::vector<std::uint32_t> WholeFrame(const std::string& shot) {
        view.shownFrame.valid = false;
        RenderGameChanges(view);
        return Shown(shot);
    }

    // One pass of the play state without input: the pulse runs on by the
    // frame step, and what changed is drawn.
    void Pass() {
        // The markers are drawn again at most every 32 ms; the case does not
        // wait for the clock.
        view.shownFrame.drawnAt -= 1000;
        if (AdvanceGameFrame(view) != 0) RenderGameChanges(view);
    }

    ShownFrames screen;
};

struct PulseCase {
    const char* name;
    bool tileHeld;  // the picked tile held over the board, near an open end
};

class HeldFramePulse : public HeldFrame, public ::testing::WithParamInterface<PulseCase> {};

TEST_P(HeldFramePulse, ThePulseRedrawnInItsBoxAloneIsTheWholeFrame) {
    const PulseCase& c = GetParam();
    if (c.tileHeld) {
        round.selected = round.players[0].hand.front();
        round.pointerOverBoard = 1;
        round.dragX = round.board.openEnds.front().x;
        round.dragZ = round.board.openEnds.front().z;
        round.dragAngle = 90.0f;
        round.dragValid = 0;
    }
    WholeFrame(std::string(c.name) + "_first");
    // The first pulse of the scene at rest is drawn whole, keeping the box
    // under the markers.
    round.frameStep = 12.0f;
    Pass();
    const std::vector<std::uint32_t> before = Shown(std::string(c.name) + "_before");
    const unsigned long frames = engine.framesBegun;

    // Nothing moves: nothing is drawn.
    round.frameStep = 0.0f;
    Pass();
    EXPECT_EQ(engine.framesBegun, frames) << "a still frame was drawn again";

    // Only the pulse moves: the markers' box alone is drawn and shown, the
    // mark outside it stays.
    round.frameStep = 12.0f;
    screen.PaintMark();
    Pass();
    EXPECT_EQ(engine.framesBegun, frames + 1) << "the pulse was not drawn";
    EXPECT_EQ(screen.MarkShown(), ShownFrames::kShown) << "more than the markers' box was shown";
    const std::vector<std::uint32_t> parted = Shown(std::string(c.name) + "_in_part");
    EXPECT_GT(Different(parted, before), 0) << "the pulse's step does not show";
    EXPECT_EQ(Different(parted, WholeFrame(std::string(c.name) + "_whole")), 0)
        << "pixels of the frame drawn in part that a whole redraw draws otherwise";
}

INSTANTIATE_TEST_SUITE_P(Held, HeldFramePulse,
                         ::testing::Values(PulseCase{"no_tile_held", false}, PulseCase{"tile_held", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ChangeCase {
    const char* name;
    std::function<void(HeldFrame&)> change;
};

class HeldFrameChange : public HeldFrame, public ::testing::WithParamInterface<ChangeCase> {
public:
    void MoveTo(int x, int y) { ASSERT_TRUE(MovePointer(x, y)); }
    RoundState& Round() { return round; }
    RoundView& View() { return view; }
};

TEST_P(HeldFrameChange, ShowsInTheNextFrameAsAWholeRedrawShowsIt) {
    const ChangeCase& c = GetParam();
    WholeFrame(std::string(c.name) + "_first");
    round.frameStep = 0.0f;
    Pass();
    const std::vector<std::uint32_t> held = Shown(std::string(c.name) + "_held");
    const unsigned long frames = engine.framesBegun;

    c.change(*this);
    round.frameStep = 0.0f;
    Pass();
    EXPECT_EQ(engine.framesBegun, frames + 1) << "no frame came after the change";
    const std::vector<std::uint32_t> next = Shown(std::string(c.name) + "_next");
    EXPECT_GT(Different(next, held), 0) << "the change does not show in the next frame";
    EXPECT_EQ(Different(next, WholeFrame(std::string(c.name) + "_whole")), 0)
        << "pixels of the next frame that a whole redraw draws otherwise";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, HeldFrameChange,
    ::testing::Values(ChangeCase{"a_hover",
                                 [](HeldFrame& rig) {
                                     auto& self = static_cast<HeldFrameChange&>(rig);
                                     self.MoveTo(60, 60);
                                     UpdateGame(self.View());
                                 }},
                      ChangeCase{"a_camera_key",
                                 [](HeldFrame& rig) {
                                     auto& self = static_cast<HeldFrameChange&>(rig);
                                     PushKeyUp(SDLK_F8);
                                     UpdateGame(self.View());
                                 }},
                      ChangeCase{"the_computers_move",
                                 [](HeldFrame& rig) {
                                     RoundState& round = static_cast<HeldFrameChange&>(rig).Round();
                                     round.currentPlayer = 1;
                                     round.cpuDecided = 1;
                                     round.cpuresult = CpuResult::Place;
                                     const OpenEnd& end = round.board.openEnds.front();
                                     round.cpuMove = {end.x, end.z, 90.0f, end.value, round.players[1].hand.front(), 0};
                                     round.cpuDelay = 6.0f;
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
