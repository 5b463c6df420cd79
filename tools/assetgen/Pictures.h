#pragma once

#include <string>

// The pictures of the run folder. Each function writes its files below
// runFolder (the game's working directory) and returns false when one could
// not be written.

// "data/gfx/3d/%d-%d.png" for the 28 tiles: the face (first half's pips on
// the left) in the upper half, the plain back and sides in the lower half.
bool WriteTileFaces(const std::string& runFolder);
// The table's and the room's textures, named by the models' materials.
bool WriteSceneTextures(const std::string& runFolder);
// Pointer, open-end marker and selection glow under "data/gfx/2d/".
bool WriteSprites(const std::string& runFolder);
// The splash pictures "data/gfx/2d/logo1_<language>.png", one for each
// language of the texts, their words set in fontPath.
bool WriteSplash(const std::string& runFolder, const std::string& fontPath);
// The intro's environment maps and ray picture under "data/gfx/logo/".
bool WriteIntroMaps(const std::string& runFolder);

// The menus' pictures under "data/gfx/menu/" (see WriteMenuModels): the
// plates RGBA, clear around their rounded frames (the menus take an RGBA
// file's alpha and blend it); the backdrop, opaque everywhere, RGB.
bool WriteMenuPictures(const std::string& runFolder, const std::string& fontPath);

// The game's icon "data/gfx/icon/kestrane<size>.png" at each size of
// kIconSizes: one tile laid across the square, clear around it (RGBA). The
// window shows the first; an install gives each to the desktop's icon theme.
constexpr int kIconSizes[] = {48, 128, 256};
bool WriteIcons(const std::string& runFolder);

// Where each half's pips sit on a unit square, for the tile faces.
int PipPositions(int value, float (*positions)[2]);
