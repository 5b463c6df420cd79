// Leaving the players' page again and again, as a player going Play ->
// Players -> Back would: the names are rendered into the small font each
// time, and the font must not grow with the visits.
#include <malloc.h>

#include <cstdio>

#include "GameTestSupport.h"
#include "MenuState.h"
#include "Widgets.h"

namespace {

// The bytes this process holds from malloc, in every arena and in blocks
// mapped of their own: steadier than the resident size, which follows the
// renderer's threads and the allocator's caches.
size_t HeapBytes() {
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

class PlayersPage : public StartedGame {
protected:
    void LeaveThePage() {
        game.menu->storedEvents.emplace_back("BUTTONCONFIG_BACK", EVENT_STATE_PRESSED, 0);
        UpdateMenu();
    }
};

// Each visit used to render the two names as new strings into the small
// font, filling a new 256 x 256 atlas page every few visits (33 MB over 300).
TEST_F(PlayersPage, ThreeHundredVisitsLeaveTheSmallFontAsItWas) {
    Text* field = dynamic_cast<Text*>(game.menu->FindObjectByName("TEXTEPLAYER1NAME"));
    ASSERT_NE(field, nullptr);
    field->SetText(u"Bernadette", field->textId);
    LeaveThePage();
    const size_t pages = game.smallFont.pages.size();
    const size_t before = HeapBytes();
    for (int visit = 0; visit < 300; ++visit) LeaveThePage();
    const double grown = static_cast<double>(HeapBytes()) - static_cast<double>(before);
    std::printf("300 visits of the players' page: heap in use %+.3f MB\n", grown / 1048576.0);

    EXPECT_EQ(game.smallFont.pages.size(), pages);
    EXPECT_EQ(std::u16string(game.round.players[0].name), u"Bernadette");
    // The names, digits and colon are there to be drawn.
    EXPECT_GT(game.smallFont.GetStringWidth(game.nameIds[0]), game.smallFont.GetStringWidth(game.nameIds[1]) / 2);
    for (int d = 0; d < 10; ++d) EXPECT_GT(game.smallFont.GetStringWidth(game.digitIds[d]), 0) << d;
    EXPECT_GT(game.smallFont.GetStringWidth(game.colonId), 0);
}

}  // namespace
