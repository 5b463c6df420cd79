#include "Pages.h"

#include <SDL/SDL.h>

#include <cstdint>
#include <cstdio>

#include <NativePath.h>

#include "Game.h"
#include "GameInit.h"
#include "GameTexts.h"
#include "UnicodeFile.h"
#include "WideFormat.h"

namespace {

int ScaledPoints(int points) { return game.settings.width * points / 800; }

// Reads one little-endian 32-bit integer; false at the end of the file.
bool ReadInt(std::FILE* file, int* out)
{
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4) return false;
    const std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    *out = static_cast<int>(value);
    return true;
}

} // namespace

int LoadHelp()
{
    Font& font = game.helpFont;
    font.Init(&game.engine);
    if (!font.Open(kFontFile, ScaledPoints(20))) return 0;
    for (int k = 0; k < Game::kHelpLines; ++k)
        game.helpIds[k] = font.RenderUnicode(GameTextLine(kTextFirstHelp + k).Text(), kNoText);
    SetFontLook(font, 0.0f, 0.0f, 1.0f, 1);
    font.UploadTexture(kNoText);
    return 1;
}

void DrawHelp()
{
    Font& font = game.helpFont;
    // A font that did not open holds no strings: nothing to draw.
    if (font.ttfFont == nullptr) return;
    const int s = font.pointSize;
    const int y0 = static_cast<int>((game.settings.height - 18 * s) * 0.5);
    for (int k = 0; k < Game::kHelpLines; ++k) font.DrawText(game.helpIds[k], 64, y0 + 2 * k * s, 0, 0, 0, 0);
}

void ReadSaveSlots()
{
    for (int n = 1; n <= Game::kSaveSlots; ++n) {
        SaveSlotInfo& slot = game.saveSlots[n - 1];
        char path[kGamePathSize + 64];
        std::snprintf(path, sizeof path, "%s\\save\\save%d.sav", GamePath, n);
        std::FILE* file = std::fopen(NativePath(path).c_str(), "rb");
        if (file == nullptr) {
            slot.mode = -1;
            continue;
        }
        // The fields past the end of a short file read as 0.
        int header[9] = {};
        for (int& field : header)
            if (!ReadInt(file, &field)) break;
        std::fclose(file);
        slot.mode = header[0];
        slot.date[0] = header[4];
        slot.date[1] = header[5];
        slot.date[2] = header[6];
        slot.time[0] = header[7];
        slot.time[1] = header[8];
    }
}

int BuildSaveSlotLabels()
{
    Font& font = game.slotFont;
    font.Init(&game.engine);
    if (!font.Open(kFontFile, ScaledPoints(24))) return 0;
    SetFontLook(font, 0.0f, 0.0f, 1.0f, 1);
    for (int i = 0; i < Game::kSaveSlots; ++i) {
        const SaveSlotInfo& slot = game.saveSlots[i];
        char16_t label[256];
        if (slot.mode == -1) {
            Utf16Copy(label, GameTextLine(kTextEmptySlot).Text(), 256);
        } else {
            const char16_t* format = slot.mode == static_cast<int>(GameMode::OnePlayer)
                                         ? u"%d\\%d\\%d - %d : %d - 1 %s"
                                         : u"%d\\%d\\%d - %d : %d - 2 %s";
            FormatWide(label, 256, format, slot.date[0], slot.date[1], slot.date[2], slot.time[0], slot.time[1],
                       GameTextLine(kTextNameStem).Text());
        }
        game.slotLabelIds[i] = font.RenderUnicode(label, kNoText);
    }
    font.UploadTexture(kNoText);
    return 1;
}

int SaveSlotRowAt(int y)
{
    if (y < 161 || y > 447) return -1;
    const int row = (y - 160) / 48;
    return row <= 4 ? row : -1;
}

void DrawSaveSlots()
{
    Engine3D& engine = game.engine;
    const int width = game.settings.width;
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    const int row = SaveSlotRowAt(y);
    const bool labels = game.slotFont.ttfFont != nullptr;
    for (int i = 0; i < Game::kSaveSlots; ++i) {
        if (i == row) {
            engine.BindTexture(game.round.board.select2Texture);
            engine.SetState(EngineState::TextureBlend, 1);
            engine.SetState(EngineState::Blend, 1);
            engine.DrawSprite(width * 0.5f - 256.0f, static_cast<float>(148 + 48 * i), 512.0f, 48.0f, 0.0f, 0.0f, 1.0f,
                              1.0f, 1.0f, 1.0f, 1.0f);
            engine.SetState(EngineState::Blend, 0);
        }
        if (labels) game.slotFont.DrawText(game.slotLabelIds[i], 0, 160 + 48 * i, width, 0, 1, 0);
    }
}

void LoadCredits()
{
    Font& text = game.creditsFont;
    Font& title = game.creditsTitleFont;
    text.Init(&game.engine);
    text.Open(kFontFile, ScaledPoints(20));
    SetFontLook(text, 0.0f, 0.0f, 1.0f, 1);
    title.Init(&game.engine);
    title.Open(kFontFile, ScaledPoints(32));
    SetFontLook(title, 0.0f, 0.0f, 1.0f, 1);

    char path[kLangSize + 32];
    std::snprintf(path, sizeof path, "data/credit_%s.txt", Lang);
    UnicodeFile file;
    if (file.Open(path, UnicodeFile::kRead) && file.bom[0] == 0xFF && file.bom[1] == 0xFE) {
        UnicodeText line;
        while (file.ReadLine(line)) {
            const char16_t* units = line.Text();
            if (units == nullptr || units[0] == 0) {
                game.credits.push_back({CreditLine::kBlank, kNoText});
            } else if (units[0] == u'*') {
                // A font that did not open renders nothing: the line stays blank.
                const TextId id = title.ttfFont != nullptr ? title.RenderUnicode(units + 1, kNoText) : kNoText;
                game.credits.push_back({CreditLine::kTitle, id});
            } else {
                const TextId id = text.ttfFont != nullptr ? text.RenderUnicode(units, kNoText) : kNoText;
                game.credits.push_back({CreditLine::kText, id});
            }
        }
        file.Close();
    }
    text.UploadTexture(kNoText);
    title.UploadTexture(kNoText);
}

void DrawCredits()
{
    Font& text = game.creditsFont;
    Font& title = game.creditsTitleFont;
    const int s = text.pointSize;
    const int t = title.pointSize;
    const int width = game.settings.width;
    const int height = game.settings.height;
    float y = game.creditsScroll;
    for (const CreditLine& line : game.credits) {
        if (y > s && y < height - 5 * s && line.textId != kNoText) {
            Font& font = line.kind == CreditLine::kTitle ? title : text;
            font.DrawText(line.textId, 0, static_cast<int>(y), width, 0, 1, 0);
        }
        y += line.kind == CreditLine::kTitle && line.textId != kNoText ? t : s;
    }
    game.creditsScroll -= game.round.frameStep * 0.5f;
    if (y < 0.0f) game.creditsScroll = static_cast<float>(height + 24);
}
