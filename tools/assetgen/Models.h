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

// The tile model's size, which the board's drawing relies on.
constexpr float kTileThickness = 0.42f;
// The lamp in the game's frame.
constexpr float kLampPosition[3] = {-16.0f, 26.0f, 14.0f};
