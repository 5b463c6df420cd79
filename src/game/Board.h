#pragma once

#include <vector>

#include "Domino.h"
#include "Matrix.h"

class Engine3D;

// A spot where the next tile may be laid: the cell centre, the laid tile it
// belongs to, the value the tile laid on it must show and the directions in
// which that tile may leave the spot.
struct OpenEnd
{
    float x;
    float z;
    Domino* owner;   // never null
    int side;        // 0 first half, 1 second half, 2 and 3 a double's long sides
    int value;
    int directions;  // DirectionBit mask
};

// Direction bits of OpenEnd::directions.
enum DirectionBit : int
{
    DirectionPlusX = 1,   // 0 degrees
    DirectionPlusZ = 2,   // 90 degrees
    DirectionMinusX = 4,  // 180 degrees
    DirectionMinusZ = 8,  // 270 degrees
};

// How a tile joins an open end.
enum class MatchKind : int
{
    None = 0,
    FirstHalf = 1,     // the tile's first half (value a) lies on the end
    SecondHalf = 2,    // the tile's second half (value b) lies on the end
    DoubleAcross = 3,  // a double is centred on the end, across the line
};

// The table the tiles are laid on: the laid tiles and the open ends. Positions
// are floats in cell units with no edge: a tile fits where a half comes close
// enough to an open end and it clears the tiles already laid.
class Board
{
public:
    // Board size in cells after Reset; it only centres the drawing.
    static constexpr int kSize = 32;

    Board();
    ~Board();

    void Reset();
    void ClearLists();
    void Free();

    // The MatchKind of the first open end that accepts the tile held at
    // (x, z) with its current angle, or 0. The position is stored in the tile.
    int CanPlace(Domino* tile, float x, float z);

    // Copies into out every open end showing one of the tile's values, in
    // list order, and returns their number. Position and clearance play no part.
    int GetMatchingEnds(const Domino* tile, std::vector<OpenEnd>& out) const;
    // The same count without the copies.
    int CountMatchingEnds(const Domino* tile) const;

    // Lays the tile for good: snaps it onto the end it matches, links it to
    // that end's tile, adds the spots it offers and prunes the used or crowded
    // ones. The caller has set the angle and tested the move (or it is the
    // round's first tile).
    void PlaceDomino(Domino* tile, float x, float z);

    void AddOpenEnd(float x, float z, Domino* owner, int value, int side, int directions);
    int CountFreeSides(const OpenEnd* spot) const;

    // 1 when the 0.8 x 0.8 square centred on the cell (x, z) meets a laid tile.
    int CellTaken(float x, float z) const;

    Engine3D* engine;
    int width;
    int height;
    std::vector<Domino*> placed;   // laid tiles, oldest first
    std::vector<OpenEnd> openEnds; // in the order they were added
    Matrix shadowMatrix;           // identity until the shadows are set up
    float lightVector[4];
    int tileTextureByValues[49];   // texture ids by a*7+b
    int tileTextures[28];          // texture ids in set order, -1 when none
    int select1Texture;
    int select2Texture;
};

// The match search of one open end for a tile at (x, z) with its angle: the
// MatchKind, and in (qx, qz) the snapped position of the tile's first half.
int MatchOpenEnd(const Domino* tile, float x, float z, const OpenEnd& end, float* qx, float* qz);
