// A click on the hand picks the tile drawn under it, with the X server's own
// pointer and buttons: at every screen size the options offer and every hand
// size a round reaches (1 to 10 tiles), each tile's drawn face is found in
// the frame read back (against the same frame without the hand), clicked at
// its middle, its edges and its corners and must be picked; a click on the
// felt between two tiles picks none, and right of the last tile the board
// takes the pointer. The frames are kept in the case's
// folder (hand_pick) when it fails, for a person to look at.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "RoundInput.h"
#include "RoundRules.h"
#include "SizedPointerRig.h"

namespace {

// The columns one tile's face takes in the frame, and its pixels.
struct DrawnTile {
    int left = 0, right = 0;  // first and last column
    std::vector<std::pair<int, int>> pixels;
};

class HandPick : public SizedPointerRig {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenSized("HandPick", "hand_pick"));
        shown.shadow = 0;
        round.camera.cameraPreset = 1;
        ApplyCameraPreset(round.camera);
    }

    // The hand's tiles found in a frame against the frame without the hand:
    // the changed pixels of the bottom strip, split into runs of columns.
    std::vector<DrawnTile> FindTiles(const std::vector<Rgb>& withHand, const std::vector<Rgb>& without) {
        // Left of the right column, where the pass and draw buttons of the
        // frame without a hand lie.
        const int top = static_cast<int>(0.8 * height), right = PlayLayout(width, height).rightColumn;
        std::vector<std::vector<std::pair<int, int>>> columns(width);
        for (int y = top; y < height; ++y) {
            for (int x = 0; x < right; ++x) {
                const Rgb& p = withHand[y * width + x];
                const Rgb& q = without[y * width + x];
                if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 30) columns[x].push_back({x, y});
            }
        }
        std::vector<DrawnTile> tiles;
        for (int x = 0; x < width; ++x) {
            if (columns[x].empty()) continue;
            if (tiles.empty() || tiles.back().right != x - 1) {
                tiles.emplace_back();
                tiles.back().left = x;
            }
            tiles.back().right = x;
            tiles.back().pixels.insert(tiles.back().pixels.end(), columns[x].begin(), columns[x].end());
        }
        return tiles;
    }

    // Points of a drawn face to click: its middle, the ends of its middle
    // row and column, and the pixels nearest its bounding box's corners,
    // each moved a pixel inwards so that the click lies on the face.
    static std::vector<std::pair<int, int>> ClickPoints(const DrawnTile& tile) {
        int top = 1 << 30, bottom = -1;
        for (const auto& p : tile.pixels) {
            top = std::min(top, p.second);
            bottom = std::max(bottom, p.second);
        }
        const int midX = (tile.left + tile.right) / 2, midY = (top + bottom) / 2;
        int rowLeft = 1 << 30, rowRight = -1, columnTop = 1 << 30, columnBottom = -1;
        for (const auto& p : tile.pixels) {
            if (p.second == midY) {
                rowLeft = std::min(rowLeft, p.first);
                rowRight = std::max(rowRight, p.first);
            }
            if (p.first == midX) {
                columnTop = std::min(columnTop, p.second);
                columnBottom = std::max(columnBottom, p.second);
            }
        }
        std::vector<std::pair<int, int>> points = {
            {midX, midY}, {rowLeft + 1, midY}, {rowRight - 1, midY}, {midX, columnTop + 1}, {midX, columnBottom - 1}};
        const std::pair<int, int> corners[4] = {
            {tile.left, top}, {tile.right, top}, {tile.left, bottom}, {tile.right, bottom}};
        for (const auto& corner : corners) {
            std::pair<int, int> nearest = tile.pixels.front();
            long best = 1L << 60;
            for (const auto& p : tile.pixels) {
                const long dx = p.first - corner.first, dy = p.second - corner.second;
                if (dx * dx + dy * dy < best) {
                    best = dx * dx + dy * dy;
                    nearest = p;
                }
            }
            points.push_back(
                {nearest.first + (nearest.first < midX ? 1 : -1), nearest.second + (nearest.second < midY ? 1 : -1)});
        }
        return points;
    }
};

// Every tile of the hands shows a 5 or a 6, which the 5-6 on the board
// offers, so that a click on any of them picks it.
const std::pair<int, int> kHandTiles[] = {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5},
                                          {5, 5}, {0, 6}, {1, 6}, {2, 6}, {3, 6}};

TEST_P(HandPick, EveryTileIsPickedByAClickOnItsDrawnFaceAndTheFeltPicksNone) {
    // The 5-6 lies far up the screen, clear of the hand and its strip.
    LayOnBoard(round, 5, 6, 15, 6, 0);
    GiveHand(round, 1, {{0, 0}});
    round.firstMove = 0;
    round.currentPlayer = 0;
    round.selected = nullptr;
    // The pointer's picture waits at the top while the frames are drawn.
    ASSERT_TRUE(RealMoveTo(width / 2, 2));
    const std::vector<Rgb> without = DrawAndRead("no_hand_" + Tag());
    int clicks = 0;
    for (int n = 1; n <= RoundState::kFullHand; ++n) {
        SCOPED_TRACE(testing::Message() << Tag() << ", " << n << " tiles");
        for (int i = 0; i < n; ++i) GiveHand(round, 0, {kHandTiles[i]});
        round.selected = nullptr;
        BeginRoundPass(round, 1.0f);
        ASSERT_TRUE(RealMoveTo(width / 2, 2));
        const std::vector<Rgb> withHand = DrawAndRead("hand_" + Tag() + "_" + std::to_string(n));
        ASSERT_FALSE(withHand.empty());
        const std::vector<DrawnTile> tiles = FindTiles(withHand, without);
        ASSERT_EQ(tiles.size(), static_cast<size_t>(n)) << "tiles told apart in the frame";
        std::vector<Domino*> hand(round.players[0].hand.begin(), round.players[0].hand.end());
        for (int i = 0; i < n; ++i) {
            for (const auto& at : ClickPoints(tiles[i])) {
                round.selected = nullptr;
                ASSERT_TRUE(RealClick(at.first, at.second)) << "the click did not reach the window";
                ++clicks;
                EXPECT_EQ(round.selected, hand[i])
                    << "a click at " << at.first << ", " << at.second << " on tile " << i + 1 << " (columns "
                    << tiles[i].left << " to " << tiles[i].right << ") picked "
                    << (round.selected ? std::to_string(round.selected->a) + "-" + std::to_string(round.selected->b)
                                       : std::string("nothing"));
            }
        }
        // The felt between two tiles, at the height of their middles.
        for (int i = 0; i + 1 < n; ++i) {
            const int x = (tiles[i].right + tiles[i + 1].left) / 2;
            const int y = ClickPoints(tiles[i]).front().second;
            round.selected = hand[0];
            ASSERT_TRUE(RealClick(x, y));
            ++clicks;
            EXPECT_EQ(round.selected, nullptr) << "a click on the felt at " << x << ", " << y << " picked a tile";
            EXPECT_EQ(round.board.placed.size(), 1u) << "nor may it lay the held tile";
        }
        // Right of the last tile the board takes the pointer: nothing is
        // picked, and the pick made stays.
        const int x = tiles.back().right + 3, y = ClickPoints(tiles.back()).front().second;
        if (x < PlayLayout(width, height).rightColumn) {
            round.selected = nullptr;
            ASSERT_TRUE(RealClick(x, y));
            ++clicks;
            EXPECT_EQ(round.pointerOverBoard, 1) << "at " << x << ", " << y;
            EXPECT_EQ(round.selected, nullptr);
        }
    }
    std::printf("%s: %d real clicks\n", Tag().c_str(), clicks);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HandPick, testing::ValuesIn(kOptionSizes), SizeName);

}  // namespace
