#pragma once

#include <vector>

#include "Domino.h"
#include "Matrix.h"
#include "Scene3DS.h"
#include "VertexBuffer.h"

class Engine3D;

// What one draw of a tile shows.
enum class DrawPass : int {
    Normal = 0,      // the tile itself
    Shadow = 1,      // its planar shadow on the table plane y = 0
    Reflection = 2,  // the tile mirrored in the table plane
};

// A spot where the next tile may be laid: the cell centre, the laid tile it
// belongs to, the value the tile laid on it must show and the directions in
// which that tile may leave the spot.
struct OpenEnd {
    float x;
    float z;
    Domino* owner;  // never null
    int side;       // 0 first half, 1 second half, 2 and 3 a double's long sides
    int value;
    int directions;  // DirectionBit mask
};

// Direction bits of OpenEnd::directions.
enum DirectionBit : int {
    DirectionPlusX = 1,   // 0 degrees
    DirectionPlusZ = 2,   // 90 degrees
    DirectionMinusX = 4,  // 180 degrees
    DirectionMinusZ = 8,  // 270 degrees
};

// How a tile joins an open end.
enum class MatchKind : int {
    None = 0,
    FirstHalf = 1,     // the tile's first half (value a) lies on the end
    SecondHalf = 2,    // the tile's second half (value b) lies on the end
    DoubleAcross = 3,  // a double is centred on the end, across the line
};

// The table the tiles are laid on: the laid tiles and the open ends. Positions
// are floats in cell units with no edge: a tile fits where a half comes close
// enough to an open end and it clears the tiles already laid.
class Board {
public:
    // Board size in cells after Reset; it only centres the drawing.
    static constexpr int kSize = 32;

    // Height of a tile: a tile turned face down is raised by it.
    static constexpr float kTileThickness = 0.42f;

    // A half lies on an open end when its centre is closer than 0.35 cells,
    // compared as a squared float distance.
    static constexpr float kMatchRadiusSquared = 0.1225f;

    // A tile held over the board is drawn this high above the table, and the
    // open ends' markers at the same height: the pointer names the point its
    // ray meets at this height, so that what lies under the pointer is where
    // the held tile and the markers show.
    static constexpr float kHeldHeight = 0.3f;

    Board();
    ~Board();

    // Loads the highlight pictures, the 28 tile faces and the tile model and
    // builds the two marker quads; engine must be set. 1 when everything
    // loaded, 0 at the first file that did not (what loaded stays loaded
    // until Free).
    int InitBoard();
    void Reset();
    void ClearLists();
    // Releases the model, the quads and the textures the board loaded, and
    // empties the laid tiles. Safe to run again and on a board never set up.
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

    // 1 when both halves of the tile held at (x, z) with its angle lie on
    // cells of the board (centres 0 .. width - 1, 0 .. height - 1), the part
    // of the table the board is drawn on; 0 otherwise, and for an angle that
    // is no right angle. The round's first tile, which no open end places,
    // is laid only there.
    int HoldsTile(const Domino* tile, float x, float z) const;

    // Drawing (BoardDraw.cpp). A tile is the tile model with the face of its
    // values, placed by its cell position and angle; depthMode is a
    // SceneDepthMode, pass a DrawPass.
    void DrawDomino(Domino* tile, int faceDown, float lift, int depthMode, int pass, int valid);
    // Every laid tile in laying order; a shadow or reflection pass first
    // rebuilds the shadow matrix from the light.
    void DrawDominoes(int pass);
    // A glowing square of side scale on every open end, at the held tiles'
    // height (kHeldHeight).
    void DrawOpenEnds(float scale);
    // The glow under a picked tile.
    void DrawSelection(Domino* tile);
    // shadowMatrix = projection onto y = 0 from the homogeneous lightVector.
    void BuildShadowMatrix();

    Engine3D* engine;
    int width;
    int height;
    std::vector<Domino*> placed;    // laid tiles, oldest first
    std::vector<OpenEnd> openEnds;  // in the order they were added
    Scene3DS tileModel;             // "domino.3ds", meshes only
    VertexBuffer numberQuad;        // unit quad of the open-end markers
    VertexBuffer selectionQuad;     // glow under a picked tile
    Matrix shadowMatrix;            // identity until the shadows are set up
    float lightVector[4];
    int tileTextureByValues[49];  // texture ids by a*7+b
    int tileTextures[28];         // texture ids in set order, -1 when none
    int select1Texture;
    int select2Texture;
    // The face texture the tile model's material loaded with; the drawing
    // swaps tile faces into that material, and Free puts this one back so
    // that the model releases its own texture.
    int modelTexture;
};

// The match search of one open end for a tile at (x, z) with its angle: the
// MatchKind, and in (qx, qz) the snapped position of the tile's first half.
int MatchOpenEnd(const Domino* tile, float x, float z, const OpenEnd& end, float* qx, float* qz);
