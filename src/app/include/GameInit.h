// Start-up and shut-down of the game object, and the pieces of start-up that
// the resolution change repeats.
#pragma once

// Builds everything the game needs: texts, settings, video, names, fonts,
// the intro and the splash picture, camera, pointer, board, scenes and lights,
// menus, sound and tiles. 1 when every step succeeded, 0 at the first that
// failed, kStartUpStopped when a termination request (Process.h) came first
// (what was built stays built for FreeGame).
int InitGame(int windowed);

// InitGame's result when a termination request ended the start-up: the steps
// after the one under way are left out, since on a loaded machine each can
// take a second or more (the board's 28 pictures, the scenes, the menu
// script) and together they would outlast the grace the request leaves the
// game. Nothing failed: the game ends after its shut-down, as after the quit
// button.
constexpr int kStartUpStopped = -1;

// Opens the start's budget (StartWork.h) for the start-up or a size change;
// EndStartReading closes it with the log's line of what its reading was
// charged ("- Start's reading : 0.112 s of CPU time, of the 3 s it may",
// and when the budget ran out ", spent in <the file it ran out in>"), and
// after it a line counting the asks of the budget from outside every
// reading, when there were any: a reader whose work the budget did not see.
void BeginStartReading();
void EndStartReading();

// The progress-log lines of FreeScreenParts, worded differently by the
// shut-down and the size change.
struct ScreenPartFreeLines {
    const char* board;
    const char* tiles;  // written only withTiles
    const char* background;
    const char* table;
    const char* fonts;
    const char* menus;
};

// Releases, in order, the board, the tile records with the boneyard and the
// hands (withTiles: the shut-down; a size change keeps them), the two scenes,
// the round fonts and the menus.
void FreeScreenParts(const ScreenPartFreeLines& lines, bool withTiles);

// Releases, in order, the sound manager, the board, the tiles, the scenes,
// the two round fonts, the menus, the textures and the video. Copes with a
// game that was only partly built.
void FreeGame();

// Both colour depths of the video mode at the size of the settings, 32-bit
// first, windowed or full screen; 0 after the message when neither works.
// Dithering is on only in the 16-bit mode. The settings then hold the size
// the mode was set at.
int StartVideo(bool windowed);

// The round's view set-up (SetUpRoundView) on the game's engine: viewport,
// projection values, up vector and the render states of start-up;
// clampOption is TextureOptionsValue::ClampOn or ClampOff (wrap). ditherOff
// turns dithering off among them, as after a size change, also in a 16-bit
// mode.
void ViewSetup(int clampOption, bool ditherOff);

// The progress-log lines of LoadScreenParts, which the start-up and the size
// change word differently; a null line is not written.
struct ScreenPartLines {
    const char* pointer;      // before the pointer picture
    const char* board;        // before the board's pictures and tile model
    const char* background;   // before the background scene and its lights
    const char* table;        // before the table scene
    const char* menus;        // before the menu manager is made
    const char* menuScript;   // before the menu script runs
    const char* menuNames;    // before the names go into the name fields
    const char* menuOptions;  // before the settings go into the switches; a
                              // line here logs the switches' own steps too
    const char* fonts;        // before the round fonts
    const char* fontsDone;    // after them
};

// Everything the screen's size and the video mode hold, built in the order
// of start-up: the round's camera, the pointer, the board, the round's scene
// (BuildRoundScene: the background with its lights, the table), the menus
// with the names and the settings in them, and the round fonts (the small one too when withSmallFont: the
// start-up opens it before the intro). 1 when every step succeeded, 0 after
// the failing step's message (what was built stays built for FreeGame).
// stopOnRequest (the start-up): 0 also, with no message, when a termination
// request has come, at the first step boundary after it. A size change runs
// to its end: stopped halfway it would leave the menus torn down.
int LoadScreenParts(const ScreenPartLines& lines, bool withSmallFont, bool stopOnRequest = false);

// Runs the menu script into game.menu (created and started by the caller);
// 0, after a line naming the script and the reason, when the menus would
// hold the player: the script cut by its budget, no main menu, a widget
// without its model, or no button on the main menu that reaches Quit. 0
// with no line of its own when a termination request cut the script.
int LoadMenuScript();

// The pointer's position handed to menus the script has just built, so that
// they show the hover under it: every widget is placed first (until the
// first menu update they all sit at the origin, where the hit test would
// find them).
void HandPointerToNewMenus();

// The round's camera from its preset.
void PlaceGameCamera();

// Opens the small font at the screen's size and renders the names, the
// digits and the colon; 0 when the font does not open.
int LoadSmallFont();
// Renders the names, the digits and the colon into the open small font, as
// new strings, and uploads its pages.
void RenderSmallFontTexts();
// Opens the big font and renders the round screens' thirty texts.
int LoadBigFont();

// The names into the menus' name fields and the settings into their switches.
void SetMenuNames();
void SetMenuOptions(bool logged);

// Copies the font look: colour 1 white, colour 2 (r, g, b), alpha 1 and a
// black shadow offset by shadow pixels.
class Font;
void SetFontLook(Font& font, float r, float g, float b, int shadow);

extern const char* const kFontFile;
extern const char* const kPointerFile;
