// What the suites of the round's screens share: an engine (on the recording
// device, or on OpenGL for the suites that draw for real) with the game's
// view set-up, the board's files in a private folder, the round's scene built
// by the game's own function, a round with a view on it, a log of every text the
// screens draw, and a frame timer that steps exactly 1.0 per pass.
#pragma once

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine3D.h"
#include "FrameTimer.h"
#include "FrameTimerTesting.h"
#include "RoundAssets.h"
#include "RoundFixture.h"
#include "RoundScene.h"
#include "RoundView.h"
#include "RoundViewValues.h"
#include "Scene3DS.h"

// One text the screens asked for.
struct DrawnText {
    RoundFont font;
    TextId id;
    int x, y, w, h, centreX, centreY;
};

inline bool operator==(const DrawnText& a, const DrawnText& b) {
    return a.font == b.font && a.id == b.id && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h &&
           a.centreX == b.centreX && a.centreY == b.centreY;
}

inline std::ostream& operator<<(std::ostream& out, const DrawnText& t) {
    return out << "{" << (t.font == RoundFont::Big ? "big" : "small") << " " << t.id << " at " << t.x << ", " << t.y
               << " w " << t.w << " h " << t.h << " centre " << t.centreX << t.centreY << "}";
}

struct TextLog {
    std::vector<DrawnText> texts;
    // Each id's width: its number x 10 pixels, so that layouts can be checked.
    static int Width(void*, RoundFont, TextId id) { return id * 10; }
    static void Draw(void* context, RoundFont font, TextId id, int x, int y, int w, int h, int cx, int cy) {
        static_cast<TextLog*>(context)->texts.push_back({font, id, x, y, w, h, cx, cy});
    }
    void Attach(RoundView& view) {
        view.text.context = this;
        view.text.drawText = Draw;
        view.text.stringWidth = Width;
    }
};

// 20 ms per pass: the frame step settles on exactly 1.0.
struct SteadyClock {
    static std::int64_t counter;
    static int Frequency(std::int64_t* f) {
        *f = 1000000;
        return 1;
    }
    static std::int64_t Counter() { return counter += 20000; }
    static std::uint32_t Ticks() { return static_cast<std::uint32_t>(counter / 1000); }
};
inline std::int64_t SteadyClock::counter = 0;
inline const FrameClock kSteadyClock = {SteadyClock::Frequency, SteadyClock::Counter, SteadyClock::Ticks};

// Interface text line n is drawn as id 100 + n, player names as 200 + p and
// digit d as 300 + d with width 5 + d, so that every drawn text says what it is.
constexpr TextId LineId(int n) { return 100 + n; }
constexpr TextId NameId(int p) { return 200 + p; }
constexpr TextId DigitId(int d) { return 300 + d; }

// Pushes an SDL event into the queue the updates drain.
inline void PushKey(Uint8 type, SDLKey key) {
    SDL_Event event = {};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYUP ? SDL_RELEASED : SDL_PRESSED;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}
inline void PushKeyUp(SDLKey key) { PushKey(SDL_KEYUP, key); }

inline void PushButton(Uint8 type, Uint8 button, int x = 0, int y = 0) {
    SDL_Event event = {};
    event.type = type;
    event.button.type = type;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONUP ? SDL_RELEASED : SDL_PRESSED;
    event.button.x = static_cast<Uint16>(x);
    event.button.y = static_cast<Uint16>(y);
    SDL_PushEvent(&event);
}

inline void DrainEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
}

// A round seen through a view, on an engine the subclass opens.
class RoundViewRig {
public:
    // The game's own view set-up on the engine, then the round and its view.
    void SetUpView(Engine3D* engine, int width, int height) {
        SetFrameClock(&kSteadyClock);
        FrameTimer::Init();
        SetUpRoundView(engine, TextureOptionsValue::ClampOff, false);
        view.engine = engine;
        view.round = &round;
        shown.width = width;
        shown.height = height;
        for (int n = 1; n <= RoundViewValues::kLines; ++n) shown.lines[n] = LineId(n);
        for (int p = 0; p < 2; ++p) shown.names[p] = NameId(p);
        for (int d = 0; d < 10; ++d) {
            shown.digits[d] = DigitId(d);
            shown.digitWidths[d] = 5 + d;
        }
        shown.Show(view);
        texts.Attach(view);
        round.board.engine = engine;
        round.board.Reset();
        round.players[0].type = PlayerType::Human;
        round.players[1].type = PlayerType::Computer;
        ResetToBoneyard(round);
        round.state = GameState::Game;
        round.camera.cameraPreset = 2;
        ApplyCameraPreset(round.camera);
    }

    void TearDownView() {
        round.board.Free();
        background.Clear();
        table.Clear();
        // The engine goes before the round: nothing may reach it afterwards.
        round.board.engine = nullptr;
        background.engine = table.engine = nullptr;
        SetFrameClock(nullptr);
        DrainEvents();
    }

    // Loads the board from the files of the private folder.
    bool InitBoard() { return round.board.InitBoard() == 1; }

    // The round's scene from the files of the private folder, built as the
    // game builds it: the room lowered, its lights on, the board's shadow
    // light from the room's last light, the round's states and ambient.
    bool LoadScenes(Engine3D* engine) {
        if (!BuildRoundScene(engine, &background, &table, &round.board, nullptr, nullptr)) return false;
        view.background = &background;
        view.table = &table;
        return true;
    }

    // The texts drawn since the log was last cleared, with a given id.
    std::vector<DrawnText> TextsWithId(TextId id) const {
        std::vector<DrawnText> found;
        for (const DrawnText& t : texts.texts) {
            if (t.id == id) found.push_back(t);
        }
        return found;
    }
    std::vector<TextId> TextIds() const {
        std::vector<TextId> ids;
        for (const DrawnText& t : texts.texts) ids.push_back(t.id);
        return ids;
    }

    Scene3DS background;
    Scene3DS table;
    RoundState round;
    RoundViewValues shown;  // what the game object would own
    RoundView view;
    TextLog texts;
};
