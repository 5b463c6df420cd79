#pragma once

#include <cstdint>

#include "Engine3D.h"
#include "MenuText.h"
#include "RoundState.h"

class Font;
class MenuManager;
class Scene3DS;

// The game's modes: one player against the computer (the one that is set)
// and two players (which the screens' layouts still know).
enum class GameMode : int {
    OnePlayer = 4,
    TwoPlayers = 5,
};

// The two fonts of the round screens.
enum class RoundFont : int {
    Small = 0,  // players' names and digits
    Big = 1,    // interface texts
};

// Another way to draw the round's texts than the fonts: draw a rendered
// string (placed by its top left, centred in w or h when asked) and give its
// width in pixels. Used for a font the view does not hold (tests record the
// texts this way); a missing function draws nothing and measures 0.
struct RoundTextDrawer {
    void* context = nullptr;
    void (*drawText)(void* context, RoundFont font, TextId id, int x, int y, int w, int h, int centreX,
                     int centreY) = nullptr;
    int (*stringWidth)(void* context, RoundFont font, TextId id) = nullptr;
    // The height of one line of the font; missing: the height a font opened
    // at the round's size (24 points on an 800-pixel screen) has.
    int (*lineHeight)(void* context, RoundFont font) = nullptr;
};

// Everything the round's updates and renders use besides the round itself:
// the engine, the scenes, the menus, the fonts, the pointer picture, and the
// game's own state that the round shows. The game object holds one view and
// points it at its members at initialisation; nothing here is owned.
//
// The screen size, the settings, the mode, the rendered strings and the
// screenshot counter are read where their owner keeps them, never copied: a
// change made anywhere (an options switch, a size change, new names) is what
// the next frame draws.
struct RoundView {
    static constexpr int kDigits = 10;

    Engine3D* engine = nullptr;
    RoundState* round = nullptr;
    Scene3DS* background = nullptr;  // models and lights
    Scene3DS* table = nullptr;       // models; its first material carries the reflection
    MenuManager* menus = nullptr;    // null: the menu roots are left alone

    Font* smallFont = nullptr;  // names and digits
    Font* bigFont = nullptr;    // interface texts
    RoundTextDrawer text;       // for a font left null

    const TextureId* pointerTexture = nullptr;  // the pointer picture; null binds no texture
    const int* width = nullptr;                 // screen size in pixels
    const int* height = nullptr;
    const int* reflect = nullptr;  // settings: the tiles' reflection in the table, their shadows
    const int* shadow = nullptr;
    const GameMode* mode = nullptr;

    // Big font: interface text lines firstLine .. firstLine + lineCount - 1.
    const TextId* lineIds = nullptr;
    int firstLine = 1;
    int lineCount = 0;
    const TextId* nameIds = nullptr;   // small font: the players' names, one per player
    const TextId* digitIds = nullptr;  // small font: "0" to "9"
    const int* digitWidths = nullptr;

    // Screenshots: "<gamePath>\captures\screenshot<count>" (gamePath: the
    // folder of the player's captures) and the engine's number.
    const char* gamePath = ".";
    int* screenshotCount = nullptr;

    // Set once a frame has left faces of the room or the table out, so that
    // the line saying so is written once.
    bool fillLeftOutSaid = false;

    // The play state's frame on screen, as its last whole frame showed it
    // (RoundHeldFrame.cpp): a pass where nothing in it changed redraws only
    // the open ends' markers as they pulse, or nothing.
    struct ShownFrame {
        bool valid = false;
        unsigned long frame = 0;    // Engine3D::framesBegun of the last frame drawn of it
        std::uint64_t scene = 0;    // the scene's digest (GameSceneDigest)
        float markerPulse = 0.0f;   // the pulse its markers were drawn at
        std::uint32_t drawnAt = 0;  // SDL_GetTicks when they were (or were due)
        // The box of the screen the markers cover, as it was before they
        // were drawn, kept by the device (Engine3D::KeepBox).
        bool underMarkersKept = false;
        RECT markersBox = {};
    };
    ShownFrame shownFrame;
    // The events the play state's update took this pass: any of them draws
    // the next frame whole, as an idle menu's events do.
    int eventsThisPass = 0;
    // False once the device has refused to present a part of a frame: the
    // markers are then drawn in whole frames.
    bool partsPresented = true;
    // False once the device could not keep the box under the markers: they
    // are then drawn again in frames limited to their box from the start.
    bool keepsBoxes = true;

    // Music track requests (0 menus, 1 round); null plays nothing.
    void (*playMusic)(int track, void* context) = nullptr;
    void* musicContext = nullptr;

    // The font of a request, or null.
    Font* FontOf(RoundFont font) const;
    void DrawText(RoundFont font, TextId id, int x, int y, int w, int h, int centreX, int centreY) const;
    int StringWidth(RoundFont font, TextId id) const;
    // The height of one line of the font, as its strings are drawn.
    int LineHeight(RoundFont font) const;
    int Width() const { return *width; }
    int Height() const { return *height; }
    bool Reflect() const { return *reflect != 0; }
    bool Shadow() const { return *shadow != 0; }
    GameMode Mode() const { return *mode; }
    TextId Name(int player) const { return nameIds[player]; }
    TextId Digit(int d) const { return digitIds[d]; }
    int DigitWidth(int d) const { return digitWidths[d]; }
    // Interface text line n in the big font; -1 for a line the view lacks.
    TextId Line(int n) const;
    // The number of the next screenshot, counted as taken.
    int TakeScreenshotNumber() { return (*screenshotCount)++; }
    void PlayMusic(int track) const;
    // Shows or hides a menu root by name, when the menus exist.
    void SetMenuVisible(const char* name, bool visible) const;
};
