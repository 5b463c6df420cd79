// The order in which the round's frames draw the table, its reflection and
// the room, read from the recording device's calls. The room comes after the
// table and everything drawn on it or under it: the depth the table leaves
// then rejects the room's hidden pixels before they are shaded, which is
// what a large frame's time rests on. Only the order of those draws is held;
// the other calls between them are free to change.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "RecordingRoundRig.h"
#include "RoundRules.h"
#include "RoundScreens.h"

namespace {

enum class Drawn { Table, Room, Tile, Other };

const char* NameOf(Drawn d) {
    switch (d) {
    case Drawn::Table:
        return "table";
    case Drawn::Room:
        return "room";
    case Drawn::Tile:
        return "tile";
    case Drawn::Other:
        break;
    }
    return "other";
}

struct OrderCase {
    const char* name;
    void (*render)(RoundView& view);
    int reflect;
    bool drawsReflection;  // the screen draws the tiles' reflection in the table
};

std::ostream& operator<<(std::ostream& out, const OrderCase& c) { return out << c.name; }

class RoundDrawOrder : public RecordingRoundTest, public ::testing::WithParamInterface<OrderCase> {
protected:
    void SetUp() override {
        RecordingRoundTest::SetUp();
        ASSERT_TRUE(roundassets::WriteBoardFiles());
        ASSERT_TRUE(roundassets::WriteSceneFiles(3.0f, 30.0f, 4.0f));
        // A room around the table: walls and floor, lit by the lamp.
        roundassets::WritePicture("data/gfx/3d/wall.png", 8, {200, 180, 150});
        ASSERT_TRUE(roundassets::Write3ds("data/gfx/3d/background.3ds", {{"WALL", "wall.png", false}},
                                          {{"ROOM", {-60.0f, 60.0f, -30.0f, 40.0f, -60.0f, 60.0f}, "WALL"}},
                                          {{"LAMP", 3.0f, 30.0f, 4.0f, 1.0f, 1.0f, 1.0f}}));
        ASSERT_TRUE(InitBoard());
        ASSERT_TRUE(LoadScenes(engine.get()));
        ASSERT_FALSE(background.models.empty());
        ASSERT_FALSE(table.models.empty());
        ASSERT_FALSE(round.board.tileModel.models.empty());
        LayOnBoard(round, 2, 5, 15, 15, 0);
        GiveHand(round, 0, {{5, 6}});
        GiveHand(round, 1, {{1, 1}});
        round.currentPlayer = 0;
        round.roundBlocked = 0;
        BeginRoundPass(round, 1.0f);
    }

    static std::vector<std::string> BufferNames(Scene3DS& scene) {
        std::vector<std::string> names;
        for (SceneModel* model : scene.models) names.push_back(ObjectName(model->buffer.vertexBuffer));
        return names;
    }

    // What each indexed draw since the mark drew, by the vertex buffer bound
    // to stream 0 at the time.
    std::vector<Drawn> DrawsSince(size_t mark) {
        const std::vector<std::string> tableBuffers = BufferNames(table);
        const std::vector<std::string> roomBuffers = BufferNames(background);
        const std::vector<std::string> tileBuffers = BufferNames(round.board.tileModel);
        auto holds = [](const std::vector<std::string>& names, const std::string& name) {
            return std::find(names.begin(), names.end(), name) != names.end();
        };
        std::vector<Drawn> draws;
        std::string stream0;
        for (size_t i = mark; i < rec.log.calls.size(); ++i) {
            const RecordedCall& call = rec.log.calls[i];
            if (call.method == "SetStreamSource" && call.args.size() >= 2 && call.args[0] == "0") {
                stream0 = call.args[1];
            } else if (call.method == "DrawIndexedPrimitive") {
                Drawn d = Drawn::Other;
                if (holds(tableBuffers, stream0))
                    d = Drawn::Table;
                else if (holds(roomBuffers, stream0))
                    d = Drawn::Room;
                else if (holds(tileBuffers, stream0))
                    d = Drawn::Tile;
                draws.push_back(d);
            }
        }
        return draws;
    }

    static std::string Sequence(const std::vector<Drawn>& draws) {
        std::string text;
        for (Drawn d : draws) {
            if (d == Drawn::Other) continue;
            if (!text.empty()) text += ", ";
            text += NameOf(d);
        }
        return text;
    }
};

TEST_P(RoundDrawOrder, TheTableAndItsReflectionAreDrawnBeforeTheRoom) {
    const OrderCase& c = GetParam();
    shown.reflect = c.reflect;
    shown.shadow = 1;
    const size_t mark = rec.log.Mark();
    c.render(view);
    const std::vector<Drawn> draws = DrawsSince(mark);
    SCOPED_TRACE("draws: " + Sequence(draws));

    long firstTable = -1, lastTable = -1, firstRoom = -1, reflections = 0;
    for (size_t i = 0; i < draws.size(); ++i) {
        const long at = static_cast<long>(i);
        if (draws[i] == Drawn::Table) {
            if (firstTable < 0) firstTable = at;
            lastTable = at;
        } else if (draws[i] == Drawn::Room) {
            if (firstRoom < 0) firstRoom = at;
        }
    }
    ASSERT_GE(firstTable, 0) << "the table is drawn";
    ASSERT_GE(firstRoom, 0) << "the room is drawn";
    EXPECT_LT(lastTable, firstRoom) << "every table draw comes before the room";

    // The reflected tiles lie between the table and the translucent table
    // drawn over them, all before the room.
    for (long i = firstTable; i < lastTable; ++i)
        if (draws[static_cast<size_t>(i)] == Drawn::Tile) ++reflections;
    if (c.reflect && c.drawsReflection) {
        EXPECT_GE(lastTable - firstTable, 2) << "the table is drawn again over its reflection";
        EXPECT_GE(reflections, 1) << "the laid tile's reflection is drawn between the two tables";
    } else {
        EXPECT_EQ(reflections, 0) << "no reflection without the reflection pass";
    }
}

void RenderPlay(RoundView& view) { RenderGame(view); }

INSTANTIATE_TEST_SUITE_P(RoundFrames, RoundDrawOrder,
                         ::testing::Values(OrderCase{"PlayWithReflection", RenderPlay, 1, true},
                                           OrderCase{"PlayWithoutReflection", RenderPlay, 0, true},
                                           OrderCase{"StartScreen", RenderStartRound, 1, false},
                                           OrderCase{"EndWithReflection", RenderEndRound, 1, true},
                                           OrderCase{"EndWithoutReflection", RenderEndRound, 0, true}),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

}  // namespace
