// The texts of the pages drawn over the menus, at every size the options
// offer and in both languages: the help page's lines and the slot pages'
// rows, measured as their fonts draw them (each string's box in its atlas,
// placed as the page places it, with its shadow), and the slot pages' title
// and note, measured in the menus' units through the menus' camera. No two
// share a pixel and none leaves the screen.
#include <cmath>
#include <string>
#include <vector>

#include "Font.h"
#include "FontAtlas.h"
#include "GamePages.h"
#include "Pages.h"
#include "SaveSlots.h"
#include "SizedGame.h"
#include "StateLoop.h"

namespace {

struct Box {
    std::string what;
    int x0, y0, x1, y1;  // x1 and y1 one past the last pixel
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << b.what << " [" << b.x0 << ", " << b.x1 << ") x [" << b.y0 << ", " << b.y1 << ")";
}

class PageTexts : public SizedGameWithPages {
protected:
    // A string of a font drawn with its top left at (x, y), or centred
    // across the screen.
    static Box Drawn(const std::string& what, const Font& font, TextId id, int x, int y, bool centred) {
        const AtlasEntry* entry = nullptr;
        for (const auto& page : font.pages)
            if ((entry = page->FindEntry(id)) != nullptr) break;
        EXPECT_NE(entry, nullptr) << what;
        if (entry == nullptr) return Box{what, 0, 0, 0, 0};
        const int x0 = centred ? (game.settings.width - entry->w) / 2 : x;
        return Box{what, x0, y, x0 + entry->w + std::max(font.shadowDx, 0), y + entry->h + std::max(font.shadowDy, 0)};
    }
    // A label of the menus: its text centred on the object's origin, one
    // unit per pixel of its font, seen through the script's camera (z 520,
    // a 60-degree field, as many units across as up and down).
    static Box Label(const char* name) {
        Object* label = game.menu->FindObjectByName(name);
        EXPECT_NE(label, nullptr) << name;
        if (label == nullptr) return Box{name, 0, 0, 0, 0};
        const Font* font = game.menu->GetFont(label->fontIndex);
        const float* m = label->GetWorldMatrix()->m;
        const float focal = 1.0f / std::tan(30.0f * 3.1415927f / 180.0f);
        const float depth = 520.0f - m[14];
        const float perUnitX = game.settings.width / 2.0f * focal / depth;
        const float perUnitY = game.settings.height / 2.0f * focal / depth;
        const float halfW = font->GetStringWidth(label->textId) / 2.0f + std::max(font->shadowDx, 0);
        const float halfH = TTF_FontHeight(font->ttfFont) / 2.0f + 2.0f;
        const float cx = game.settings.width / 2.0f + m[12] * perUnitX;
        const float cy = game.settings.height / 2.0f - m[13] * perUnitY;
        return Box{name, static_cast<int>(std::floor(cx - halfW * perUnitX)),
                   static_cast<int>(std::floor(cy - halfH * perUnitY)),
                   static_cast<int>(std::ceil(cx + halfW * perUnitX)),
                   static_cast<int>(std::ceil(cy + halfH * perUnitY))};
    }
    // A button of the menus at its largest, grown under the pointer: its
    // plate (224 x 48 units) seen through the script's camera.
    static Box Button(const char* name) {
        Object* button = game.menu->FindObjectByName(name);
        EXPECT_NE(button, nullptr) << name;
        if (button == nullptr) return Box{name, 0, 0, 0, 0};
        const float* m = button->GetWorldMatrix()->m;
        const float focal = 1.0f / std::tan(30.0f * 3.1415927f / 180.0f);
        const float depth = 520.0f - m[14];
        const float perUnitX = game.settings.width / 2.0f * focal / depth;
        const float perUnitY = game.settings.height / 2.0f * focal / depth;
        const float grown = 1.08f;
        const float halfW = 112.0f * grown, halfH = 24.0f * grown;
        const float cx = game.settings.width / 2.0f + m[12] * perUnitX;
        const float cy = game.settings.height / 2.0f - m[13] * perUnitY;
        return Box{name, static_cast<int>(std::floor(cx - halfW * perUnitX)),
                   static_cast<int>(std::floor(cy - halfH * perUnitY)),
                   static_cast<int>(std::ceil(cx + halfW * perUnitX)),
                   static_cast<int>(std::ceil(cy + halfH * perUnitY))};
    }
    static void ExpectApart(const std::vector<Box>& boxes) {
        const int w = game.settings.width, h = game.settings.height;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& a = boxes[i];
            EXPECT_TRUE(a.x0 >= 0 && a.y0 >= 0 && a.x1 <= w && a.y1 <= h) << a << " leaves the screen";
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const Box& b = boxes[j];
                EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) << a << " over " << b;
            }
        }
    }
};

TEST_P(PageTexts, TheHelpLinesStayApartOnTheScreen) {
    ASSERT_EQ(LoadHelp(), 1);
    std::vector<Box> boxes;
    for (int k = 0; k < Game::kHelpLines; ++k)
        boxes.push_back(Drawn("help line " + std::to_string(k), game.helpFont, game.helpIds[k], kHelpLineX,
                              HelpLineY(k, game.helpFont.pointSize, game.settings.height), false));
    ExpectApart(boxes);
}

TEST_P(PageTexts, TheSlotRowsStayBetweenTheTitleAndTheNote) {
    ReadGameSaveSlots();
    ASSERT_EQ(BuildSaveSlotLabels(), 1);
    game.menu->Update(0.0f);
    for (const char* page : {"LOAD", "SAVE"}) {
        std::vector<Box> boxes;
        for (int i = 0; i < kSaveSlots; ++i)
            boxes.push_back(Drawn("slot row " + std::to_string(i), game.slotFont, game.slotLabelIds[i], 0,
                                  SlotRowTop(i, game.settings.height), true));
        boxes.push_back(Label((std::string("LABEL_") + page).c_str()));
        boxes.push_back(Label((std::string("LABEL_") + page + "_NOTE").c_str()));
        SCOPED_TRACE(page);
        ExpectApart(boxes);
    }
}

// Each credits line at the lowest top the scroll draws it at (the last
// whole pixel above five text lines from the bottom) stays on the screen
// and clear of the page's Back button, grown under the pointer.
TEST_P(PageTexts, TheCreditsLinesStayClearOfBack) {
    LoadCredits();
    ASSERT_FALSE(game.credits.empty());
    game.menu->Update(0.0f);
    const int lowest = game.settings.height - 5 * game.creditsFont.pointSize - 1;
    const Box back = Button("BUTTON_ABOUT_BACK");
    int drawn = 0;
    for (size_t i = 0; i < game.credits.size(); ++i) {
        const CreditLine& line = game.credits[i];
        if (line.textId == -1) continue;
        const Font& font = line.kind == CreditLine::kTitle ? game.creditsTitleFont : game.creditsFont;
        ExpectApart({Drawn("credits line " + std::to_string(i), font, line.textId, 0, lowest, true), back});
        ++drawn;
    }
    EXPECT_GT(drawn, 0);

    // The page as the player sees it, the last line at that lowest top and
    // the pointer on Back, kept to look at.
    KeepFramesIn("pagetexts");
    game.menu->FindObjectByName("MENUMAIN")->flags &= ~ObjectFlag::VISIBLE;
    game.menu->FindObjectByName("MENUABOUT")->flags |= ObjectFlag::VISIBLE;
    game.creditsShown = 1;
    SDL_WarpMouse(static_cast<Uint16>((back.x0 + back.x1) / 2), static_cast<Uint16>((back.y0 + back.y1) / 2));
    for (int pass = 0; pass < 30; ++pass)
        if (StateTable[0].update() != 0) StateTable[0].render();
    float above = 0.0f;
    for (size_t i = 0; i + 1 < game.credits.size(); ++i) {
        const CreditLine& line = game.credits[i];
        above +=
            static_cast<float>(line.kind == CreditLine::kTitle && line.textId != -1 ? game.creditsTitleFont.pointSize
                                                                                    : game.creditsFont.pointSize);
    }
    game.creditsScroll = static_cast<float>(lowest) + 0.25f - above;
    StateTable[0].render();
    Frame("credits_last_line");
    game.creditsShown = 0;
    game.credits.clear();
}

INSTANTIATE_TEST_SUITE_P(Sizes, PageTexts, testing::ValuesIn(kEverySizeBothLanguages), ParamName);

}  // namespace
