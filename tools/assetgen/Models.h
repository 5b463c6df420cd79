#pragma once

#include <string>

// The 3DS models of the run folder, written with lib3ds under
// "data/gfx/3d/". Geometry is built in the game's frame (y up, the table
// top at y = 0, cell units) and stored in the file's z-up frame, which the
// game's loader turns back: a file point (x, y, z) is the game's (x, z, -y).

// "domino.3ds": one tile with its first half centred on the origin, its
// second half one unit along +x, resting on y = 0, 0.42 thick; one object
// "Domino" with one material "DOMINO" whose texture is a tile face.
bool WriteDominoModel(const std::string& runFolder);

// "table.3ds": the green felt top "TableFelt" (material "FELT", the first
// one, which the round's reflection makes translucent) and its wooden rim
// "TableRim" (material "TABLEWOOD").
bool WriteTableModel(const std::string& runFolder);

// "background.3ds": the room around the table (floor, walls, the table's
// legs) and its one light "Lamp" above the table, which lights the tiles
// and casts their shadows.
bool WriteBackgroundModel(const std::string& runFolder);

// The menus' models under "data/gfx/menu/", for the menu script's
// "loadMesh"; each file holds one object, as the menus' loader reads only the
// first. Plates centred on the origin, their front facing -z (a camera on
// -z looking along +z sees the picture the right way round), the back
// the right way round from behind:
//   "button.3ds"  4 x 1, 0.2 thick: the top quarter of its picture (a 4:1
//                 band), as "button.png", "button_over.png", "button_press.png"
//   "title.3ds"   8 x 2: the top quarter of "title.png" (the game's name)
//   "panel.3ds"   8 x 6: the whole of "panel.png" (a framed felt panel), or
//                 of "backdrop.png"
//   "switch.3ds"  1 x 1: the whole of "switch_off.png" or "switch_on.png"
bool WriteMenuModels(const std::string& runFolder);

// The tile model's size, which the board's drawing relies on.
constexpr float kTileThickness = 0.42f;
// The lamp in the game's frame.
constexpr float kLampPosition[3] = {-16.0f, 26.0f, 14.0f};
