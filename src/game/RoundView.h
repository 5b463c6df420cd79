#pragma once

#include "Engine3D.h"
#include "MenuText.h"
#include "RoundState.h"

class Font;
class MenuManager;
class Scene3DS;

// The game's modes: one player against the computer (the one that is set)
// and two players (which the screens' layouts still know).
enum class GameMode : int
{
    OnePlayer = 4,
    TwoPlayers = 5,
};

// The two fonts of the round screens.
enum class RoundFont : int
{
    Small = 0,  // players' names and digits
    Big = 1,    // interface texts
};

// Another way to draw the round's texts than the fonts: draw a rendered
// string (placed by its top left, centred in w or h when asked) and give its
// width in pixels. Used for a font the view does not hold (tests record the
// texts this way); a missing function draws nothing and measures 0.
struct RoundTextDrawer
{
    void* context = nullptr;
    void (*drawText)(void* context, RoundFont font, TextId id, int x, int y, int w, int h, int centreX,
                     int centreY) = nullptr;
    int (*stringWidth)(void* context, RoundFont font, TextId id) = nullptr;
};

// Everything the round's updates and renders use besides the round itself:
// the engine, the scenes, the menus, the fonts with the strings rendered for
// the round, the pointer picture, the screen size and the settings. The game
// object holds one and fills it at initialisation; the pointers are not owned.
struct RoundView
{
    static constexpr int kTextLines = 41;
    static constexpr int kDigits = 10;

    RoundView();

    Engine3D* engine = nullptr;
    RoundState* round = nullptr;
    Scene3DS* background = nullptr;  // models and lights
    Scene3DS* table = nullptr;       // models; its first material carries the reflection
    MenuManager* menus = nullptr;    // null: the menu roots are left alone

    Font* smallFont = nullptr;       // names and digits
    Font* bigFont = nullptr;         // interface texts
    RoundTextDrawer text;            // for a font left null
    TextId textIds[kTextLines + 1];  // big font: interface text line n at index n
    TextId nameIds[RoundState::kPlayers];  // small font: the players' names
    TextId digitIds[kDigits];        // small font: "0" to "9"
    int digitWidths[kDigits];

    TextureId pointerTexture = -1;
    int width = 800;    // screen size in pixels
    int height = 600;
    int reflect = 1;    // settings: the tiles' reflection in the table, their shadows
    int shadow = 1;
    GameMode mode = GameMode::OnePlayer;

    // Screenshots: "<gamePath>\captures\screenshot<count>" and the engine's number.
    const char* gamePath = ".";
    int screenshotCount = 0;

    // Music track requests (0 menus, 1 round); null plays nothing.
    void (*playMusic)(int track, void* context) = nullptr;
    void* musicContext = nullptr;

    // The font of a request, or null.
    Font* FontOf(RoundFont font) const;
    void DrawText(RoundFont font, TextId id, int x, int y, int w, int h, int centreX, int centreY) const;
    int StringWidth(RoundFont font, TextId id) const;
    // Interface text line n (1..41) in the big font; -1 for any other n.
    TextId Line(int n) const;
    void PlayMusic(int track) const;
    // Shows or hides a menu root by name, when the menus exist.
    void SetMenuVisible(const char* name, bool visible) const;
};
