#pragma once

// One tile of the double-six set. Every holder (boneyard, hands, the board's
// lists, the computer's candidates) keeps plain pointers into the one vector of
// 28 records, which never grows once the set is built.
//
// Board geometry is in cell units: a tile's x, z is the centre of its first
// half's cell and its angle points to the second half: 0 = +x, 90 = +z,
// 180 = -x, 270 = -z.

// A tile's angle truncated toward zero, or -1 when it is no finite angle an
// int can hold (such a tile takes part in no rule).
inline int TruncatedAngle(float angle) {
    if (!(angle > -100000.0f && angle < 100000.0f)) return -1;
    return static_cast<int>(angle);
}

// Unit step of a right angle as (x, z), by quarter index 0..3 for 0, 90, 180
// and 270.
constexpr float kQuarterStepX[4] = {1.0f, 0.0f, -1.0f, 0.0f};
constexpr float kQuarterStepZ[4] = {0.0f, 1.0f, 0.0f, -1.0f};

// Quarter index of an angle truncated to an integer, or -1 for any other.
inline int QuarterOf(float angle) {
    switch (TruncatedAngle(angle)) {
    case 0:
        return 0;
    case 90:
        return 1;
    case 180:
        return 2;
    case 270:
        return 3;
    default:
        return -1;
    }
}

enum class DominoState : int {
    Boneyard = 0,
    OnBoard = 1,
    InHand = 2,
};

class Domino {
public:
    Domino();

    // 1 when the closed rectangle [x, x+w] x [z, z+h] meets the tile's
    // footprint, else 0. Edges and corners that only touch do meet. A tile
    // whose angle is not a right angle meets nothing.
    int Intersects(float x, float z, float w, float h) const;

    DominoState state;  // written by every round before it is read
    int owner;          // player the tile was dealt to, -1 after construction
    int a;              // pips of the first half, 0..6
    int b;              // pips of the second half, a <= b
    Domino* link1;      // laid neighbour joined at value a (a double's first)
    Domino* link2;      // laid neighbour joined at value b (a double's second)
    float angle;        // degrees, direction from the first half to the second
    float x;            // board x of the first half's cell centre
    float z;            // board z of the first half's cell centre
};

// Builds the 28 records in set order: a = 0..6, b = a..6.
template <class Vector> void BuildDominoSet(Vector& dominoes) {
    dominoes.clear();
    for (int a = 0; a <= 6; ++a) {
        for (int b = a; b <= 6; ++b) {
            Domino tile;
            tile.a = a;
            tile.b = b;
            dominoes.push_back(tile);
        }
    }
}
