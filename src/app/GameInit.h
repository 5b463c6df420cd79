// Start-up and shut-down of the game object, and the pieces of start-up that
// the resolution change repeats.
#pragma once

// Builds everything the game needs: texts, settings, video, names, fonts,
// the intro and the splash picture, camera, pointer, board, scenes and lights,
// menus, sound and tiles. 1 when every step succeeded, 0 at the first that
// failed (what was built stays built for FreeGame).
int InitGame(int windowed);

// Releases, in order, the sound manager, the board, the tiles, the scenes,
// the two round fonts, the menus, the textures and the video. Copes with a
// game that was only partly built.
void FreeGame();

// Viewport, projection values, up vector and the render states of start-up;
// clampOption is the TextureOptions value 8 (clamp) or 9 (wrap).
void ViewSetup(int clampOption);

// Turns the background scene's lights on as engine lights 0, 1, ...; the last
// one becomes the board's shadow light. 0, after its message, when the
// scene has no light.
int SetBackgroundLights();

// The background scene (with its lights, moved down half a unit) and the
// table scene; 0, after a line naming the file, when the scene does not load.
int LoadBackground();
int LoadTable();

// Runs the menu script into game.menu (created and started by the caller);
// 0, after a line naming the script, when it built no main menu.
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
